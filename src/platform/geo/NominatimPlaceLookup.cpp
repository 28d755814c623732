/*
 * Looks up one place by its map-data identifier: the identifier is checked, sent as osm_ids to the
 * lookup endpoint, and the first entry of the answered list becomes a Place through place(). Every
 * outcome reaches the completion through GeoServiceClient, either from a request's handler or from
 * later(), so it never runs inside lookUpPlaceID itself.
 */
#include "platform/geo/NominatimPlaceLookup.h"

#include "platform/geo/GeoServiceError.h"
#include "platform/geo/NominatimReverseGeocoder.h"
#include "platform/geo/OsmPlaceId.h"

#include <QJsonArray>

namespace {

// Nominatim writes degrees as text; some compatible services as numbers.
std::optional<double> degrees(const QJsonValue &value)
{
    // A JSON number is used as is; anything else is read as text, so "47.5" gives 47.5 while an
    // empty, missing or non-numeric value gives nothing.
    if (value.isDouble())
        return value.toDouble();
    bool ok = false;
    const double parsed = value.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(parsed) : std::nullopt;
}

} // namespace

QUrl NominatimPlaceLookup::defaultBaseUrl()
{
    return NominatimReverseGeocoder::defaultBaseUrl();
}

NominatimPlaceLookup::NominatimPlaceLookup(const QUrl &baseUrl, double timeoutSeconds)
    : m_client(baseUrl, timeoutSeconds)
{
}

NominatimPlaceLookup::~NominatimPlaceLookup() = default;

void NominatimPlaceLookup::cancel()
{
    m_client.cancel();
}

std::optional<Place> NominatimPlaceLookup::place(const QString &placeID, const QJsonObject &entry)
{
    const std::optional<double> latitude = degrees(entry.value(u"lat"));
    const std::optional<double> longitude = degrees(entry.value(u"lon"));
    if (!latitude || !longitude)
        return std::nullopt;
    Place found;
    found.coordinate = QGeoCoordinate(*latitude, *longitude);
    // QGeoCoordinate rejects latitudes beyond ±90 and longitudes beyond ±180, so a lat of 91 ends
    // here as absent.
    if (!found.coordinate.isValid())
        return std::nullopt;
    found.placeID = placeID;
    found.formattedAddress = entry.value(u"display_name").toString().simplified();
    found.name = entry.value(u"name").toString().simplified();
    // Without a name, a display_name of "A, B, C" gives the name "A".
    if (found.name.isEmpty())
        found.name = found.formattedAddress.section(u',', 0, 0).trimmed();
    return found;
}

void NominatimPlaceLookup::lookUpPlaceID(const QString &placeID, Completion completion)
{
    if (!OsmPlaceId::isValid(placeID)) {
        // Refused before any request is made, yet still answered on a later turn, as the service's
        // answers are.
        m_client.later([completion = std::move(completion)] {
            completion(std::nullopt,
                       GeoServiceError::make(GeoServiceError::InvalidRequest, QStringLiteral("not a place identifier")));
        });
        return;
    }
    const QJsonObject query{
        {QStringLiteral("osm_ids"), placeID},
        {QStringLiteral("format"), QStringLiteral("jsonv2")},
    };
    m_client.get(QStringLiteral("lookup"), query,
                 [placeID, completion = std::move(completion)](const QJsonValue &answer,
                                                               const std::optional<PlatformError> &error) {
                     if (error) {
                         completion(std::nullopt, error);
                         return;
                     }
                     // A non-list answer, an object say, is a refusal rather than "not found".
                     if (!answer.isArray()) {
                         completion(std::nullopt, GeoServiceError::make(GeoServiceError::ServiceRefusal,
                                                                        QStringLiteral("the answer is not a list")));
                         return;
                     }
                     const QJsonArray places = answer.toArray();
                     // An empty list means the service knows no such place: no place and no error.
                     if (places.isEmpty()) {
                         completion(std::nullopt, std::nullopt);
                         return;
                     }
                     // Only the first entry counts; any further ones are ignored.
                     std::optional<Place> found = place(placeID, places.first().toObject());
                     if (!found) {
                         completion(std::nullopt, GeoServiceError::make(GeoServiceError::ServiceRefusal,
                                                                        QStringLiteral("the place has no position")));
                         return;
                     }
                     completion(found, std::nullopt);
                 });
}
