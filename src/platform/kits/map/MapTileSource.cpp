/*
 * Builds tile sources and fills in their address templates. The constructor clamps the zoom range.
 * defaultSource takes the test template when one is set and the compiled-in one otherwise.
 * tileAddress substitutes a tile's numbers into the template, tileUrl parses that address in
 * strict mode, and isValid checks the parsed result for an http(s) scheme and a host.
 */
#include "platform/kits/map/MapTileSource.h"

#include <algorithm>

namespace {

// A function-local static, so it starts empty on first use and lasts for the whole program; while
// it is empty, defaultSource keeps the compiled-in template.
QString &testingUrlTemplate()
{
    static QString urlTemplate;
    return urlTemplate;
}

} // namespace

// The minimum is held to 0..30 first and the maximum then to minimum..30, so the maximum is never
// below the minimum: (5, 3) gives 5..5. Reading m_minimumZoom here depends on it being declared
// before m_maximumZoom.
MapTileSource::MapTileSource(const QString &urlTemplate, const QString &attribution, int minimumZoom, int maximumZoom)
    : m_urlTemplate(urlTemplate)
    , m_attribution(attribution)
    , m_minimumZoom(std::clamp(minimumZoom, 0, 30))
    , m_maximumZoom(std::clamp(maximumZoom, m_minimumZoom, 30))
{
}

MapTileSource MapTileSource::defaultSource()
{
    const QString &testing = testingUrlTemplate();
    return MapTileSource(testing.isEmpty() ? QStringLiteral(ZUVEL_MAP_TILE_URL) : testing,
                         QStringLiteral(ZUVEL_MAP_ATTRIBUTION), 0, ZUVEL_MAP_MAX_ZOOM);
}

void MapTileSource::setDefaultUrlTemplateForTesting(const QString &urlTemplate)
{
    testingUrlTemplate() = urlTemplate;
}

bool MapTileSource::isValid() const
{
    // The placeholders are filled in before QUrl parses the address, so it sees a real host and
    // scheme rather than braces.
    const QUrl url = tileUrl(MapTileId{});
    const QString scheme = url.scheme();
    return m_urlTemplate.contains(u"{z}") && m_urlTemplate.contains(u"{x}") && m_urlTemplate.contains(u"{y}")
           && url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

QString MapTileSource::tileAddress(const MapTileId &tile) const
{
    QString address = m_urlTemplate;
    address.replace(QStringLiteral("{z}"), QString::number(tile.z));
    address.replace(QStringLiteral("{x}"), QString::number(tile.x));
    address.replace(QStringLiteral("{y}"), QString::number(tile.y));
    return address;
}

QUrl MapTileSource::tileUrl(const MapTileId &tile) const
{
    return QUrl(tileAddress(tile), QUrl::StrictMode);
}
