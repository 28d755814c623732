#pragma once

#include "core/OrderSummaryInfo.h"
#include "kit/NewScreen.h"

#include <optional>

// How the time-slot scene opens the scheduled-order summary after a
// successful schedule request: it makes the screen here, writes the summary
// through the data destination, then shows the screen.
//
//   const auto next = ScheduleOrderDetail::newScreen();
//   next.dataDestination->setOrderSummaryInfo(source->orderSummaryInfo());
//   pushOrRelease(navigationControllerOf(m_viewController), next.viewController);

// The delivery the server has just accepted, as the summary shows it.
class ScheduleOrderDetailRouterDataDestination
{
public:
    virtual ~ScheduleOrderDetailRouterDataDestination() = default;
    [[nodiscard]] virtual std::optional<OrderSummaryInfo> orderSummaryInfo() const = 0;
    virtual void setOrderSummaryInfo(const std::optional<OrderSummaryInfo> &info) = 0;
};

namespace ScheduleOrderDetail {

// A new summary screen from the screen factory, its scene wired, not shown.
[[nodiscard]] NewScreen<ScheduleOrderDetailRouterDataDestination> newScreen();

} // namespace ScheduleOrderDetail
