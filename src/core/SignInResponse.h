/*
 * Holds the four token texts of a sign-in answer, each bound to the JSON key of the same name.
 */
#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QString>

namespace SignIn {

// The sign-in answer's token set.
struct Response
{
    QString token;
    QString access_token;
    QString id_token;
    QString refresh_token;

    void mapping(JsonMap &map)
    {
        map.bind("token", token);
        map.bind("access_token", access_token);
        map.bind("id_token", id_token);
        map.bind("refresh_token", refresh_token);
    }
};

} // namespace SignIn
