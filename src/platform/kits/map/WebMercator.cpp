/*
 * Converts between coordinates and pixel positions in the Web Mercator world square, whose side
 * doubles with each zoom level.
 */
#include "platform/kits/map/WebMercator.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

double WebMercator::worldSize(double zoom)
{
    return tileSize * std::exp2(zoom);
}

double WebMercator::clampLatitude(double latitude)
{
    return std::clamp(latitude, -maximumLatitude, maximumLatitude);
}

double WebMercator::wrapLongitude(double longitude)
{
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    // std::fmod keeps the dividend's sign, so negatives are shifted up: -190 gives -10, then 350,
    // then 170; 180 itself becomes -180.
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped - 180.0;
}

QPointF WebMercator::project(const QGeoCoordinate &coordinate, double zoom)
{
    const double size = worldSize(zoom);
    const double latitude = qDegreesToRadians(clampLatitude(coordinate.latitude()));
    const double x = (coordinate.longitude() + 180.0) / 360.0 * size;
    // At zoom 0 the equator lands at y 128, halfway down the 256-pixel square.
    const double y = (1.0 - std::asinh(std::tan(latitude)) / M_PI) / 2.0 * size;
    return {x, y};
}

QGeoCoordinate WebMercator::unproject(const QPointF &point, double zoom)
{
    const double size = worldSize(zoom);
    // Clamping y keeps the result within the projected latitudes even for points off the square.
    const double y = std::clamp(point.y(), 0.0, size);
    const double longitude = wrapLongitude(point.x() / size * 360.0 - 180.0);
    const double latitude = qRadiansToDegrees(std::atan(std::sinh(M_PI * (1.0 - 2.0 * y / size))));
    return QGeoCoordinate(clampLatitude(latitude), longitude);
}
