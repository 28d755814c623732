/*
 * Forwards each interactor outcome to the screen unchanged. Every call reads the weak output
 * afresh and is skipped when it yields null, so nothing is passed on once the screen is gone.
 */
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailPresenter.h"

void ScheduleOrderDetailPresenter::presentContentTableViewWithCells(
    const ScheduleOrderDetailCellRegistrations &cellsForTableView)
{
    if (auto *view = m_output.get())
        view->presentContentTableViewWithCells(cellsForTableView);
}

void ScheduleOrderDetailPresenter::presentTableDataCell(const ScheduleOrderDetailTableConfiguration &cellModels)
{
    if (auto *view = m_output.get())
        view->presentTableDataCell(cellModels);
}

void ScheduleOrderDetailPresenter::presentTrackingHistory()
{
    if (auto *view = m_output.get())
        view->presentTrackingHistory();
}

void ScheduleOrderDetailPresenter::presentErrorResponseOutput(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentErrorResponseOutput(isError, message);
}
