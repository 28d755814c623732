#pragma once

#include <optional>

#include <QString>

namespace ServiceZone {

// What the delivery-location screen asks the geofence check about.
struct Request
{
    std::optional<QString> country_code;
    std::optional<QString> latitude;   // decimal text
    std::optional<QString> longitude;  // decimal text
};

} // namespace ServiceZone
