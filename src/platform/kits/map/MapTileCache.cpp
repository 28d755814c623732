#include "platform/kits/map/MapTileCache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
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

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Makes path and each missing folder above it readable by the user alone;
// a folder that exists already keeps its permissions, except path itself.
bool makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    QString at = clean;
    while (!QFileInfo(at).exists()) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder, ownerOnly) && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(clean).isDir() && QFile::setPermissions(clean, ownerOnly);
}

constexpr int maximumTileSide = MapTileCache::maximumTileSide;

quint32 bigEndian32(const char *at)
{
    const auto *bytes = reinterpret_cast<const uchar *>(at);
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

// The PNG as it is decoded: its signature and the chunks a picture needs,
// up to its end; nullopt when it is broken (its header not first, a chunk
// that runs past the bytes, no end) or claims a side of no pixels or of
// more than a tile's.
std::optional<QByteArray> pngToDecode(const QByteArray &bytes)
{
    static const QList<QByteArrayView> needed{"IHDR", "PLTE", "tRNS", "gAMA", "cHRM", "sRGB",
                                              "sBIT", "bKGD", "pHYs", "IDAT", "IEND"};
    constexpr qsizetype signature = 8;
    constexpr qsizetype framing = 12;  // length, type and check sum
    QByteArray kept = bytes.left(signature);
    for (qsizetype at = signature; at + framing <= bytes.size();) {
        const quint32 length = bigEndian32(bytes.constData() + at);
        if (length > quint64(bytes.size() - at - framing))
            return std::nullopt;
        const QByteArrayView type(bytes.constData() + at + 4, 4);
        if (at == signature) {
            if (type != "IHDR" || length != 13)
                return std::nullopt;
            const quint32 width = bigEndian32(bytes.constData() + at + 8);
            const quint32 height = bigEndian32(bytes.constData() + at + 12);
            if (width == 0 || height == 0 || width > maximumTileSide || height > maximumTileSide)
                return std::nullopt;
        }
        if (needed.contains(type))
            kept += QByteArrayView(bytes.constData() + at, framing + qsizetype(length));
        at += framing + qsizetype(length);
        if (type == "IEND")
            return kept;
    }
    return std::nullopt;
}

// Whether a JPEG may be decoded: a frame header that claims a side of no
// more than a tile's, and no more scans than the cap. What comes after a
// cut (the answer ended early) is the decoder's to judge.
bool jpegWithinBounds(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    bool frame = false;
    int scans = 0;
    qsizetype at = 2;  // past the start of the image
    while (at < size) {
        if (data[at] != 0xFF)
            return false;  // no marker where one must be
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            break;
        const uchar marker = data[at++];
        if (marker == 0xD9)  // the end of the image
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a length
        if (at + 2 > size)
            break;
        const qsizetype length = qsizetype(data[at]) << 8 | data[at + 1];
        if (length < 2 || at + length > size)
            break;
        // A frame header: SOF0 to SOF15, but for DHT, JPG and DAC.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (length < 8)
                return false;
            const int height = data[at + 3] << 8 | data[at + 4];
            const int width = data[at + 5] << 8 | data[at + 6];
            if (width == 0 || height == 0 || width > maximumTileSide || height > maximumTileSide)
                return false;
            frame = true;
        }
        at += length;
        if (marker != 0xDA)
            continue;
        // A scan: its coded data runs to the next marker but a restart
        // (0xFF 0x00 is a coded 0xFF).
        if (++scans > MapTileCache::maximumJpegScans)
            return false;
        while (at + 1 < size
               && !(data[at] == 0xFF && data[at + 1] != 0x00 && !(data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7)))
            ++at;
        if (at + 1 >= size)
            break;
    }
    return frame;
}

QImage decodeTile(const QByteArray &bytes)
{
    const QByteArray format = MapTileCache::tileFormat(bytes);
    QByteArray toDecode;
    if (format == "png") {
        std::optional<QByteArray> png = pngToDecode(bytes);
        if (!png)
            return {};
        toDecode = std::move(*png);
    } else if (format == "jpeg") {
        if (!jpegWithinBounds(bytes))
            return {};
        toDecode = bytes;
    } else {
        return {};
    }
    QBuffer buffer(&toDecode);
    buffer.open(QIODevice::ReadOnly);
    // That format's reader alone: none is chosen by what the bytes hold.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maximumTileSide || size.height() > maximumTileSide)
        return {};
    QImage image = reader.read();
    if (image.isNull() || image.width() > maximumTileSide || image.height() > maximumTileSide)
        return {};
    // The formats the raster painter blits fastest.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

} // namespace

