/*
 * Answers one account's order requests from the DevStore: the order lists, a single order, the
 * zone at a point, the offered delivery slots, scheduling, tracking and cancelling. Each handler
 * reads all its inputs through JsonFields and refuses with the first problem before touching the
 * store. It then checks that the order it finds still matches what the app sent. Offered slots are
 * never stored: offeredDays rebuilds them from a fixed plan and today's date. Because schedule
 * rebuilds them the same way to check the chosen slot, what timeSlots shows and what schedule
 * accepts come from one function.
 */
#include "OrderEndpoints.h"

#include <QJsonObject>
#include <QLocale>
#include <QTime>
#include <QUrlQuery>
#include <algorithm>

#include "DevStore.h"
#include "JsonFields.h"

using namespace Qt::StringLiterals;

namespace {

struct SlotTimes
{
    const char16_t *start;
    const char16_t *end;
};

// The slots of the offered days, in order, as the app reads their times
// ("H:mm:ss", else "H:mm"): days of three, two, four, none, six and one
// slot, so that every layout of the time-slot screen can be tried.
const QList<QList<SlotTimes>> &dayPlans()
{
    // Six plans, one per offered day in order; offeredDays stops after the last, so the count of
    // plans is the count of offered days.
    static const QList<QList<SlotTimes>> plans = {
        {{u"9:00:00", u"12:00:00"}, {u"13:00:00", u"16:00:00"}, {u"17:00:00", u"20:00:00"}},
        {{u"10:00:00", u"13:00:00"}, {u"16:00:00", u"19:00:00"}},
        {{u"8:00:00", u"10:00:00"}, {u"10:00:00", u"12:00:00"}, {u"13:00", u"16:30"}, {u"18:00:00", u"21:00:00"}},
        {},
        {{u"8:00:00", u"9:30:00"}, {u"9:30:00", u"11:00:00"}, {u"11:00:00", u"12:30:00"}, {u"14:00:00", u"15:30:00"},
         {u"15:30:00", u"17:00:00"}, {u"19:00:00", u"22:00:00"}},
        {{u"9:00:00", u"12:00:00"}},
    };
    return plans;
}

// The second slot of the first day is offered but always taken by the time
// it is asked for, so that the refusal of a full slot can be tried.
bool alwaysFull(int day, int slot)
{
    // Indices are positions in offeredDays' list: the second slot of the first offered day. If the
    // zone books that day, it has no slots and nothing is full.
    return day == 0 && slot == 1;
}

// A slot's time as people write it: "9:00", "16:30".
QString clockText(const QString &time)
{
    // Tries "H:mm:ss" and then "H:mm", so "13:00:00" becomes "13:00" and "16:30" stays; a text
    // neither reads is returned unchanged.
    QTime parsed = QTime::fromString(time, u"H:mm:ss"_s);
    if (!parsed.isValid())
        parsed = QTime::fromString(time, u"H:mm"_s);
    return parsed.isValid() ? parsed.toString(u"H:mm"_s) : time;
}

// The slot of the offered days with this date and id.
struct OfferedSlot
{
    QString text;
    QList<double> resources;
    // Set from alwaysFull by the slot's position; it is not stored anywhere.
    bool full = false;
};

// The keys of the order endpoints as the receiver knows them: what she
// picks on the map, the slot screen and the forms, or what the app gives.
const Field OrderNumber{u"so_number"_s, u"the order number"_s, Field::Ask::Given};
const Field TrackingNumber{u"tracking_number"_s, u"the order number"_s, Field::Ask::Given};
const Field SearchedOrderNumber{u"sonumber"_s, u"the order number"_s, Field::Ask::Given};
const Field BusinessType{u"business_type"_s, u"the kind of order"_s, Field::Ask::Given};
const Field ClientId{u"client_id"_s, u"the order's sender"_s, Field::Ask::Given};
const Field ClientName{u"client_name"_s, u"the order's sender"_s, Field::Ask::Given};
const Field TransitType{u"transit_type"_s, u"the kind of delivery"_s, Field::Ask::Given};
const Field Latitude{u"latitude"_s, u"the delivery location"_s, Field::Ask::Choose};
const Field Longitude{u"longitude"_s, u"the delivery location"_s, Field::Ask::Choose};
const Field Country{u"country_code"_s, u"your country"_s, Field::Ask::Given};
const Field SlotLatitude{u"lat"_s, u"the delivery location"_s, Field::Ask::Choose};
const Field SlotLongitude{u"lng"_s, u"the delivery location"_s, Field::Ask::Choose};
const Field ZoneCode{u"geofence_code"_s, u"the service area"_s, Field::Ask::Given};
const Field AddressLine{u"address_line"_s, u"the delivery address"_s, Field::Ask::Choose};
const Field AddressLatitude{u"address_lat"_s, u"the delivery location"_s, Field::Ask::Choose};
const Field AddressLongitude{u"address_lng"_s, u"the delivery location"_s, Field::Ask::Choose};
const Field AddressZoneCode{u"address_geofence_code"_s, u"the service area"_s, Field::Ask::Given};
const Field SlotId{u"time_slot_id"_s, u"the time slot"_s, Field::Ask::Choose};
const Field Resources{u"resource_ids"_s, u"the time slot"_s, Field::Ask::Choose};
const Field ScheduledDate{u"scheduled_date"_s, u"the delivery date"_s, Field::Ask::Choose};
const Field DriverNote{u"comments"_s, u"your note for the driver"_s, Field::Ask::Given}; // may be empty; only the app leaves it out
const Field CancelReason{u"comments"_s, u"the reason for cancelling"_s};

ApiResult badRequest(const QString &message)
{
    return ApiResult::failure(400, ErrorCode::BadRequest, message);
}

// The app's copy of the order is not the order any more.
ApiResult changedOrder()
{
    return badRequest(u"This order has changed. Please open it again."_s);
}

ApiResult noSuchOrder()
{
    return ApiResult::failure(404, ErrorCode::NotFound, u"There is no such order on your account."_s);
}

ApiResult outsideZones()
{
    return ApiResult::failure(400, ErrorCode::OutsideZones, u"We do not deliver to this location yet. Choose a point inside our service area."_s);
}

// The query of a GET as a JSON object of texts, so it is read like a body.
QJsonObject queryObject(const ApiCall &call)
{
    QJsonObject object;
    // Decoded values go in as texts, so numbers arrive as strings and are read with coordinate; a
    // repeated key keeps its last value, since insert replaces.
    for (const auto &item : call.http.query.queryItems(QUrl::FullyDecoded))
        object.insert(item.first, item.second);
    return object;
}

bool canSchedule(const Order &order)
{
    // A missing is_schedulable reads as false, so only orders marked schedulable and not completed
    // qualify; cancel clears the mark.
    return !order.isCompleted() && order.fields.value(u"is_schedulable").toBool();
}

QJsonObject historyEntry(const DevStore &store, const QString &code, const QString &name, const QStringList &comments)
{
    return QJsonObject{
        {u"created_at"_s, store.timestamp(DevStore::now())},
        {u"status_code"_s, code},
        {u"status_name"_s, name},
        {u"comments"_s, QJsonArray::fromStringList(comments)},
    };
}

} // namespace

