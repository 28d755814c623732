#pragma once

#include "platform/foundation/PlatformError.h"

#include <QGeoCoordinate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One place found for a coordinate.
struct Placemark
{
    std::optional<QString> isoCountryCode;
    QString country;
    QString locality;
    QString name;
    QStringList addressLines;
};

// Turns a coordinate into places. Each call answers exactly once, later,
// on the thread that asked (never from inside reverseGeocode itself).
// The app installs a real geocoder with setFactory(); without one, every
// lookup finds nothing and reports no error.
class ReverseGeocoder
{
public:
    using Completion = std::function<void(const QList<Placemark> &placemarks,
                                          const std::optional<PlatformError> &error)>;
    using Factory = std::function<std::unique_ptr<ReverseGeocoder>()>;

    virtual ~ReverseGeocoder() = default;

    // The geocoder must stay alive until completion runs; callers keep it
    // with the completion (see make()).
    virtual void reverseGeocode(const QGeoCoordinate &coordinate, Completion completion) = 0;

    // A new geocoder from the installed factory.
    [[nodiscard]] static std::unique_ptr<ReverseGeocoder> make();
    static void setFactory(Factory factory);
};
