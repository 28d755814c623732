/*
 * Wires one summary screen into its scene, making a new presenter, interactor and router on each
 * call. The shared configurator holds no state of its own.
 */
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailConfigurator.h"

#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailInteractor.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailPresenter.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailRouter.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailViewController.h"

ScheduleOrderDetailConfigurator &ScheduleOrderDetailConfigurator::sharedInstance()
{
    static ScheduleOrderDetailConfigurator instance;
    return instance;
}

void ScheduleOrderDetailConfigurator::configure(ScheduleOrderDetailViewController *viewController)
{
    // The interactor holds the presenter strongly, and the presenter reaches the screen only
    // through WeakOutput. The router gets the interactor twice as weak pointers, once as data
    // source and once as data destination.
    auto presenter = std::make_shared<ScheduleOrderDetailPresenter>();
    presenter->setOutput(viewController);
    auto interactor = std::make_shared<ScheduleOrderDetailInteractor>();
    interactor->setOutput(presenter);
    auto router = std::make_unique<ScheduleOrderDetailRouter>(viewController, interactor, interactor);
    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
