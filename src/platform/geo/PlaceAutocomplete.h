#pragma once

#include "platform/foundation/PlatformError.h"

#include <QGeoCoordinate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One suggestion for the text typed so far.
struct AutocompletePrediction
{
    // What a place lookup takes: the map data's object type and number,
    // "N123" (node), "W123" (way), "R123" (relation). Absent when the
    // service did not say which object it suggests.
    std::optional<QString> placeID;
    QString primaryText;     // the place's own name, or its street and number
    QString secondaryText;   // where it lies: district, city, state, country
    QString fullText;        // primaryText, then ", " and secondaryText when there is one
    QGeoCoordinate coordinate;  // invalid when the service gave none
};

// Suggests places for typed text (search as you type). Each call answers
// exactly once, later, on the calling thread, with the suggestions in the
// service's order, or with a GeoServiceError; an empty list is no error.
// cancel() and releasing the client drop every open query: their
// completions never run. The completion may release the client.
class PlaceAutocomplete
{
public:
    using Completion = std::function<void(const QList<AutocompletePrediction> &predictions,
                                          const std::optional<PlatformError> &error)>;
    using Factory = std::function<std::unique_ptr<PlaceAutocomplete>()>;

    virtual ~PlaceAutocomplete() = default;

    virtual void findAutocompletePredictions(const QString &query, Completion completion) = 0;
    virtual void cancel() = 0;

    // A new client from the installed factory; without one, the
    // Photon-compatible client at the compiled-in address.
    [[nodiscard]] static std::unique_ptr<PlaceAutocomplete> make();
    static void setFactory(Factory factory);
};
