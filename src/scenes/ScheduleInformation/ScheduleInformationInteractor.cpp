/*
 * Runs the time-slot scene's work against the server: it holds the order and delivery point handed
 * over before the view loads, presents the order, asks for time slots, and later sends the chosen
 * slot as a schedule request. Each request locks the shared activity indicator, and the answer
 * handler unlocks it before it reads the answer. Answers go to the presenter, failures as
 * messages. A successful schedule also stores an order summary built from the held order, the
 * point and the date as sent. Handlers capture a shared pointer to the interactor, so it must be
 * owned by a shared_ptr, as the configurator does.
 */
#include "scenes/ScheduleInformation/ScheduleInformationInteractor.h"

#include "core/Repository.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppDateTimeFormatter.h"
#include "network/ApiAnswer.h"
#include "network/NetworkRequestConstants.h"
#include "network/NetworkService.h"
#include "network/OrderApiRequestBuilder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/CalendarDay.h"
#include "scenes/ScheduleInformation/ScheduleInformationLogging.h"

Q_LOGGING_CATEGORY(lcScheduleInformation, "zuvel.scenes.scheduleinformation")

namespace {

// Absent, empty or whitespace-only counts as missing, so a coordinate of "  " blocks the request
// just as no coordinate does.
bool isMissing(const std::optional<QString> &coordinate)
{
    return !coordinate || coordinate->trimmed().isEmpty();
}

} // namespace

void ScheduleInformationInteractor::viewDidLoad()
{
    if (!m_scheduledOrder || !m_locationDetails) {
        // The location scene always hands both over; without them there is
        // nothing to ask about, and the screen says so rather than wait.
        qCWarning(lcScheduleInformation) << "opened without" << (m_scheduledOrder ? "a delivery point" : "an order");
        if (m_output)
            m_output->presentFailureTimsSlotResponse(true, NetworkRequestConstants().WrongMSG());
        return;
    }
    if (m_output)
        m_output->presentOrder(*m_scheduledOrder, *m_locationDetails);
    getTimeSlot(*m_scheduledOrder, *m_locationDetails);
}

// The same guard as viewDidLoad, but the order is not presented again: only the slots are asked
// for anew.
void ScheduleInformationInteractor::reloadTimeSlots()
{
    if (!m_scheduledOrder || !m_locationDetails) {
        if (m_output)
            m_output->presentFailureTimsSlotResponse(true, NetworkRequestConstants().WrongMSG());
        return;
    }
    getTimeSlot(*m_scheduledOrder, *m_locationDetails);
}

void ScheduleInformationInteractor::getTimeSlot(const Order &scheduledOrder,
                                                const SchedulingLocationDetails &locationDetails)
{
    // Checked before the indicator is locked, so this early return leaves nothing to unlock.
    if (isMissing(locationDetails.lat) || isMissing(locationDetails.lng)) {
        qCWarning(lcScheduleInformation) << "no time-slot request: the delivery point has no coordinates";
        if (m_output)
            m_output->presentFailureTimsSlotResponse(true, NetworkRequestConstants().WrongMSG());
        return;
    }
    const TimeSlot::Request request{scheduledOrder.business_type, scheduledOrder.client_id,
                                    scheduledOrder.client_name,   scheduledOrder.so_number,
                                    locationDetails.lat,          locationDetails.lng,
                                    locationDetails.geofence_code};
    // Paired with the unlock at the start of timeSlotAnswerReceived.
    ActivityIndicator::shared().lockView();
    // The lambda keeps the interactor alive until the answer arrives, even if the screen lets go
    // of it first; shared_from_this throws if no shared_ptr owns this object.
    auto self = shared_from_this();
    NetworkService().execute(OrderApiRequestBuilder::getTimeSlot(
        request, [self](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->timeSlotAnswerReceived(data, error);
        }));
}

void ScheduleInformationInteractor::timeSlotAnswerReceived(const std::optional<QJsonObject> &data,
                                                           const AppErrorPtr &error)
{
    ActivityIndicator::shared().unlock();
    // ApiAnswer folds the optional data and the error into one result; a failure carries the
    // message the screen shows.
    const ApiAnswer answer(data, error);
    if (answer.isFailure()) {
        if (m_output)
            m_output->presentFailureTimsSlotResponse(true, answer.message());
        return;
    }
    // An answer without days is no failure here: the screen says so.
    const auto response = answer.map<TimeSlot::Response>();
    if (m_output)
        m_output->presentTimsSlot(response);
}

