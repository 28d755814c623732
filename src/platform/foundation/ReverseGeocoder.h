#pragma once

#include "platform/foundation/PlatformError.h"

#include <QGeoCoordinate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One place found for a coordinate. A part the service did not name is
// absent; the address lines are the service's formatted address, one part a
// line, most specific first.
struct Placemark
{
    std::optional<QString> isoCountryCode;      // upper case, "OM"
    std::optional<QString> country;
    std::optional<QString> locality;            // city, town or village
    std::optional<QString> name;                // the feature itself, when it has a name
    QStringList addressLines;
    std::optional<QString> thoroughfare;        // the road
    std::optional<QString> subThoroughfare;     // the house number on it
    std::optional<QString> subLocality;         // suburb or neighbourhood
    std::optional<QString> administrativeArea;  // state, region or governorate
    std::optional<QString> postalCode;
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
