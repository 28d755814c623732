#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QDateTime>
#include <QString>

// Binds the eighteen keys that Orders and Order share, in their order. Both
// records go through it, so an Orders written as JSON reads back as an Order
// with the same values.
template<typename Record>
void bindOrderFields(JsonMap &map, Record &record)
{
    map.bind("tracking_number", record.tracking_number);
    map.bind("so_number", record.so_number);
    map.bind("live_status", record.live_status);
    map.bind("delivery_driver_name", record.delivery_driver_name);
    map.bind("status_name", record.status_name);
    map.bind("client_id", record.client_id);
    map.bind("client_name", record.client_name);
    map.bind("business_type", record.business_type);
    map.bind("order_type", record.order_type);
    map.bind("delivery_scheduledate", record.delivery_scheduledate);
    map.bind("delivery_lat", record.delivery_lat);
    map.bind("delivery_lng", record.delivery_lng);
    map.bind("delivery_address_line", record.delivery_address_line);
    map.bind("status_code", record.status_code);
    map.bind("delivery_isscheduled", record.delivery_isscheduled);
    map.bind("delivery_timeslot", record.delivery_timeslot);
    map.bind("live_status_code", record.live_status_code);
    map.bind("is_schedulable", record.is_schedulable);
}

// An order as the two order lists carry it. deliveryDate is bound to no key:
// for a scheduled order it is the start of the day delivery_scheduledate
// names (device time zone), otherwise the moment the record was made.
struct Orders
{
    QString tracking_number;
    QString so_number;
    QString live_status;
    QString delivery_driver_name;
    QString status_name;
    QString client_id;
    QString client_name;
    QString business_type;
    QString order_type;
    QString delivery_scheduledate;
    QString delivery_lat;
    QString delivery_lng;
    QString delivery_address_line;
    QString status_code;
    bool delivery_isscheduled = false;
    QString delivery_timeslot;
    QString live_status_code;
    bool is_schedulable = false;
    QDateTime deliveryDate = QDateTime::currentDateTimeUtc();

    void mapping(JsonMap &map);
};