void ScheduleInformationInteractor::scheduleOrder(const QString &scheduledDate, const QString &time_slot_id,
                                                  const QList<double> &resource_ids, const QString &scheduledTime)
{
    // Both are needed here because the request mixes the order's numbers with the point's address
    // and coordinates.
    if (!m_scheduledOrder || !m_locationDetails) {
        qCWarning(lcScheduleInformation) << "no schedule request: the order or its delivery point is missing";
        if (m_output)
            m_output->presentFailureScheduleResponse(true, NetworkRequestConstants().WrongMSG());
        return;
    }
    // The day goes back written as the server writes days, also one that
    // came unpadded; a text that names no day goes back as it came.
    const std::optional<QDate> day = CalendarDay::fromText(scheduledDate);
    const QString sentDate = day ? CalendarDay::text(*day) : scheduledDate;
    // References into the held optionals; they stay valid because nothing below resets them before
    // the request is built.
    const Order &order = *m_scheduledOrder;
    const SchedulingLocationDetails &point = *m_locationDetails;
    const Schedule::Request request{order.tracking_number,
                                    QStringLiteral("delivery"),
                                    order.client_id,
                                    point.addressLine,
                                    point.lat,
                                    point.lng,
                                    point.geofence_code,
                                    time_slot_id,
                                    resource_ids,
                                    sentDate,
                                    point.comments,
                                    order.so_number};
    ActivityIndicator::shared().lockView();
    auto self = shared_from_this();
    // Date and time are captured by value, so the summary shows the date in the form it was sent,
    // not the caller's text.
    NetworkService().execute(OrderApiRequestBuilder::scheduleOrder(
        request, [self, sentDate, scheduledTime](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->scheduleAnswerReceived(sentDate, scheduledTime, data, error);
        }));
}

void ScheduleInformationInteractor::scheduleAnswerReceived(const QString &scheduledDate, const QString &scheduledTime,
                                                           const std::optional<QJsonObject> &data,
                                                           const AppErrorPtr &error)
{
    ActivityIndicator::shared().unlock();
    const ApiAnswer answer(data, error);
    // The server said success and sent nothing more: the delivery is
    // scheduled all the same, only without a message.
    if (answer.isFailure() && !answer.isSuccessWithoutData()) {
        // Perhaps scheduled: the inbox asks for its list again as it next
        // shows, as after a delivery scheduled, so that it shows what the
        // server holds.
        if (answer.mayHaveBeenSaved())
            Repository::user().saveObject(true, Repository::UserSpecific::refreshInprogressOrder);
        if (m_output)
            m_output->presentFailureScheduleResponse(true, answer.message());
        return;
    }
    // A success without data reaches here as a failure, so the message stays empty; otherwise it
    // comes from the mapped response.
    const QString message = answer.isFailure() ? QString() : answer.map<Schedule::Response>().message;
    // Without both, no summary is stored, but success is still presented, since the server has
    // scheduled the delivery.
    if (m_scheduledOrder && m_locationDetails) {
        m_orderSummaryInfo = OrderSummaryInfo(*m_scheduledOrder, localized(QStringLiteral("Delivery_Scheduled")),
                                              m_locationDetails->addressLine.value_or(QString()),
                                              summaryDate(scheduledDate), scheduledTime, message);
    }
    if (m_output)
        m_output->presentSuccessSchedule(message);
}

QString ScheduleInformationInteractor::summaryDate(const QString &scheduledDate)
{
    // Converts from the order-progress input format to the order-detail output format; an empty
    // result means the text could not be read.
    const QString shown = AppDateTimeFormatter::shared().formatDate(
        scheduledDate, AppDateFomatters::orderProgressDateFormatIn, AppDateFomatters::orderDetailDateFormatOut);
    // Never today's date in place of a day the server did not word as
    // expected: the receiver sees what was sent.
    return shown.isEmpty() ? scheduledDate : shown;
}
