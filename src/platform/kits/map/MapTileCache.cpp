/*
 * Keeps decoded tiles in a QCache on the caller's thread and hands disk access and decoding to a
 * DiskWorker that lives on the cache's own QThread. Each request is posted to the worker with
 * QMetaObject::invokeMethod, so the worker runs stores, removes, reads and decodes in the order
 * they were asked for. Answers are posted back, queued, to the cache's thread, and run only while
 * the caller's context object still exists. The atomic m_closing is shared with the worker: once
 * the destructor sets it, waiting loads and decodes return without answering, and a decode under
 * way stops between its steps.
 */
#include "platform/kits/map/MapTileCache.h"

#include "platform/kits/map/MapTileDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

Q_LOGGING_CATEGORY(lcMapCache, "zuvel.platform.map")

namespace {

// Folders need the execute bit as well, or the owner could not enter them.
constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Makes path and each missing folder above it readable by the user alone;
// a folder that exists already keeps its permissions, except path itself.
bool makePrivateFolder(const QString &path)
{
    // Walks up from the target to the first folder that exists, so that missing holds the folders
    // to make from the top down; for /a/b/c with /a existing it holds /a/b, then /a/b/c.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    QString at = clean;
    while (!QFileInfo(at).exists()) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        // At the root, path() returns the path itself, which ends the walk.
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        // A mkdir that fails still counts when the folder is there by then, for instance made
        // meanwhile by another process.
        if (!QDir().mkdir(folder, ownerOnly) && !QFileInfo(folder).isDir())
            return false;
    }
    // Only the target's permissions are set again, since an existing ancestor keeps its own.
    return QFileInfo(clean).isDir() && QFile::setPermissions(clean, ownerOnly);
}

// The decoded tile at no more than keptSide pixels a side.
QImage kept(QImage image, int keptSide)
{
    // A keptSide of zero or less means no limit.
    if (keptSide <= 0 || image.isNull() || (image.width() <= keptSide && image.height() <= keptSide))
        return image;
    // Each side is clamped on its own, ignoring the aspect ratio: a 512×256 image with keptSide
    // 256 becomes 256×256.
    return image.scaled(std::min(image.width(), keptSide), std::min(image.height(), keptSide), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

} // namespace

// Lives on the cache's worker thread and owns the disk cache there.
class MapTileCache::DiskWorker : public QObject
{
public:
    DiskWorker(const QString &directory, qint64 diskBytes)
    {
        // Without a folder there is no disk cache, so reads report nothing and writes, removes and
        // clears do nothing.
        if (directory.isEmpty())
            return;
        m_disk = new QNetworkDiskCache(this);
        m_disk->setCacheDirectory(directory);
        m_disk->setMaximumCacheSize(diskBytes);
    }

    std::optional<Stored> read(const QUrl &url) const
    {
        if (!m_disk)
            return std::nullopt;
        const QNetworkCacheMetaData meta = m_disk->metaData(url);
        if (!meta.isValid())
            return std::nullopt;
        const std::unique_ptr<QIODevice> device(m_disk->data(url));
        if (!device)
            return std::nullopt;
        Stored stored;
        stored.bytes = device->readAll();
        // An entry with no bytes is treated as missing.
        if (stored.bytes.isEmpty())
            return std::nullopt;
        const QDateTime expires = meta.expirationDate();
        // An entry with no expiration date counts as stale, so it is shown but fetched again.
        stored.stale = !expires.isValid() || expires < QDateTime::currentDateTimeUtc();
        return stored;
    }

    void write(const QUrl &url, const QByteArray &bytes, const QDateTime &expires)
    {
        if (!m_disk || bytes.isEmpty())
            return;
        QNetworkCacheMetaData meta;
        meta.setUrl(url);
        meta.setSaveToDisk(true);
        meta.setLastModified(QDateTime::currentDateTimeUtc());
        meta.setExpirationDate(expires);
        QIODevice *device = m_disk->prepare(meta);
        if (!device)
            return;
        // After a short write the device is never inserted, and the url's entry is removed.
        if (device->write(bytes) != bytes.size()) {
            m_disk->remove(url);
            return;
        }
        m_disk->insert(device);
    }

    void remove(const QUrl &url)
    {
        if (m_disk)
            m_disk->remove(url);
    }

    void clear()
    {
        if (m_disk)
            m_disk->clear();
    }

private:
    QNetworkDiskCache *m_disk = nullptr;
};

namespace {

// Made by shared() on first use and deleted by the post routine.
MapTileCache *sharedCache = nullptr;

} // namespace

MapTileCache &MapTileCache::shared()
{
    if (!sharedCache) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        sharedCache = new MapTileCache(base + QStringLiteral("/map-tiles"));
        // Goes with the application object, in its first steps: once that
        // has begun deleting its children it delivers no event to the
        // worker thread any more, and the worker could not be stopped.
        qAddPostRoutine([] { delete std::exchange(sharedCache, nullptr); });
    }
    return *sharedCache;
}

