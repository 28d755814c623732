#pragma once

#include <optional>

#include <QList>
#include <QString>

namespace Schedule {

// The schedule request the time-slot screen sends when a slot is confirmed.
struct Request
{
    std::optional<QString> tracking_number;
    std::optional<QString> transit_type;
    std::optional<QString> client_id;
    std::optional<QString> address_line;
    std::optional<QString> address_lat;
    std::optional<QString> address_lng;
    std::optional<QString> address_geofence_code;
    std::optional<QString> time_slot_id;
    std::optional<QList<double>> resource_ids;
    std::optional<QString> scheduled_date;
    std::optional<QString> comments;
    std::optional<QString> so_number;
};

} // namespace Schedule
