#pragma once

#include <QtGlobal>

class TrackingOrderTimelineViewController;

// Wires a new tracking screen: presenter, interactor and router.
class TrackingOrderTimelineConfigurator
{
public:
    static TrackingOrderTimelineConfigurator &sharedInstance();

    void configure(TrackingOrderTimelineViewController *viewController);

private:
    TrackingOrderTimelineConfigurator() = default;
    Q_DISABLE_COPY_MOVE(TrackingOrderTimelineConfigurator)
};
