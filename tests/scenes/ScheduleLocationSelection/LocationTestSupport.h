#pragma once

// What the location scene's tests share: the geocoding, suggestion and
// lookup clients on the loopback server's "geo/" folder, a location source
// the test controls, the served-country list, and the answers of the
// services in their own formats.

#include "core/LocationManager.h"
#include "core/Order.h"
#include "core/MVDataHandler.h"
#include "platform/foundation/LocationProvider.h"
#include "platform/foundation/ReverseGeocoder.h"
#include "platform/geo/NominatimPlaceLookup.h"
#include "platform/geo/NominatimReverseGeocoder.h"
#include "platform/geo/PhotonPlaceAutocomplete.h"
#include "support/LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

namespace LocationTest {

// Permission and position as the test sets them; denied at first, so the
// map opens at the default location.
class FakeLocationProvider final : public LocationProvider
{
public:
    AuthorizationStatus status = AuthorizationStatus::Denied;

    AuthorizationStatus authorizationStatus() const override { return status; }
    bool locationServicesEnabled() const override { return true; }
    void requestWhenInUseAuthorization() override {}
    void setDesiredAccuracyBest() override {}
    void startUpdatingLocation() override {}
    void stopUpdatingLocation() override {}
};

inline FakeLocationProvider *&locationSource()
{
    static FakeLocationProvider *provider = nullptr;
    return provider;
}

// Call before anything uses LocationManager::shared(); geo is the
// services' "geo/" folder.
inline void installServices(const QUrl &geo)
{
    LocationManager::setProviderFactory([] { return locationSource() = new FakeLocationProvider; });
    ReverseGeocoder::setFactory([geo] { return std::make_unique<NominatimReverseGeocoder>(geo, 2.0); });
    PlaceAutocomplete::setFactory([geo] { return std::make_unique<PhotonPlaceAutocomplete>(geo, QStringLiteral("en")); });
    PlaceLookup::setFactory([geo] { return std::make_unique<NominatimPlaceLookup>(geo, 2.0); });
    (void)LocationManager::shared();
}

inline void installServices(const LoopbackHttpServer &server)
{
    installServices(QUrl(server.baseUrl() + QStringLiteral("geo/")));
}

struct Served
{
    QString code;
    std::optional<bool> serviceable;
};

inline void setServedCountries(const std::optional<QList<Served>> &countries)
{
    if (!countries) {
        MVDataHandler::shared().setAppServiceCountry(std::nullopt);
        return;
    }
    ServiceCountryList::Response list;
    list.results = QList<ServiceCountry>();
    for (const Served &served : *countries) {
        ServiceCountry country;
        country.code = served.code;
        country.is_serviceable = served.serviceable;
        list.results->append(country);
    }
    list.count = int(list.results->size());
    MVDataHandler::shared().setAppServiceCountry(list);
}

// A Nominatim reverse answer; an empty road or suburb is left out.
inline QJsonObject reverseAnswer(const QString &road, const QString &suburb, const QString &countryCode = QStringLiteral("om"),
                                 const QString &city = QStringLiteral("Muscat"))
{
    QJsonObject address{{QStringLiteral("city"), city}, {QStringLiteral("country"), QStringLiteral("Oman")},
                        {QStringLiteral("country_code"), countryCode}};
    QStringList display;
    if (!road.isEmpty()) {
        address.insert(QStringLiteral("road"), road);
        display << road;
    }
    if (!suburb.isEmpty()) {
        address.insert(QStringLiteral("suburb"), suburb);
        display << suburb;
    }
    display << city << QStringLiteral("Oman");
    return QJsonObject{{QStringLiteral("lat"), QStringLiteral("23.5880")},
                       {QStringLiteral("lon"), QStringLiteral("58.3829")},
                       {QStringLiteral("display_name"), display.join(QStringLiteral(", "))},
                       {QStringLiteral("address"), address}};
}

// What a Nominatim service answers for a point it cannot place.
inline QJsonObject nothingHere()
{
    return QJsonObject{{QStringLiteral("error"), QStringLiteral("Unable to geocode")}};
}

// The "data" object of a geofence answer.
inline QJsonObject zone(const QJsonValue &code)
{
    return QJsonObject{{QStringLiteral("name"), QStringLiteral("Al Khuwair")},
                       {QStringLiteral("code"), code},
                       {QStringLiteral("id"), QStringLiteral("7")}};
}

// A Photon answer with one feature per (name, osm id); an id of 0 names no object.
inline QJsonObject suggestions(const QList<std::pair<QString, int>> &places)
{
    QJsonArray features;
    for (const auto &[name, id] : places) {
        QJsonObject properties{{QStringLiteral("name"), name}, {QStringLiteral("city"), QStringLiteral("Muscat")},
                               {QStringLiteral("country"), QStringLiteral("Oman")}};
        if (id > 0) {
            properties.insert(QStringLiteral("osm_type"), QStringLiteral("N"));
            properties.insert(QStringLiteral("osm_id"), id);
        }
        features.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("Feature")},
            {QStringLiteral("geometry"), QJsonObject{{QStringLiteral("type"), QStringLiteral("Point")},
                                                     {QStringLiteral("coordinates"), QJsonArray{58.41, 23.59}}}},
            {QStringLiteral("properties"), properties}});
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("FeatureCollection")}, {QStringLiteral("features"), features}};
}

// A Nominatim lookup answer for one place.
inline QJsonArray lookedUp(int id, double lat, double lon, const QString &name)
{
    return QJsonArray{QJsonObject{{QStringLiteral("osm_type"), QStringLiteral("node")},
                                  {QStringLiteral("osm_id"), id},
                                  {QStringLiteral("lat"), QString::number(lat, 'f', 7)},
                                  {QStringLiteral("lon"), QString::number(lon, 'f', 7)},
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("display_name"), QString(name + QStringLiteral(", Muscat, Oman"))}}};
}

// The API's and the geocoder's paths on the loopback server.
inline const QByteArray kReverse = "/geo/reverse";
inline const QByteArray kGeofence = "/geofence/";

// An order to open the screen with, scheduled or not, at its point.
inline Order order(bool scheduled, const QString &lat = QStringLiteral("23.6"), const QString &lng = QStringLiteral("58.45"))
{
    Order o;
    o.tracking_number = QStringLiteral("ZV1");
    o.so_number = QStringLiteral("SO-1");
    o.delivery_isscheduled = scheduled;
    o.delivery_lat = lat;
    o.delivery_lng = lng;
    return o;
}

// The API's answers, and the geocoder's for a road.
inline ScriptedAnswer success(const QJsonObject &data, int delayMs = 0)
{
    return ScriptedAnswer::json(200, QJsonObject{{"status", "success"}, {"data", data}}).after(delayMs);
}

inline ScriptedAnswer refused(const QString &message, const QString &code = QStringLiteral("4010"))
{
    return ScriptedAnswer::json(400, QJsonObject{{"status", "failed"},
                                                 {"data", QJsonObject{{"error", message}, {"code", code}}}});
}

inline ScriptedAnswer geocoded(const QString &road, const QString &countryCode = QStringLiteral("om"), int delayMs = 0)
{
    return ScriptedAnswer::json(200, reverseAnswer(road, QStringLiteral("Al Khuwair"), countryCode)).after(delayMs);
}

} // namespace LocationTest
