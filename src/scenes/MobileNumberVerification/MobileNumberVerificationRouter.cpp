/*
 * Takes the one-time-code screen back down its navigation stack once the number is verified, and
 * passes nothing forward. The screen is held through a QPointer, so it reads null once the screen
 * is destroyed.
 */
#include "scenes/MobileNumberVerification/MobileNumberVerificationRouter.h"

#include "kit/PushOrRelease.h"
#include "platform/ui/UINavigationController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"
#include "scenes/SignIn/SignInHandOver.h"

MobileNumberVerificationRouter::MobileNumberVerificationRouter(
    MobileNumberVerificationViewController *viewController,
    std::weak_ptr<MobileNumberVerificationRouterDataSource> dataSource,
    std::weak_ptr<MobileNumberVerificationRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void MobileNumberVerificationRouter::passDataToNextScene(const QString &segueIdentifier)
{
    Q_UNUSED(segueIdentifier)
}

void MobileNumberVerificationRouter::navigateNextScreen()
{
    UINavigationController *navigation = navigationControllerOf(m_viewController);
    // When no navigation controller is found, nothing happens and the screen stays where it is.
    if (!navigation)
        return;
    const QList<UIViewController *> stack = navigation->viewControllers();
    // The stack is scanned in the order viewControllers() returns it, and the first sign-in screen
    // met is the one popped to. Every screen above it goes too, this one included.
    for (UIViewController *screen : stack) {
        if (SignIn::isScreen(screen)) {
            navigation->popToViewController(screen, true);
            return;
        }
    }
    // A verified receiver left on this screen could only verify again: the
    // start of the stack is the way on.
    navigation->popToRootViewController(true);
}
