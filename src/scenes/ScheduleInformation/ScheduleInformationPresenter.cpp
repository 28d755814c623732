/*
 * Relays each of the interactor's outcomes to the screen unchanged, one method per outcome, with
 * no formatting or state of its own. Each call reads the screen afresh from m_output.
 */
#include "scenes/ScheduleInformation/ScheduleInformationPresenter.h"

void ScheduleInformationPresenter::presentOrder(const Order &scheduledOrder,
                                                const SchedulingLocationDetails &locationDetails)
{
    // A null screen means it has gone; the outcome is then dropped, not queued or retried.
    if (auto *view = m_output.get())
        view->presentOrder(scheduledOrder, locationDetails);
}

void ScheduleInformationPresenter::presentFailureTimsSlotResponse(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentFailureTimsSlotResponse(isError, message);
}

void ScheduleInformationPresenter::presentTimsSlot(const TimeSlot::Response &timeSlots)
{
    if (auto *view = m_output.get())
        view->presentTimsSlot(timeSlots);
}

void ScheduleInformationPresenter::presentSuccessSchedule(const QString &message)
{
    if (auto *view = m_output.get())
        view->presentSuccessSchedule(message);
}

void ScheduleInformationPresenter::presentFailureScheduleResponse(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentFailureScheduleResponse(isError, message);
}
