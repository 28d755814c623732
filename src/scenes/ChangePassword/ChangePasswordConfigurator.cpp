/*
 * Builds one change-password scene and links its parts in a ring: the screen calls the interactor,
 * the interactor tells the presenter, and the presenter tells the screen through a weak link.
 * configure runs for each screen from its awakeFromNib.
 */
#include "scenes/ChangePassword/ChangePasswordConfigurator.h"

#include "scenes/ChangePassword/ChangePasswordInteractor.h"
#include "scenes/ChangePassword/ChangePasswordPresenter.h"
#include "scenes/ChangePassword/ChangePasswordRouter.h"
#include "scenes/ChangePassword/ChangePasswordViewController.h"

ChangePasswordConfigurator &ChangePasswordConfigurator::sharedInstance()
{
    // A function-local static, made on the first call and shared by every screen.
    static ChangePasswordConfigurator instance;
    return instance;
}

void ChangePasswordConfigurator::configure(ChangePasswordViewController *viewController)
{
    auto presenter = std::make_shared<ChangePasswordPresenter>();
    presenter->setOutput(viewController);
    auto interactor = std::make_shared<ChangePasswordInteractor>();
    interactor->setOutput(presenter);
    // The interactor is both data source and destination. The router holds it only weakly, so the
    // screen's m_output is what keeps it alive.
    auto router = std::make_unique<ChangePasswordRouter>(viewController, interactor, interactor);
    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
