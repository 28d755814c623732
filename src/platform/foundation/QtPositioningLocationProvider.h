#pragma once

#include "platform/foundation/LocationProvider.h"

#include <QPointer>
#include <QTimer>

#include <chrono>

class QGeoPositionInfoSource;

// Positions from Qt Positioning's default source (GeoClue on Debian).
// No source at all means location services are off. An access error means
// the permission was denied; a source that fails, or says nothing at all
// for a while, before its first position counts as a location service that
// is off, which the phone platform also reports as denied.
class QtPositioningLocationProvider final : public LocationProvider
{
    Q_OBJECT
public:
    explicit QtPositioningLocationProvider(QObject *parent = nullptr);
    // Over a given source (taken over; nullptr: no location service), with
    // the time the first answer may take.
    QtPositioningLocationProvider(QGeoPositionInfoSource *source, std::chrono::milliseconds firstAnswerTimeout,
                                  QObject *parent = nullptr);
    ~QtPositioningLocationProvider() override;

    [[nodiscard]] AuthorizationStatus authorizationStatus() const override;
    [[nodiscard]] bool locationServicesEnabled() const override;
    void requestWhenInUseAuthorization() override;
    void setDesiredAccuracyBest() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

private:
    void setStatus(AuthorizationStatus status);
    void serviceUnreachable(const char *why);

    QPointer<QGeoPositionInfoSource> m_source;
    AuthorizationStatus m_status = AuthorizationStatus::NotDetermined;
    bool m_hadPosition = false;
    bool m_unreachable = false;
    QTimer m_firstAnswer;
};
