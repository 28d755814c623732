#pragma once

#include "core/Order.h"
#include "core/OrderSummaryInfo.h"
#include "core/SchedulingLocationDetails.h"
#include "scenes/ScheduleInformation/ScheduleInformationHandOver.h"
#include "scenes/ScheduleInformation/ScheduleInformationModels.h"

#include <QList>
#include <QString>

#include <optional>

// The roles of the scene's parts. Where two roles carry the same operations
// they are one class under two names.

// What the presenter tells the screen: each call of the interactor, unchanged.
class ScheduleInformationPresenterOutput
{
public:
    virtual ~ScheduleInformationPresenterOutput() = default;
    virtual void presentOrder(const Order &scheduledOrder, const SchedulingLocationDetails &locationDetails) = 0;
    virtual void presentFailureTimsSlotResponse(bool isError, const QString &message) = 0;
    virtual void presentTimsSlot(const TimeSlot::Response &response) = 0;
    virtual void presentSuccessSchedule(const QString &message) = 0;
    virtual void presentFailureScheduleResponse(bool isError, const QString &message) = 0;
};
using ScheduleInformationViewControllerInput = ScheduleInformationPresenterOutput;

// What the screen asks of the interactor.
class ScheduleInformationViewControllerOutput
{
public:
    virtual ~ScheduleInformationViewControllerOutput() = default;
    // Shows the order and the point, then asks for the offered days.
    virtual void viewDidLoad() = 0;
    // Asks for the offered days again, after a load that failed.
    virtual void reloadTimeSlots() = 0;
    // Schedules the chosen slot; scheduledTime is the slot's label, kept
    // for the summary only.
    virtual void scheduleOrder(const QString &scheduledDate, const QString &time_slot_id,
                               const QList<double> &resource_ids, const QString &scheduledTime) = 0;
};
using ScheduleInformationInteractorInput = ScheduleInformationViewControllerOutput;

// What the interactor tells the presenter.
class ScheduleInformationInteractorOutput
{
public:
    virtual ~ScheduleInformationInteractorOutput() = default;
    virtual void presentOrder(const Order &scheduledOrder, const SchedulingLocationDetails &locationDetails) = 0;
    virtual void presentFailureTimsSlotResponse(bool isError, const QString &message) = 0;
    virtual void presentTimsSlot(const TimeSlot::Response &timeSlots) = 0;
    virtual void presentSuccessSchedule(const QString &message) = 0;
    virtual void presentFailureScheduleResponse(bool isError, const QString &message) = 0;
};
using ScheduleInformationPresenterInput = ScheduleInformationInteractorOutput;

// What the router reads from the interactor: the summary of the last
// successful schedule request, for the summary screen.
class ScheduleInformationRouterDataSource
{
public:
    virtual ~ScheduleInformationRouterDataSource() = default;
    [[nodiscard]] virtual std::optional<Order> scheduledOrder() const = 0;
    [[nodiscard]] virtual std::optional<SchedulingLocationDetails> locationDetails() const = 0;
    [[nodiscard]] virtual std::optional<OrderSummaryInfo> orderSummaryInfo() const = 0;
};
using ScheduleInformationDataSource = ScheduleInformationRouterDataSource;

// The order and its delivery point (ScheduleInformationHandOver.h).
using ScheduleInformationDataDestination = ScheduleInformationRouterDataDestination;

class ScheduleInformationRouterInput
{
public:
    virtual ~ScheduleInformationRouterInput() = default;
};
