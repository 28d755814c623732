/*
 * Answers geocoding requests from the demo map in the JSON shapes of Nominatim and Photon.
 * handle() accepts one GET path segment, sends "api" to the Photon autocomplete, and checks
 * Nominatim's format before reverse, search or lookup. Search and autocomplete share matching(),
 * so both list the same places in the same ranked order. Each service's errors keep that service's
 * own shape.
 */
#include "GeoEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>
#include <optional>

#include "DemoMap.h"
#include "SearchText.h"

using namespace Qt::StringLiterals;

namespace {

// Searches and autocompletes list ten results unless "limit" asks otherwise, and at most fifty
// whatever it asks.
constexpr int DefaultLimit = 10;
constexpr int MaximumLimit = 50;
constexpr int MaximumQueryLength = 200;
// Lookup refuses a request naming more ids than this, before reading any of them.
constexpr int MaximumLookupIds = 50;
const QString Licence = u"Demo data of the development server"_s;

HttpResponse json(int status, const QJsonDocument &document)
{
    return HttpResponse{status, "application/json; charset=utf-8", document.toJson(QJsonDocument::Compact)};
}

// Nominatim's error shape.
HttpResponse nominatimError(int status, const QString &message)
{
    // The status is repeated inside the body, e.g. 400 gives {"error":{"code":400,"message":…}}.
    return json(status, QJsonDocument(QJsonObject{{u"error"_s, QJsonObject{{u"code"_s, status}, {u"message"_s, message}}}}));
}

// Photon's error shape.
HttpResponse photonError(const QString &message)
{
    return json(400, QJsonDocument(QJsonObject{{u"message"_s, message}}));
}

QString query(const HttpRequest &request, const QString &key)
{
    // FullyDecoded turns percent escapes back into characters, so "main%20street" is compared as
    // "main street".
    return request.query.queryItemValue(key, QUrl::FullyDecoded);
}

std::optional<double> number(const HttpRequest &request, const QString &key, double min, double max)
{
    bool ok = false;
    const double value = query(request, key).trimmed().toDouble(&ok);
    // Text that is not a number, is infinite or NaN, or lies outside the range gives nothing; e.g.
    // lat=95 fails the -90 to 90 check.
    if (!ok || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

// "limit": absent gives the default; a number beyond the maximum gives the maximum.
std::optional<int> limitOf(const HttpRequest &request)
{
    if (!request.query.hasQueryItem(u"limit"_s))
        return DefaultLimit;
    bool ok = false;
    const int limit = query(request, u"limit"_s).trimmed().toInt(&ok);
    // Zero, a negative number or non-numeric text is refused; a number above the maximum is cut,
    // e.g. limit=80 becomes 50.
    if (!ok || limit < 1)
        return std::nullopt;
    return std::min(limit, MaximumLimit);
}

// The typed text, or nothing when it is blank or too long.
std::optional<QString> typedText(const HttpRequest &request)
{
    // simplified() trims and collapses inner whitespace, so "  main   st " becomes "main st"
    // before the length is checked.
    const QString text = query(request, u"q"_s).simplified();
    if (text.isEmpty() || text.size() > MaximumQueryLength)
        return std::nullopt;
    return text;
}

// Nominatim's "format": only its two JSON forms are served here.
enum class Format { JsonV2, Json, Unsupported };
Format formatOf(const HttpRequest &request)
{
    if (!request.query.hasQueryItem(u"format"_s))
        return Format::JsonV2;
    const QString format = query(request, u"format"_s).trimmed();
    // The comparison is exact after trimming, so "JSON" or "geojson" is unsupported.
    return format == u"jsonv2" ? Format::JsonV2 : format == u"json" ? Format::Json : Format::Unsupported;
}

QString degreesText(double degrees)
{
    return QString::number(degrees, 'f', 7);
}

QString nominatimType(QChar osmType)
{
    return osmType == u'N' ? u"node"_s : osmType == u'W' ? u"way"_s : u"relation"_s;
}

// One result of Nominatim: degrees as text, the address by its keys. The
// older "json" format calls the category "class".
QJsonObject nominatimPlace(const Place &place, int rank, const QString &addressType, Format format)
{
    QJsonObject result{
        {u"place_id"_s, place.osmId},
        {u"licence"_s, Licence},
        {u"osm_type"_s, nominatimType(place.osmType)},
        {u"osm_id"_s, place.osmId},
        {u"lat"_s, degreesText(place.lat)},
        {u"lon"_s, degreesText(place.lon)},
        {format == Format::Json ? u"class"_s : u"category"_s, place.category},
        {u"type"_s, place.type},
        {u"place_rank"_s, rank},
        {u"importance"_s, rank >= 30 ? 0.5 : 0.3},
        {u"addresstype"_s, addressType},
        {u"name"_s, place.name},
        {u"display_name"_s, place.displayName()},
        {u"address"_s, place.address},
        {u"boundingbox"_s, QJsonArray{degreesText(place.lat - 0.0005), degreesText(place.lat + 0.0005), degreesText(place.lon - 0.0005),
                                       degreesText(place.lon + 0.0005)}},
    };
    return result;
}

QJsonObject nominatimPlace(const Place &place, Format format)
{
    // Roads are ranked 26 with address type "road"; other places 30, with their own type as the
    // address type.
    return place.isRoad() ? nominatimPlace(place, 26, u"road"_s, format) : nominatimPlace(place, 30, place.type, format);
}

// One feature of Photon: GeoJSON with the longitude first; the address keys
// under Photon's names, absent ones left out.
QJsonObject photonFeature(const Place &place, const DemoMap &map)
{
    QJsonObject properties{
        {u"osm_type"_s, QString(place.osmType)},
        {u"osm_id"_s, place.osmId},
        {u"osm_key"_s, place.category},
        {u"osm_value"_s, place.type},
        {u"type"_s, place.isRoad() ? u"street"_s : u"house"_s},
        {u"name"_s, place.name},
    };
    // Empty values count as absent, so a blank suburb yields no "district" key.
    auto copy = [&](const QString &from, const QString &to) {
        const QString value = place.address.value(from).toString();
        if (!value.isEmpty())
            properties.insert(to, value);
    };
    // A road's own name is already the street, so road and house number are copied only for other
    // places.
    if (!place.isRoad()) {
        copy(u"road"_s, u"street"_s);
        copy(u"house_number"_s, u"housenumber"_s);
    }
    copy(u"postcode"_s, u"postcode"_s);
    copy(u"suburb"_s, u"district"_s);
    copy(u"city"_s, u"city"_s);
    copy(u"state"_s, u"state"_s);
    copy(u"country"_s, u"country"_s);
    // Photon's country code is upper case: "de" becomes "DE".
    if (const QString code = place.address.value(u"country_code").toString(); !code.isEmpty())
        properties.insert(u"countrycode"_s, code.toUpper());
    if (place.isRoad()) {
        for (const Road &road : map.roads()) {
            if (road.osmId != place.osmId)
                continue;
            // Start from inverted bounds so the first point sets all four; x is read as latitude
            // and y as longitude.
            double south = 90, west = 180, north = -90, east = -180;
            for (const QPointF &point : road.points) {
                south = std::min(south, point.x());
                north = std::max(north, point.x());
                west = std::min(west, point.y());
                east = std::max(east, point.y());
            }
            properties.insert(u"extent"_s, QJsonArray{west, north, east, south});
        }
    }
    return QJsonObject{
        {u"type"_s, u"Feature"_s},
        {u"geometry"_s, QJsonObject{{u"type"_s, u"Point"_s}, {u"coordinates"_s, QJsonArray{place.lon, place.lat}}}},
        {u"properties"_s, properties},
    };
}

} // namespace

// Keeps a reference, not a copy: the map must outlive these endpoints.
GeoEndpoints::GeoEndpoints(const DemoMap &map)
    : m_map(map)
{
}

HttpResponse GeoEndpoints::handle(const HttpRequest &request, const QStringList &segments) const
{
    // Only one-segment names are served; "reverse/extra" or an empty list falls to the 404.
    const QString name = segments.size() == 1 ? segments.first() : QString();
    if (name != u"reverse" && name != u"search" && name != u"lookup" && name != u"api")
        return nominatimError(404, u"Unknown geocoding address"_s);
    if (request.method != "GET")
        return nominatimError(405, u"Use GET"_s);
    // Photon's autocomplete is routed before the format check and never reads "format".
    if (name == u"api")
        return autocomplete(request);
    // Checked once for the three Nominatim endpoints; each re-reads the format to build its
    // answer.
    if (formatOf(request) == Format::Unsupported)
        return nominatimError(400, u"Parameter \"format\" must be \"jsonv2\" or \"json\""_s);
    if (name == u"reverse")
        return reverse(request);
    return name == u"search" ? search(request) : lookup(request);
}

HttpResponse GeoEndpoints::reverse(const HttpRequest &request) const
{
    const std::optional<double> lat = number(request, u"lat"_s, -90, 90);
    const std::optional<double> lon = number(request, u"lon"_s, -180, 180);
    if (!lat || !lon)
        return nominatimError(400, u"Parameters \"lat\" and \"lon\" must be numbers in range"_s);
    const Format format = formatOf(request);

    // Nominatim answers a point it cannot place with 200 and this object.
    const HttpResponse nothingHere = json(200, QJsonDocument(QJsonObject{{u"error"_s, u"Unable to geocode"_s}}));
    // Sea comes first: a point at sea gets no answer even when a place or road is near.
    if (m_map.atSea(*lat, *lon))
        return nothingHere;
    // Within PlaceMetres of a demo place the answer is that place itself, not the queried point.
    if (const Place *place = m_map.nearestPlace(*lat, *lon, PlaceMetres))
        return json(200, QJsonDocument(nominatimPlace(*place, format)));

    Place answer;
    answer.lat = *lat;
    answer.lon = *lon;
    if (m_map.area().contains(*lat, *lon)) {
        answer.address = m_map.areaAddress(*lat, *lon);
        // Inside the area, a road within RoadMetres gives its way id and kind, ranked 26.
        if (const Road *road = m_map.nearestRoad(*lat, *lon, RoadMetres)) {
            answer.osmType = u'W';
            answer.osmId = road->osmId;
            answer.name = road->name;
            answer.category = u"highway"_s;
            answer.type = road->kind;
            answer.address.insert(u"road"_s, road->name);
            return json(200, QJsonDocument(nominatimPlace(answer, 26, u"road"_s, format)));
        }
        // Away from the roads: the district the point is in, else the city.
        answer.osmType = u'R';
        answer.category = u"place"_s;
        if (const District *district = m_map.districtAt(*lat, *lon)) {
            answer.osmId = district->osmId;
            answer.name = district->name;
            answer.type = u"suburb"_s;
            return json(200, QJsonDocument(nominatimPlace(answer, 18, u"suburb"_s, format)));
        }
        answer.osmId = 8000001;
        // The city name comes from the point's area address, under a fixed id.
        answer.name = answer.address.value(u"city").toString();
        answer.type = u"city"_s;
        return json(200, QJsonDocument(nominatimPlace(answer, 16, u"city"_s, format)));
    }

    // Outside the area only a region's country is known, ranked 4; a point in no region gets the
    // same "Unable to geocode" as the sea.
    const Region *region = m_map.regionAt(*lat, *lon);
    if (!region)
        return nothingHere;
    answer.osmType = u'R';
    answer.osmId = 8000000;
    answer.name = region->country;
    answer.category = u"boundary"_s;
    answer.type = u"administrative"_s;
    answer.address = QJsonObject{{u"country"_s, region->country}, {u"country_code"_s, region->countryCode}};
    return json(200, QJsonDocument(nominatimPlace(answer, 4, u"country"_s, format)));
}

QList<const Place *> GeoEndpoints::matching(const QString &text) const
{
    // Text that yields no words matches nothing rather than every place.
    const QStringList typed = SearchText::words(text);
    QList<std::pair<int, const Place *>> hits;
    if (typed.isEmpty())
        return {};
    for (const Place &place : m_map.places()) {
        if (!SearchText::matches(typed, place.searchWords))
            continue;
        // Names that hold every typed word first, points before roads.
        const int rank = (SearchText::matches(typed, place.nameWords) ? 0 : 2) + (place.isRoad() ? 1 : 0);
        hits.append({rank, &place});
    }
    // The stable sort keeps the map's order within a rank.
    std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<const Place *> places;
    for (const auto &hit : std::as_const(hits))
        places.append(hit.second);
    return places;
}

HttpResponse GeoEndpoints::search(const HttpRequest &request) const
{
    const std::optional<QString> text = typedText(request);
    if (!text)
        return nominatimError(400, u"Parameter \"q\" must hold 1 to %1 characters"_s.arg(MaximumQueryLength));
    const std::optional<int> limit = limitOf(request);
    if (!limit)
        return nominatimError(400, u"Parameter \"limit\" must be a positive number"_s);
    QStringList countries;
    // countrycodes="OM, ae" gives "om" and "ae", compared with each place's country_code as
    // stored; no codes means no filter.
    for (const QString &code : query(request, u"countrycodes"_s).split(u',', Qt::SkipEmptyParts))
        countries.append(code.trimmed().toLower());

    const Format format = formatOf(request);
    QJsonArray results;
    for (const Place *place : matching(*text)) {
        if (!countries.isEmpty() && !countries.contains(place->address.value(u"country_code").toString()))
            continue;
        results.append(nominatimPlace(*place, format));
        // The limit counts results kept after the country filter, not places matched.
        if (results.size() >= *limit)
            break;
    }
    return json(200, QJsonDocument(results));
}

HttpResponse GeoEndpoints::lookup(const HttpRequest &request) const
{
    // Empty pieces are dropped, so "N1,,W2" names two ids; the count is checked before any id is
    // parsed.
    const QStringList ids = query(request, u"osm_ids"_s).split(u',', Qt::SkipEmptyParts);
    if (ids.isEmpty() || ids.size() > MaximumLookupIds)
        return nominatimError(400, u"Parameter \"osm_ids\" must list 1 to %1 ids such as N123"_s.arg(MaximumLookupIds));
    // At most eighteen digits with no leading zero, so every match fits a qint64 for toLongLong().
    static const QRegularExpression idPattern(u"\\A([NWR])([1-9][0-9]{0,17})\\z"_s);
    const Format format = formatOf(request);
    QJsonArray results;
    for (const QString &id : ids) {
        // As Nominatim does, ids it cannot read or find are left out.
        const QRegularExpressionMatch match = idPattern.match(id.trimmed().toUpper());
        if (!match.hasMatch())
            continue;
        if (const Place *place = m_map.place(match.captured(1).at(0), match.captured(2).toLongLong()))
            results.append(nominatimPlace(*place, format));
    }
    return json(200, QJsonDocument(results));
}

HttpResponse GeoEndpoints::autocomplete(const HttpRequest &request) const
{
    const std::optional<QString> text = typedText(request);
    if (!text)
        return photonError(u"Missing search term 'q': type 1 to %1 characters"_s.arg(MaximumQueryLength));
    const std::optional<int> limit = limitOf(request);
    if (!limit)
        return photonError(u"Parameter 'limit' must be a positive number"_s);
    static const QStringList languages = {u"default"_s, u"en"_s, u"de"_s, u"fr"_s, u"it"_s};
    // An absent "lang" is accepted; a present one must equal one of these exactly.
    if (request.query.hasQueryItem(u"lang"_s) && !languages.contains(query(request, u"lang"_s)))
        return photonError(u"Language is not supported; supported are: default, en, de, fr, it"_s);

    QJsonArray features;
    for (const Place *place : matching(*text)) {
        features.append(photonFeature(*place, m_map));
        if (features.size() >= *limit)
            break;
    }
    return json(200, QJsonDocument(QJsonObject{{u"type"_s, u"FeatureCollection"_s}, {u"features"_s, features}}));
}
