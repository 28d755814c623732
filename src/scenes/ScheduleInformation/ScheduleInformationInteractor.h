#pragma once

#include "scenes/ScheduleInformation/ScheduleInformationHandOver.h"

#include <QtGlobal>

// Until the scene is built, its interactor only keeps what the opener hands
// over: the order and its delivery point.
class ScheduleInformationInteractor final : public ScheduleInformationRouterDataDestination
{
public:
    ScheduleInformationInteractor() = default;
    Q_DISABLE_COPY_MOVE(ScheduleInformationInteractor)

    [[nodiscard]] std::optional<Order> scheduledOrder() const override { return m_scheduledOrder; }
    void setScheduledOrder(const std::optional<Order> &order) override { m_scheduledOrder = order; }
    [[nodiscard]] std::optional<SchedulingLocationDetails> locationDetails() const override
    {
        return m_locationDetails;
    }
    void setLocationDetails(const std::optional<SchedulingLocationDetails> &details) override
    {
        m_locationDetails = details;
    }

private:
    std::optional<Order> m_scheduledOrder;
    std::optional<SchedulingLocationDetails> m_locationDetails;
};
