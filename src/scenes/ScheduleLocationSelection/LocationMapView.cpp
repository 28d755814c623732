/*
 * Wraps a map view for picking a delivery point. The constructor builds the map before configuring
 * it, since the configuration uses the map that the first step creates. Location-provider signals
 * keep the user's position in step with permission and updates. Camera reports come through the
 * MapViewDelegate methods: a move drops pending geocoding and tells the delegate, and a rest
 * starts a reverse geocode. A counter stamped on each request lets only the latest answer through.
 */
#include "scenes/ScheduleLocationSelection/LocationMapView.h"

#include "core/CoordinateText.h"
#include "core/LocationManager.h"
#include "core/LogPrinter.h"
#include "core/Zuvel_Keys.h"
#include "kit/AppColors.h"
#include "kit/CustomAlertView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/LocationProvider.h"
#include "platform/foundation/ReverseGeocoder.h"
#include "platform/kits/map/MapView.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionLogging.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

LocationMapView::LocationMapView(QWidget *parent)
    : QWidget(parent)
{
    initializeSubviews();
    initializeMapView();
}

LocationMapView::~LocationMapView() = default;

// The map fills the view.
void LocationMapView::initializeSubviews()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_userMapView = new MapView(this);
    m_userMapView->setObjectName(QStringLiteral("userMapView"));
    layout->addWidget(m_userMapView);
}

void LocationMapView::initializeMapView()
{
    m_userMapView->setDelegate(this);
    MapView::Settings settings;
    settings.scrollGestures = true;
    settings.zoomGestures = true;
    settings.zoomButtons = true;
    settings.myLocationButton = true;
    m_userMapView->setSettings(settings);
    m_userMapView->setMyLocationEnabled(true);
    // The line the map shows while its tiles cannot be had: in the colour
    // of the app's other messages, on white as the search bar over it.
    QLabel *away = m_userMapView->serverAwayLabel();
    away->setStyleSheet(
        QStringLiteral("QLabel { background: white; color: %1; border: 1px solid %2; border-radius: 3px; }")
            .arg(AppColors::appThemeColor().name(), AppColors::appLightGreyColor().name()));

    // The user's position follows the location service while it is allowed.
    LocationManager &locations = LocationManager::shared();
    connect(locations.provider(), &LocationProvider::didUpdateLocations, this,
            [this](const QList<QGeoCoordinate> &updates) {
                // Only the batch's last position is used, and updates that arrive while location
                // is unavailable are ignored.
                if (!updates.isEmpty() && LocationManager::shared().isLocationAvailable())
                    m_userMapView->setMyLocation(updates.last());
            });
    // A change of permission reruns the same check, clearing the position when it is revoked and
    // showing the known one when it is granted; the call below sets the starting state.
    connect(locations.provider(), &LocationProvider::didChangeAuthorization, this,
            [this] { showDevicePosition(); });
    showDevicePosition();
}

void LocationMapView::showDevicePosition()
{
    const LocationManager &locations = LocationManager::shared();
    if (!locations.isLocationAvailable()) {
        m_userMapView->setMyLocation(QGeoCoordinate());
        return;
    }
    // Until a first position arrives the manager reports the default
    // location, which is not where the user is.
    const QGeoCoordinate current = locations.currentLocation();
    if (current != mvDefaultLocation())
        m_userMapView->setMyLocation(current);
}

void LocationMapView::moveCameraToDefaultLocation()
{
    moveCameraToLocation(LocationManager::shared().currentLocation());
}

void LocationMapView::moveCameraToLocation(const QGeoCoordinate &location)
{
    const double zoom = m_userMapView->camera().zoom;
    // Example: at zoom 12 the camera goes to 14; at 15 or 16 it keeps that zoom, so a user already
    // zoomed in stays zoomed in.
    m_userMapView->setCamera(CameraPosition{location, zoom < streetZoom ? defaultZoom : zoom});
}

void LocationMapView::moveCameraToSearchLocation(const QGeoCoordinate &location, double zoom)
{
    // Unlike moveCameraToLocation there is no floor, so a search result's own zoom is kept even
    // below street level.
    m_userMapView->setCamera(CameraPosition{location, zoom});
}

void LocationMapView::mapViewWillMove(MapView *mapView, bool gesture)
{
    Q_UNUSED(mapView)
    Q_UNUSED(gesture)
    // Whatever moves the camera: the point being geocoded is left behind.
    dropPendingGeocoding();
    if (MVLocationMapViewDelegate *delegate = m_delegate.get())
        delegate->didUserMovesMap();
}

void LocationMapView::mapViewDidChangeCameraPosition(MapView *mapView, const CameraPosition &position)
{
    Q_UNUSED(mapView)
    Q_UNUSED(position)
}

void LocationMapView::mapViewIdleAtCameraPosition(MapView *mapView, const CameraPosition &position)
{
    Q_UNUSED(mapView)
    reverseGeocodeCoordinate(position.target);
}

bool LocationMapView::didTapMyLocationButtonForMapView(MapView *mapView)
{
    Q_UNUSED(mapView)
    if (!LocationManager::shared().isLocationAvailable())
        CustomAlertView::sharedInstance().showAlertView(localized(QStringLiteral("Unable_to_get_user_location")));
    // The map moves to the user's position itself when it knows one.
    return false;
}

void LocationMapView::dropPendingGeocoding()
{
    // Raising the counter makes any answer still carrying the old number fail the callback's
    // check, whether or not resetting the geocoder stops its request.
    ++m_geocoding;
    m_geocoder.reset();
}

void LocationMapView::reverseGeocodeCoordinate(const QGeoCoordinate &coordinate)
{
    qCDebug(lcPersonalData).noquote() << "reverseGeocodeCoordinate " + coordinateText(coordinate.latitude())
                                             + " and longitude  " + coordinateText(coordinate.longitude());
    dropPendingGeocoding();
    // Example: with the counter at 4, this request is numbered 5; a move before the answer raises
    // the counter to 6, so the answer for 5 is dropped.
    const quint64 request = m_geocoding;
    m_geocoder = ReverseGeocoder::make();
    // The QPointer lets an answer that arrives after this view is destroyed return without
    // touching it.
    QPointer<LocationMapView> self(this);
    m_geocoder->reverseGeocode(coordinate, [self, request, coordinate](const QList<Placemark> &placemarks,
                                                                       const std::optional<PlatformError> &error) {
        if (!self || request != self->m_geocoding) {
            qCDebug(lcScheduleLocation) << "address of a point the map has left dropped";
            return;
        }
        self->geocodingAnswered(coordinate, placemarks, error);
    });
}

void LocationMapView::geocodingAnswered(const QGeoCoordinate &coordinate, const QList<Placemark> &placemarks,
                                        const std::optional<PlatformError> &error)
{
    MVLocationMapViewDelegate *delegate = m_delegate.get();
    if (!delegate)
        return;
    // An error is reported even if placemarks came with it.
    if (error) {
        delegate->didReceivereverseGeocodeCoordinateError(*error);
        return;
    }
    if (placemarks.isEmpty()) {
        // An answer with no placemarks becomes an error carrying noAddressErrorCode, with its
        // other two fields empty.
        delegate->didReceivereverseGeocodeCoordinateError(PlatformError{QString(), noAddressErrorCode, QString()});
        return;
    }
    // Only the first placemark is passed on. Any camera move would have dropped this answer, so
    // the zoom read now is still that of the resting point.
    delegate->didReceivereverseGeocodeCoordinateInformation(placemarks.first(), coordinate,
                                                            m_userMapView->camera().zoom);
}
