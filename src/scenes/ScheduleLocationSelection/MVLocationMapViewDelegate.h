#pragma once

#include "platform/foundation/PlatformError.h"
#include "platform/foundation/ReverseGeocoder.h"

#include <QGeoCoordinate>

// What the location map tells the screen that embeds it. All calls come on
// the main thread.
class MVLocationMapViewDelegate
{
public:
    virtual ~MVLocationMapViewDelegate() = default;

    // The camera is about to move, whatever moves it.
    virtual void didUserMovesMap() = 0;
    // The first address found for coordinate, the point where the camera
    // came to rest; mapZoomLevel is the camera's zoom when the answer came.
    virtual void didReceivereverseGeocodeCoordinateInformation(const Placemark &address,
                                                               const QGeoCoordinate &coordinate,
                                                               double mapZoomLevel) = 0;
    // No address for the resting point: the geocoder's error, or domain ""
    // and code -100001 when it found nothing there.
    virtual void didReceivereverseGeocodeCoordinateError(const PlatformError &error) = 0;
};
