#include "scenes/TrackingOrderTimeline/TrackingOrderTimelinePresenter.h"

#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"

void TrackingOrderTimelinePresenter::presentContentTableViewWithCells(
    const QList<TimelineCellRegistration> &cellsForTableView)
{
    if (m_output)
        m_output->presentContentTableViewWithCells(cellsForTableView);
}

void TrackingOrderTimelinePresenter::presentTableDataCell(const OrderTimelineTableSource &cellModels)
{
    if (m_output)
        m_output->presentTableDataCell(cellModels);
}

void TrackingOrderTimelinePresenter::presentTrackingResponse(bool isError, const QString &message)
{
    if (m_output)
        m_output->presentTrackingResponse(isError, message);
}

void TrackingOrderTimelinePresenter::constructOrderActivityWidget(const QList<OrderActivityModel> &dataModelArray)
{
    if (m_output)
        m_output->constructOrderActivityWidget(dataModelArray);
}
