#pragma once

#include "kit/NewScreen.h"

// How the profile opens the change-password screen: it makes the screen here
// and pushes it. The screen takes no data; its data destination declares
// nothing.
//
//   const auto next = ChangePassword::newScreen();
//   pushOrRelease(navigationControllerOf(m_viewController), next.viewController);

class ChangePasswordRouterDataDestination
{
public:
    virtual ~ChangePasswordRouterDataDestination() = default;
};

namespace ChangePassword {

// A new screen from the screen factory, wired, not shown.
[[nodiscard]] NewScreen<ChangePasswordRouterDataDestination> newScreen();

} // namespace ChangePassword
