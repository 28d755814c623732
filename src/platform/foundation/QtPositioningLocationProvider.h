#pragma once

#include "platform/foundation/LocationProvider.h"

#include <QPointer>

class QGeoPositionInfoSource;

// Positions from Qt Positioning's default source (GeoClue on Debian).
// No source at all means location services are off; an access error means
// the permission was denied.
class QtPositioningLocationProvider final : public LocationProvider
{
    Q_OBJECT
public:
    explicit QtPositioningLocationProvider(QObject *parent = nullptr);
    ~QtPositioningLocationProvider() override;

    [[nodiscard]] AuthorizationStatus authorizationStatus() const override;
    [[nodiscard]] bool locationServicesEnabled() const override;
    void requestWhenInUseAuthorization() override;
    void setDesiredAccuracyBest() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

private:
    void setStatus(AuthorizationStatus status);

    QPointer<QGeoPositionInfoSource> m_source;
    AuthorizationStatus m_status = AuthorizationStatus::NotDetermined;
};
