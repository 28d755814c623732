/*
 * Opens the two scenes the inbox leads to. Each method makes the next screen, copies one value
 * from the interactor into it, and pushes it from the inbox's navigation controller.
 */
#include "scenes/Inbox/MVInboxListRouter.h"

#include "kit/PushOrRelease.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionHandOver.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineHandOver.h"

MVInboxListRouter::MVInboxListRouter(MVInboxListViewController *viewController,
                                     std::weak_ptr<MVInboxListRouterDataSource> dataSource,
                                     std::weak_ptr<MVInboxListRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void MVInboxListRouter::scheduleLocationSelectionViewController()
{
    const auto next = ScheduleLocationSelection::newScreen();
    // If the interactor has gone, the screen is still pushed, with no order set. The order is the
    // copy getOrderDetails made from the tapped card.
    if (const auto source = m_dataSource.lock())
        next.dataDestination->setScheduledOrder(source->scheduledOrder());
    pushOrRelease(navigationControllerOf(m_viewController), next.viewController);
}

void MVInboxListRouter::orderTimeLineViewController()
{
    const auto next = TrackingOrderTimeline::newScreen();
    // The tracking number is the one assignTrackingNumber stored last, or none if it was never
    // called.
    if (const auto source = m_dataSource.lock())
        next.dataDestination->setOrderTrackingNumber(source->orderTrackingNumber());
    pushOrRelease(navigationControllerOf(m_viewController), next.viewController);
}
