/*
 * Builds the sign-up scene's chain: the screen reports to the interactor, the interactor to the
 * presenter, the presenter back to the screen, and the screen-owned router sees the interactor as
 * both data source and destination.
 */
#include "scenes/SignUp/SignUpConfigurator.h"

#include "scenes/SignUp/SignUpInteractor.h"
#include "scenes/SignUp/SignUpPresenter.h"
#include "scenes/SignUp/SignUpRouter.h"
#include "scenes/SignUp/SignUpViewController.h"

SignUpConfigurator &SignUpConfigurator::sharedInstance()
{
    static SignUpConfigurator *instance = new SignUpConfigurator();
    return *instance;
}

void SignUpConfigurator::configure(SignUpViewController *viewController)
{
    auto presenter = std::make_shared<SignUpPresenter>();
    presenter->setOutput(viewController);
    auto interactor = std::make_shared<SignUpInteractor>();
    interactor->setOutput(presenter);
    auto router = std::make_unique<SignUpRouter>(viewController, interactor, interactor);
    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
