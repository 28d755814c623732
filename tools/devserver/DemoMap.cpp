/*
 * Holds the demo world read from a seed JSON: delivery zones, country regions, land, districts,
 * roads, map labels and searchable places. Every point is in degrees, with latitude as x and
 * longitude as y of a QPointF. load fills these lists in a fixed order and returns false with a
 * message at the first bad entry. The lookups then test points by ray casting, measure by
 * haversine distance, and project roads onto a flat plane. Roads are also added as places, so
 * search and lookup by id find them, while nearestPlace passes over them.
 */
#include "DemoMap.h"

#include <QJsonArray>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "SearchText.h"

using namespace Qt::StringLiterals;

namespace {

// Mean Earth radius, used both for haversine distances and for the metres per degree in
// localMetres.
constexpr double EarthRadiusMetres = 6371000.0;
// Points of interest, roads and districts get ids of their own ranges.
constexpr qint64 FirstPlaceId = 9100010;
constexpr qint64 FirstRoadId = 7100001;
constexpr qint64 FirstDistrictId = 8100001;

// Reads an array of [lat, lng] pairs; a value that is not an array reads as empty and fails the
// minimum count, and one pair that is not two numbers or lies beyond ±85 latitude or ±180
// longitude fails the whole polygon.
bool polygonFrom(const QJsonValue &value, int minimumPoints, GeoPolygon *polygon)
{
    polygon->clear();
    for (const QJsonValue &point : value.toArray()) {
        const QJsonArray pair = point.toArray();
        if (pair.size() != 2 || !pair.at(0).isDouble() || !pair.at(1).isDouble())
            return false;
        const double lat = pair.at(0).toDouble();
        const double lng = pair.at(1).toDouble();
        if (!(lat >= -85 && lat <= 85 && lng >= -180 && lng <= 180))
            return false;
        polygon->append(QPointF(lat, lng));
    }
    return polygon->size() >= minimumPoints;
}

// Metres east and north of an origin: good enough over a city.
QPointF localMetres(double lat, double lng, double originLat, double originLng)
{
    // One degree of latitude is about 111195 m; a degree of longitude shrinks by the cosine of the
    // origin's latitude, so at latitude 60 it is about 55597 m.
    const double metresPerDegree = EarthRadiusMetres * M_PI / 180.0;
    return QPointF((lng - originLng) * metresPerDegree * std::cos(qDegreesToRadians(originLat)), (lat - originLat) * metresPerDegree);
}

double segmentDistance(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // t is where p projects onto the segment, clamped to its ends; a zero-length segment gives t =
    // 0, the distance to a.
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// The point halfway along a road, so a road found by name shows its middle.
QPointF midway(const GeoPolygon &points)
{
    QList<double> lengths;
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF &a = points.at(i - 1);
        const QPointF &b = points.at(i);
        lengths.append(DemoMap::distanceMetres(a.x(), a.y(), b.x(), b.y()));
        total += lengths.last();
    }
    // Walks the pieces until half the total falls inside one. For pieces of 100 m and 300 m, half
    // is 200 m: the first leaves 100 m, and the second gives t = 100/300, a third of the way
    // along. Zero-length pieces are passed over; with a single point the loop never returns and
    // the last point is used.
    double left = total / 2;
    for (qsizetype i = 0; i < lengths.size(); ++i) {
        if (left <= lengths.at(i) && lengths.at(i) > 0) {
            const double t = left / lengths.at(i);
            return points.at(i) + t * (points.at(i + 1) - points.at(i));
        }
        left -= lengths.at(i);
    }
    return points.last();
}

QStringList addressWords(const QJsonObject &address)
{
    QStringList words;
    // Only these five fields are searchable; house number and postcode are not.
    for (const QString &key : {u"road"_s, u"suburb"_s, u"city"_s, u"state"_s, u"country"_s})
        words += SearchText::words(address.value(key).toString());
    return words;
}

} // namespace

