#pragma once

#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailProtocols.h"

#include <QPointer>
#include <QtGlobal>

#include <memory>

class ScheduleOrderDetailViewController;

// Leaves the summary for the tracking timeline of the summarised order, or
// goes back to the location screen the scheduling started from. Holds
// nothing strongly; its data destination (the interactor) is there whenever
// the scene is.
class ScheduleOrderDetailRouter final : public ScheduleOrderDetailRouterInput
{
public:
    ScheduleOrderDetailRouter(ScheduleOrderDetailViewController *viewController,
                              std::weak_ptr<ScheduleOrderDetailRouterDataSource> dataSource,
                              std::weak_ptr<ScheduleOrderDetailRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(ScheduleOrderDetailRouter)

    [[nodiscard]] ScheduleOrderDetailViewController *viewController() const { return m_viewController; }
    [[nodiscard]] std::shared_ptr<ScheduleOrderDetailRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

    // Pushes the tracking timeline for the data source's order.
    void orderTimeLineViewController();
    // Pops back to the first location screen of the stack, which still holds
    // its order; does nothing when the stack has none.
    void reScheduleOrder();

private:
    QPointer<ScheduleOrderDetailViewController> m_viewController;
    std::weak_ptr<ScheduleOrderDetailRouterDataSource> m_dataSource;
    std::weak_ptr<ScheduleOrderDetailRouterDataDestination> m_dataDestination;
};