OrderEndpoints::OrderEndpoints(DevStore &store)
    : m_store(store)
{
}

ApiResult OrderEndpoints::list(ApiCall &call, bool completed)
{
    QJsonArray orders;
    // Each order lands in exactly one of the two lists, by its isCompleted().
    for (const Order *order : m_store.ordersOf(call.email)) {
        if (order->isCompleted() == completed)
            orders.append(order->fields);
    }
    return ApiResult::success(QJsonObject{{u"orders"_s, orders}});
}

ApiResult OrderEndpoints::detail(ApiCall &call)
{
    const QString number = call.queryValue(SearchedOrderNumber.key).trimmed();
    if (number.isEmpty())
        return badRequest(SearchedOrderNumber.missing());
    const Order *order = m_store.order(call.email, number);
    if (!order)
        return noSuchOrder();
    return ApiResult::success(QJsonObject{{u"order"_s, order->fields}});
}

ApiResult OrderEndpoints::geofence(ApiCall &call)
{
    JsonFields in(queryObject(call));
    const double lat = in.coordinate(Latitude, -90, 90);
    const double lng = in.coordinate(Longitude, -180, 180);
    // The country is read only so that a non-text value is refused; its value plays no part in
    // choosing the zone.
    in.optionalText(Country);
    if (!in.ok())
        return badRequest(in.error());
    const Zone *zone = m_store.map().zoneAt(lat, lng);
    if (!zone)
        return outsideZones();
    return ApiResult::success(QJsonObject{{u"name"_s, zone->name}, {u"code"_s, zone->code}, {u"id"_s, zone->id}});
}

