#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

// The geography of the demo: the area around Muscat that the server draws as
// map tiles, its land, roads, districts and labels, the service zones, the
// demo places the geocoders find, and rough country outlines for points
// beyond the area. Loaded once from the seed and never changed afterwards,
// so it may be read from any thread.
//
// Points are QPointF(latitude, longitude) in degrees, as the seed writes them.
using GeoPolygon = QList<QPointF>;

// A service zone. A point is in it when it lies inside the polygon and on land.
struct Zone
{
    QString id;
    QString code;
    QString name;
    GeoPolygon polygon;
    QList<int> bookedDays; // offered days (0 the first) without a free slot in this zone
};

// A country outline for points beyond the demo area.
struct Region
{
    QString country;
    QString countryCode; // lower case, as Nominatim writes it
    GeoPolygon polygon;
};

// Something the geocoders find by name: a point of interest ('N') or a road ('W').
struct Place
{
    QChar osmType;
    qint64 osmId = 0;
    QString name;
    QString category;   // Nominatim's class, Photon's osm_key
    QString type;       // Nominatim's type, Photon's osm_value
    double lat = 0;
    double lon = 0;
    QJsonObject address; // Nominatim's keys: house_number, road, suburb, city, state, postcode, country, country_code
    int minZoom = 13;    // the first zoom whose tiles name it
    QStringList nameWords;   // folded for matching
    QStringList searchWords; // name and address, folded

    [[nodiscard]] bool isRoad() const { return osmType == u'W'; }
    // Nominatim's display name: the name, then the address from the house up.
    [[nodiscard]] QString displayName() const;
};

// A main road drawn on the tiles, by class: "motorway", "primary" or "secondary".
struct Road
{
    QString name;
    QString kind;
    GeoPolygon points;
    qint64 osmId = 0;
};

// A named part of town: gives points near it their suburb and postcode.
struct District
{
    QString name;
    double lat = 0;
    double lon = 0;
    qint64 osmId = 0;
    QJsonObject address; // suburb, city, state, postcode, country, country_code
};

// A name written on the map only: a town at low zooms, a sea.
struct MapLabel
{
    QString text;
    QString style; // "town" or "sea"
    double lat = 0;
    double lon = 0;
    int minZoom = 0;
    int maxZoom = 30;
};

struct GeoBox
{
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;

    [[nodiscard]] bool isValid() const { return south < north && west < east; }
    [[nodiscard]] bool contains(double lat, double lng) const { return lat >= south && lat <= north && lng >= west && lng <= east; }
};

class DemoMap
{
public:
    // Reads "zones", "regions", "places" and "map" of the seed; false with a
    // reason when they are unusable. A seed without "map" has no tiles, and
    // all of its ground counts as land.
    [[nodiscard]] bool load(const QJsonObject &seed, QString *error);

    [[nodiscard]] const GeoBox &area() const { return m_area; }
    [[nodiscard]] const QList<GeoPolygon> &land() const { return m_land; }
    [[nodiscard]] const QList<Zone> &zones() const { return m_zones; }
    [[nodiscard]] const QList<Road> &roads() const { return m_roads; }
    [[nodiscard]] const QList<District> &districts() const { return m_districts; }
    [[nodiscard]] const QList<MapLabel> &labels() const { return m_labels; }
    // Points of interest first, in seed order, then the roads.
    [[nodiscard]] const QList<Place> &places() const { return m_places; }

    // Water inside the demo area; outside it nothing is known to be sea.
    [[nodiscard]] bool atSea(double lat, double lng) const;
    [[nodiscard]] const Zone *zoneAt(double lat, double lng) const;
    [[nodiscard]] const Region *regionAt(double lat, double lng) const;
    [[nodiscard]] const Place *place(QChar osmType, qint64 osmId) const;
    // The nearest point of interest (not a road) within the distance.
    [[nodiscard]] const Place *nearestPlace(double lat, double lng, double maxMetres) const;
    [[nodiscard]] const Road *nearestRoad(double lat, double lng, double maxMetres) const;
    // The district a point of the demo area lies in: the nearest one, unless
    // the point is out of town.
    [[nodiscard]] const District *districtAt(double lat, double lng) const;
    // The address of the area around a point of the demo area: its district's,
    // else the area's city, state and country.
    [[nodiscard]] QJsonObject areaAddress(double lat, double lng) const;

    [[nodiscard]] static bool contains(const GeoPolygon &polygon, double lat, double lng);
    [[nodiscard]] static double distanceMetres(double lat1, double lng1, double lat2, double lng2);

private:
    GeoBox m_area;
    QJsonObject m_defaults; // city, state, country, country_code of the area
    QList<GeoPolygon> m_land;
    QList<Zone> m_zones;
    QList<Region> m_regions;
    QList<Road> m_roads;
    QList<District> m_districts;
    QList<MapLabel> m_labels;
    QList<Place> m_places;
};
