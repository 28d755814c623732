/*
 * Keeps the device position and permission state for the app by wrapping one LocationProvider. The
 * constructor connects the provider's signals to didUpdateLocations and didChangeAuthorization,
 * then starts updates. Those handlers store the latest coordinate and pass it, or a refusal, to
 * the delegate. Every callback goes through liveDelegate(), so a delegate that was a QObject and
 * has been destroyed is skipped. Country codes come either at once from the SIM carrier and
 * locale, or later from a one-shot reverse geocoder. setProviderFactory affects shared() only if
 * it runs before the first shared() call.
 */
#include "core/LocationManager.h"

#include "core/LocationManagerDelegate.h"
#include "core/Zuvel_Keys.h"
#include "platform/foundation/CarrierInfo.h"
#include "platform/foundation/DeviceLocale.h"
#include "platform/foundation/QtPositioningLocationProvider.h"
#include "platform/foundation/ReverseGeocoder.h"

namespace {

// A function-local static, so the factory exists on first use whatever the order of static
// initialisation; it stays empty until set.
std::function<LocationProvider *()> &providerFactory()
{
    static std::function<LocationProvider *()> factory;
    return factory;
}

} // namespace

LocationManager &LocationManager::shared()
{
    // Built once, on the first call; the factory is read only then, so a later setProviderFactory
    // does not change shared().
    static LocationManager *instance = [] {
        // Both an unset factory and one that returns nullptr fall back to the Qt Positioning
        // provider.
        LocationProvider *provider = providerFactory() ? providerFactory()() : nullptr;
        if (!provider)
            provider = new QtPositioningLocationProvider;
        return new LocationManager(provider);
    }();
    return *instance;
}

void LocationManager::setProviderFactory(std::function<LocationProvider *()> factory)
{
    providerFactory() = std::move(factory);
}

LocationManager::LocationManager(LocationProvider *provider, QObject *parent)
    : QObject(parent), m_clmanager(provider), m_lastLocation(mvDefaultLocation())
{
    Q_ASSERT(provider);
    // Parenting the provider to the manager is how the ownership taken by the constructor is kept:
    // the provider goes when the manager does.
    m_clmanager->setParent(this);
    connect(m_clmanager, &LocationProvider::didUpdateLocations, this, &LocationManager::didUpdateLocations);
    connect(m_clmanager, &LocationProvider::didChangeAuthorization, this, &LocationManager::didChangeAuthorization);
    m_clmanager->setDesiredAccuracyBest();
    m_clmanager->requestWhenInUseAuthorization();
    m_clmanager->startUpdatingLocation();
}

LocationManager::~LocationManager() = default;

LocationManagerDelegate *LocationManager::delegate() const
{
    return liveDelegate();
}

void LocationManager::setDelegate(LocationManagerDelegate *delegate)
{
    m_delegate = delegate;
    // The dynamic_cast finds whether the delegate is also a QObject, and only then can a QPointer
    // track its destruction. m_delegateIsObject remembers this, because a null QPointer alone
    // cannot tell "never a QObject" from "destroyed".
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

LocationManagerDelegate *LocationManager::liveDelegate() const
{
    // A destroyed screen must not be called back.
    if (m_delegateIsObject && m_delegateObject.isNull())
        return nullptr;
    // A delegate that is not a QObject is returned as is, with no check that it still exists.
    return m_delegate;
}

bool LocationManager::isLocationAvailable() const
{
    // Denied alone makes location unavailable; every other status, Restricted included, falls
    // through to whether location services are on.
    if (m_clmanager->authorizationStatus() == LocationProvider::AuthorizationStatus::Denied)
        return false;
    return m_clmanager->locationServicesEnabled();
}

QGeoCoordinate LocationManager::currentLocation() const
{
    // When location is unavailable the default is returned even if a real fix came in earlier, so
    // a revoked permission hides the last fix.
    return isLocationAvailable() ? m_lastLocation : mvDefaultLocation();
}

QString LocationManager::countryCodeFromSimLocale() const
{
    return getRegionFromMobileSimCardOrLocale();
}

QString LocationManager::getRegionFromMobileSimCardOrLocale() const
{
    // An empty optional moves on to the next source, but an engaged one holding "" is returned as
    // is.
    if (const std::optional<QString> carrier = CarrierInfo::subscriberIsoCountryCode())
        return *carrier;
    if (const std::optional<QString> region = DeviceLocale::countryCode())
        return *region;
    return defaultAppCountryCode();
}

void LocationManager::getCountryISOCode(const QGeoCoordinate &location, CountryCodeHandler completionHandler)
{
    // The geocoder lives until its answer: it is kept by its own completion.
    std::shared_ptr<ReverseGeocoder> geocoder = ReverseGeocoder::make();
    ReverseGeocoder *raw = geocoder.get();
    raw->reverseGeocode(location, [geocoder, completionHandler = std::move(completionHandler)](
                                      const QList<Placemark> &placemarks,
                                      const std::optional<PlatformError> &error) mutable {
        // Success needs no error, at least one placemark, and an ISO code on the first placemark.
        // Otherwise the handler gets "" and the error, which is nullopt when, for example, the
        // list is empty and no error was given.
        if (!error && !placemarks.isEmpty() && placemarks.first().isoCountryCode)
            completionHandler(*placemarks.first().isoCountryCode, std::nullopt);
        else
            completionHandler(QString(), error);
        // Releasing the captured pointer lets the geocoder be freed; without this, the completion
        // would keep it alive for as long as the completion itself is kept.
        geocoder.reset();
    });
}

void LocationManager::stopUpdatingLocation()
{
    m_clmanager->stopUpdatingLocation();
}

void LocationManager::didUpdateLocations(const QList<QGeoCoordinate> &locations)
{
    // Only the first coordinate of a batch is kept; an empty batch leaves the last position
    // unchanged and tells nobody.
    if (locations.isEmpty())
        return;
    m_lastLocation = locations.first();
    if (LocationManagerDelegate *d = liveDelegate())
        d->didUpdateLocation(m_lastLocation);
}

void LocationManager::didChangeAuthorization(LocationProvider::AuthorizationStatus status)
{
    // Restricted and Denied both reach the delegate as a refusal; every other status is ignored
    // here, so a return to allowed is never reported.
    switch (status) {
    case LocationProvider::AuthorizationStatus::Restricted:
    case LocationProvider::AuthorizationStatus::Denied:
        if (LocationManagerDelegate *d = liveDelegate())
            d->didUserDenied();
        break;
    default:
        break;
    }
}
