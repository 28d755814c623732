#pragma once

#include "platform/foundation/LocationProvider.h"
#include "platform/foundation/PlatformError.h"

#include <QGeoCoordinate>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LocationManagerDelegate;

// The app's one holder of the device position. Position updates start when
// shared() is first used and run until stopUpdatingLocation(). The last
// position starts at mvDefaultLocation().
class LocationManager : public QObject
{
    Q_OBJECT
public:
    using CountryCodeHandler = std::function<void(const QString &code, const std::optional<PlatformError> &error)>;

    [[nodiscard]] static LocationManager &shared();

    // Tests only: the source shared() is made with (call before first use).
    // Without one, Qt Positioning's default source is used.
    static void setProviderFactory(std::function<LocationProvider *()> factory);

    // Made on a given source (the manager takes ownership). Used by shared()
    // and by tests.
    explicit LocationManager(LocationProvider *provider, QObject *parent = nullptr);
    ~LocationManager() override;
    Q_DISABLE_COPY_MOVE(LocationManager)

    // A delegate that is also a QObject is dropped when it is destroyed.
    [[nodiscard]] LocationManagerDelegate *delegate() const;
    void setDelegate(LocationManagerDelegate *delegate);

    // Not denied, and location services on.
    [[nodiscard]] bool isLocationAvailable() const;
    // The last position when location is available, else mvDefaultLocation().
    [[nodiscard]] QGeoCoordinate currentLocation() const;
    [[nodiscard]] QString countryCodeFromSimLocale() const;
    // SIM carrier's code, else the locale's region, else defaultAppCountryCode().
    [[nodiscard]] QString getRegionFromMobileSimCardOrLocale() const;
    // Reverse-geocodes location with a new geocoder; handler is called once,
    // later, with the first place's ISO code or "" (and the error, if any).
    void getCountryISOCode(const QGeoCoordinate &location, CountryCodeHandler completionHandler);
    void stopUpdatingLocation();

    [[nodiscard]] LocationProvider *provider() const { return m_clmanager; }

private:
    void didUpdateLocations(const QList<QGeoCoordinate> &locations);
    void didChangeAuthorization(LocationProvider::AuthorizationStatus status);
    [[nodiscard]] LocationManagerDelegate *liveDelegate() const;

    LocationManagerDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    LocationProvider *m_clmanager = nullptr;
    QGeoCoordinate m_lastLocation;
};
