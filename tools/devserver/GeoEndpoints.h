#pragma once

#include <QStringList>

#include "HttpTypes.h"

class DevStore;

// A Nominatim-compatible reverse geocoder and place search over the demo
// places ("geo/reverse", "geo/search", jsonv2 shapes). Errors use Nominatim's
// own shapes, not the API envelope, since Nominatim clients read them.
class GeoEndpoints
{
    Q_DISABLE_COPY_MOVE(GeoEndpoints)

public:
    explicit GeoEndpoints(DevStore &store);

    [[nodiscard]] HttpResponse handle(const HttpRequest &request, const QStringList &segments) const;

private:
    [[nodiscard]] HttpResponse reverse(const HttpRequest &request) const;
    [[nodiscard]] HttpResponse search(const HttpRequest &request) const;

    DevStore &m_store;
};