// Lives on the cache's worker thread and owns the disk cache there.
class MapTileCache::DiskWorker : public QObject
{
public:
    DiskWorker(const QString &directory, qint64 diskBytes)
    {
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
        if (stored.bytes.isEmpty())
            return std::nullopt;
        const QDateTime expires = meta.expirationDate();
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
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("map tiles"));
    m_thread.start(QThread::LowPriority);
}

MapTileCache::~MapTileCache()
{
    // Tiles on their way to the disk are written; reads still waiting are
    // dropped. Nothing reaches the cache once it is gone.
    m_closing = true;
    QMetaObject::invokeMethod(m_worker, [thread = &m_thread] { thread->quit(); });
    m_thread.wait();
}

QByteArray MapTileCache::tileFormat(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return QByteArrayLiteral("png");
    if (bytes.startsWith(QByteArrayView("\xFF\xD8\xFF", 3)))
        return QByteArrayLiteral("jpeg");
    return {};
}

void MapTileCache::pause(const QString &address, qint64 untilMs)
{
    if (m_pausedUntil.size() >= m_prunePausesAt) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        m_pausedUntil.removeIf([now](const std::pair<const QString &, qint64 &> &pause) { return pause.second <= now; });
        m_prunePausesAt = std::max<qsizetype>(256, 2 * m_pausedUntil.size());
    }
    m_pausedUntil.insert(address, untilMs);
}

qint64 MapTileCache::pausedUntil(const QString &address)
{
    const auto it = m_pausedUntil.constFind(address);
    if (it == m_pausedUntil.cend())
        return 0;
    if (*it > QDateTime::currentMSecsSinceEpoch())
        return *it;
    m_pausedUntil.erase(it);
    return 0;
}

QPixmap MapTileCache::pixmap(const QString &address) const
{
    const QPixmap *found = m_memory.object(address);
    return found ? *found : QPixmap();
}

int MapTileCache::memoryTileCapacity() const
{
    // Costs are in KiB; a 256-pixel tile of 32-bit pixels costs 256.
    return static_cast<int>(m_memory.maxCost() / 256);
}

void MapTileCache::insertPixmap(const QString &address, const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return;
    const qint64 bytes = qint64(pixmap.width()) * pixmap.height() * qMax(pixmap.depth(), 8) / 8;
    m_memory.insert(address, new QPixmap(pixmap), static_cast<qsizetype>(qMax<qint64>(bytes / 1024, 1)));
}

void MapTileCache::clearMemory()
{
    m_memory.clear();
}

void MapTileCache::load(const QUrl &url, QObject *context, Loaded loaded)
{
    QPointer<QObject> alive(context);
    QMetaObject::invokeMethod(m_worker, [this, worker = m_worker, url, alive, loaded = std::move(loaded)]() mutable {
        if (m_closing)
            return;
        const std::optional<Stored> stored = worker->read(url);
        QImage image;
        DiskState state = DiskState::Missing;
        if (stored) {
            image = decodeTile(stored->bytes);
            state = stored->stale ? DiskState::Stale : DiskState::Fresh;
        }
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

void MapTileCache::decode(const QByteArray &bytes, QObject *context, Decoded decoded)
{
    QPointer<QObject> alive(context);
    QMetaObject::invokeMethod(m_worker, [this, bytes, alive, decoded = std::move(decoded)]() mutable {
        if (m_closing)
            return;
        QImage image = decodeTile(bytes);
        QMetaObject::invokeMethod(
            this,
            [alive = std::move(alive), decoded = std::move(decoded), image = std::move(image)] {
                if (alive)
                    decoded(image);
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
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->clear(); });
}

std::optional<MapTileCache::Stored> MapTileCache::readDiskAndWait(const QUrl &url) const
{
    std::optional<Stored> stored;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, url, &stored] { stored = worker->read(url); }, Qt::BlockingQueuedConnection);
    return stored;
}
