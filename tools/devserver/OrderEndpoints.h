#pragma once

#include <QDate>
#include <QJsonArray>

#include "ApiResult.h"

class DevStore;
struct Order;
struct Zone;

// Order lists and detail, service zones, time slots, scheduling, tracking and
// cancelling, always limited to the signed-in receiver's own orders.
class OrderEndpoints
{
    Q_DISABLE_COPY_MOVE(OrderEndpoints)

public:
    explicit OrderEndpoints(DevStore &store);

    ApiResult list(ApiCall &call, bool completed);
    ApiResult detail(ApiCall &call);
    ApiResult geofence(ApiCall &call);
    ApiResult timeSlots(ApiCall &call);
    ApiResult schedule(ApiCall &call);
    ApiResult tracking(ApiCall &call);
    ApiResult cancel(ApiCall &call);

    // The days offered in a zone from tomorrow (in the service area's time
    // zone): the next six days, Fridays off, each with a different number of
    // slots, one of them none; the zone's booked days have none either.
    [[nodiscard]] QJsonArray offeredDays(const Zone &zone) const;

    static constexpr qsizetype MaxAddressLength = 300;
    static constexpr qsizetype MaxCommentsLength = 500;

private:
    DevStore &m_store;
};
