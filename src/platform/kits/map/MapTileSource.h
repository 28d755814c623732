#pragma once

#include "platform/kits/map/MapTileId.h"

#include <QString>
#include <QUrl>

// Where a map's raster tiles come from: an address template with {z}, {x}
// and {y} in place of the tile's numbers, the zoom levels the source offers
// (the map scales the nearest level beyond them), and the attribution text
// the source asks to be shown with its tiles.
class MapTileSource
{
public:
    MapTileSource() = default;
    MapTileSource(const QString &urlTemplate, const QString &attribution, int minimumZoom = 0, int maximumZoom = 19);

    // The compiled-in source (ZUVEL_MAP_TILE_URL, ZUVEL_MAP_ATTRIBUTION,
    // ZUVEL_MAP_MAX_ZOOM).
    [[nodiscard]] static MapTileSource defaultSource();
    // Tests only: the address template defaultSource() gives from then on
    // (the server of an end-to-end test), its attribution and zooms kept; an
    // empty template restores the compiled-in one.
    static void setDefaultUrlTemplateForTesting(const QString &urlTemplate);

    // An http(s) template that names all three of {z}, {x} and {y}.
    [[nodiscard]] bool isValid() const;
    // The template with the tile's numbers filled in.
    [[nodiscard]] QString tileAddress(const MapTileId &tile) const;
    [[nodiscard]] QUrl tileUrl(const MapTileId &tile) const;

    [[nodiscard]] const QString &urlTemplate() const { return m_urlTemplate; }
    [[nodiscard]] const QString &attribution() const { return m_attribution; }
    [[nodiscard]] int minimumZoom() const { return m_minimumZoom; }
    [[nodiscard]] int maximumZoom() const { return m_maximumZoom; }

private:
    QString m_urlTemplate;
    QString m_attribution;
    int m_minimumZoom = 0;
    int m_maximumZoom = 19;
};
