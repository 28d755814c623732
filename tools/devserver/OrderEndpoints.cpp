#include "OrderEndpoints.h"

#include <QJsonObject>
#include <QLocale>
#include <QUrlQuery>

#include "DevStore.h"
#include "JsonFields.h"

using namespace Qt::StringLiterals;

namespace {

struct SlotTimes
{
    const char16_t *start;
    const char16_t *end;
};
constexpr SlotTimes Slots[] = {{u"09:00:00", u"12:00:00"}, {u"13:00:00", u"16:00:00"}, {u"17:00:00", u"20:00:00"}};

ApiResult badRequest(const QString &message)
{
    return ApiResult::failure(400, ErrorCode::BadRequest, message);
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
    for (const auto &item : call.http.query.queryItems(QUrl::FullyDecoded))
        object.insert(item.first, item.second);
    return object;
}

bool canSchedule(const Order &order)
{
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
    for (const Order *order : m_store.ordersOf(call.email)) {
        if (order->isCompleted() == completed)
            orders.append(order->fields);
    }
    return ApiResult::success(QJsonObject{{u"orders"_s, orders}});
}

ApiResult OrderEndpoints::detail(ApiCall &call)
{
    const QString number = call.queryValue(u"sonumber"_s).trimmed();
    if (number.isEmpty())
        return badRequest(u"\"sonumber\" is required"_s);
    const Order *order = m_store.order(call.email, number);
    if (!order)
        return noSuchOrder();
    return ApiResult::success(QJsonObject{{u"order"_s, order->fields}});
}

ApiResult OrderEndpoints::geofence(ApiCall &call)
{
    JsonFields in(queryObject(call));
    const double lat = in.coordinate(u"latitude"_s, -90, 90);
    const double lng = in.coordinate(u"longitude"_s, -180, 180);
    in.optionalText(u"country_code"_s);
    if (!in.ok())
        return badRequest(in.error());
    const Zone *zone = m_store.map().zoneAt(lat, lng);
    if (!zone)
        return outsideZones();
    return ApiResult::success(QJsonObject{{u"name"_s, zone->name}, {u"code"_s, zone->code}, {u"id"_s, zone->id}});
}

QJsonArray OrderEndpoints::offeredDays() const
{
    const QDate today = DevStore::now().toTimeZone(m_store.serviceTimeZone()).date();
    QJsonArray days;
    for (QDate day = today.addDays(1); days.size() < 5; day = day.addDays(1)) {
        if (day.dayOfWeek() == Qt::Friday)
            continue;
        QJsonArray daySlots;
        int index = 1;
        for (const SlotTimes &times : Slots) {
            daySlots.append(QJsonObject{
                {u"timeslot"_s, QString(QString::fromUtf16(times.start) + u'_' + QString::fromUtf16(times.end))},
                {u"timeslot_id"_s, QString(day.toString(u"yyyyMMdd"_s) + u'-' + QString::number(index))},
                {u"resource_ids"_s, QJsonArray{index * 10 + 1, index * 10 + 2}},
            });
            ++index;
        }
        days.append(QJsonObject{
            {u"date"_s, day.toString(Qt::ISODate)},
            {u"day"_s, QLocale::c().dayName(day.dayOfWeek(), QLocale::ShortFormat)},
            {u"slots"_s, daySlots},
        });
    }
    return days;
}

ApiResult OrderEndpoints::timeSlots(ApiCall &call)
{
    JsonFields in(queryObject(call));
    const QString soNumber = in.text(u"so_number"_s).trimmed();
    const double lat = in.coordinate(u"lat"_s, -90, 90);
    const double lng = in.coordinate(u"lng"_s, -180, 180);
    const QString zoneCode = in.optionalText(u"geofence_code"_s).value_or(QString()).trimmed();
    if (!in.ok())
        return badRequest(in.error());
    const Order *order = m_store.order(call.email, soNumber);
    if (!order)
        return noSuchOrder();
    if (!canSchedule(*order))
        return ApiResult::failure(400, ErrorCode::SlotUnavailable, u"This order can no longer be scheduled."_s);
    const Zone *zone = m_store.map().zoneAt(lat, lng);
    if (!zone || (!zoneCode.isEmpty() && zoneCode != zone->code))
        return outsideZones();
    return ApiResult::success(QJsonObject{{u"timeslots"_s, offeredDays()}});
}

ApiResult OrderEndpoints::schedule(ApiCall &call)
{
    JsonFields in(call.body);
    const QString trackingNumber = in.text(u"tracking_number"_s).trimmed();
    const std::optional<QString> transitType = in.optionalText(u"transit_type"_s);
    in.optionalText(u"client_id"_s);
    const QString addressLine = in.optionalText(u"address_line"_s).value_or(QString()).trimmed();
    const double lat = in.coordinate(u"address_lat"_s, -90, 90);
    const double lng = in.coordinate(u"address_lng"_s, -180, 180);
    const QString zoneCode = in.optionalText(u"address_geofence_code"_s).value_or(QString()).trimmed();
    const QString slotId = in.text(u"time_slot_id"_s).trimmed();
    in.optionalNumbers(u"resource_ids"_s);
    const QString date = in.text(u"scheduled_date"_s).trimmed();
    in.optionalText(u"comments"_s);
    const std::optional<QString> soNumber = in.optionalText(u"so_number"_s);
    if (!in.ok())
        return badRequest(in.error());
    if (transitType && *transitType != u"delivery")
        return badRequest(u"\"transit_type\" must be \"delivery\""_s);

    Order *order = m_store.order(call.email, trackingNumber);
    if (!order || order->trackingNumber() != trackingNumber)
        return noSuchOrder();
    if (soNumber && !soNumber->isEmpty() && *soNumber != order->fields.value(u"so_number").toString())
        return badRequest(u"\"so_number\" does not belong to this order"_s);
    if (!canSchedule(*order))
        return ApiResult::failure(400, ErrorCode::SlotUnavailable, u"This order can no longer be scheduled."_s);
    const Zone *zone = m_store.map().zoneAt(lat, lng);
    if (!zone || (!zoneCode.isEmpty() && zoneCode != zone->code))
        return outsideZones();

    QString slotText;
    for (const QJsonValue &day : offeredDays()) {
        if (day.toObject().value(u"date").toString() != date)
            continue;
        for (const QJsonValue &slot : day.toObject().value(u"slots").toArray()) {
            if (slot.toObject().value(u"timeslot_id").toString() == slotId)
                slotText = slot.toObject().value(u"timeslot").toString();
        }
    }
    if (slotText.isEmpty())
        return ApiResult::failure(400, ErrorCode::SlotUnavailable, u"This time slot is not available. Choose another one."_s);

    const QStringList times = slotText.split(u'_');
    const QString from = times.value(0).left(5);
    const QString to = times.value(1).left(5);
    const QString when = QDate::fromString(date, Qt::ISODate).toString(u"d MMM yyyy"_s);
    order->fields.insert(u"delivery_isscheduled"_s, true);
    order->fields.insert(u"delivery_scheduledate"_s, date);
    order->fields.insert(u"delivery_timeslot"_s, QString(times.value(0) + u'-' + times.value(1)));
    order->fields.insert(u"delivery_lat"_s, QString::number(lat, 'g', 15));
    order->fields.insert(u"delivery_lng"_s, QString::number(lng, 'g', 15));
    if (!addressLine.isEmpty())
        order->fields.insert(u"delivery_address_line"_s, addressLine);
    order->fields.insert(u"live_status"_s, u"Delivery Scheduled"_s);
    order->fields.insert(u"live_status_code"_s, u"CNF"_s);
    const QJsonObject entry = historyEntry(m_store, u"CNF"_s, u"Delivery Scheduled"_s,
                                           {u"Delivery on %1 between %2 and %3"_s.arg(when, from, to),
                                            u"Address: %1"_s.arg(addressLine.isEmpty() ? zone->name : addressLine)});
    order->transHistory.append(entry);
    order->liveHistory.append(entry);

    return ApiResult::success(QJsonObject{
        {u"message"_s, u"Your delivery is scheduled for %1 between %2 and %3."_s.arg(when, from, to)}});
}

ApiResult OrderEndpoints::tracking(ApiCall &call)
{
    const Order *order = m_store.order(call.email, call.pathArgs.value(0));
    if (!order)
        return noSuchOrder();
    return ApiResult::success(order->tracking());
}

ApiResult OrderEndpoints::cancel(ApiCall &call)
{
    JsonFields in(call.body);
    const QString reason = in.text(u"comments"_s).trimmed();
    if (!in.ok())
        return badRequest(in.error().contains(u"empty") ? u"Tell us why you cancel the order"_s : in.error());
    Order *order = m_store.order(call.email, call.pathArgs.value(0));
    if (!order)
        return noSuchOrder();
    if (order->isCompleted())
        return ApiResult::failure(409, ErrorCode::NotCancellable, u"This order is already closed and cannot be cancelled."_s);
    order->fields.insert(u"live_status"_s, u"Cancelled"_s);
    order->fields.insert(u"live_status_code"_s, u"CXL"_s);
    order->fields.insert(u"is_schedulable"_s, false);
    order->liveHistory.append(historyEntry(m_store, u"CXL"_s, u"Cancelled"_s, {u"Cancelled by the receiver: %1"_s.arg(reason)}));
    return ApiResult::success(QJsonObject{
        {u"message"_s, u"Your order %1 has been cancelled."_s.arg(order->trackingNumber())}});
}
