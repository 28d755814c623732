/*
 * Routes away from the summary in two ways. It can push the tracking timeline for the loaded
 * order, handing over only the tracking number. It can also pop back down the navigation stack to
 * a location-selection screen. It reads the order through a weak data source and the screen
 * through a QPointer, and it logs and does nothing when the order or the target screen is missing.
 */
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailRouter.h"

#include "kit/PushOrRelease.h"
#include "platform/ui/UINavigationController.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionHandOver.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailLogging.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineHandOver.h"

ScheduleOrderDetailRouter::ScheduleOrderDetailRouter(
    ScheduleOrderDetailViewController *viewController, std::weak_ptr<ScheduleOrderDetailRouterDataSource> dataSource,
    std::weak_ptr<ScheduleOrderDetailRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void ScheduleOrderDetailRouter::orderTimeLineViewController()
{
    const auto source = m_dataSource.lock();
    // A data source that has gone counts the same as one with no record.
    const std::optional<OrderSummaryInfo> summary = source ? source->orderSummary() : std::nullopt;
    if (!summary) {
        qCWarning(lcScheduleOrderDetail) << "no order to track";
        return;
    }
    const auto next = TrackingOrderTimeline::newScreen();
    // The tracking number is written before the push, so the timeline has it before it first
    // shows.
    next.dataDestination->setOrderTrackingNumber(summary->order().tracking_number);
    pushOrRelease(navigationControllerOf(m_viewController), next.viewController);
}

void ScheduleOrderDetailRouter::reScheduleOrder()
{
    UINavigationController *navigation = navigationControllerOf(m_viewController);
    if (!navigation)
        return;
    // Searched in the stack's list order, and the first location screen found is the one popped
    // to.
    const QList<UIViewController *> stack = navigation->viewControllers();
    for (UIViewController *screen : stack) {
        if (ScheduleLocationSelection::isScreen(screen)) {
            navigation->popToViewController(screen, true);
            return;
        }
    }
    qCWarning(lcScheduleOrderDetail) << "no location screen to reschedule from";
}
