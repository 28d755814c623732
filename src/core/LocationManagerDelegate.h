#pragma once

#include "platform/foundation/PlatformError.h"

#include <QGeoCoordinate>

// Told about new positions and a refused location permission.
class LocationManagerDelegate
{
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void didUpdateLocation(const QGeoCoordinate &location) = 0;
    // Part of the contract; LocationManager never calls it.
    virtual void didFailUpdate(const PlatformError &error) = 0;
    virtual void didUserDenied() = 0;
};
