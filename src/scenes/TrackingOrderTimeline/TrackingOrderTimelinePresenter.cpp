/*
 * Each of the four calls reads the screen pointer once and forwards its arguments unchanged to the
 * method of the same name. When get() yields null the call does nothing, so the interactor never
 * checks whether the screen is still there.
 */
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelinePresenter.h"

void TrackingOrderTimelinePresenter::presentContentTableViewWithCells(
    const QList<TimelineCellRegistration> &cellsForTableView)
{
    if (auto *view = m_output.get())
        view->presentContentTableViewWithCells(cellsForTableView);
}

void TrackingOrderTimelinePresenter::presentTableDataCell(const OrderTimelineTableSource &cellModels)
{
    if (auto *view = m_output.get())
        view->presentTableDataCell(cellModels);
}

void TrackingOrderTimelinePresenter::presentTrackingResponse(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentTrackingResponse(isError, message);
}

void TrackingOrderTimelinePresenter::constructOrderActivityWidget(const QList<OrderActivityModel> &dataModelArray)
{
    if (auto *view = m_output.get())
        view->constructOrderActivityWidget(dataModelArray);
}
