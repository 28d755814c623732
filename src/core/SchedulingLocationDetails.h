#pragma once

#include <QString>

#include <optional>

// The chosen delivery point, handed from the location scene to the time-slot
// scene: latitude and longitude as coordinate text, the service zone's
// geofence code, the address line as the receiver saw it and the notes for
// the driver. All five are present as the location scene builds it.
struct SchedulingLocationDetails
{
    std::optional<QString> lat;
    std::optional<QString> lng;
    std::optional<QString> geofence_code;
    std::optional<QString> addressLine;
    std::optional<QString> comments;

    friend bool operator==(const SchedulingLocationDetails &, const SchedulingLocationDetails &) = default;
};
