#pragma once

#include "scenes/Inbox/MVInboxListProtocols.h"

#include <QPointer>

#include <memory>

class MVInboxListViewController;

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

    // The location screen for the data source's order.
    void scheduleLocationSelectionViewController();
    // The tracking timeline for the data source's tracking number.
    void orderTimeLineViewController();

private:
    QPointer<MVInboxListViewController> m_viewController;
    std::weak_ptr<MVInboxListRouterDataSource> m_dataSource;
    std::weak_ptr<MVInboxListRouterDataDestination> m_dataDestination;
};
