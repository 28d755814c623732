#pragma once

#include <QHashFunctions>
#include <QMetaType>

// One tile of the standard XYZ scheme: at zoom z the world is 2^z by 2^z
// tiles, x growing eastwards from 180° W, y southwards from the north edge.
struct MapTileId
{
    int z = 0;
    int x = 0;
    int y = 0;

    friend bool operator==(const MapTileId &, const MapTileId &) = default;
    friend size_t qHash(const MapTileId &tile, size_t seed = 0) noexcept { return qHashMulti(seed, tile.z, tile.x, tile.y); }
};

Q_DECLARE_METATYPE(MapTileId)
