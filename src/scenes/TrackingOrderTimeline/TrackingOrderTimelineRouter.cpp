/*
 * Only stores its three links: the screen in a QPointer that empties when the screen is destroyed,
 * and the interactor twice as weak pointers.
 */
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineRouter.h"

#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"

TrackingOrderTimelineRouter::TrackingOrderTimelineRouter(
    TrackingOrderTimelineViewController *viewController,
    std::weak_ptr<TrackingOrderTimelineRouterDataSource> dataSource,
    std::weak_ptr<TrackingOrderTimelineRouterDataDestination> dataDestination)
    : m_viewController(viewController),
      m_dataSource(std::move(dataSource)),
      m_dataDestination(std::move(dataDestination))
{
}
