#include "GeoEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtMath>
#include <cmath>

#include "DevStore.h"

using namespace Qt::StringLiterals;

namespace {

// How far from a demo place a point may be and still be given its address.
constexpr double NearbyMetres = 1500;

HttpResponse json(int status, const QJsonDocument &document)
{
    return HttpResponse{status, "application/json; charset=utf-8", document.toJson(QJsonDocument::Compact)};
}

HttpResponse geoError(int status, const QString &message)
{
    return json(status, QJsonDocument(QJsonObject{{u"error"_s, QJsonObject{{u"code"_s, status}, {u"message"_s, message}}}}));
}

double distanceMetres(double lat1, double lon1, double lat2, double lon2)
{
    const double dLat = qDegreesToRadians(lat2 - lat1);
    const double dLon = qDegreesToRadians(lon2 - lon1);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(qDegreesToRadians(lat1)) * std::cos(qDegreesToRadians(lat2)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 6371000.0 * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

std::optional<double> number(const HttpRequest &request, const QString &key, double min, double max)
{
    bool ok = false;
    const double value = request.query.queryItemValue(key, QUrl::FullyDecoded).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

} // namespace

GeoEndpoints::GeoEndpoints(DevStore &store)
    : m_store(store)
{
}

HttpResponse GeoEndpoints::handle(const HttpRequest &request, const QStringList &segments) const
{
    const QString name = segments.size() == 1 ? segments.first() : QString();
    if (name != u"reverse" && name != u"search")
        return geoError(404, u"Unknown geocoding address"_s);
    if (request.method != "GET")
        return geoError(405, u"Use GET"_s);
    return name == u"reverse" ? reverse(request) : search(request);
}

HttpResponse GeoEndpoints::reverse(const HttpRequest &request) const
{
    const std::optional<double> lat = number(request, u"lat"_s, -90, 90);
    const std::optional<double> lon = number(request, u"lon"_s, -180, 180);
    if (!lat || !lon)
        return geoError(400, u"Parameters \"lat\" and \"lon\" must be numbers in range"_s);

    const Place *nearest = nullptr;
    double best = NearbyMetres;
    for (const Place &place : m_store.places()) {
        const double distance = distanceMetres(*lat, *lon, place.lat, place.lon);
        if (distance <= best) {
            best = distance;
            nearest = &place;
        }
    }
    if (nearest)
        return json(200, QJsonDocument(nearest->result));

    if (const Region *region = m_store.regionAt(*lat, *lon)) {
        const QString latText = QString::number(*lat, 'f', 7);
        const QString lonText = QString::number(*lon, 'f', 7);
        // Inside a service zone but away from the demo places: the zone's area
        // stands in for the neighbourhood, so the map still shows an address.
        if (const Zone *zone = m_store.zoneAt(*lat, *lon)) {
            return json(200, QJsonDocument(QJsonObject{
                {u"place_id"_s, 900100 + zone->id.toInt()},
                {u"licence"_s, u"Demo data of the development server"_s},
                {u"osm_type"_s, u"way"_s},
                {u"osm_id"_s, 9001000 + zone->id.toInt()},
                {u"lat"_s, latText},
                {u"lon"_s, lonText},
                {u"category"_s, u"place"_s},
                {u"type"_s, u"suburb"_s},
                {u"place_rank"_s, 19},
                {u"importance"_s, 0.3},
                {u"addresstype"_s, u"suburb"_s},
                {u"name"_s, zone->name},
                {u"display_name"_s, QString(zone->name + u", " + region->country)},
                {u"address"_s, QJsonObject{{u"suburb"_s, zone->name}, {u"country"_s, region->country}, {u"country_code"_s, region->countryCode}}},
                {u"boundingbox"_s, QJsonArray{latText, latText, lonText, lonText}},
            }));
        }
        return json(200, QJsonDocument(QJsonObject{
            {u"place_id"_s, 900000},
            {u"licence"_s, u"Demo data of the development server"_s},
            {u"osm_type"_s, u"relation"_s},
            {u"osm_id"_s, 9000000},
            {u"lat"_s, latText},
            {u"lon"_s, lonText},
            {u"category"_s, u"boundary"_s},
            {u"type"_s, u"administrative"_s},
            {u"place_rank"_s, 4},
            {u"importance"_s, 0.8},
            {u"addresstype"_s, u"country"_s},
            {u"name"_s, region->country},
            {u"display_name"_s, region->country},
            {u"address"_s, QJsonObject{{u"country"_s, region->country}, {u"country_code"_s, region->countryCode}}},
            {u"boundingbox"_s, QJsonArray{latText, latText, lonText, lonText}},
        }));
    }
    // Nominatim answers a point it cannot place with 200 and this object.
    return json(200, QJsonDocument(QJsonObject{{u"error"_s, u"Unable to geocode"_s}}));
}

HttpResponse GeoEndpoints::search(const HttpRequest &request) const
{
    const QString query = request.query.queryItemValue(u"q"_s, QUrl::FullyDecoded).simplified();
    if (query.isEmpty() || query.size() > 200)
        return geoError(400, u"Parameter \"q\" must hold 1 to 200 characters"_s);
    int limit = 10;
    if (request.query.hasQueryItem(u"limit"_s)) {
        bool ok = false;
        limit = request.query.queryItemValue(u"limit"_s).toInt(&ok);
        if (!ok || limit < 1)
            return geoError(400, u"Parameter \"limit\" must be a positive number"_s);
        limit = std::min(limit, 50);
    }
    QStringList countries;
    for (const QString &code : request.query.queryItemValue(u"countrycodes"_s, QUrl::FullyDecoded).split(u',', Qt::SkipEmptyParts))
        countries.append(code.trimmed().toLower());

    const QStringList words = query.toLower().split(u' ', Qt::SkipEmptyParts);
    QJsonArray results;
    for (const Place &place : m_store.places()) {
        const QString text = place.result.value(u"display_name").toString().toLower();
        const QString country = place.result.value(u"address").toObject().value(u"country_code").toString();
        if (!countries.isEmpty() && !countries.contains(country))
            continue;
        if (std::all_of(words.cbegin(), words.cend(), [&](const QString &word) { return text.contains(word); }))
            results.append(place.result);
        if (results.size() >= limit)
            break;
    }
    return json(200, QJsonDocument(results));
}
