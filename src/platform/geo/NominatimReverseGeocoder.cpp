#include "platform/geo/NominatimReverseGeocoder.h"

#include "platform/geo/GeoServiceError.h"

#include <QJsonValue>

#include <initializer_list>

namespace {

std::optional<QString> firstPresent(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString text = object.value(QLatin1String(key)).toString().trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

QString coordinateText(double degrees)
{
    return QString::number(degrees, 'f', 7);
}

QUrl &testingBaseUrl()
{
    static QUrl url;
    return url;
}

} // namespace

QUrl NominatimReverseGeocoder::defaultBaseUrl()
{
    const QUrl &testing = testingBaseUrl();
    return testing.isEmpty() ? QUrl(QStringLiteral(ZUVEL_GEOCODER_BASE_URL)) : testing;
}

void NominatimReverseGeocoder::setDefaultBaseUrlForTesting(const QUrl &url)
{
    testingBaseUrl() = url;
}

NominatimReverseGeocoder::NominatimReverseGeocoder(const QUrl &baseUrl, double timeoutSeconds)
    : m_client(baseUrl, timeoutSeconds)
{
}

NominatimReverseGeocoder::~NominatimReverseGeocoder() = default;

void NominatimReverseGeocoder::cancel()
{
    m_client.cancel();
}

Placemark NominatimReverseGeocoder::placemark(const QJsonObject &answer)
{
    const QJsonObject address = answer.value(u"address").toObject();
    Placemark place;
    if (const std::optional<QString> code = firstPresent(address, {"country_code"}))
        place.isoCountryCode = code->toUpper();
    place.country = firstPresent(address, {"country"});
    place.locality = firstPresent(address, {"city", "town", "village", "municipality", "hamlet"});
    place.name = firstPresent(answer, {"name"});
    place.thoroughfare = firstPresent(address, {"road", "pedestrian", "footway", "path", "cycleway", "bridleway", "steps"});
    place.subThoroughfare = firstPresent(address, {"house_number"});
    place.subLocality = firstPresent(address, {"suburb", "neighbourhood", "quarter", "city_district", "district", "borough"});
    place.administrativeArea = firstPresent(address, {"state", "state_district", "region"});
    place.postalCode = firstPresent(address, {"postcode"});
    const QString display = answer.value(u"display_name").toString();
    for (const QString &part : display.split(u',', Qt::SkipEmptyParts)) {
        const QString line = part.trimmed();
        if (!line.isEmpty())
            place.addressLines.append(line);
    }
    return place;
}

void NominatimReverseGeocoder::reverseGeocode(const QGeoCoordinate &coordinate, Completion completion)
{
    if (!coordinate.isValid()) {
        m_client.later([completion = std::move(completion)] {
            completion({}, GeoServiceError::make(GeoServiceError::InvalidRequest, QStringLiteral("invalid coordinate")));
        });
        return;
    }

    const QJsonObject query{
        {QStringLiteral("format"), QStringLiteral("jsonv2")},
        {QStringLiteral("lat"), coordinateText(coordinate.latitude())},
        {QStringLiteral("lon"), coordinateText(coordinate.longitude())},
        {QStringLiteral("addressdetails"), QStringLiteral("1")},
    };
    m_client.get(QStringLiteral("reverse"), query,
                 [completion = std::move(completion)](const QJsonValue &answer, const std::optional<PlatformError> &error) {
                     if (error) {
                         completion({}, error);
                         return;
                     }
                     if (!answer.isObject()) {
                         completion({}, GeoServiceError::make(GeoServiceError::ServiceRefusal,
                                                              QStringLiteral("the geocoder's answer is not a JSON object")));
                         return;
                     }
                     const QJsonObject object = answer.toObject();
                     // Nominatim's way of saying there is nothing at that point.
                     if (object.contains(u"error")) {
                         completion({}, std::nullopt);
                         return;
                     }
                     completion({placemark(object)}, std::nullopt);
                 });
}
