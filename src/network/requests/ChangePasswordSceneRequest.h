#pragma once

#include <optional>

#include <QString>

namespace ChangePasswordScene {

// The old and the new password typed on the change-password screen.
struct Request
{
    std::optional<QString> oldPassword;
    std::optional<QString> newPassword;
};

} // namespace ChangePasswordScene
