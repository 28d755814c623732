#pragma once

#include <QtGlobal>

class ScheduleLocationSelectionViewController;

// Wires a location screen to its interactor, presenter and router, once,
// when the screen is made. Each screen gets a scene of its own.
class ScheduleLocationSelectionConfigurator
{
public:
    static ScheduleLocationSelectionConfigurator &sharedInstance();

    void configure(ScheduleLocationSelectionViewController *viewController);

private:
    ScheduleLocationSelectionConfigurator() = default;
    Q_DISABLE_COPY_MOVE(ScheduleLocationSelectionConfigurator)
};
