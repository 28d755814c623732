#pragma once

#include <memory>

#include <QPointer>

#include "scenes/LeftSlideMenu/LeftSlideMenuProtocols.h"

class LeftSlideMenuViewController;

// The menu has no segues; the router only holds the scene weakly.
class LeftSlideMenuRouter final : public LeftSlideMenuRouterInput
{
public:
    LeftSlideMenuRouter(LeftSlideMenuViewController *viewController,
                        std::weak_ptr<LeftSlideMenuRouterDataSource> dataSource,
                        std::weak_ptr<LeftSlideMenuRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(LeftSlideMenuRouter)

    [[nodiscard]] LeftSlideMenuViewController *viewController() const { return m_viewController; }
    [[nodiscard]] std::shared_ptr<LeftSlideMenuRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

    void passDataToNextScene() {}

private:
    QPointer<LeftSlideMenuViewController> m_viewController;
    std::weak_ptr<LeftSlideMenuRouterDataSource> m_dataSource;
    std::weak_ptr<LeftSlideMenuRouterDataDestination> m_dataDestination;
};
