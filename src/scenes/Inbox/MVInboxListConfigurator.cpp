/*
 * Builds one inbox scene. The view controller holds the interactor and the router, the interactor
 * holds the presenter, and the presenter reports back to the view controller.
 */
#include "scenes/Inbox/MVInboxListConfigurator.h"

#include "scenes/Inbox/MVInboxListInteractor.h"
#include "scenes/Inbox/MVInboxListPresenter.h"
#include "scenes/Inbox/MVInboxListRouter.h"
#include "scenes/Inbox/MVInboxListViewController.h"

MVInboxListConfigurator &MVInboxListConfigurator::sharedInstance()
{
    // A function-local static is made once, on first call, and shared by every inbox screen.
    static MVInboxListConfigurator instance;
    return instance;
}

void MVInboxListConfigurator::configure(MVInboxListViewController *viewController)
{
    auto presenter = std::make_shared<MVInboxListPresenter>();
    presenter->setOutput(viewController);
    auto interactor = std::make_shared<MVInboxListInteractor>();
    interactor->setOutput(presenter);
    // The interactor is passed twice, as data source and as destination. The router keeps only
    // weak references, which hold while the view controller keeps the interactor.
    auto router = std::make_unique<MVInboxListRouter>(viewController, interactor, interactor);
    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
