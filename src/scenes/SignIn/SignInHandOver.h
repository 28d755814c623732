#pragma once

#include "kit/NewScreen.h"

class UIViewController;

// How other screens open sign-in (the splash, the side menu after sign-out,
// the app after an expired session): they make the screen here and push it,
// or make it a root. Sign-in takes no data; its data destination declares
// nothing.
//
//   pushOrRelease(navigationControllerOf(m_viewController), SignIn::newScreen().viewController);

class SignInRouterDataDestination
{
public:
    virtual ~SignInRouterDataDestination() = default;
};

namespace SignIn {

// A new sign-in screen from the screen factory, its scene wired, not shown.
[[nodiscard]] NewScreen<SignInRouterDataDestination> newScreen();

// Whether viewController is a sign-in screen.
[[nodiscard]] bool isScreen(const UIViewController *viewController);

} // namespace SignIn
