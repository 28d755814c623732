#pragma once

#include "kit/NewScreen.h"

#include <QString>

#include <optional>

// How another scene opens the tracking timeline: it makes the screen here,
// names the order through the data destination, then shows the screen.
//
//   const auto next = TrackingOrderTimeline::newScreen();
//   next.dataDestination->setOrderTrackingNumber(trackingNumber);
//   pushOrRelease(navigationControllerOf(m_viewController), next.viewController);

// The tracking number whose history the screen requests when it loads.
class TrackingOrderTimelineRouterDataDestination
{
public:
    virtual ~TrackingOrderTimelineRouterDataDestination() = default;
    [[nodiscard]] virtual std::optional<QString> orderTrackingNumber() const = 0;
    virtual void setOrderTrackingNumber(const std::optional<QString> &number) = 0;
};

namespace TrackingOrderTimeline {

// A new tracking screen from the screen factory, its scene wired, not shown.
[[nodiscard]] NewScreen<TrackingOrderTimelineRouterDataDestination> newScreen();

} // namespace TrackingOrderTimeline
