#pragma once

#include "network/RemoteStaticPage.h"
#include "scenes/SignUp/SignUpProtocols.h"

#include <QPointer>

#include <memory>

class CountrySearchDelegate;
class SignUpViewController;
class UIViewController;

// Where sign-up leads: the one-time-code screen for the sign-up flow, and
// the country picker and the terms and privacy pages over the form.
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
    void navigateToInboxListScreen();
    // The country picker, reporting to delegate, presented in its own stack.
    void presentCountrySelection(CountrySearchDelegate *delegate);
    // The static page, presented in its own stack with a Done item.
    void presentRemotePage(RemoteStaticPage page);

private:
    void present(UIViewController *navigation);

    QPointer<SignUpViewController> m_viewController;
    std::weak_ptr<SignUpRouterDataSource> m_dataSource;
    std::weak_ptr<SignUpRouterDataDestination> m_dataDestination;
};
