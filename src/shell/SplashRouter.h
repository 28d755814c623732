#pragma once

#include "shell/SplashProtocols.h"

#include <QPointer>

#include <memory>

class SplashViewController;

// The splash scene's screen changes: sign-in over the splash, the side-menu
// container as the window's root, and the screens a push or link opens.
// Holds the view and the interactor weakly.
class SplashRouter final : public SplashRouterInput
{
public:
    SplashRouter(SplashViewController *viewController, const std::shared_ptr<SplashRouterDataSource> &dataSource,
                 const std::shared_ptr<SplashRouterDataDestination> &dataDestination);
    Q_DISABLE_COPY_MOVE(SplashRouter)

    [[nodiscard]] SplashViewController *viewController() const { return m_viewController; }
    [[nodiscard]] std::shared_ptr<SplashRouterDataSource> dataSource() const { return m_dataSource.lock(); }
    [[nodiscard]] std::shared_ptr<SplashRouterDataDestination> dataDestination() const { return m_dataDestination.lock(); }

    // Pushes a new sign-in screen on the splash's navigation controller,
    // unless sign-in is already on top of it.
    void navigateToSignInScreen();
    // The side-menu container with the inbox becomes the window's root.
    void createMenuView();
    // The location scene for the order the interactor fetched, when the
    // pending deep link came from outside.
    void openNotficationScreen();
    // The tracking timeline of that order on the container's main stack.
    void orderTimeLineViewController(const QString &orderTrackingNumber);

private:
    QPointer<SplashViewController> m_viewController;
    std::weak_ptr<SplashRouterDataSource> m_dataSource;
    std::weak_ptr<SplashRouterDataDestination> m_dataDestination;
};
