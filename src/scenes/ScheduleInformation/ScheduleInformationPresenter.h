/*
 * Declares the presenter that fills the interactor's output role: the interactor calls the five
 * present methods, and setOutput supplies the screen they reach.
 */
#pragma once

#include "kit/WeakOutput.h"
#include "scenes/ScheduleInformation/ScheduleInformationProtocols.h"

// Passes every outcome on to the screen unchanged; drops it when the screen
// has gone.
class ScheduleInformationPresenter final : public ScheduleInformationPresenterInput
{
public:
    ScheduleInformationPresenter() = default;
    Q_DISABLE_COPY_MOVE(ScheduleInformationPresenter)

    [[nodiscard]] ScheduleInformationPresenterOutput *output() const { return m_output.get(); }
    void setOutput(ScheduleInformationPresenterOutput *output) { m_output.reset(output); }

    void presentOrder(const Order &scheduledOrder, const SchedulingLocationDetails &locationDetails) override;
    void presentFailureTimsSlotResponse(bool isError, const QString &message) override;
    void presentTimsSlot(const TimeSlot::Response &timeSlots) override;
    void presentSuccessSchedule(const QString &message) override;
    void presentFailureScheduleResponse(bool isError, const QString &message) override;

private:
    // Read through get() on every call, so a screen destroyed in between is seen as null and is
    // never dereferenced.
    WeakOutput<ScheduleInformationPresenterOutput> m_output;
};
