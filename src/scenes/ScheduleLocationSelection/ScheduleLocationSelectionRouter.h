#pragma once

#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionProtocols.h"

#include <QPointer>

#include <memory>

class ScheduleLocationSelectionViewController;

// Opens the location scene's next screens: the time-slot screen, with the
// order and the confirmed point, and the place search. Holds nothing
// strongly; openers reach the interactor's order through dataDestination()
// (ScheduleLocationSelection::newScreen()).
class ScheduleLocationSelectionRouter final : public ScheduleLocationSelectionRouterInput
{
public:
    ScheduleLocationSelectionRouter(ScheduleLocationSelectionViewController *viewController,
                                    std::weak_ptr<ScheduleLocationSelectionRouterDataSource> dataSource,
                                    std::weak_ptr<ScheduleLocationSelectionRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(ScheduleLocationSelectionRouter)

    [[nodiscard]] ScheduleLocationSelectionViewController *viewController() const { return m_viewController; }
    // Null once the scene has gone.
    [[nodiscard]] std::shared_ptr<ScheduleLocationSelectionRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

    // Copies the order, then the confirmed point, into a new time-slot
    // screen and pushes it. Without both, nothing opens.
    void scheduleDeliveryInformationViewController() override;
    void presentPlaceSearch(GooglePlaceSearchDelegate *delegate) override;

private:
    QPointer<ScheduleLocationSelectionViewController> m_viewController;
    std::weak_ptr<ScheduleLocationSelectionRouterDataSource> m_dataSource;
    std::weak_ptr<ScheduleLocationSelectionRouterDataDestination> m_dataDestination;
};
