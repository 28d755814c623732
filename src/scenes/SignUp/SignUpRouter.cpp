#include "scenes/SignUp/SignUpRouter.h"

#include "platform/ui/UINavigationController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"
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

void SignUpRouter::navigateToInboxListScreen(MobileNumberVerificationViewController *viewController)
{
    if (MobileNumberVerificationRouter *router = viewController ? viewController->router() : nullptr) {
        if (auto destination = router->dataDestination())
            destination->mobileVerifyFlow = UserMobileVerifyFlow::SignUp;
    }
    UINavigationController *navigation = m_viewController ? m_viewController->navigationController() : nullptr;
    if (!navigation) {
        delete viewController;
        return;
    }
    navigation->pushViewController(viewController, true);
}
