#pragma once

#include "scenes/SignUp/SignUpProtocols.h"

#include <QPointer>

#include <memory>

class MobileNumberVerificationViewController;
class SignUpViewController;

// Where sign-up leads: the one-time-code screen for the sign-up flow.
class SignUpRouter final
{
public:
    SignUpRouter(SignUpViewController *viewController, std::weak_ptr<SignUpRouterDataSource> dataSource,
                 std::weak_ptr<SignUpRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(SignUpRouter)

    [[nodiscard]] SignUpViewController *viewController() const { return m_viewController; }
    [[nodiscard]] std::shared_ptr<SignUpRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

    // Segues carry nothing.
    void passDataToNextScene(const QString &segueIdentifier);
    // Marks the one-time-code screen for the sign-up flow and pushes it.
    // (Named after the inbox, it never opens it.)
    void navigateToInboxListScreen(MobileNumberVerificationViewController *viewController);

private:
    QPointer<SignUpViewController> m_viewController;
    std::weak_ptr<SignUpRouterDataSource> m_dataSource;
    std::weak_ptr<SignUpRouterDataDestination> m_dataDestination;
};
