#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// The place identifiers of the open geocoding services: the map data's
// object type letter, N (node), W (way) or R (relation), followed by the
// object's number, "N123".
class OsmPlaceId
{
public:
    // From a type ("N", "node", …, any case) and a number (a JSON number or
    // a text of digits); absent unless both make sense.
    [[nodiscard]] static std::optional<QString> fromParts(const QJsonValue &type, const QJsonValue &number);
    // N, W or R, then a positive number without leading zeros.
    [[nodiscard]] static bool isValid(const QString &placeID);
};
