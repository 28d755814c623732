#pragma once

#include "kit/NewScreen.h"

#include <QString>

#include <optional>

// How sign-in opens the password-reset screen after a reset request: it makes
// the screen here, writes the e-mail of that request through the data
// destination, then pushes it.
//
//   const auto next = PasswordReset::newScreen();
//   next.dataDestination->setEmail(source->email());
//   pushOrRelease(navigationControllerOf(m_viewController), next.viewController);

// The e-mail of the reset request, which the screen's requests need.
class PasswordResetRouterDataDestination
{
public:
    virtual ~PasswordResetRouterDataDestination() = default;
    [[nodiscard]] virtual std::optional<QString> email() const = 0;
    virtual void setEmail(const std::optional<QString> &email) = 0;
};

namespace PasswordReset {

// A new password-reset screen from the screen factory, wired, not shown.
[[nodiscard]] NewScreen<PasswordResetRouterDataDestination> newScreen();

} // namespace PasswordReset
