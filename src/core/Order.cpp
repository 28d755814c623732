#include "core/Order.h"

void Order::mapping(JsonMap &map)
{
    map.bind("tracking_number", tracking_number);
    map.bind("so_number", so_number);
    map.bind("live_status", live_status);
    map.bind("delivery_driver_name", delivery_driver_name);
    map.bind("status_name", status_name);
    map.bind("client_id", client_id);
    map.bind("client_name", client_name);
    map.bind("business_type", business_type);
    map.bind("order_type", order_type);
    map.bind("delivery_scheduledate", delivery_scheduledate);
    map.bind("delivery_lat", delivery_lat);
    map.bind("delivery_lng", delivery_lng);
    map.bind("delivery_address_line", delivery_address_line);
    map.bind("status_code", status_code);
    map.bind("delivery_isscheduled", delivery_isscheduled);
    map.bind("delivery_timeslot", delivery_timeslot);
    map.bind("live_status_code", live_status_code);
    map.bind("is_schedulable", is_schedulable);
}
