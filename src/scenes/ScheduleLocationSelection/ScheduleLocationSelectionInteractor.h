#pragma once

#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionHandOver.h"

#include <QtGlobal>

// Until the scene is built, its interactor only keeps what the opener hands
// over: the order to schedule.
class ScheduleLocationSelectionInteractor final : public ScheduleLocationSelectionRouterDataDestination
{
public:
    ScheduleLocationSelectionInteractor() = default;
    Q_DISABLE_COPY_MOVE(ScheduleLocationSelectionInteractor)

    [[nodiscard]] std::optional<Order> scheduledOrder() const override { return m_scheduledOrder; }
    void setScheduledOrder(const std::optional<Order> &order) override { m_scheduledOrder = order; }

private:
    std::optional<Order> m_scheduledOrder;
};
