/*
 * Binds the shared keys; when reading a scheduled order, derives deliveryDate.
 */
#include "core/Orders.h"

#include "core/OrderDates.h"

void Orders::mapping(JsonMap &map)
{
    bindOrderFields(map, *this);
    if (map.isReading() && delivery_isscheduled)
        deliveryDate = OrderDates::dateFromString(delivery_scheduledate);
}
