#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QDateTime>
#include <QString>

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
