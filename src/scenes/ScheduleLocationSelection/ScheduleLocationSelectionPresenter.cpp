/*
 * Relays the interactor's two outcomes to the screen; once the screen has gone, m_output.get()
 * gives null and the outcome is dropped.
 */
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionPresenter.h"

void ScheduleLocationSelectionPresenter::presentServiceResponseOutput(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentServiceResponseOutput(isError, message);
}

void ScheduleLocationSelectionPresenter::presentServiceCheckFailure(const QString &message)
{
    if (auto *view = m_output.get())
        view->presentServiceCheckFailure(message);
}