QJsonArray OrderEndpoints::offeredDays(const Zone &zone) const
{
    // Days start tomorrow in the service time zone, not the server's, so near midnight the first
    // offered day follows the service area's calendar.
    const QDate today = DevStore::now().toTimeZone(m_store.serviceTimeZone()).date();
    QJsonArray days;
    int index = 0;
    // index counts offered days, not calendar days, so a Friday is skipped without using up a plan
    // and six plans always give six days. E.g. from a Wednesday: Thursday, Saturday, Sunday,
    // Monday, Tuesday, Wednesday.
    for (QDate day = today.addDays(1); index < dayPlans().size(); day = day.addDays(1)) {
        if (day.dayOfWeek() == Qt::Friday)
            continue;
        QJsonArray daySlots;
        // A day the zone has booked is still listed, with an empty slot list, and it still uses up
        // its plan.
        if (!zone.bookedDays.contains(index)) {
            int number = 1;
            for (const SlotTimes &times : dayPlans().at(index)) {
                // The id is the date plus the slot's 1-based number, and the resources derive from
                // that number: a day's second slot is "yyyyMMdd-2" with resources 21 and 22.
                // schedule finds the slot again by rebuilding these.
                daySlots.append(QJsonObject{
                    {u"timeslot"_s, QString(QString::fromUtf16(times.start) + u'_' + QString::fromUtf16(times.end))},
                    {u"timeslot_id"_s, QString(day.toString(u"yyyyMMdd"_s) + u'-' + QString::number(number))},
                    {u"resource_ids"_s, QJsonArray{number * 10 + 1, number * 10 + 2}},
                });
                ++number;
            }
        }
        days.append(QJsonObject{
            {u"date"_s, day.toString(Qt::ISODate)},
            {u"day"_s, QLocale::c().dayName(day.dayOfWeek(), QLocale::ShortFormat)},
            {u"slots"_s, daySlots},
        });
        ++index;
    }
    return days;
}

ApiResult OrderEndpoints::timeSlots(ApiCall &call)
{
    JsonFields in(queryObject(call));
    // Every field is read before ok() is checked, so a request lacking several gets the message of
    // the first in this order.
    const QString businessType = in.text(BusinessType).trimmed();
    const QString clientId = in.text(ClientId).trimmed();
    const QString clientName = in.text(ClientName).trimmed();
    const QString soNumber = in.text(OrderNumber).trimmed();
    const double lat = in.coordinate(SlotLatitude, -90, 90);
    const double lng = in.coordinate(SlotLongitude, -180, 180);
    const QString zoneCode = in.optionalText(ZoneCode).value_or(QString()).trimmed();
    if (!in.ok())
        return badRequest(in.error());
    const Order *order = m_store.order(call.email, soNumber);
    // The found order's own so_number must equal the sent number exactly; only the sent side was
    // trimmed.
    if (!order || order->fields.value(u"so_number").toString() != soNumber)
        return noSuchOrder();
    // The kind, sender id and sender name the app holds must still match the stored order, both
    // sides trimmed; any difference means the app's copy is stale.
    for (const auto &[field, value] : {std::pair{BusinessType, businessType}, {ClientId, clientId}, {ClientName, clientName}}) {
        if (value != order->fields.value(field.key).toString().trimmed())
            return changedOrder();
    }
    if (!canSchedule(*order))
        return ApiResult::failure(400, ErrorCode::SlotUnavailable, u"This order can no longer be scheduled."_s);
    const Zone *zone = m_store.map().zoneAt(lat, lng);
    // A zone code is optional, but when sent it must name the zone that holds the point; otherwise
    // the point counts as outside.
    if (!zone || (!zoneCode.isEmpty() && zoneCode != zone->code))
        return outsideZones();
    return ApiResult::success(QJsonObject{{u"timeslots"_s, offeredDays(*zone)}});
}

