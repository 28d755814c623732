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

    // Callers keep the geocoder alive until completion runs, usually inside
    // the completion itself, which may then release it: an implementation
    // must not touch its own members once it has called completion.
    virtual void reverseGeocode(const QGeoCoordinate &coordinate, Completion completion) = 0;

    // A new geocoder from the installed factory.
    [[nodiscard]] static std::unique_ptr<ReverseGeocoder> make();
    static void setFactory(Factory factory);
};
