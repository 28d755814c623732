#pragma once

#include <optional>

#include <QString>

namespace TimeSlot {

// The time-slot question, filled from the chosen order and delivery point.
struct Request
{
    std::optional<QString> business_type;
    std::optional<QString> client_id;
    std::optional<QString> client_name;
    std::optional<QString> so_number;
    std::optional<QString> lat;
    std::optional<QString> lng;
    std::optional<QString> geofence_code;
};

} // namespace TimeSlot
