#include "kit/SideMenuContainer.h"

#include "kit/AppNavigationController.h"
#include "kit/ViewController.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"
#include "shell/AppDelegate.h"

SideMenuController *SideMenuContainer::create(qreal referenceViewWidth)
{
    MVInboxListViewController *inbox = ViewController::inboxListViewController();
    LeftSlideMenuViewController *menu = ViewController::slideMenuViewController();
    auto *navigation = new AppNavigationController(inbox);
    menu->setMainViewController(navigation);

    SideMenuController::setLeftViewWidth(leftWidthFor(referenceViewWidth));
    SideMenuController::setContentViewScale(contentScale);
    auto *container = new SideMenuController(navigation, menu);
    container->setAutomaticallyAdjustsScrollViewInsets(true);
    return container;
}

SideMenuController *SideMenuContainer::install(qreal referenceViewWidth, UIWindow::RootTransition transition)
{
    AppDelegate *delegate = appSharedDelegate();
    UIWindow *window = delegate ? delegate->window() : nullptr;
    if (!window)
        return nullptr;
    SideMenuController *container = create(referenceViewWidth);
    window->setRootViewController(container, transition);
    return container;
}
