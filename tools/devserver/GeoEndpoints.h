#pragma once

#include <QJsonObject>
#include <QStringList>

#include "HttpTypes.h"

class DemoMap;
struct Place;

// Geocoding over the demo map, in the shapes of two open services:
// Nominatim's "geo/reverse", "geo/search" and "geo/lookup" (jsonv2), and
// Photon's place autocomplete "geo/api" (GeoJSON). Errors use each service's
// own shapes, not the API envelope, since their clients read them.
class GeoEndpoints
{
    Q_DISABLE_COPY_MOVE(GeoEndpoints)

public:
    explicit GeoEndpoints(const DemoMap &map);

    [[nodiscard]] HttpResponse handle(const HttpRequest &request, const QStringList &segments) const;

    // How far from a demo place a point may be and still be given its
    // address, and how far from a road to be given the road's name.
    static constexpr double PlaceMetres = 100;
    static constexpr double RoadMetres = 600;

private:
    [[nodiscard]] HttpResponse reverse(const HttpRequest &request) const;
    [[nodiscard]] HttpResponse search(const HttpRequest &request) const;
    [[nodiscard]] HttpResponse lookup(const HttpRequest &request) const;
    [[nodiscard]] HttpResponse autocomplete(const HttpRequest &request) const;
    // The places matching typed text, best first.
    [[nodiscard]] QList<const Place *> matching(const QString &text) const;

    const DemoMap &m_map;
};