ApiResult OrderEndpoints::schedule(ApiCall &call)
{
    JsonFields in(call.body);
    const QString trackingNumber = in.text(TrackingNumber).trimmed();
    // Not trimmed, so only the exact text "delivery" passes the check below.
    const QString transitType = in.text(TransitType);
    // The app sends an order without a client as the empty text.
    const QString clientId = in.text(ClientId, true).trimmed();
    const QString addressLine = in.textUpTo(AddressLine, MaxAddressLength).trimmed();
    const double lat = in.coordinate(AddressLatitude, -90, 90);
    const double lng = in.coordinate(AddressLongitude, -180, 180);
    const QString zoneCode = in.optionalText(AddressZoneCode).value_or(QString()).trimmed();
    const QString slotId = in.text(SlotId).trimmed();
    QList<double> resources = in.numbers(Resources);
    const QString dateText = in.text(ScheduledDate).trimmed();
    // A note of spaces is the receiver's to send.
    in.textUpTo(DriverNote, MaxCommentsLength, true);
    const QString soNumber = in.text(OrderNumber).trimmed();
    const QDate date = QDate::fromString(dateText, u"yyyy-MM-dd"_s);
    // These checks run only if every read passed, so a read problem is still the one reported
    // first.
    if (in.ok() && transitType != u"delivery")
        in.fail(u"Only deliveries can be scheduled."_s);
    if (in.ok() && !date.isValid())
        in.fail(ScheduledDate.unreadable());
    if (!in.ok())
        return badRequest(in.error());

    // The tracking number must match exactly, as must the order number against its stored text.
    // The client id is compared only when one was sent.
    Order *order = m_store.order(call.email, trackingNumber);
    if (!order || order->trackingNumber() != trackingNumber)
        return noSuchOrder();
    if (soNumber != order->fields.value(OrderNumber.key).toString())
        return changedOrder();
    if (!clientId.isEmpty() && clientId != order->fields.value(ClientId.key).toString())
        return changedOrder();
    if (!canSchedule(*order))
        return ApiResult::failure(400, ErrorCode::SlotUnavailable, u"This order can no longer be scheduled."_s);
    const Zone *zone = m_store.map().zoneAt(lat, lng);
    if (!zone || (!zoneCode.isEmpty() && zoneCode != zone->code))
        return outsideZones();

    std::optional<OfferedSlot> offered;
    // Slots are rebuilt now, so a date or id from an earlier listing fails once that day has
    // passed or the zone has booked it.
    const QJsonArray days = offeredDays(*zone);
    for (qsizetype dayIndex = 0; dayIndex < days.size() && !offered; ++dayIndex) {
        const QJsonObject day = days.at(dayIndex).toObject();
        // dateText was trimmed and parsed as yyyy-MM-dd, the same form Qt::ISODate gives offered
        // dates, so dates match by text.
        if (day.value(u"date").toString() != dateText)
            continue;
        const QJsonArray offeredSlots = day.value(u"slots").toArray();
        for (qsizetype slotIndex = 0; slotIndex < offeredSlots.size(); ++slotIndex) {
            const QJsonObject slot = offeredSlots.at(slotIndex).toObject();
            if (slot.value(u"timeslot_id").toString() != slotId)
                continue;
            OfferedSlot found{slot.value(u"timeslot").toString(), {}, alwaysFull(int(dayIndex), int(slotIndex))};
            for (const QJsonValue &resource : slot.value(u"resource_ids").toArray())
                found.resources.append(resource.toDouble());
            offered = found;
        }
    }
    if (!offered)
        return ApiResult::failure(400, ErrorCode::SlotUnavailable, u"This time slot is not available. Choose another one."_s);
    // Both lists are sorted first, so order does not matter but count does: [22, 21] matches the
    // second slot's [21, 22], while [21] alone is refused as changed.
    std::sort(resources.begin(), resources.end());
    std::sort(offered->resources.begin(), offered->resources.end());
    if (resources != offered->resources)
        return badRequest(u"This time slot has changed. Please choose it again."_s);
    // Checked after the resources, so a wrong resource list on the full slot is reported as
    // changed rather than full.
    if (offered->full)
        return ApiResult::failure(400, ErrorCode::SlotUnavailable, u"Slot full"_s);

    // The slot text is "start_end": "13:00_16:30" gives from "13:00" and to "16:30", and it is
    // stored as the timeslot "13:00-16:30" with the raw times kept.
    const QStringList times = offered->text.split(u'_');
    const QString from = clockText(times.value(0));
    const QString to = clockText(times.value(1));
    const QString when = date.toString(u"d MMM yyyy"_s);
    order->fields.insert(u"delivery_isscheduled"_s, true);
    order->fields.insert(u"delivery_scheduledate"_s, dateText);
    order->fields.insert(u"delivery_timeslot"_s, QString(times.value(0) + u'-' + times.value(1)));
    order->fields.insert(u"delivery_lat"_s, QString::number(lat, 'g', 15));
    order->fields.insert(u"delivery_lng"_s, QString::number(lng, 'g', 15));
    order->fields.insert(u"delivery_address_line"_s, addressLine);
    order->fields.insert(u"live_status"_s, u"Delivery Scheduled"_s);
    order->fields.insert(u"live_status_code"_s, u"CNF"_s);
    const QJsonObject entry = historyEntry(m_store, u"CNF"_s, u"Delivery Scheduled"_s,
                                           {u"Delivery on %1 between %2 and %3"_s.arg(when, from, to), u"Address: %1"_s.arg(addressLine)});
    order->transHistory.append(entry);
    order->liveHistory.append(entry);

    return ApiResult::success(QJsonObject{
        {u"message"_s, u"Your delivery is scheduled for %1 between %2 and %3."_s.arg(when, from, to)}});
}

