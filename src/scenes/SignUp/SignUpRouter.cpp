/*
 * Carries out the sign-up screen's navigation: it pushes the one-time-code screen marked for the
 * sign-up flow, and presents the country picker or a static page, each in a new navigation stack.
 * The screen is held through a QPointer, so once it is gone a stack built for presenting is
 * scheduled for deletion instead of shown.
 */
#include "scenes/SignUp/SignUpRouter.h"

#include "kit/AppNavigationController.h"
#include "kit/PushOrRelease.h"
#include "scenes/CountrySelection/CountrySelectionHandOver.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationHandOver.h"
#include "scenes/RemotePage/RemotePageHandOver.h"
#include "scenes/SignUp/SignUpViewController.h"

SignUpRouter::SignUpRouter(SignUpViewController *viewController, std::weak_ptr<SignUpRouterDataSource> dataSource,
                           std::weak_ptr<SignUpRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void SignUpRouter::passDataToNextScene(const QString &segueIdentifier)
{
    Q_UNUSED(segueIdentifier)
}

void SignUpRouter::navigateToInboxListScreen()
{
    const auto next = MobileNumberVerification::newScreen();
    // The flow is set before the push, so the next screen already has it.
    next.dataDestination->setMobileVerifyFlow(UserMobileVerifyFlow::SignUp);
    pushOrRelease(navigationControllerOf(m_viewController), next.viewController);
}

void SignUpRouter::presentCountrySelection(CountrySearchDelegate *delegate)
{
    present(new AppNavigationController(CountrySelection::newScreen(delegate).viewController));
}

void SignUpRouter::presentRemotePage(RemoteStaticPage page)
{
    auto *navigation = new AppNavigationController(RemotePage::newScreen(page, nullptr));
    navigation->setLeftNavigation(LeftNavigation::done);
    present(navigation);
}

void SignUpRouter::present(UIViewController *navigation)
{
    if (!m_viewController) {
        navigation->deleteLater();
        return;
    }
    m_viewController->present(navigation, true);
}
