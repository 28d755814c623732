#pragma once

#include "core/Order.h"
#include "core/SchedulingLocationDetails.h"
#include "kit/NewScreen.h"

#include <optional>

// How the location scene opens the date and time-slot screen: it makes the
// screen here, writes the order and then the chosen point through the data
// destination, then shows the screen.
//
//   const auto next = ScheduleInformation::newScreen();
//   next.dataDestination->setScheduledOrder(source->scheduledOrder());
//   next.dataDestination->setLocationDetails(source->locationDetails());
//   pushOrRelease(navigationControllerOf(m_viewController), next.viewController);

// The order being scheduled and its delivery point; the scene reads both
// when its view loads.
class ScheduleInformationRouterDataDestination
{
public:
    virtual ~ScheduleInformationRouterDataDestination() = default;
    [[nodiscard]] virtual std::optional<Order> scheduledOrder() const = 0;
    virtual void setScheduledOrder(const std::optional<Order> &order) = 0;
    [[nodiscard]] virtual std::optional<SchedulingLocationDetails> locationDetails() const = 0;
    virtual void setLocationDetails(const std::optional<SchedulingLocationDetails> &details) = 0;
};

namespace ScheduleInformation {

// A new time-slot screen from the screen factory, its scene wired, not shown.
[[nodiscard]] NewScreen<ScheduleInformationRouterDataDestination> newScreen();

} // namespace ScheduleInformation
