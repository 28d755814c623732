/*
 * Wires one side menu's scene. The presenter reports to the screen and the interactor reports to
 * the presenter. The screen holds the interactor as its output and takes ownership of the router.
 */
#include "scenes/LeftSlideMenu/LeftSlideMenuConfigurator.h"

#include <memory>

#include "scenes/LeftSlideMenu/LeftSlideMenuInteractor.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuPresenter.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuRouter.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"

LeftSlideMenuConfigurator &LeftSlideMenuConfigurator::sharedInstance()
{
    static LeftSlideMenuConfigurator instance;
    return instance;
}

void LeftSlideMenuConfigurator::configure(LeftSlideMenuViewController *viewController)
{
    auto presenter = std::make_shared<LeftSlideMenuPresenter>();
    presenter->setOutput(viewController);

    auto interactor = std::make_shared<LeftSlideMenuInteractor>();
    interactor->setOutput(presenter);

    // The one interactor is passed as both data source and destination. The router holds it only
    // weakly, so the screen's shared output is what keeps it alive.
    auto router = std::make_unique<LeftSlideMenuRouter>(viewController, interactor, interactor);

    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
