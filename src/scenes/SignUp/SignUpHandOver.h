#pragma once

#include "kit/NewScreen.h"

// How sign-in opens sign-up: it makes the screen here and pushes it. Sign-up
// takes no data; its data destination declares nothing.
//
//   pushOrRelease(navigationControllerOf(m_viewController), SignUp::newScreen().viewController);

class SignUpRouterDataDestination
{
public:
    virtual ~SignUpRouterDataDestination() = default;
};

namespace SignUp {

// A new sign-up screen from the screen factory, its scene wired, not shown.
[[nodiscard]] NewScreen<SignUpRouterDataDestination> newScreen();

} // namespace SignUp
