#pragma once

#include "core/AppError.h"
#include "scenes/ScheduleInformation/ScheduleInformationProtocols.h"

#include <QJsonObject>
#include <QtGlobal>

#include <memory>
#include <optional>

// The time-slot scene's business side: keeps the order and the delivery
// point the location scene hands over, asks the server for the days and
// slots it offers there, schedules the chosen slot and, on success, keeps the
// summary the next screen shows before telling the screen. Held by its
// screen as a shared_ptr; a request in flight keeps it alive, so a late
// schedule answer still stores its summary.
class ScheduleInformationInteractor final : public ScheduleInformationInteractorInput,
                                            public ScheduleInformationRouterDataSource,
                                            public ScheduleInformationRouterDataDestination,
                                            public std::enable_shared_from_this<ScheduleInformationInteractor>
{
public:
    ScheduleInformationInteractor() = default;
    Q_DISABLE_COPY_MOVE(ScheduleInformationInteractor)

    [[nodiscard]] const std::shared_ptr<ScheduleInformationInteractorOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<ScheduleInformationInteractorOutput> output) { m_output = std::move(output); }

    [[nodiscard]] std::optional<Order> scheduledOrder() const override { return m_scheduledOrder; }
    void setScheduledOrder(const std::optional<Order> &order) override { m_scheduledOrder = order; }
    [[nodiscard]] std::optional<SchedulingLocationDetails> locationDetails() const override
    {
        return m_locationDetails;
    }
    void setLocationDetails(const std::optional<SchedulingLocationDetails> &details) override
    {
        m_locationDetails = details;
    }
    [[nodiscard]] std::optional<OrderSummaryInfo> orderSummaryInfo() const override { return m_orderSummaryInfo; }

    void viewDidLoad() override;
    void reloadTimeSlots() override;
    void scheduleOrder(const QString &scheduledDate, const QString &time_slot_id, const QList<double> &resource_ids,
                       const QString &scheduledTime) override;

    // The time-slot request for the order at the point. A point without
    // both coordinates cannot be asked about: the screen is told so.
    void getTimeSlot(const Order &scheduledOrder, const SchedulingLocationDetails &locationDetails);

    // The scheduled day as the summary shows it: "dd MMMM yyyy" in the
    // device's locale, or the text as given when it is no "yyyy-MM-dd" day.
    [[nodiscard]] static QString summaryDate(const QString &scheduledDate);

private:
    void timeSlotAnswerReceived(const std::optional<QJsonObject> &data, const AppErrorPtr &error);
    void scheduleAnswerReceived(const QString &scheduledDate, const QString &scheduledTime,
                                const std::optional<QJsonObject> &data, const AppErrorPtr &error);

    std::shared_ptr<ScheduleInformationInteractorOutput> m_output;
    std::optional<Order> m_scheduledOrder;
    std::optional<SchedulingLocationDetails> m_locationDetails;
    std::optional<OrderSummaryInfo> m_orderSummaryInfo;
};
