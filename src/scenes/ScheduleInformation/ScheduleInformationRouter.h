#pragma once

#include "scenes/ScheduleInformation/ScheduleInformationProtocols.h"

#include <QPointer>

#include <memory>

class ScheduleInformationViewController;

// Hands the summary of a successful scheduling to the summary screen and
// pushes it on the time-slot screen's navigation controller. Holds nothing
// strongly.
class ScheduleInformationRouter final : public ScheduleInformationRouterInput
{
public:
    ScheduleInformationRouter(ScheduleInformationViewController *viewController,
                              std::weak_ptr<ScheduleInformationRouterDataSource> dataSource,
                              std::weak_ptr<ScheduleInformationRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(ScheduleInformationRouter)

    [[nodiscard]] ScheduleInformationViewController *viewController() const { return m_viewController; }
    [[nodiscard]] std::shared_ptr<ScheduleInformationRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

    // The summary screen with the data source's summary.
    void scheduleOrderDetailViewController();

private:
    QPointer<ScheduleInformationViewController> m_viewController;
    std::weak_ptr<ScheduleInformationRouterDataSource> m_dataSource;
    std::weak_ptr<ScheduleInformationRouterDataDestination> m_dataDestination;
};