QString Place::displayName() const
{
    // The name comes first; the street is "house_number road" trimmed, so with no number it is
    // just the road, and it is dropped when it equals the name.
    QStringList parts{name};
    const QString street = QString(address.value(u"house_number").toString() + u' ' + address.value(u"road").toString()).trimmed();
    if (street != name)
        parts.append(street);
    for (const QString &key : {u"suburb"_s, u"city"_s, u"state"_s, u"postcode"_s, u"country"_s})
        parts.append(address.value(key).toString());
    // Missing fields read as empty strings and are removed; duplicates keep their first place, so
    // a city equal to the state shows once.
    parts.removeAll(QString());
    parts.removeDuplicates();
    return parts.join(u", ");
}

// Districts must be loaded before roads become places, because each road place takes its address
// from areaAddress at its middle.
bool DemoMap::load(const QJsonObject &seed, QString *error)
{
    for (const QJsonValue &value : seed.value(u"zones").toArray()) {
        const QJsonObject seedZone = value.toObject();
        Zone zone{seedZone.value(u"id").toString(), seedZone.value(u"code").toString(), seedZone.value(u"name").toString(), {}, {}};
        // A zone needs a code and three or more points; its id and name may be empty.
        if (zone.code.isEmpty() || !polygonFrom(seedZone.value(u"polygon"), 3, &zone.polygon)) {
            *error = u"zone %1 needs a code and three or more points"_s.arg(zone.code);
            return false;
        }
        for (const QJsonValue &day : seedZone.value(u"booked_days").toArray())
            zone.bookedDays.append(day.toInt(-1));
        m_zones.append(zone);
    }

    for (const QJsonValue &value : seed.value(u"regions").toArray()) {
        const QJsonObject seedRegion = value.toObject();
        Region region{seedRegion.value(u"country").toString(), seedRegion.value(u"country_code").toString(), {}};
        if (!polygonFrom(seedRegion.value(u"polygon"), 3, &region.polygon)) {
            *error = u"region %1 needs three or more points"_s.arg(region.country);
            return false;
        }
        m_regions.append(region);
    }

    const QJsonObject map = seed.value(u"map").toObject();
    const QJsonObject area = map.value(u"area").toObject();
    m_area = GeoBox{area.value(u"south").toDouble(), area.value(u"west").toDouble(), area.value(u"north").toDouble(),
                    area.value(u"east").toDouble()};
    // The area is checked only when a map object is given; with none the area stays all zeros and
    // no land, districts, roads or labels are read.
    if (!map.isEmpty() && !(m_area.isValid() && m_area.south >= -85 && m_area.north <= 85 && m_area.west >= -180 && m_area.east <= 180)) {
        *error = u"the map's area needs south < north and west < east"_s;
        return false;
    }
    m_defaults = map.value(u"address").toObject();

    for (const QJsonValue &value : map.value(u"land").toArray()) {
        GeoPolygon polygon;
        if (!polygonFrom(value, 3, &polygon)) {
            *error = u"a land polygon of the map needs three or more points"_s;
            return false;
        }
        m_land.append(polygon);
    }

    // District ids count up in seed order, so the third district gets 8100003.
    qint64 districtId = FirstDistrictId;
    for (const QJsonValue &value : map.value(u"districts").toArray()) {
        const QJsonObject seedDistrict = value.toObject();
        District district;
        district.name = seedDistrict.value(u"name").toString();
        district.lat = seedDistrict.value(u"lat").toDouble(qQNaN());
        district.lon = seedDistrict.value(u"lon").toDouble(qQNaN());
        district.osmId = districtId++;
        if (district.name.isEmpty() || !m_area.contains(district.lat, district.lon)) {
            *error = u"district %1 needs a name and a point inside the map's area"_s.arg(district.name);
            return false;
        }
        // A district's address starts from the map's default address, with the suburb set to its
        // name and postcode, city and state taken from the seed where given.
        district.address = m_defaults;
        district.address.insert(u"suburb"_s, district.name);
        for (const QString &key : {u"postcode"_s, u"city"_s, u"state"_s}) {
            if (seedDistrict.contains(key))
                district.address.insert(key, seedDistrict.value(key).toString());
        }
        m_districts.append(district);
    }

    static const QStringList roadKinds = {u"motorway"_s, u"primary"_s, u"secondary"_s};
    qint64 roadId = FirstRoadId;
    for (const QJsonValue &value : map.value(u"roads").toArray()) {
        const QJsonObject seedRoad = value.toObject();
        // Road ids count up from FirstRoadId in seed order; the same id is later given to the
        // road's place.
        Road road{seedRoad.value(u"name").toString(), seedRoad.value(u"kind").toString(), {}, roadId++};
        if (road.name.isEmpty() || !roadKinds.contains(road.kind) || !polygonFrom(seedRoad.value(u"points"), 2, &road.points)) {
            *error = u"road %1 needs a name, a kind (motorway, primary, secondary) and two or more points"_s.arg(road.name);
            return false;
        }
        m_roads.append(road);
    }

    static const QStringList labelStyles = {u"town"_s, u"sea"_s};
    for (const QJsonValue &value : map.value(u"labels").toArray()) {
        const QJsonObject seedLabel = value.toObject();
        MapLabel label{seedLabel.value(u"text").toString(), seedLabel.value(u"style").toString(), seedLabel.value(u"lat").toDouble(qQNaN()),
                       seedLabel.value(u"lon").toDouble(qQNaN()), seedLabel.value(u"minzoom").toInt(0), seedLabel.value(u"maxzoom").toInt(30)};
        if (label.text.isEmpty() || !labelStyles.contains(label.style) || !m_area.contains(label.lat, label.lon)) {
            *error = u"map label %1 needs a text, a style (town, sea) and a point inside the map's area"_s.arg(label.text);
            return false;
        }
        m_labels.append(label);
    }

    qint64 placeId = FirstPlaceId;
    for (const QJsonValue &value : seed.value(u"places").toArray()) {
        const QJsonObject seedPlace = value.toObject();
        Place place;
        place.osmType = u'N';
        // Place ids step by 10: 9100010, 9100020, 9100030 and so on.
        place.osmId = placeId;
        placeId += 10;
        place.name = seedPlace.value(u"name").toString();
        place.category = seedPlace.value(u"category").toString(u"amenity"_s);
        place.type = seedPlace.value(u"type").toString(u"yes"_s);
        // NaN marks a missing coordinate; every comparison with NaN is false, so the range check
        // below refuses it instead of taking it as 0. Places, unlike districts and labels, need
        // not lie inside the map's area.
        place.lat = seedPlace.value(u"lat").toDouble(qQNaN());
        place.lon = seedPlace.value(u"lon").toDouble(qQNaN());
        place.address = seedPlace.value(u"address").toObject();
        place.minZoom = seedPlace.value(u"minzoom").toInt(13);
        if (place.name.isEmpty() || !(place.lat >= -85 && place.lat <= 85 && place.lon >= -180 && place.lon <= 180)) {
            *error = u"place %1 needs a name and a point"_s.arg(place.name);
            return false;
        }
        place.nameWords = SearchText::words(place.name);
        // The address words follow the name's words, so a place is found by its road, suburb or
        // city as well as by name.
        place.searchWords = place.nameWords + addressWords(place.address);
        m_places.append(place);
    }

    // The roads are found by name too, at their middle.
    for (const Road &road : std::as_const(m_roads)) {
        const QPointF middle = midway(road.points);
        Place place;
        // Road places are typed 'W' and seeded places 'N'; place() matches on both type and id.
        place.osmType = u'W';
        place.osmId = road.osmId;
        place.name = road.name;
        place.category = u"highway"_s;
        place.type = road.kind;
        place.lat = middle.x();
        place.lon = middle.y();
        place.address = areaAddress(place.lat, place.lon);
        place.address.insert(u"road"_s, road.name);
        place.nameWords = SearchText::words(place.name);
        place.searchWords = place.nameWords + addressWords(place.address);
        m_places.append(place);
    }
    return true;
}

