/*
 * Wires a splash view into its scene. The view talks to the interactor, the interactor to the
 * presenter, and the presenter back to the view.
 */
#include "shell/SplashConfigurator.h"

#include "shell/SplashInteractor.h"
#include "shell/SplashPresenter.h"
#include "shell/SplashRouter.h"
#include "shell/SplashViewController.h"

SplashConfigurator &SplashConfigurator::sharedInstance()
{
    static SplashConfigurator configurator;
    return configurator;
}

void SplashConfigurator::configure(SplashViewController *viewController)
{
    auto presenter = std::make_shared<SplashPresenter>();
    presenter->setOutput(viewController);

    auto interactor = std::make_shared<SplashInteractor>();
    interactor->setOutput(presenter);

    // The one interactor is passed twice, serving as the router's data source and also as its data
    // destination.
    auto router = std::make_unique<SplashRouter>(viewController, interactor, interactor);

    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
