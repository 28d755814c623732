/*
 * Turns a free-text query into place suggestions from the api endpoint: the query, limit and
 * language go out through GeoServiceClient, and each GeoJSON feature of the answer goes through
 * prediction(), which builds display texts, an identifier via OsmPlaceId and a point via pointOf.
 * Features that yield no text are dropped, and every outcome reaches the completion on a later
 * turn.
 */
#include "platform/geo/PhotonPlaceAutocomplete.h"

#include "platform/geo/GeoServiceError.h"
#include "platform/geo/OsmPlaceId.h"

#include <QJsonArray>
#include <QLocale>
#include <QStringList>

namespace {

QString text(const QJsonObject &object, const char *key)
{
    // simplified() trims and collapses inner whitespace; a missing or non-string value gives an
    // empty text.
    return object.value(QLatin1String(key)).toString().simplified();
}

QGeoCoordinate pointOf(const QJsonObject &feature)
{
    const QJsonObject geometry = feature.value(u"geometry").toObject();
    const QJsonArray position = geometry.value(u"coordinates").toArray();
    // Anything but a Point with two numeric positions gives an invalid coordinate rather than
    // failing the suggestion.
    if (geometry.value(u"type").toString() != u"Point" || position.size() < 2 || !position.at(0).isDouble()
        || !position.at(1).isDouble())
        return {};
    // GeoJSON puts the longitude first.
    const QGeoCoordinate coordinate(position.at(1).toDouble(), position.at(0).toDouble());
    // A position out of range, such as latitude 95, also ends as the invalid default.
    return coordinate.isValid() ? coordinate : QGeoCoordinate();
}

QUrl &testingBaseUrl()
{
    static QUrl url;
    return url;
}

} // namespace

QUrl PhotonPlaceAutocomplete::defaultBaseUrl()
{
    const QUrl &testing = testingBaseUrl();
    return testing.isEmpty() ? QUrl(QStringLiteral(ZUVEL_PLACE_AUTOCOMPLETE_BASE_URL)) : testing;
}

void PhotonPlaceAutocomplete::setDefaultBaseUrlForTesting(const QUrl &url)
{
    testingBaseUrl() = url;
}

QString PhotonPlaceAutocomplete::defaultLanguage()
{
    // "de_CH" gives "de", which is offered; "es_ES" gives "es", which is not, so "default" is
    // sent.
    const QString language = QLocale().name().section(u'_', 0, 0);
    for (const char *offered : {"en", "de", "fr", "it"}) {
        if (language == QLatin1String(offered))
            return language;
    }
    return QStringLiteral("default");
}

PhotonPlaceAutocomplete::PhotonPlaceAutocomplete(const QUrl &baseUrl, const QString &language, int limit,
                                                 double timeoutSeconds)
    : m_client(baseUrl, timeoutSeconds)
    , m_language(language)
    , m_limit(limit)
{
}

PhotonPlaceAutocomplete::~PhotonPlaceAutocomplete() = default;

void PhotonPlaceAutocomplete::cancel()
{
    m_client.cancel();
}

std::optional<AutocompletePrediction> PhotonPlaceAutocomplete::prediction(const QJsonObject &feature)
{
    const QJsonObject properties = feature.value(u"properties").toObject();
    const QString name = text(properties, "name");
    QString street = text(properties, "street");
    // The house number is added only to a street: "Road" and "3" give "Road 3", while a number
    // alone is dropped.
    if (const QString number = text(properties, "housenumber"); !street.isEmpty() && !number.isEmpty())
        street += u' ' + number;

    QStringList around;
    // The street joins the secondary parts only when the name takes the primary place; otherwise
    // it is the primary text itself.
    if (!name.isEmpty() && !street.isEmpty())
        around.append(street);
    for (const char *key : {"locality", "district", "city", "state", "country"})
        around.append(text(properties, key));

    AutocompletePrediction prediction;
    prediction.primaryText = !name.isEmpty() ? name : street;
    QStringList secondary;
    for (const QString &part : std::as_const(around)) {
        if (part.isEmpty())
            continue;
        // With neither name nor street, the first non-empty part, say the city, becomes the
        // primary text and is not repeated below.
        if (prediction.primaryText.isEmpty()) {
            prediction.primaryText = part;
            continue;
        }
        // Case-insensitive, so "Town" after "town" is skipped; name "Museum", street "Road 3",
        // city "Town", country "Land" give "Museum" over "Road 3, Town, Land".
        const bool repeated = part.compare(prediction.primaryText, Qt::CaseInsensitive) == 0
                              || secondary.contains(part, Qt::CaseInsensitive);
        if (!repeated)
            secondary.append(part);
    }
    if (prediction.primaryText.isEmpty())
        return std::nullopt;
    prediction.secondaryText = secondary.join(QStringLiteral(", "));
    prediction.fullText = prediction.secondaryText.isEmpty()
                              ? prediction.primaryText
                              : prediction.primaryText + QStringLiteral(", ") + prediction.secondaryText;
    // Either may end absent or invalid without removing the suggestion.
    prediction.placeID = OsmPlaceId::fromParts(properties.value(u"osm_type"), properties.value(u"osm_id"));
    prediction.coordinate = pointOf(feature);
    return prediction;
}

void PhotonPlaceAutocomplete::findAutocompletePredictions(const QString &query, Completion completion)
{
    // The query is sent untrimmed; only this check uses the trimmed text.
    if (query.trimmed().isEmpty()) {
        m_client.later([completion = std::move(completion)] { completion({}, std::nullopt); });
        return;
    }
    const QJsonObject parameters{
        {QStringLiteral("q"), query},
        {QStringLiteral("limit"), m_limit},
        {QStringLiteral("lang"), m_language},
    };
    m_client.get(QStringLiteral("api"), parameters,
                 [completion = std::move(completion)](const QJsonValue &answer, const std::optional<PlatformError> &error) {
                     if (error) {
                         completion({}, error);
                         return;
                     }
                     // A non-object answer reads as an empty object, so it also ends as a refusal
                     // below.
                     const QJsonValue features = answer.toObject().value(u"features");
                     if (!features.isArray()) {
                         completion({}, GeoServiceError::make(GeoServiceError::ServiceRefusal,
                                                              QStringLiteral("the answer is not a feature collection")));
                         return;
                     }
                     QList<AutocompletePrediction> predictions;
                     for (const QJsonValue &feature : features.toArray()) {
                         // A non-object feature reads as empty and is skipped like one that names
                         // nothing.
                         if (std::optional<AutocompletePrediction> found = prediction(feature.toObject()))
                             predictions.append(std::move(*found));
                     }
                     completion(predictions, std::nullopt);
                 });
}
