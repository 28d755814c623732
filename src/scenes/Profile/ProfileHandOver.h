#pragma once

#include "kit/NewScreen.h"

// How the side menu opens the profile screen: it makes the screen here and
// keeps it in a navigation controller of its own. The screen takes no data;
// its data destination declares nothing.
//
//   const auto next = Profile::newScreen();
//   auto *navigation = new AppNavigationController(next.viewController);

class ProfileRouterDataDestination
{
public:
    virtual ~ProfileRouterDataDestination() = default;
};

namespace Profile {

// A new screen from the screen factory, wired, not shown.
[[nodiscard]] NewScreen<ProfileRouterDataDestination> newScreen();

} // namespace Profile
