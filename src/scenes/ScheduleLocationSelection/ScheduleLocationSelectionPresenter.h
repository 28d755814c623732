#pragma once

#include "kit/WeakOutput.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionProtocols.h"

// Passes each service-check outcome on to the screen unchanged; drops it
// when the screen has gone.
class ScheduleLocationSelectionPresenter final : public ScheduleLocationSelectionPresenterInput
{
public:
    ScheduleLocationSelectionPresenter() = default;
    Q_DISABLE_COPY_MOVE(ScheduleLocationSelectionPresenter)

    [[nodiscard]] ScheduleLocationSelectionPresenterOutput *output() const { return m_output.get(); }
    void setOutput(ScheduleLocationSelectionPresenterOutput *output) { m_output.reset(output); }

    void presentServiceResponseOutput(bool isError, const QString &message) override;
    void presentServiceCheckFailure(const QString &message) override;

private:
    WeakOutput<ScheduleLocationSelectionPresenterOutput> m_output;
};
