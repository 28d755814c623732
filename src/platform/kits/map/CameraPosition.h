#pragma once

#include <QGeoCoordinate>
#include <QMetaType>

// Where a map looks: the coordinate at the centre of the view and the zoom
// level (0 shows the whole world in one 256-pixel tile; each level doubles
// the scale; fractions lie in between).
struct CameraPosition
{
    QGeoCoordinate target;
    double zoom = 0.0;

    friend bool operator==(const CameraPosition &, const CameraPosition &) = default;
};

Q_DECLARE_METATYPE(CameraPosition)