ApiResult OrderEndpoints::tracking(ApiCall &call)
{
    // A missing path argument gives an empty number, which is looked up like any other.
    const Order *order = m_store.order(call.email, call.pathArgs.value(0));
    if (!order)
        return noSuchOrder();
    return ApiResult::success(order->tracking());
}

ApiResult OrderEndpoints::cancel(ApiCall &call)
{
    JsonFields in(call.body);
    // A reason is required; one of only spaces is refused as missing.
    const QString reason = in.text(CancelReason).trimmed();
    if (!in.ok())
        return badRequest(in.error());
    Order *order = m_store.order(call.email, call.pathArgs.value(0));
    if (!order)
        return noSuchOrder();
    if (order->isCompleted())
        return ApiResult::failure(409, ErrorCode::NotCancellable, u"This order is already closed and cannot be cancelled."_s);
    order->fields.insert(u"live_status"_s, u"Cancelled"_s);
    order->fields.insert(u"live_status_code"_s, u"CXL"_s);
    // Clearing is_schedulable makes canSchedule false, so timeSlots and schedule refuse this order
    // afterwards.
    order->fields.insert(u"is_schedulable"_s, false);
    // Unlike scheduling, the cancellation goes only into liveHistory, not into transHistory.
    order->liveHistory.append(historyEntry(m_store, u"CXL"_s, u"Cancelled"_s, {u"Cancelled by the receiver: %1"_s.arg(reason)}));
    return ApiResult::success(QJsonObject{
        {u"message"_s, u"Your order %1 has been cancelled."_s.arg(order->trackingNumber())}});
}
