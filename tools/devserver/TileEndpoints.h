#pragma once

#include <QCache>
#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>

#include "HttpTypes.h"
#include "Workers.h"

class DemoMap;
class TileRenderer;

// Map tiles of the demo area, "tiles/{z}/{x}/{y}.png", drawn by the server
// itself. Tiles are drawn and PNG-encoded on a pool of threads, off the event
// loop; the newest ones are kept in memory, within a byte budget, and a tile
// asked for again while it is being drawn is drawn once for all who asked.
class TileEndpoints
{
    Q_DISABLE_COPY_MOVE(TileEndpoints)

public:
    // Bytes of encoded tiles kept in memory.
    static constexpr qsizetype CacheBytes = 32 * 1024 * 1024;
    // Different tiles being drawn at once; beyond it a tile is refused with 503.
    static constexpr qsizetype MaxTilesInWork = 512;
    // How long a client may keep a tile.
    static constexpr int MaxAgeSeconds = 3600;

    explicit TileEndpoints(const DemoMap &map);
    ~TileEndpoints();

    void handle(const HttpRequest &request, const QStringList &segments, const HttpResponder &respond);

private:
    [[nodiscard]] static HttpResponse tile(const QByteArray &png);

    std::shared_ptr<const TileRenderer> m_renderer;
    QCache<quint64, QByteArray> m_cache;
    QHash<quint64, QList<HttpResponder>> m_waiting; // tiles being drawn, and who waits for each
    // Last, so that it is destroyed first: it waits for running work and
    // drops continuations that would touch the members above.
    Workers m_workers;
};
