#pragma once

#include <optional>

#include <QString>

namespace PasswordResetModel {

// The e-mailed code, the new password and the address the reset is for.
struct Request
{
    std::optional<QString> otp;
    std::optional<QString> password;
    std::optional<QString> email;
};

} // namespace PasswordResetModel
