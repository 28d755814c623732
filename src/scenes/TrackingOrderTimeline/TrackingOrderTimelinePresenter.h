#pragma once

#include <QPointer>

#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineProtocols.h"

class TrackingOrderTimelineViewController;

// Passes every call on to the screen unchanged; a call for a screen that has
// gone is dropped.
class TrackingOrderTimelinePresenter final : public TrackingOrderTimelinePresenterInput,
                                             public TrackingOrderTimelineInteractorOutput
{
public:
    TrackingOrderTimelinePresenter() = default;
    Q_DISABLE_COPY_MOVE(TrackingOrderTimelinePresenter)

    [[nodiscard]] TrackingOrderTimelineViewController *output() const { return m_output; }
    void setOutput(TrackingOrderTimelineViewController *output) { m_output = output; }

    void presentContentTableViewWithCells(const QList<TimelineCellRegistration> &cellsForTableView) override;
    void presentTableDataCell(const OrderTimelineTableSource &cellModels) override;
    void presentTrackingResponse(bool isError, const QString &message) override;
    void constructOrderActivityWidget(const QList<OrderActivityModel> &dataModelArray) override;

private:
    QPointer<TrackingOrderTimelineViewController> m_output;
};