// An edge counts when it straddles the point's longitude, and flips the result when it crosses
// that longitude north of the point; an odd number of crossings means inside. The straddle test
// also keeps the divisor non-zero, and a polygon with no points contains nothing.
bool DemoMap::contains(const GeoPolygon &polygon, double lat, double lng)
{
    // Even-odd ray casting; good enough for small shapes away from the poles.
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge back to the first point
    // is tested too.
    for (qsizetype i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const QPointF &a = polygon.at(i);
        const QPointF &b = polygon.at(j);
        if ((a.y() > lng) != (b.y() > lng)) {
            const double crossLat = a.x() + (lng - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
            if (lat < crossLat)
                inside = !inside;
        }
    }
    return inside;
}

// Haversine distance on the mean radius; two points 0.001 degrees of latitude apart come out about
// 111 m apart.
double DemoMap::distanceMetres(double lat1, double lng1, double lat2, double lng2)
{
    const double dLat = qDegreesToRadians(lat2 - lat1);
    const double dLng = qDegreesToRadians(lng2 - lng1);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(qDegreesToRadians(lat1)) * std::cos(qDegreesToRadians(lat2)) * std::sin(dLng / 2) * std::sin(dLng / 2);
    return EarthRadiusMetres * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

bool DemoMap::atSea(double lat, double lng) const
{
    // With no land polygons, or outside the map's area, nothing is at sea; inside the area, a
    // point on no land polygon is at sea.
    if (m_land.isEmpty() || !m_area.contains(lat, lng))
        return false;
    return std::none_of(m_land.cbegin(), m_land.cend(), [&](const GeoPolygon &land) { return contains(land, lat, lng); });
}

const Zone *DemoMap::zoneAt(double lat, double lng) const
{
    // A point at sea is in no zone even if a zone polygon covers it; otherwise the first zone in
    // seed order that contains it wins.
    if (atSea(lat, lng))
        return nullptr;
    for (const Zone &zone : m_zones) {
        if (contains(zone.polygon, lat, lng))
            return &zone;
    }
    return nullptr;
}

const Region *DemoMap::regionAt(double lat, double lng) const
{
    for (const Region &region : m_regions) {
        if (contains(region.polygon, lat, lng))
            return &region;
    }
    return nullptr;
}

const Place *DemoMap::place(QChar osmType, qint64 osmId) const
{
    for (const Place &place : m_places) {
        if (place.osmType == osmType && place.osmId == osmId)
            return &place;
    }
    return nullptr;
}

const Place *DemoMap::nearestPlace(double lat, double lng, double maxMetres) const
{
    const Place *nearest = nullptr;
    // best starts at the limit and `<=` accepts ties, so a place exactly maxMetres away is found,
    // and among equally near places the later one wins.
    double best = maxMetres;
    for (const Place &place : m_places) {
        if (place.isRoad())
            continue;
        const double distance = distanceMetres(lat, lng, place.lat, place.lon);
        if (distance <= best) {
            best = distance;
            nearest = &place;
        }
    }
    return nearest;
}

const Road *DemoMap::nearestRoad(double lat, double lng, double maxMetres) const
{
    const Road *nearest = nullptr;
    double best = maxMetres;
    for (const Road &road : m_roads) {
        for (qsizetype i = 1; i < road.points.size(); ++i) {
            // Each segment is projected into metres around the query point, which becomes the
            // origin, so the distance is from (0, 0) to the segment; the road with the closest
            // segment within maxMetres wins.
            const QPointF a = localMetres(road.points.at(i - 1).x(), road.points.at(i - 1).y(), lat, lng);
            const QPointF b = localMetres(road.points.at(i).x(), road.points.at(i).y(), lat, lng);
            const double distance = segmentDistance(QPointF(0, 0), a, b);
            if (distance <= best) {
                best = distance;
                nearest = &road;
            }
        }
    }
    return nearest;
}

const District *DemoMap::districtAt(double lat, double lng) const
{
    // Districts lie a few kilometres apart; beyond this a point is out of town.
    constexpr double DistrictMetres = 6000;
    const District *nearest = nullptr;
    // The nearest district within 6000 m wins; a point farther than that from every district gets
    // none, and areaAddress then gives the map's default address.
    double best = DistrictMetres;
    for (const District &district : m_districts) {
        const double distance = distanceMetres(lat, lng, district.lat, district.lon);
        if (distance <= best) {
            best = distance;
            nearest = &district;
        }
    }
    return nearest;
}

QJsonObject DemoMap::areaAddress(double lat, double lng) const
{
    if (const District *district = districtAt(lat, lng))
        return district->address;
    return m_defaults;
}
