#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QString>

namespace PasswordReset {

// The answer to a request for a password-reset code: the text to show.
struct Response
{
    QString message;

    void mapping(JsonMap &map) { map.bind("message", message); }
};

} // namespace PasswordReset
