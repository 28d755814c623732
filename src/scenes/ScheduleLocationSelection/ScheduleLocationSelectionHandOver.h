#pragma once

#include "core/Order.h"
#include "kit/NewScreen.h"

#include <optional>

class UIViewController;

// How another scene opens the delivery location screen (the inbox's Schedule
// and Reschedule, a pushed order): it makes the screen here, writes the order
// to schedule through the data destination, then shows the screen.
//
//   const auto next = ScheduleLocationSelection::newScreen();
//   next.dataDestination->setScheduledOrder(order);
//   pushOrRelease(navigationControllerOf(m_viewController), next.viewController);

// The order whose delivery point is chosen.
class ScheduleLocationSelectionRouterDataDestination
{
public:
    virtual ~ScheduleLocationSelectionRouterDataDestination() = default;
    [[nodiscard]] virtual std::optional<Order> scheduledOrder() const = 0;
    virtual void setScheduledOrder(const std::optional<Order> &order) = 0;
};

namespace ScheduleLocationSelection {

// A new location screen from the screen factory, its scene wired, not shown.
[[nodiscard]] NewScreen<ScheduleLocationSelectionRouterDataDestination> newScreen();

// Whether viewController is a location screen (the summary's Reschedule
// returns to the first one of its stack).
[[nodiscard]] bool isScreen(const UIViewController *viewController);

} // namespace ScheduleLocationSelection
