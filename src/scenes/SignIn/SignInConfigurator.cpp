/*
 * Builds each sign-in scene's chain: the view sends to the interactor, the interactor to the
 * presenter, and the presenter back to the view. The router reads from and writes to that same
 * interactor.
 */
#include "scenes/SignIn/SignInConfigurator.h"

#include "scenes/SignIn/SignInInteractor.h"
#include "scenes/SignIn/SignInPresenter.h"
#include "scenes/SignIn/SignInRouter.h"
#include "scenes/SignIn/SignInViewController.h"

SignInConfigurator &SignInConfigurator::sharedInstance()
{
    // Never deleted, so it outlives static destruction.
    static SignInConfigurator *instance = new SignInConfigurator();
    return *instance;
}

void SignInConfigurator::configure(SignInViewController *viewController)
{
    auto presenter = std::make_shared<SignInPresenter>();
    presenter->setOutput(viewController);
    auto interactor = std::make_shared<SignInInteractor>();
    interactor->setOutput(presenter);
    auto router = std::make_unique<SignInRouter>(viewController, interactor, interactor);
    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
