#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QString>

namespace PasswordReset {

// The answer to a request for a password-reset code, on sign-in and on the
// password-reset screen: the text to show.
struct Response
{
    QString message;

    void mapping(JsonMap &map) { map.bind("message", message); }
};

} // namespace PasswordReset
