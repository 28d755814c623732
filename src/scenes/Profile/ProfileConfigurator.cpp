/*
 * Builds one profile scene and links its parts: the screen talks to the interactor, the interactor
 * to the presenter, and the presenter back to the screen.
 */
#include "scenes/Profile/ProfileConfigurator.h"

#include "scenes/Profile/ProfileInteractor.h"
#include "scenes/Profile/ProfilePresenter.h"
#include "scenes/Profile/ProfileRouter.h"
#include "scenes/Profile/ProfileViewController.h"

ProfileConfigurator &ProfileConfigurator::sharedInstance()
{
    static ProfileConfigurator instance;
    return instance;
}

void ProfileConfigurator::configure(ProfileViewController *viewController)
{
    auto presenter = std::make_shared<ProfilePresenter>();
    presenter->setOutput(viewController);
    auto interactor = std::make_shared<ProfileInteractor>();
    interactor->setOutput(presenter);
    // The interactor fills both router roles, but the router keeps it only weakly, so the screen's
    // own reference is what keeps it alive.
    auto router = std::make_unique<ProfileRouter>(viewController, interactor, interactor);
    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
