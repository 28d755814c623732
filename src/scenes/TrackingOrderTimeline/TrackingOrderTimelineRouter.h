#pragma once

#include <memory>

#include <QPointer>

#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineProtocols.h"

class TrackingOrderTimelineViewController;

// Holds the screen and the interactor weakly; openers reach the interactor's
// tracking number through dataDestination() (TrackingOrderTimeline::newScreen()).
class TrackingOrderTimelineRouter final : public TrackingOrderTimelineRouterInput
{
public:
    TrackingOrderTimelineRouter(TrackingOrderTimelineViewController *viewController,
                                std::weak_ptr<TrackingOrderTimelineRouterDataSource> dataSource,
                                std::weak_ptr<TrackingOrderTimelineRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(TrackingOrderTimelineRouter)

    [[nodiscard]] TrackingOrderTimelineViewController *viewController() const { return m_viewController; }
    // Null once the scene has gone.
    [[nodiscard]] std::shared_ptr<TrackingOrderTimelineRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }
    void setDataDestination(std::weak_ptr<TrackingOrderTimelineRouterDataDestination> destination)
    {
        m_dataDestination = std::move(destination);
    }

    // The screen has no segues: nothing to hand over.
    void passDataToNextScene() {}

private:
    QPointer<TrackingOrderTimelineViewController> m_viewController;
    std::weak_ptr<TrackingOrderTimelineRouterDataSource> m_dataSource;
    std::weak_ptr<TrackingOrderTimelineRouterDataDestination> m_dataDestination;
};
