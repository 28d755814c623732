#pragma once

#include "network/requests/ServiceZoneRequest.h"
#include "platform/foundation/JsonMapper.h"

#include <QGeoCoordinate>
#include <QString>

#include <optional>

// The value records of the delivery location scene. SchedulingLocationDetails,
// the point handed on to the time-slot scene, lives in core/.

// The address of one reverse-geocoded map position: the address line the
// screen shows, the country's name ("" when the geocoder named none) and
// the position that was asked about.
struct MVAddress
{
    QString address;
    QString country;
    QGeoCoordinate location;
};

// The point and the notes the receiver confirms: latitude and longitude as
// coordinate text, the address line as shown, the note as typed.
struct LocationDetails
{
    std::optional<QString> lat;
    std::optional<QString> lng;
    std::optional<QString> addressLine;
    std::optional<QString> comments;

    friend bool operator==(const LocationDetails &, const LocationDetails &) = default;
};

namespace ServiceZone {

// The "data" object of a "geofence/" answer: the service zone a point lies
// in. A key that is missing or holds no text leaves its field "".
struct Response
{
    QString name;
    QString code;
    QString id;

    void mapping(JsonMap &map)
    {
        map.bind("name", name);
        map.bind("code", code);
        map.bind("id", id);
    }
};

} // namespace ServiceZone
