/*
 * After a successful scheduling, builds the summary screen, hands it the interactor's stored order
 * summary and pushes it from the time-slot screen. The data source is held weakly and locked at
 * the moment of use.
 */
#include "scenes/ScheduleInformation/ScheduleInformationRouter.h"

#include "kit/PushOrRelease.h"
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailHandOver.h"

ScheduleInformationRouter::ScheduleInformationRouter(
    ScheduleInformationViewController *viewController, std::weak_ptr<ScheduleInformationRouterDataSource> dataSource,
    std::weak_ptr<ScheduleInformationRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void ScheduleInformationRouter::scheduleOrderDetailViewController()
{
    const auto next = ScheduleOrderDetail::newScreen();
    // If the data source has expired, the summary screen is still pushed, just without a summary.
    if (const auto source = m_dataSource.lock())
        next.dataDestination->setOrderSummaryInfo(source->orderSummaryInfo());
    pushOrRelease(navigationControllerOf(m_viewController), next.viewController);
}
