#pragma once

#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailHandOver.h"

#include <QtGlobal>

// Until the scene is built, its interactor only keeps what the opener hands
// over: the summary of the scheduled delivery.
class ScheduleOrderDetailInteractor final : public ScheduleOrderDetailRouterDataDestination
{
public:
    ScheduleOrderDetailInteractor() = default;
    Q_DISABLE_COPY_MOVE(ScheduleOrderDetailInteractor)

    [[nodiscard]] std::optional<OrderSummaryInfo> orderSummaryInfo() const override { return m_orderSummaryInfo; }
    void setOrderSummaryInfo(const std::optional<OrderSummaryInfo> &info) override { m_orderSummaryInfo = info; }

private:
    std::optional<OrderSummaryInfo> m_orderSummaryInfo;
};
