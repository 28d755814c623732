/*
 * Wires a one-time-code screen. The presenter reports to the screen and the interactor to the
 * presenter. The screen holds the interactor as its output and owns the router, which gets the
 * interactor as both its data source and its data destination.
 */
#include "scenes/MobileNumberVerification/MobileNumberVerificationConfigurator.h"

#include "scenes/MobileNumberVerification/MobileNumberVerificationInteractor.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationPresenter.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationRouter.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"

MobileNumberVerificationConfigurator &MobileNumberVerificationConfigurator::sharedInstance()
{
    static MobileNumberVerificationConfigurator instance;
    return instance;
}

void MobileNumberVerificationConfigurator::configure(MobileNumberVerificationViewController *viewController)
{
    auto presenter = std::make_shared<MobileNumberVerificationPresenter>();
    presenter->setOutput(viewController);
    // The interactor must be owned by a shared_ptr, because it calls shared_from_this when it
    // starts a request.
    auto interactor = std::make_shared<MobileNumberVerificationInteractor>();
    interactor->setOutput(presenter);
    auto router = std::make_unique<MobileNumberVerificationRouter>(viewController, interactor, interactor);
    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
