/*
 * Builds one scene per location screen and ties its parts in a ring: the screen holds the
 * interactor and owns the router, the interactor holds the presenter, and the presenter points
 * back at the screen without owning it.
 */
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionConfigurator.h"

#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionInteractor.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionPresenter.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionRouter.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"

ScheduleLocationSelectionConfigurator &ScheduleLocationSelectionConfigurator::sharedInstance()
{
    // A function-local static made on first use; the configurator keeps no state between screens.
    static ScheduleLocationSelectionConfigurator instance;
    return instance;
}

void ScheduleLocationSelectionConfigurator::configure(ScheduleLocationSelectionViewController *viewController)
{
    auto presenter = std::make_shared<ScheduleLocationSelectionPresenter>();
    presenter->setOutput(viewController);
    auto interactor = std::make_shared<ScheduleLocationSelectionInteractor>();
    interactor->setOutput(presenter);
    auto router = std::make_unique<ScheduleLocationSelectionRouter>(viewController, interactor, interactor);
    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