MapTileCache::MapTileCache(const QString &directory, qint64 memoryBytes, qint64 diskBytes, QObject *parent)
    : QObject(parent)
    , m_directory(directory)
    , m_memory(static_cast<qsizetype>(qMax<qint64>(memoryBytes / 1024, 1)))
{
    m_hasDisk = !directory.isEmpty() && makePrivateFolder(directory);
    if (!m_hasDisk)
        qCWarning(lcMapCache) << "no folder for map tiles; they are kept in memory only";
    m_worker = new DiskWorker(m_hasDisk ? directory : QString(), diskBytes);
    // From here on the worker may only be used on m_thread, through posted calls.
    m_worker->moveToThread(&m_thread);
    // The worker is deleted on its own thread once the thread's event loop has ended.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("map tiles"));
    m_thread.start(QThread::LowPriority);
}

MapTileCache::~MapTileCache()
{
    // Tiles on their way to the disk are written; reads and decodes still
    // waiting are dropped, and a decode under way is abandoned (it sees
    // m_closing between its steps). Nothing reaches the cache once it is gone.
    m_closing = true;
    // quit is queued behind the calls already posted, so earlier stores still reach the disk; the
    // loads and decodes among them return at once because of m_closing.
    QMetaObject::invokeMethod(m_worker, [thread = &m_thread] { thread->quit(); });
    m_thread.wait();
}

QPixmap MapTileCache::pixmap(const QString &address) const
{
    const QPixmap *found = m_memory.object(address);
    return found ? *found : QPixmap();
}

int MapTileCache::memoryTileCapacity(int side) const
{
    // Costs are in KiB; a 256-pixel tile of 32-bit pixels costs 256.
    const qint64 tileCost = std::max<qint64>(qint64(side) * side * 4 / 1024, 1);
    // With the default memory: 65536 / 256 = 256 tiles.
    return static_cast<int>(m_memory.maxCost() / tileCost);
}

void MapTileCache::insertPixmap(const QString &address, const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return;
    // Depth is taken as at least 8 bits: a 256×256 pixmap at 32 bits is 262144 bytes, a cost of
    // 256.
    const qint64 bytes = qint64(pixmap.width()) * pixmap.height() * qMax(pixmap.depth(), 8) / 8;
    // The cache owns the copy and may evict its least recently used entries to make room for it.
    m_memory.insert(address, new QPixmap(pixmap), static_cast<qsizetype>(qMax<qint64>(bytes / 1024, 1)));
}

void MapTileCache::clearMemory()
{
    m_memory.clear();
}

void MapTileCache::load(const QUrl &url, QObject *context, Loaded loaded, int keptSide)
{
    QPointer<QObject> alive(context);
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, url, alive, keptSide,
                                         loaded = std::move(loaded)]() mutable {
        if (m_closing)
            return;
        const std::optional<Stored> stored = worker->read(url);
        QImage image;
        DiskState state = DiskState::Missing;
        if (stored) {
            // The decoder reads m_closing and gives up part way when the cache is being destroyed.
            image = kept(MapTileDecoder::decode(stored->bytes, &m_closing).image, keptSide);
            state = stored->stale ? DiskState::Stale : DiskState::Fresh;
        }
        // An abandoned decode says nothing of the tile.
        if (m_closing)
            return;
        // Back on the cache's thread; alive is only read there.
        QMetaObject::invokeMethod(
            this,
            [alive = std::move(alive), loaded = std::move(loaded), image = std::move(image), state] {
                if (alive)
                    loaded(image, state);
            },
            Qt::QueuedConnection);
    });
}

void MapTileCache::decode(const QByteArray &bytes, QObject *context, Decoded decoded, int keptSide)
{
    QPointer<QObject> alive(context);
    QMetaObject::invokeMethod(m_worker, [this, bytes, alive, keptSide, decoded = std::move(decoded)]() mutable {
        if (m_closing)
            return;
        const MapTileDecoder::Result result = MapTileDecoder::decode(bytes, &m_closing);
        QImage image = kept(result.image, keptSide);
        if (m_closing)
            return;
        QMetaObject::invokeMethod(
            this,
            [alive = std::move(alive), decoded = std::move(decoded), image = std::move(image),
             refusal = result.refusal] {
                if (alive)
                    decoded(image, refusal);
            },
            Qt::QueuedConnection);
    });
}

void MapTileCache::store(const QUrl &url, const QByteArray &bytes, const QDateTime &expires)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, url, bytes, expires] { worker->write(url, bytes, expires); });
}

void MapTileCache::remove(const QUrl &url)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, url] { worker->remove(url); });
}

void MapTileCache::clear()
{
    clearMemory();
    // Memory empties now; the disk empties later, after the calls already queued.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->clear(); });
}

std::optional<MapTileCache::Stored> MapTileCache::readDiskAndWait(const QUrl &url) const
{
    std::optional<Stored> stored;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, url, &stored] { stored = worker->read(url); }, Qt::BlockingQueuedConnection);
    return stored;
}
