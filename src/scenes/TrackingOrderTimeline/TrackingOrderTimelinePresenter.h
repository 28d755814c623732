/*
 * Declares a relay that keeps no state beyond its screen link. The interactor holds it through a
 * shared pointer, while the screen is held only through WeakOutput.
 */
#pragma once

#include "kit/WeakOutput.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineProtocols.h"

// Passes every call on to the screen unchanged; a call for a screen that has
// gone is dropped.
class TrackingOrderTimelinePresenter final : public TrackingOrderTimelinePresenterInput
{
public:
    TrackingOrderTimelinePresenter() = default;
    Q_DISABLE_COPY_MOVE(TrackingOrderTimelinePresenter)

    [[nodiscard]] TrackingOrderTimelinePresenterOutput *output() const { return m_output.get(); }
    // reset stores the raw screen pointer, which get() hands back until the screen has gone.
    void setOutput(TrackingOrderTimelinePresenterOutput *output) { m_output.reset(output); }

    void presentContentTableViewWithCells(const QList<TimelineCellRegistration> &cellsForTableView) override;
    void presentTableDataCell(const OrderTimelineTableSource &cellModels) override;
    void presentTrackingResponse(bool isError, const QString &message) override;
    void constructOrderActivityWidget(const QList<OrderActivityModel> &dataModelArray) override;

private:
    WeakOutput<TrackingOrderTimelinePresenterOutput> m_output;
};
