/*
 * Moves the app between screens from the splash. Sign-in is pushed onto the splash's own
 * navigation controller, and only when sign-in is not already on top. The side-menu container is
 * installed using the splash view's width. The tracking timeline and the schedule-location screens
 * both go onto the container's main stack, which is looked up from the window's root each time.
 * The view and the data source are held weakly, so each method checks or locks them before use.
 */
#include "shell/SplashRouter.h"

#include "kit/AppNavigationController.h"
#include "kit/PushOrRelease.h"
#include "kit/SideMenuContainer.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UIWindow.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionHandOver.h"
#include "scenes/SignIn/SignInHandOver.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineHandOver.h"
#include "shell/AppDelegate.h"
#include "shell/SplashViewController.h"

namespace {

// The container's main stack, found from the window's root; nullptr while
// the root is not a container (e.g. still the splash's stack).
AppNavigationController *containerMainNavigationController()
{
    // Each link is checked in turn, so a missing delegate, window, root or container yields
    // nullptr. The dynamic_cast also yields nullptr when the main controller is not an
    // AppNavigationController.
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

void SplashRouter::navigateToSignInScreen()
{
    UINavigationController *navigation = navigationControllerOf(m_viewController);
    // One sign-in is enough: a link or push that comes while sign-in is
    // showing must not stack another one on it.
    if (navigation && SignIn::isScreen(navigation->topViewController()))
        return;
    pushOrRelease(navigation, SignIn::newScreen().viewController);
}

void SplashRouter::createMenuView()
{
    // The QPointer is null once the splash has been destroyed, and the container is then installed
    // with width 0.
    const qreal width = m_viewController ? m_viewController->view()->width() : 0;
    SideMenuContainer::install(width, UIWindow::RootTransition::None);
}

void SplashRouter::orderTimeLineViewController(const QString &orderTrackingNumber)
{
    const auto next = TrackingOrderTimeline::newScreen();
    next.dataDestination->setOrderTrackingNumber(orderTrackingNumber);
    // This targets the container's stack, not the splash's, so createMenuView must have run first.
    // Otherwise pushOrRelease receives nullptr.
    pushOrRelease(containerMainNavigationController(), next.viewController);
}

void SplashRouter::openNotficationScreen()
{
    AppDelegate *delegate = appSharedDelegate();
    if (!delegate || !delegate->appCommunicationModel().isFromPush())
        return;
    const auto next = ScheduleLocationSelection::newScreen();
    // The data source is weak. If the interactor is gone, the screen opens without a scheduled
    // order.
    if (const std::shared_ptr<SplashRouterDataSource> source = dataSource())
        next.dataDestination->setScheduledOrder(source->scheduledOrder());
    pushOrRelease(containerMainNavigationController(), next.viewController);
}
