#pragma once

#include <memory>

#include <QPointer>

#include "network/RemoteStaticPage.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuProtocols.h"

class LeftSlideMenuViewController;
class UIViewController;

// Makes the screens of the menu's items, each inside a navigation controller
// of its own, for the menu to keep and show. Holds the scene weakly.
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

    [[nodiscard]] UIViewController *profileScreen();
    // The page, with the menu as the delegate that switches items.
    [[nodiscard]] UIViewController *remotePageScreen(RemoteStaticPage page);
    [[nodiscard]] UIViewController *signInScreen();

private:
    QPointer<LeftSlideMenuViewController> m_viewController;
    std::weak_ptr<LeftSlideMenuRouterDataSource> m_dataSource;
    std::weak_ptr<LeftSlideMenuRouterDataDestination> m_dataDestination;
};
