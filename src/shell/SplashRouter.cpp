#include "shell/SplashRouter.h"

#include "kit/AppNavigationController.h"
#include "kit/ViewController.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UIWindow.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineRouter.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"
#include "shell/AppDelegate.h"
#include "shell/SceneHandOver.h"
#include "kit/SideMenuContainer.h"
#include "shell/SplashViewController.h"

namespace {

// The container's main stack, found from the window's root; nullptr while
// the root is not a container (e.g. still the splash's stack).
AppNavigationController *containerMainNavigationController()
{
    AppDelegate *delegate = appSharedDelegate();
    UIWindow *window = delegate ? delegate->window() : nullptr;
    UIViewController *root = window ? window->rootViewController() : nullptr;
    SideMenuController *container = root ? SideMenuController::containerOf(root) : nullptr;
    UIViewController *main = container ? container->mainViewController() : nullptr;
    return dynamic_cast<AppNavigationController *>(main);
}

} // namespace

SplashRouter::SplashRouter(SplashViewController *viewController,
                           const std::shared_ptr<SplashRouterDataSource> &dataSource,
                           const std::shared_ptr<SplashRouterDataDestination> &dataDestination)
    : m_viewController(viewController)
    , m_dataSource(dataSource)
    , m_dataDestination(dataDestination)
{
}

void SplashRouter::navigateToSignInScreen(SignInViewController *viewController)
{
    UINavigationController *navigation = m_viewController ? m_viewController->navigationController() : nullptr;
    if (!navigation) {
        delete viewController;
        return;
    }
    navigation->pushViewController(viewController, true);
}

void SplashRouter::createMenuView()
{
    const qreal width = m_viewController ? m_viewController->view()->width() : 0;
    SideMenuContainer::install(width, UIWindow::RootTransition::None);
}

void SplashRouter::orderTimeLineViewController(const QString &orderTrackingNumber)
{
    TrackingOrderTimelineViewController *tracking = ViewController::trackingOrderTimelineViewController();
    if (TrackingOrderTimelineRouter *router = tracking->router()) {
        if (const auto destination = router->dataDestination())
            destination->setOrderTrackingNumber(orderTrackingNumber);
    }
    AppNavigationController *navigation = containerMainNavigationController();
    if (!navigation) {
        delete tracking;
        return;
    }
    navigation->pushViewController(tracking, true);
}

void SplashRouter::openNotficationScreen()
{
    AppDelegate *delegate = appSharedDelegate();
    if (!delegate || !delegate->appCommunicationModel().isFromPush())
        return;
    ScheduleLocationSelectionViewController *location = ViewController::scheduleLocationViewController();
    if (const std::shared_ptr<SplashRouterDataSource> source = dataSource())
        SceneHandOver::setScheduledOrder(location, source->scheduledOrder());
    AppNavigationController *navigation = containerMainNavigationController();
    if (!navigation) {
        delete location;
        return;
    }
    navigation->pushViewController(location, true);
}
