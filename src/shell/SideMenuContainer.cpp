/*
 * Builds the app's side-menu container and can install it as the root of the shared delegate's
 * window. Its content is the inbox list inside a navigation controller, with the left slide menu
 * beside it.
 */
#include "kit/SideMenuContainer.h"

#include "kit/AppNavigationController.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "scenes/Inbox/MVInboxListHandOver.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuHandOver.h"
#include "shell/AppDelegate.h"

SideMenuController *SideMenuContainer::create(qreal referenceViewWidth)
{
    auto *navigation = new AppNavigationController(MVInboxList::newScreen().viewController);
    const auto menu = LeftSlideMenu::newScreen(navigation);

    // The width and scale go through static setters on the class before the container below is
    // made, so the new container does not receive them as arguments.
    SideMenuController::setLeftViewWidth(leftWidthFor(referenceViewWidth));
    SideMenuController::setContentViewScale(contentScale);
    auto *container = new SideMenuController(navigation, menu.viewController);
    container->setAutomaticallyAdjustsScrollViewInsets(true);
    return container;
}

SideMenuController *SideMenuContainer::install(qreal referenceViewWidth, UIWindow::RootTransition transition)
{
    AppDelegate *delegate = appSharedDelegate();
    UIWindow *window = delegate ? delegate->window() : nullptr;
    // When there is no delegate, or the delegate has no window, nothing is built and the caller
    // gets nullptr.
    if (!window)
        return nullptr;
    SideMenuController *container = create(referenceViewWidth);
    window->setRootViewController(container, transition);
    return container;
}
