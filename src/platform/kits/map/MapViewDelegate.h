#pragma once

#include "platform/kits/map/CameraPosition.h"

class MapView;

// What a map view reports about its camera and its my-location button. A
// move starts with exactly one will-move report, changes the camera one or
// more times (each reported), and ends with one idle report once the camera
// has rested for the map's idle delay with no finger, button or key held on
// it, and the keys have stopped (see MapView).
// A move that starts before the idle report of the previous one reports
// will-move again but shares its idle report. All calls come on the main
// thread.
class MapViewDelegate
{
public:
    virtual ~MapViewDelegate() = default;

    // gesture: true when the user moves the map (drag, wheel, pinch,
    // double-click, zoom or my-location button), false when code sets the
    // camera.
    virtual void mapViewWillMove(MapView *mapView, bool gesture)
    {
        Q_UNUSED(mapView);
        Q_UNUSED(gesture);
    }
    virtual void mapViewDidChangeCameraPosition(MapView *mapView, const CameraPosition &position)
    {
        Q_UNUSED(mapView);
        Q_UNUSED(position);
    }
    virtual void mapViewIdleAtCameraPosition(MapView *mapView, const CameraPosition &position)
    {
        Q_UNUSED(mapView);
        Q_UNUSED(position);
    }
    // The my-location button was tapped. True when the delegate dealt with
    // it; false lets the map move to the user's position when it knows one.
    virtual bool didTapMyLocationButtonForMapView(MapView *mapView)
    {
        Q_UNUSED(mapView);
        return false;
    }
};
