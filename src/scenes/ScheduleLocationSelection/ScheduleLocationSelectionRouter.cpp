/*
 * Opens the scene's next screens when the screen asks. It holds the interactor only weakly and the
 * screen through a QPointer, so it never keeps either alive.
 */
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionRouter.h"

#include "kit/AppNavigationController.h"
#include "kit/PushOrRelease.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchHandOver.h"
#include "scenes/ScheduleInformation/ScheduleInformationHandOver.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionLogging.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"

ScheduleLocationSelectionRouter::ScheduleLocationSelectionRouter(
    ScheduleLocationSelectionViewController *viewController,
    std::weak_ptr<ScheduleLocationSelectionRouterDataSource> dataSource,
    std::weak_ptr<ScheduleLocationSelectionRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void ScheduleLocationSelectionRouter::scheduleDeliveryInformationViewController()
{
    // Null once the interactor has gone; the order and the confirmed point must both be present,
    // or nothing opens.
    const auto source = m_dataSource.lock();
    if (!source || !source->scheduledOrder() || !source->locationDetails()) {
        qCWarning(lcScheduleLocation) << "no order or no confirmed point to schedule; the time-slot screen stays closed";
        return;
    }
    const auto next = ScheduleInformation::newScreen();
    // The order is written before the point, each read from the interactor at this moment.
    next.dataDestination->setScheduledOrder(source->scheduledOrder());
    next.dataDestination->setLocationDetails(source->locationDetails());
    pushOrRelease(navigationControllerOf(m_viewController), next.viewController);
}

void ScheduleLocationSelectionRouter::presentPlaceSearch(GooglePlaceSearchDelegate *delegate)
{
    // QPointer is null once the screen is destroyed.
    if (!m_viewController)
        return;
    auto *navigation = new AppNavigationController(GooglePlaceSearch::newScreen(delegate));
    navigation->configureForModule(NavigationModule::googlePlaceSearch);
    // If the presentation was refused, the new navigation controller has no presenting screen
    // afterwards and is released with deleteLater.
    m_viewController->present(navigation, true);
    // Refused (the screen already presents something, or is in no window).
    if (!navigation->presentingViewController())
        navigation->deleteLater();
}
