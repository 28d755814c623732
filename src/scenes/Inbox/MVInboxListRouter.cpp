#include "scenes/Inbox/MVInboxListRouter.h"

#include "platform/ui/UINavigationController.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineRouter.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"

MVInboxListRouter::MVInboxListRouter(MVInboxListViewController *viewController,
                                     std::weak_ptr<MVInboxListRouterDataSource> dataSource,
                                     std::weak_ptr<MVInboxListRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void MVInboxListRouter::scheduleLocationSelectionViewController(ScheduleLocationSelectionViewController *viewController)
{
    if (!viewController)
        return;
    if (const auto source = m_dataSource.lock())
        viewController->scheduledOrder = source->scheduledOrder();
    push(viewController);
}

void MVInboxListRouter::orderTimeLineViewController(TrackingOrderTimelineViewController *viewController)
{
    if (!viewController)
        return;
    if (TrackingOrderTimelineRouter *router = viewController->router()) {
        const auto destination = router->dataDestination();
        const auto source = m_dataSource.lock();
        if (destination && source)
            destination->setOrderTrackingNumber(source->orderTrackingNumber());
    }
    push(viewController);
}

void MVInboxListRouter::push(UIViewController *next)
{
    UINavigationController *navigation = m_viewController ? m_viewController->navigationController() : nullptr;
    if (!navigation) {
        next->deleteLater();
        return;
    }
    navigation->pushViewController(next, true);
}
