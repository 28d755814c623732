#pragma once

#include "network/requests/PasswordResetModelRequest.h"
#include "platform/foundation/JsonMapper.h"

#include <QString>

#include <optional>

namespace PasswordResetModel {

namespace Credential {

// What the receiver typed: the e-mailed code and the new password.
struct Request
{
    std::optional<QString> otp;
    std::optional<QString> password;
};

} // namespace Credential

// The answer to the password update: the text to show.
struct Response
{
    QString message;

    void mapping(JsonMap &map) { map.bind("message", message); }
};

} // namespace PasswordResetModel
