#pragma once

#include <QGeoCoordinate>
#include <QPointF>

// The Web Mercator projection of the XYZ tile scheme: at zoom z the world
// is a square of 256 * 2^z pixels, (0, 0) at 180° W on the north edge
// (latitude 85.0511°), x growing eastwards and y southwards.
class WebMercator
{
public:
    static constexpr double tileSize = 256.0;
    // The latitude at which the projected world becomes square.
    static constexpr double maximumLatitude = 85.0511287798066;

    // The side of the world square at zoom, in pixels.
    [[nodiscard]] static double worldSize(double zoom);
    // Pixel position of a coordinate at zoom; the latitude is clamped to
    // the projected range first.
    [[nodiscard]] static QPointF project(const QGeoCoordinate &coordinate, double zoom);
    // The coordinate at a pixel position at zoom. x wraps around the world;
    // y is clamped to the world square.
    [[nodiscard]] static QGeoCoordinate unproject(const QPointF &point, double zoom);

    [[nodiscard]] static double clampLatitude(double latitude);
    // Into [-180, 180).
    [[nodiscard]] static double wrapLongitude(double longitude);
};
