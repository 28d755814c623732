/*
 * Wires one tracking scene around a given screen: the presenter reports to the screen, the
 * interactor reports to the presenter, and the screen sends its requests to the interactor.
 */
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineConfigurator.h"

#include <memory>

#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineInteractor.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelinePresenter.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineRouter.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"

TrackingOrderTimelineConfigurator &TrackingOrderTimelineConfigurator::sharedInstance()
{
    static TrackingOrderTimelineConfigurator instance;
    return instance;
}

void TrackingOrderTimelineConfigurator::configure(TrackingOrderTimelineViewController *viewController)
{
    auto presenter = std::make_shared<TrackingOrderTimelinePresenter>();
    presenter->setOutput(viewController);

    auto interactor = std::make_shared<TrackingOrderTimelineInteractor>();
    interactor->setOutput(presenter);

    // The interactor is passed twice, as data source and as data destination, and the router keeps
    // each only as a weak pointer.
    auto router = std::make_unique<TrackingOrderTimelineRouter>(viewController, interactor, interactor);

    viewController->setOutput(interactor);
    viewController->setRouter(std::move(router));
}
