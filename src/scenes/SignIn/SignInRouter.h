#pragma once

#include "scenes/SignIn/SignInProtocols.h"

#include <QPointer>

#include <memory>

class SignInViewController;
class UIViewController;

// Where sign-in leads: the sign-up, one-time-code and password-reset screens
// on the sign-in screen's stack, and the side-menu container with the inbox
// as the window's new root.
class SignInRouter final
{
public:
    SignInRouter(SignInViewController *viewController, std::weak_ptr<SignInRouterDataSource> dataSource,
                 std::weak_ptr<SignInRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(SignInRouter)

    [[nodiscard]] SignInViewController *viewController() const { return m_viewController; }
    [[nodiscard]] std::shared_ptr<SignInRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

    // Segues carry nothing.
    void passDataToNextScene(const QString &segueIdentifier);
    void navigateToSignUpListScreen();
    void navigateToInboxListScreen();
    // The one-time-code screen with the reset flow, the SignIn flow and the
    // sign-in answer of the data source.
    void navigateToOTPScreen();
    // The password-reset screen with the data source's e-mail.
    void navigateToResetPasswordScreen();
    void createMenuView();

private:
    void swapCurrentViewController(UIViewController *newRoot, bool animated, double duration);

    QPointer<SignInViewController> m_viewController;
    std::weak_ptr<SignInRouterDataSource> m_dataSource;
    std::weak_ptr<SignInRouterDataDestination> m_dataDestination;
};
