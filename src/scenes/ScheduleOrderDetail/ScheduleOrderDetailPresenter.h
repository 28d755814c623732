/*
 * Declares the presenter, whose only state is the link to the screen that receives its outcomes.
 */
#pragma once

#include "kit/WeakOutput.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailProtocols.h"

// Passes every outcome on to the screen unchanged; drops it when the screen
// has gone.
class ScheduleOrderDetailPresenter final : public ScheduleOrderDetailPresenterInput
{
public:
    ScheduleOrderDetailPresenter() = default;
    Q_DISABLE_COPY_MOVE(ScheduleOrderDetailPresenter)

    [[nodiscard]] ScheduleOrderDetailPresenterOutput *output() const { return m_output.get(); }
    // The configurator sets this to the screen. Until then, the present methods find a null output
    // and do nothing.
    void setOutput(ScheduleOrderDetailPresenterOutput *output) { m_output.reset(output); }

    void presentContentTableViewWithCells(const ScheduleOrderDetailCellRegistrations &cellsForTableView) override;
    void presentTableDataCell(const ScheduleOrderDetailTableConfiguration &cellModels) override;
    void presentTrackingHistory() override;
    void presentErrorResponseOutput(bool isError, const QString &message) override;

private:
    // Each present method reads this through get() and skips its call when the result is null.
    WeakOutput<ScheduleOrderDetailPresenterOutput> m_output;
};
