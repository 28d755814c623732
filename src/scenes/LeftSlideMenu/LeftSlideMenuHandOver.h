#pragma once

#include "kit/NewScreen.h"

class UIViewController;

// How the signed-in container is given its side menu: it makes the menu here
// with the navigation controller of the orders as the menu's main screen,
// the one the menu returns to for "My orders". The menu takes no other data;
// its data destination declares nothing.
//
//   auto *navigation = new AppNavigationController(MVInboxList::newScreen().viewController);
//   const auto menu = LeftSlideMenu::newScreen(navigation);
//   auto *container = new SideMenuController(navigation, menu.viewController);

class LeftSlideMenuRouterDataDestination
{
public:
    virtual ~LeftSlideMenuRouterDataDestination() = default;
};

namespace LeftSlideMenu {

// A new side menu from the screen factory, its scene wired, not shown.
[[nodiscard]] NewScreen<LeftSlideMenuRouterDataDestination> newScreen(UIViewController *mainViewController);

} // namespace LeftSlideMenu
