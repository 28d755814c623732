/*
 * Wires a country picker's scene each time its screen wakes: the screen holds the interactor, the
 * interactor holds the presenter, and the presenter points back at the screen through a weak
 * holder.
 */
#include "scenes/CountrySelection/CountrySelectionConfigurator.h"

#include "scenes/CountrySelection/CountrySelectionInteractor.h"
#include "scenes/CountrySelection/CountrySelectionPresenter.h"
#include "scenes/CountrySelection/CountrySelectionRouter.h"
#include "scenes/CountrySelection/CountrySelectionViewController.h"

CountrySelectionConfigurator &CountrySelectionConfigurator::sharedInstance()
{
    static CountrySelectionConfigurator *instance = new CountrySelectionConfigurator();
    return *instance;
}

void CountrySelectionConfigurator::configure(CountrySelectionViewController *viewController)
{
    auto presenter = std::make_shared<CountrySelectionPresenter>();
    presenter->setOutput(viewController);
    auto interactor = std::make_shared<CountrySelectionInteractor>();
    interactor->setOutput(presenter);
    // The router holds the interactor, in both data roles, only weakly; the screen's shared
    // pointer keeps it alive.
    auto router = std::make_unique<CountrySelectionRouter>(viewController, interactor, interactor);
    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
