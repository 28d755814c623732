/*
 * Builds the password-reset scene around a screen that already exists. It creates a presenter, an
 * interactor and a router, then links them so that the screen calls the interactor, the interactor
 * reports to the presenter, and the presenter reports back to the screen.
 */
#include "scenes/PasswordReset/PasswordResetConfigurator.h"

#include "scenes/PasswordReset/PasswordResetInteractor.h"
#include "scenes/PasswordReset/PasswordResetPresenter.h"
#include "scenes/PasswordReset/PasswordResetRouter.h"
#include "scenes/PasswordReset/PasswordResetViewController.h"

PasswordResetConfigurator &PasswordResetConfigurator::sharedInstance()
{
    // A function-local static, made on first use and shared after that.
    static PasswordResetConfigurator instance;
    return instance;
}

void PasswordResetConfigurator::configure(PasswordResetViewController *viewController)
{
    auto presenter = std::make_shared<PasswordResetPresenter>();
    presenter->setOutput(viewController);
    auto interactor = std::make_shared<PasswordResetInteractor>();
    interactor->setOutput(presenter);
    // The interactor is passed twice, as both the router's data source and its data destination.
    auto router = std::make_unique<PasswordResetRouter>(viewController, interactor, interactor);
    // The screen ends up holding the interactor and the router; the presenter is reachable only
    // through the interactor.
    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
