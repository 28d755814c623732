/*
 * Builds the screens that follow sign-in and puts them in place. Sign-up, one-time-code and
 * password-reset are pushed onto the sign-in screen's navigation stack through pushOrRelease,
 * while a verified sign-in replaces the window's root with the side-menu container. Values for the
 * next screens are read from the data source at the moment of navigation; because it is held
 * weakly, an expired source hands them nullopt. The screen is held through a QPointer, so a router
 * that outlives it sees null and sizes or hides nothing.
 */
#include "scenes/SignIn/SignInRouter.h"

#include "kit/PushOrRelease.h"
#include "kit/SideMenuContainer.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWindow.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationHandOver.h"
#include "scenes/PasswordReset/PasswordResetHandOver.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/SignUp/SignUpHandOver.h"

// Both sources are weak, so the router never keeps the interactor or the hand-over alive on its
// own.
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

void SignInRouter::navigateToSignUpListScreen()
{
    pushOrRelease(navigationControllerOf(m_viewController), SignUp::newScreen().viewController);
}

void SignInRouter::navigateToInboxListScreen()
{
    createMenuView();
}

void SignInRouter::navigateToOTPScreen()
{
    // Every value is set on the new screen's data destination before it is pushed, so it has them
    // from the start.
    const auto next = MobileNumberVerification::newScreen();
    const std::shared_ptr<SignInRouterDataSource> source = m_dataSource.lock();
    // An expired source passes nullopt for the reset flow and the sign-in answer; the SignIn
    // verify flow is set in every case.
    next.dataDestination->setForgotPasswordFlow(source ? source->forgotPasswordFlow() : std::nullopt);
    next.dataDestination->setMobileVerifyFlow(UserMobileVerifyFlow::SignIn);
    next.dataDestination->setSignInResponse(source ? source->signInResponse() : std::nullopt);
    pushOrRelease(navigationControllerOf(m_viewController), next.viewController);
}

void SignInRouter::navigateToResetPasswordScreen()
{
    const auto next = PasswordReset::newScreen();
    const std::shared_ptr<SignInRouterDataSource> source = m_dataSource.lock();
    // With no source left the reset screen gets nullopt for the e-mail.
    next.dataDestination->setEmail(source ? source->email() : std::nullopt);
    pushOrRelease(navigationControllerOf(m_viewController), next.viewController);
}

void SignInRouter::createMenuView()
{
    // The same container the splash builds, sized from this screen.
    const qreal referenceWidth = m_viewController ? m_viewController->width() : 0.0;
    // A screen that is already gone gives a reference width of 0.
    SideMenuController *container = SideMenuContainer::create(referenceWidth);
    if (m_viewController) {
        // The old stack's navigation bar is hidden before the swap so it does not show during the
        // cross-dissolve.
        if (UINavigationController *navigation = m_viewController->navigationController())
            navigation->setNavigationBarHidden(true);
    }
    swapCurrentViewController(container, true, 0.5);
}

void SignInRouter::swapCurrentViewController(UIViewController *newRoot, bool animated, double duration)
{
    // With no delegate or no window the new root is deleted and the current root stays on screen.
    UIApplicationDelegate *delegate = UIApplication::shared()->delegate();
    UIWindow *window = delegate ? delegate->window() : nullptr;
    if (!window) {
        delete newRoot;
        return;
    }
    // The window cross-dissolves over its fixed 0.5 s, the time asked here.
    Q_UNUSED(duration)
    const bool hadRoot = window->rootViewController() != nullptr;
    // Only a window that already had a root cross-dissolves; for example, animated true with no
    // root gives RootTransition::None.
    window->setRootViewController(newRoot, animated && hadRoot ? UIWindow::RootTransition::CrossDissolve
                                                               : UIWindow::RootTransition::None);
}
