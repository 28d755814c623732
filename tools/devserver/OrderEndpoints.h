#pragma once

#include <QDate>
#include <QJsonArray>

#include "ApiResult.h"

class DevStore;
struct Order;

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

    // The days offered from today (in the service area's time zone): the next
    // five working days, Fridays off, three slots each.
    [[nodiscard]] QJsonArray offeredDays() const;

private:
    DevStore &m_store;
};
