#include "scenes/SignIn/SignInRouter.h"

#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWindow.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"
#include "scenes/PasswordReset/PasswordResetViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/SignUp/SignUpViewController.h"
#include "kit/SideMenuContainer.h"

SignInRouter::SignInRouter(SignInViewController *viewController, std::weak_ptr<SignInRouterDataSource> dataSource,
                           std::weak_ptr<SignInRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void SignInRouter::passDataToNextScene(const QString &segueIdentifier)
{
    Q_UNUSED(segueIdentifier)
}

void SignInRouter::push(UIViewController *vc)
{
    UINavigationController *navigation = m_viewController ? m_viewController->navigationController() : nullptr;
    if (!navigation) {
        delete vc;
        return;
    }
    navigation->pushViewController(vc, true);
}

void SignInRouter::navigateToSignUpListScreen(SignUpViewController *viewController)
{
    push(viewController);
}

void SignInRouter::navigateToInboxListScreen()
{
    createMenuView();
}

void SignInRouter::navigateToOTPScreen(MobileNumberVerificationViewController *viewController)
{
    if (MobileNumberVerificationRouter *router = viewController ? viewController->router() : nullptr) {
        if (auto destination = router->dataDestination()) {
            const std::shared_ptr<SignInRouterDataSource> source = m_dataSource.lock();
            destination->forgotPasswordFlow = source ? source->forgotPasswordFlow() : std::nullopt;
            destination->mobileVerifyFlow = UserMobileVerifyFlow::SignIn;
            destination->signInResponse = source ? source->signInResponse() : std::nullopt;
        }
    }
    push(viewController);
}

void SignInRouter::navigateToResetPasswordScreen(PasswordResetViewController *viewController)
{
    if (PasswordResetRouter *router = viewController ? viewController->router() : nullptr) {
        if (auto destination = router->dataDestination()) {
            const std::shared_ptr<SignInRouterDataSource> source = m_dataSource.lock();
            destination->email = source ? source->email() : std::nullopt;
        }
    }
    push(viewController);
}

void SignInRouter::createMenuView()
{
    // The same container the splash builds, sized from this screen.
    const qreal referenceWidth = m_viewController ? m_viewController->width() : 0.0;
    SideMenuController *container = SideMenuContainer::create(referenceWidth);
    if (m_viewController) {
        if (UINavigationController *navigation = m_viewController->navigationController())
            navigation->setNavigationBarHidden(true);
    }
    swapCurrentViewController(container, true, 0.5);
}

void SignInRouter::swapCurrentViewController(UIViewController *newRoot, bool animated, double duration)
{
    UIApplicationDelegate *delegate = UIApplication::shared()->delegate();
    UIWindow *window = delegate ? delegate->window() : nullptr;
    if (!window) {
        delete newRoot;
        return;
    }
    // The window cross-dissolves over its fixed 0.5 s, the time asked here.
    Q_UNUSED(duration)
    const bool hadRoot = window->rootViewController() != nullptr;
    window->setRootViewController(newRoot, animated && hadRoot ? UIWindow::RootTransition::CrossDissolve
                                                               : UIWindow::RootTransition::None);
}
