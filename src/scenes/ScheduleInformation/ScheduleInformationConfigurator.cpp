/*
 * Wires one time-slot screen into its scene: the screen reports to the interactor, the interactor
 * to a presenter, the presenter back to the screen, and a router gets the screen and the
 * interactor in both of its interactor roles.
 */
#include "scenes/ScheduleInformation/ScheduleInformationConfigurator.h"

#include "scenes/ScheduleInformation/ScheduleInformationInteractor.h"
#include "scenes/ScheduleInformation/ScheduleInformationPresenter.h"
#include "scenes/ScheduleInformation/ScheduleInformationRouter.h"
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"

ScheduleInformationConfigurator &ScheduleInformationConfigurator::sharedInstance()
{
    // A function-local static, made once on first call and kept until the program ends.
    static ScheduleInformationConfigurator instance;
    return instance;
}

void ScheduleInformationConfigurator::configure(ScheduleInformationViewController *viewController)
{
    auto presenter = std::make_shared<ScheduleInformationPresenter>();
    presenter->setOutput(viewController);
    auto interactor = std::make_shared<ScheduleInformationInteractor>();
    interactor->setOutput(presenter);
    auto router = std::make_unique<ScheduleInformationRouter>(viewController, interactor, interactor);
    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
