#pragma once

#include "platform/kits/map/MapTileDecoder.h"
#include "platform/kits/map/MapTileMemory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>


// Map tiles kept for reuse, keyed by their address: decoded tiles in memory
// (at most memoryBytes of pixels, 64 MiB by default, some 256 tiles; the
// least recently drawn go first) and the tiles' bytes on disk
// (a QNetworkDiskCache in a folder only the user can enter). The disk and
// the decoding belong to a worker thread of the cache, so the main thread
// never waits for either; their answers come back on the cache's thread.
// One cache serves every map of the app, so a map opened again shows at once.
//
// Tiles are decoded by MapTileDecoder, within its bounds, on the worker;
// one whose decode is under way as the cache goes is abandoned there, so
// the cache goes at once. What decodes to no image is no tile: one kept on
// disk is the loader's to drop.
//
// A tile is kept in memory at the size it is drawn (keptSide pixels a
// side at most, scaled once on the worker), whatever size its server sends
// it at: the tiles a view wants always fit, and a view that stands still
// decodes nothing again.
//
// The cache also keeps, for every map, what is remembered of the tiles
// asked for and of their servers (memory()).
class MapTileCache : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 defaultMemoryBytes = qint64(64) << 20;
    static constexpr qint64 defaultDiskBytes = qint64(200) << 20;
    // A tile stays fresh this long unless its answer said otherwise.
    static constexpr qint64 defaultLifetimeSeconds = 7 * 24 * 3600;
    // "map-tiles" under the app's cache location, made on first use.
    [[nodiscard]] static MapTileCache &shared();

    explicit MapTileCache(const QString &directory, qint64 memoryBytes = defaultMemoryBytes,
                          qint64 diskBytes = defaultDiskBytes, QObject *parent = nullptr);
    ~MapTileCache() override;
    Q_DISABLE_COPY_MOVE(MapTileCache)

    [[nodiscard]] QString directory() const { return m_directory; }
    // False when the folder could not be made: tiles then live in memory only.
    [[nodiscard]] bool hasDisk() const { return m_hasDisk; }

    // A null pixmap when the tile is not in memory.
    [[nodiscard]] QPixmap pixmap(const QString &address) const;
    void insertPixmap(const QString &address, const QPixmap &pixmap);
    [[nodiscard]] int memoryTileCount() const { return static_cast<int>(m_memory.size()); }
    // How many tiles of side pixels a side the memory holds at most.
    [[nodiscard]] int memoryTileCapacity(int side = 256) const;
    void clearMemory();

    enum class DiskState { Missing, Fresh, Stale };
    using Loaded = std::function<void(const QImage &image, DiskState state)>;
    using Decoded = std::function<void(const QImage &image, MapTileDecoder::Refusal refusal)>;

    // Reads and decodes a tile from disk. loaded runs later on the cache's
    // thread, unless context is gone by then: Missing when the tile is not
    // on disk; Fresh or Stale (past its lifetime: show it, but fetch it
    // again) with the image, which is null when the bytes are no usable tile.
    // A picture wider or taller than keptSide (when it is positive) comes
    // scaled down to it on that side.
    void load(const QUrl &url, QObject *context, Loaded loaded, int keptSide = 0);
    // Decodes tile bytes; decoded runs later with the image, null when the
    // bytes are no tile, and the decoder's refusal, None with an image (see
    // MapTileDecoder), unless context is gone by then; scaled as load()
    // scales it.
    void decode(const QByteArray &bytes, QObject *context, Decoded decoded, int keptSide = 0);
    // Writes and removes happen in order with the reads, later.
    void store(const QUrl &url, const QByteArray &bytes, const QDateTime &expires);
    void remove(const QUrl &url);
    // Memory and disk.
    void clear();

    struct Stored
    {
        QByteArray bytes;
        bool stale = false;
    };
    // What every map remembers of the tiles it asked for and of their
    // servers.
    [[nodiscard]] MapTileMemory &memory() { return m_tileMemory; }

    // What the disk holds for url, waiting for the worker: for checks and
    // tools, not for drawing.
    [[nodiscard]] std::optional<Stored> readDiskAndWait(const QUrl &url) const;

private:
    class DiskWorker;

    QString m_directory;
    bool m_hasDisk = false;
    QCache<QString, QPixmap> m_memory;
    MapTileMemory m_tileMemory;
    QThread m_thread;
    DiskWorker *m_worker = nullptr;
    std::atomic_bool m_closing{false};
};
