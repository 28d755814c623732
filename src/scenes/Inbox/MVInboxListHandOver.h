#pragma once

#include "kit/NewScreen.h"

class UIViewController;

// How the signed-in container is given its orders screen: it makes the
// screen here and keeps it in the main navigation controller. The inbox
// takes no data; its data destination declares nothing.
//
//   auto *navigation = new AppNavigationController(MVInboxList::newScreen().viewController);

class MVInboxListRouterDataDestination
{
public:
    virtual ~MVInboxListRouterDataDestination() = default;
};

namespace MVInboxList {

// A new inbox screen from the screen factory, its scene wired, not shown.
[[nodiscard]] NewScreen<MVInboxListRouterDataDestination> newScreen();

// Whether viewController is an inbox screen.
[[nodiscard]] bool isScreen(const UIViewController *viewController);

} // namespace MVInboxList
