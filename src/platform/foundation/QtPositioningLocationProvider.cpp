#include "platform/foundation/QtPositioningLocationProvider.h"

#include <QGeoPositionInfoSource>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLocation, "zuvel.platform.location")

QtPositioningLocationProvider::QtPositioningLocationProvider(QObject *parent)
    : LocationProvider(parent), m_source(QGeoPositionInfoSource::createDefaultSource(this))
{
    if (!m_source) {
        qCInfo(lcLocation) << "no position source; location services are off";
        return;
    }
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        if (m_status == AuthorizationStatus::NotDetermined)
            setStatus(AuthorizationStatus::AuthorizedWhenInUse);
        if (info.isValid())
            emit didUpdateLocations({info.coordinate()});
    });
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        qCInfo(lcLocation) << "position source error" << error;
        if (error == QGeoPositionInfoSource::AccessError)
            setStatus(AuthorizationStatus::Denied);
    });
}

QtPositioningLocationProvider::~QtPositioningLocationProvider() = default;

LocationProvider::AuthorizationStatus QtPositioningLocationProvider::authorizationStatus() const
{
    return m_status;
}

bool QtPositioningLocationProvider::locationServicesEnabled() const
{
    return m_source != nullptr;
}

void QtPositioningLocationProvider::requestWhenInUseAuthorization()
{
    // The desktop asks for permission when updates start (GeoClue agent).
}

void QtPositioningLocationProvider::setDesiredAccuracyBest()
{
    if (m_source)
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
}

void QtPositioningLocationProvider::startUpdatingLocation()
{
    if (m_source)
        m_source->startUpdates();
}

void QtPositioningLocationProvider::stopUpdatingLocation()
{
    if (m_source)
        m_source->stopUpdates();
}

void QtPositioningLocationProvider::setStatus(AuthorizationStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit didChangeAuthorization(status);
}
