#pragma once

#include "scenes/SignIn/SignInProtocols.h"

#include <QPointer>

#include <memory>

class MobileNumberVerificationViewController;
class PasswordResetViewController;
class SignInViewController;
class SignUpViewController;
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
    void navigateToSignUpListScreen(SignUpViewController *viewController);
    void navigateToInboxListScreen();
    void navigateToOTPScreen(MobileNumberVerificationViewController *viewController);
    void navigateToResetPasswordScreen(PasswordResetViewController *viewController);
    void createMenuView();

private:
    void swapCurrentViewController(UIViewController *newRoot, bool animated, double duration);
    // Pushes vc on the sign-in screen's stack; releases it when there is none.
    void push(UIViewController *vc);

    QPointer<SignInViewController> m_viewController;
    std::weak_ptr<SignInRouterDataSource> m_dataSource;
    std::weak_ptr<SignInRouterDataDestination> m_dataDestination;
};
