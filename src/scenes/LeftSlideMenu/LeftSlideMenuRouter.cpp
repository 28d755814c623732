/*
 * Makes each menu item's screen and wraps it in a new navigation controller. The caller receives
 * that controller and decides where it lives; the menu keeps them as hidden children.
 */
#include "scenes/LeftSlideMenu/LeftSlideMenuRouter.h"

#include "kit/AppNavigationController.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"
#include "scenes/Profile/ProfileHandOver.h"
#include "scenes/RemotePage/RemotePageHandOver.h"
#include "scenes/SignIn/SignInHandOver.h"

LeftSlideMenuRouter::LeftSlideMenuRouter(LeftSlideMenuViewController *viewController,
                                         std::weak_ptr<LeftSlideMenuRouterDataSource> dataSource,
                                         std::weak_ptr<LeftSlideMenuRouterDataDestination> dataDestination)
    : m_viewController(viewController),
      m_dataSource(std::move(dataSource)),
      m_dataDestination(std::move(dataDestination))
{
}

UIViewController *LeftSlideMenuRouter::profileScreen()
{
    return new AppNavigationController(Profile::newScreen().viewController);
}

UIViewController *LeftSlideMenuRouter::remotePageScreen(RemoteStaticPage page)
{
    // data() is null once the menu has been deleted, and in that case the remote page is made with
    // a null delegate.
    return new AppNavigationController(RemotePage::newScreen(page, m_viewController.data()));
}

UIViewController *LeftSlideMenuRouter::signInScreen()
{
    return new AppNavigationController(SignIn::newScreen().viewController);
}
