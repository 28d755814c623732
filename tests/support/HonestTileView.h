#pragma once

#include "platform/kits/map/MapTileId.h"
#include "support/LoopbackHttpServer.h"
#include "support/TileImages.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

// columns x rows tiles of level 10 from (firstX, firstY), nearest the
// middle first, as the map asks for them.
inline QList<MapTileId> tilesOfView(int firstX, int firstY, int columns, int rows)
{
    const double middleX = firstX + columns / 2.0;
    const double middleY = firstY + rows / 2.0;
    QList<std::pair<double, MapTileId>> byDistance;
    for (int y = firstY; y < firstY + rows; ++y) {
        for (int x = firstX; x < firstX + columns; ++x)
            byDistance.append({std::hypot(x + 0.5 - middleX, y + 0.5 - middleY), MapTileId{10, x, y}});
    }
    std::stable_sort(byDistance.begin(), byDistance.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<MapTileId> view;
    for (const auto &[distance, tile] : std::as_const(byDistance))
        view.append(tile);
    return view;
}

// A view of honest tiles of 15 to 30 KB, large and small mixed over it, at
// level 10 around (300, 300), nearest the middle first as the map asks for
// them; its server answers each tile with the tile's PNG padded to its
// size, sent at once. The same view whether a map or a plain client asks
// for it, over a paced link or one the kernel makes.
struct HonestTileView
{
    // count tiles, six or five columns of them.
    explicit HonestTileView(int count)
        : tiles(tilesOfView(300, 300, count % 6 == 0 ? 6 : 5, count / (count % 6 == 0 ? 6 : 5)))
    {
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const MapTileId &tile = tiles.at(i);
            const QByteArray png = tilePng(tile.z, tile.x, tile.y);
            const qint64 size = 15'000 + 15'000 * ((i * 7) % count) / std::max(count - 1, 1);
            bodies.append(png + QByteArray(std::max<qint64>(size - png.size(), 0), '\0'));
        }
    }

    [[nodiscard]] static QByteArray pathOf(const MapTileId &tile)
    {
        return "/tiles/" + QByteArray::number(tile.z) + '/' + QByteArray::number(tile.x) + '/'
               + QByteArray::number(tile.y) + ".png";
    }
    [[nodiscard]] QList<QByteArray> paths() const
    {
        QList<QByteArray> all;
        for (const MapTileId &tile : tiles)
            all.append(pathOf(tile));
        return all;
    }
    [[nodiscard]] QList<qint64> sizes() const
    {
        QList<qint64> all;
        for (const QByteArray &body : bodies)
            all.append(body.size());
        return all;
    }
    // The answers' bodies together: what the link must carry at least.
    [[nodiscard]] qint64 bodyBytes() const
    {
        qint64 total = 0;
        for (const QByteArray &body : bodies)
            total += body.size();
        return total;
    }
    // Every tile answered at once, as often as it is asked for; each answer
    // as how makes it (for instance after an interim head).
    void serveOn(LoopbackHttpServer &server,
                 const std::function<ScriptedAnswer(const ScriptedAnswer &)> &how = {}) const
    {
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const ScriptedAnswer answer = ScriptedAnswer::raw(200, bodies.at(i), "image/png");
            server.on("GET", pathOf(tiles.at(i)), how ? how(answer) : answer);
        }
    }

    QList<MapTileId> tiles;
    QList<QByteArray> bodies;
};
