#pragma once

#include <QGeoCoordinate>
#include <QList>
#include <QObject>

// The source of device positions and of the location permission.
// LocationManager talks to one of these; tests install a fake.
class LocationProvider : public QObject
{
    Q_OBJECT
public:
    // Raw values as the phone platform numbers them.
    enum class AuthorizationStatus {
        NotDetermined = 0,
        Restricted = 1,
        Denied = 2,
        AuthorizedAlways = 3,
        AuthorizedWhenInUse = 4,
    };
    Q_ENUM(AuthorizationStatus)

    using QObject::QObject;
    ~LocationProvider() override = default;

    [[nodiscard]] virtual AuthorizationStatus authorizationStatus() const = 0;
    [[nodiscard]] virtual bool locationServicesEnabled() const = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    virtual void setDesiredAccuracyBest() = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;

signals:
    void didUpdateLocations(const QList<QGeoCoordinate> &locations);
    void didChangeAuthorization(LocationProvider::AuthorizationStatus status);
};
