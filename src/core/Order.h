#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QString>

#include <optional>

// The order being scheduled or shown: the eighteen fields of Orders, with
// delivery_isscheduled optional (false and present after creation).
struct Order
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
    std::optional<bool> delivery_isscheduled = false;
    QString delivery_timeslot;
    QString live_status_code;
    bool is_schedulable = false;

    void mapping(JsonMap &map);

    friend bool operator==(const Order &, const Order &) = default;
};
