#pragma once

#include "kit/WeakOutput.h"
#include "platform/kits/map/MapViewDelegate.h"
#include "scenes/ScheduleLocationSelection/MVLocationMapViewDelegate.h"

#include <QGeoCoordinate>
#include <QWidget>

#include <memory>

class MapView;
class ReverseGeocoder;

// The map of the delivery location screen: a map view that fills it, with
// the zoom and my-location buttons, and the user's own position drawn when
// location is available. It moves the camera when asked and turns the
// map's camera reports into the three calls of its delegate: every move
// tells didUserMovesMap(); every rest of the camera asks the reverse
// geocoder for the address of the resting point and reports what it finds.
//
// Only the latest rest is answered: a move drops the geocoding still open
// for the point before it, so an answer never describes a point the map has
// already left. The delegate is held weakly (it is the screen that owns
// this view).
class LocationMapView : public QWidget, public MapViewDelegate
{
    Q_OBJECT
public:
    // The zoom a new point gets when the map shows less than a street level.
    static constexpr double defaultZoom = 14.0;
    static constexpr double streetZoom = 15.0;
    // The error reported for a resting point with no address.
    static constexpr int noAddressErrorCode = -100001;

    explicit LocationMapView(QWidget *parent = nullptr);
    ~LocationMapView() override;
    Q_DISABLE_COPY_MOVE(LocationMapView)

    [[nodiscard]] MapView *userMapView() const { return m_userMapView; }
    [[nodiscard]] MVLocationMapViewDelegate *locationMapViewDelegate() const { return m_delegate.get(); }
    void setLocationMapViewDelegate(MVLocationMapViewDelegate *delegate) { m_delegate.reset(delegate); }

    // The camera to the device's position, or to the default location when
    // location is not available.
    void moveCameraToDefaultLocation();
    // The camera to location: at 14 when the map shows less than zoom 15,
    // else at the current zoom.
    void moveCameraToLocation(const QGeoCoordinate &location);
    // The camera to location at exactly zoom.
    void moveCameraToSearchLocation(const QGeoCoordinate &location, double zoom);
    // Asks for the address of coordinate and reports it to the delegate,
    // unless the camera moves before the answer comes.
    void reverseGeocodeCoordinate(const QGeoCoordinate &coordinate);

    // MapViewDelegate
    void mapViewWillMove(MapView *mapView, bool gesture) override;
    void mapViewDidChangeCameraPosition(MapView *mapView, const CameraPosition &position) override;
    void mapViewIdleAtCameraPosition(MapView *mapView, const CameraPosition &position) override;
    bool didTapMyLocationButtonForMapView(MapView *mapView) override;

private:
    void initializeSubviews();
    void initializeMapView();
    void showDevicePosition();
    // Forgets the geocoding in flight: its answer will not be reported.
    void dropPendingGeocoding();
    void geocodingAnswered(const QGeoCoordinate &coordinate, const QList<Placemark> &placemarks,
                           const std::optional<PlatformError> &error);

    MapView *m_userMapView = nullptr;
    WeakOutput<MVLocationMapViewDelegate> m_delegate;
    std::unique_ptr<ReverseGeocoder> m_geocoder;
    quint64 m_geocoding = 0;  // the number of the latest rest's request
};
