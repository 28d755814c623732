#pragma once

#include "scenes/Inbox/MVInboxListProtocols.h"

#include <QPointer>

#include <memory>

class MVInboxListViewController;
class UIViewController;
class ScheduleLocationSelectionViewController;
class TrackingOrderTimelineViewController;

// Hands the chosen order, or the tracking number, to the next scene and
// pushes it on the inbox's navigation controller. Holds nothing strongly.
class MVInboxListRouter final : public MVInboxListRouterInput
{
public:
    MVInboxListRouter(MVInboxListViewController *viewController, std::weak_ptr<MVInboxListRouterDataSource> dataSource,
                      std::weak_ptr<MVInboxListRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(MVInboxListRouter)

    [[nodiscard]] MVInboxListViewController *viewController() const { return m_viewController; }
    [[nodiscard]] std::shared_ptr<MVInboxListRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

    // Both take the new screen; it is pushed, or released when it cannot be.
    void scheduleLocationSelectionViewController(ScheduleLocationSelectionViewController *viewController);
    void orderTimeLineViewController(TrackingOrderTimelineViewController *viewController);

private:
    void push(UIViewController *next);

    QPointer<MVInboxListViewController> m_viewController;
    std::weak_ptr<MVInboxListRouterDataSource> m_dataSource;
    std::weak_ptr<MVInboxListRouterDataDestination> m_dataDestination;
};
