#pragma once

#include "platform/foundation/PlatformError.h"

#include <QGeoCoordinate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A place found by its identifier.
struct Place
{
    QString placeID;            // as asked for, "N123"
    QString name;               // the place's name, else the first part of its address
    QString formattedAddress;   // the service's one-line address; may be empty
    QGeoCoordinate coordinate;  // always valid
};

// Looks a place up by the identifier of an autocomplete suggestion. Each
// call answers exactly once, later, on the calling thread: with the place;
// with no place and no error when the service knows none by that
// identifier; or with a GeoServiceError. cancel() and releasing the client
// drop every open lookup: their completions never run. The completion may
// release the client.
class PlaceLookup
{
public:
    using Completion = std::function<void(const std::optional<Place> &place, const std::optional<PlatformError> &error)>;
    using Factory = std::function<std::unique_ptr<PlaceLookup>()>;

    virtual ~PlaceLookup() = default;

    virtual void lookUpPlaceID(const QString &placeID, Completion completion) = 0;
    virtual void cancel() = 0;

    // A new client from the installed factory; without one, the
    // Nominatim-compatible client at the compiled-in address.
    [[nodiscard]] static std::unique_ptr<PlaceLookup> make();
    static void setFactory(Factory factory);
};
