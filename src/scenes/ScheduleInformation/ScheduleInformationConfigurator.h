#pragma once

#include <QtGlobal>

class ScheduleInformationViewController;

// Wires a time-slot screen to its interactor, presenter and router, once,
// when the screen is made.
class ScheduleInformationConfigurator
{
public:
    static ScheduleInformationConfigurator &sharedInstance();

    void configure(ScheduleInformationViewController *viewController);

private:
    ScheduleInformationConfigurator() = default;
    Q_DISABLE_COPY_MOVE(ScheduleInformationConfigurator)
};
