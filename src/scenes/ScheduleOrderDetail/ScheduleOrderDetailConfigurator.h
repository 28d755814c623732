#pragma once

#include <QtGlobal>

class ScheduleOrderDetailViewController;

// Wires a summary screen to its interactor, presenter and router, once, when
// the screen is made.
class ScheduleOrderDetailConfigurator
{
public:
    static ScheduleOrderDetailConfigurator &sharedInstance();

    void configure(ScheduleOrderDetailViewController *viewController);

private:
    ScheduleOrderDetailConfigurator() = default;
    Q_DISABLE_COPY_MOVE(ScheduleOrderDetailConfigurator)
};
