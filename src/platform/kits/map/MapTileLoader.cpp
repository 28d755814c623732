#include "platform/kits/map/MapTileLoader.h"

#include "platform/http/NetworkAccess.h"
#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileDecoder.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcMapTiles, "zuvel.platform.map")

namespace {

// What a tile's reply holds before it is read: past it, Qt's network thread
// hands over no more until the loader has taken it, so what the loader sees
// grows by at most this between two checks of the cap.
constexpr qint64 replyBufferBytes = 64 * 1024;

QString oversized()
{
    return QStringLiteral("larger than %1 bytes").arg(MapTileLoader::maximumTileBytes);
}

struct Freshness
{
    bool keep = true;
    QDateTime expires;
};

// What the tile's answer says about keeping it.
Freshness freshnessOf(const QNetworkReply *reply)
{
    Freshness freshness;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString control = QString::fromLatin1(reply->rawHeader("Cache-Control")).toLower();
    if (control.contains(u"no-store")) {
        freshness.keep = false;
        return freshness;
    }
    static const QRegularExpression maxAge(QStringLiteral("max-age\\s*=\\s*(\\d+)"));
    if (const QRegularExpressionMatch match = maxAge.match(control); match.hasMatch()) {
        constexpr qint64 year = 365LL * 24 * 3600;
        freshness.expires = now.addSecs(std::min(match.captured(1).toLongLong(), year));
        return freshness;
    }
    if (control.contains(u"no-cache")) {
        // Kept for going offline, but asked for again each time.
        freshness.expires = now;
        return freshness;
    }
    const QDateTime expires = QDateTime::fromString(QString::fromLatin1(reply->rawHeader("Expires")), Qt::RFC2822Date);
    freshness.expires = expires.isValid() ? expires : now.addSecs(MapTileCache::defaultLifetimeSeconds);
    return freshness;
}

} // namespace

MapTileLoader::MapTileLoader(const MapTileSource &source, MapTileCache *cache, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_cache(cache)
{
    m_clock.start();
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &MapTileLoader::retryFailed);
}

MapTileLoader::~MapTileLoader()
{
    for (const Pending &pending : std::as_const(m_pending)) {
        if (QNetworkReply *reply = pending.reply)
            drop(reply);
    }
}

QString MapTileLoader::address(const MapTileId &tile) const
{
    return m_source.tileAddress(tile);
}

QPixmap MapTileLoader::tileForFrame(const MapTileId &tile)
{
    ++m_statistics.lookups;
    QPixmap pixmap = m_cache->pixmap(address(tile));
    if (!pixmap.isNull())
        ++m_statistics.memoryHits;
    return pixmap;
}

QPixmap MapTileLoader::cachedTile(const MapTileId &tile) const
{
    return m_cache->pixmap(address(tile));
}

void MapTileLoader::setWantedTiles(const QList<MapTileId> &allTiles, int urgentCount)
{
    // The tiles fetched ahead must not push the screen's own out of the
    // capped memory before they are drawn: with half the memory for the
    // wanted tiles, the rest holds stand-ins and the places just left.
    const qsizetype room = std::max<qsizetype>(urgentCount, m_cache->memoryTileCapacity() / 2);
    const QList<MapTileId> tiles = allTiles.mid(0, std::min(allTiles.size(), room));
    m_wanted = tiles;
    m_urgentCount = urgentCount;

    const QSet<MapTileId> wanted(tiles.cbegin(), tiles.cend());
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        QNetworkReply *reply = it->reply;
        if (!reply || wanted.contains(it.key())) {
            ++it;
            continue;
        }
        it = m_pending.erase(it);
        drop(reply);
        ++m_statistics.abortedRequests;
    }

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 nextRetry = 0;
    for (const MapTileId &tile : tiles) {
        if (m_pending.contains(tile) || !cachedTile(tile).isNull())
            continue;
        if (const qint64 pausedUntil = m_cache->pausedUntil(address(tile)); pausedUntil > now) {
            nextRetry = nextRetry ? std::min(nextRetry, pausedUntil) : pausedUntil;
            continue;
        }
        load(tile);
    }
    if (nextRetry && !m_retryTimer.isActive())
        m_retryTimer.start(static_cast<int>(std::clamp<qint64>(nextRetry - now, 1, m_retryPauseMs)));
}

void MapTileLoader::load(const MapTileId &tile)
{
    const QUrl url = m_source.tileUrl(tile);
    m_pending.insert(tile, Pending{});
    m_cache->load(url, this, [this, tile, url](const QImage &image, MapTileCache::DiskState state) {
        m_pending.remove(tile);
        if (state == MapTileCache::DiskState::Missing) {
            fetchIfWanted(tile);
            return;
        }
        ++m_statistics.diskLoads;
        if (image.isNull()) {
            m_cache->remove(url);
            fetchIfWanted(tile);
            return;
        }
        store(tile, image);
        if (state == MapTileCache::DiskState::Stale)
            fetchIfWanted(tile);
    });
}

void MapTileLoader::fetchIfWanted(const MapTileId &tile)
{
    const qsizetype at = m_wanted.indexOf(tile);
    if (at >= 0 && !m_pending.contains(tile))
        fetch(tile, at < m_urgentCount);
}

void MapTileLoader::fetch(const MapTileId &tile, bool urgent)
{
    QNetworkRequest request(m_source.tileUrl(tile));
    request.setRawHeader("User-Agent", NetworkAccess::userAgent());
    request.setRawHeader("Accept", "image/png,image/*;q=0.8");
    NetworkAccess::askPlainly(request);
    // Tiles go to the tile cache, never to the manager's own cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setPriority(urgent ? QNetworkRequest::HighPriority : QNetworkRequest::LowPriority);
    // Over HTTP/1.1, whose connections tell when each request goes out
    // (below); tiles are small, and six connections serve them.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QNetworkReply *reply = NetworkAccess::shared()->get(request);
    // What the reply may hold unread before its network thread waits for it
    // to be read (roughly: Qt does not promise the exact figure); set here,
    // it reaches that thread before the request is sent.
    reply->setReadBufferSize(replyBufferBytes);
    ++m_statistics.networkRequests;
    // The loader's own judge of the answer: Qt's transfer time-out starts
    // again with every byte that comes and is not carried over to a
    // redirected request, so a server that trickles, or a redirect to one
    // that never answers, would hold the connection for good. The timer
    // goes with the reply.
    Pending pending;
    pending.reply = reply;
    pending.deadlineMs = m_timeoutMs;
    pending.judge = new QTimer(reply);
    pending.judge->setSingleShot(true);
    pending.judge->setTimerType(Qt::PreciseTimer);
    connect(pending.judge, &QTimer::timeout, this, [this, tile, reply] { judge(tile, reply); });
    m_pending.insert(tile, pending);
    // The request leaves Qt's queue as a connection is made for it, or as it
    // is written on one kept alive; either is told (an answer's first
    // bytes would tell it too). Qt 6.4 tells every new connection to the
    // host to the reply first in its queue, and requestSent to each reply
    // once it is written.
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this, tile, reply] {
        sent(tile, reply);
        if (const auto it = m_pending.find(tile); it != m_pending.end() && it->reply == reply && !it->written)
            it->connecting = true;
    });
    connect(reply, &QNetworkReply::requestSent, this, [this, tile, reply] {
        sent(tile, reply);
        if (const auto it = m_pending.find(tile); it != m_pending.end() && it->reply == reply) {
            it->connecting = false;
            it->written = true;
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, tile, reply] { checkHead(tile, reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, tile, reply] { readFetched(tile, reply); });
    connect(reply, &QNetworkReply::finished, this, [this, tile, reply] { finishFetch(tile, reply); });
}

void MapTileLoader::sent(const MapTileId &tile, QNetworkReply *reply)
{
    const auto it = m_pending.find(tile);
    if (it == m_pending.end() || it->reply != reply || it->sentAtMs >= 0)
        return;
    it->sentAtMs = m_clock.elapsed();
    it->judge->start(it->deadlineMs);
}

void MapTileLoader::judge(const MapTileId &tile, QNetworkReply *reply)
{
    const auto it = m_pending.find(tile);
    if (it == m_pending.end() || it->reply != reply || it->sentAtMs < 0)
        return;
    const qint64 now = m_clock.elapsed();
    const qint64 deadline = it->deadlineMs;
    const qint64 out = now - it->sentAtMs;
    const char *verdict = nullptr;
    if (!it->began) {
        if (out < deadline) {
            it->judge->start(int(deadline - out));
            return;
        }
    } else if (now - it->lastBytesAtMs >= deadline) {
        verdict = "stalled";
    } else {
        // The bytes of the last deadline: the body less what had come by
        // its start.
        qint64 before = 0;
        for (const Arrival &arrival : std::as_const(it->arrivals)) {
            if (arrival.atMs > now - deadline)
                break;
            before = arrival.bytes;
        }
        if (out >= deadline && (it->body.size() - before) * 1000 < minimumBytesPerSecond * deadline) {
            verdict = "trickled";
        } else {
            // Looked at again as the first deadline is over, then every
            // eighth of one, and as the answer would have been silent for one.
            const qint64 look = out < deadline ? deadline - out : std::max<qint64>(deadline / 8, 1);
            it->judge->start(int(std::min(look, it->lastBytesAtMs + deadline - now)));
            return;
        }
    }
    const bool noConnection = it->connecting;
    m_pending.erase(it);
    drop(reply);
    // No answer at all is the network's as likely as the server's: not logged.
    if (verdict)
        qCWarning(lcMapTiles) << "a map tile answer that" << verdict << "was dropped";
    faulted(tile);
    // No connection could be made within a deadline: the requests that Qt
    // holds for one would fare no better.
    if (noConnection) {
        for (auto waiting = m_pending.begin(); waiting != m_pending.end();) {
            QNetworkReply *held = waiting->reply;
            if (!held || waiting->sentAtMs >= 0) {
                ++waiting;
                continue;
            }
            const MapTileId heldTile = waiting.key();
            waiting = m_pending.erase(waiting);
            drop(held);
            faulted(heldTile);
        }
    }
}

void MapTileLoader::checkHead(const MapTileId &tile, QNetworkReply *reply)
{
    const auto it = m_pending.find(tile);
    if (it == m_pending.end() || it->reply != reply)
        return;
    sent(tile, reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status && (status < 300 || status >= 400) && !it->began) {
        it->began = true;
        it->lastBytesAtMs = m_clock.elapsed();
    }
    // Compressed, the answer's bytes say nothing of the size it would
    // inflate to; nothing here inflates them.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        drop(reply);
        refuse(tile, QStringLiteral("in an encoding not asked for"));
        return;
    }
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > maximumTileBytes) {
        drop(reply);
        refuse(tile, oversized());
    }
}

void MapTileLoader::readFetched(const MapTileId &tile, QNetworkReply *reply)
{
    const auto it = m_pending.find(tile);
    if (it == m_pending.end() || it->reply != reply)
        return;
    sent(tile, reply);
    // Everything there is read now, which frees the reply's buffer for more;
    // one byte past the cap is enough to know.
    const QByteArray arrived = reply->read(maximumTileBytes + 1 - it->body.size());
    m_statistics.bytesReceived += arrived.size();
    const qsizetype before = it->body.size();
    it->body += arrived;
    if (!arrived.isEmpty()) {
        const qint64 now = m_clock.elapsed();
        it->began = true;
        it->lastBytesAtMs = now;
        it->arrivals.append(Arrival{now, it->body.size()});
        // Only the last arrival before the last deadline is needed of those.
        qsizetype old = 0;
        while (old + 1 < it->arrivals.size() && it->arrivals.at(old + 1).atMs <= now - it->deadlineMs)
            ++old;
        it->arrivals.remove(0, old);
    }
    if (it->body.size() > maximumTileBytes) {
        drop(reply);
        refuse(tile, oversized());
        return;
    }
    // The first bytes tell a picture a tile can be; anything else goes
    // before the rest of it comes.
    constexpr qsizetype telling = 8;
    if (before < telling && it->body.size() >= telling && MapTileDecoder::tileFormat(it->body).isEmpty()) {
        drop(reply);
        refuse(tile, QStringLiteral("that is neither PNG nor JPEG"));
    }
}

void MapTileLoader::finishFetch(const MapTileId &tile, QNetworkReply *reply)
{
    reply->deleteLater();
    const auto it = m_pending.find(tile);
    if (it == m_pending.end() || it->reply != reply)
        return;
    // Redirects that will never be followed are the server's fault, not a
    // passing failure.
    switch (reply->error()) {
    case QNetworkReply::TooManyRedirectsError:
        refuse(tile, QStringLiteral("redirected more than %1 times").arg(NetworkAccess::maximumRedirects));
        return;
    case QNetworkReply::InsecureRedirectError: // from https to http
    case QNetworkReply::ProtocolUnknownError:  // the source itself is http or https
        refuse(tile, QStringLiteral("redirected where it may not be followed"));
        return;
    default: break;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        m_pending.erase(it);
        if (status == 404 || status == 410)
            pausedLong(tile);
        else
            faulted(tile);
        return;
    }
    // The reply hands over every byte with a readyRead() before finished(),
    // so the body is whole here.
    it->reply = nullptr;
    const QByteArray bytes = std::exchange(it->body, {});
    const Freshness freshness = freshnessOf(reply);
    m_cache->decode(bytes, this, [this, tile, url = m_source.tileUrl(tile), bytes, freshness](const QImage &image) {
        m_pending.remove(tile);
        if (image.isNull()) {
            refuse(tile, QStringLiteral("that is no usable picture"));
            return;
        }
        if (freshness.keep)
            m_cache->store(url, bytes, freshness.expires);
        m_cache->forgetFaults(address(tile));
        store(tile, image);
    });
}

void MapTileLoader::drop(QNetworkReply *reply)
{
    m_statistics.bytesReceived += reply->bytesAvailable();
    // abort() emits finished() at once (unless the reply has finished
    // already); whatever needs settling is settled by the caller.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void MapTileLoader::refuse(const MapTileId &tile, const QString &what)
{
    m_pending.remove(tile);
    qCWarning(lcMapTiles).noquote() << "a map tile answer" << what << "was refused";
    pausedLong(tile);
}

void MapTileLoader::store(const MapTileId &tile, const QImage &image)
{
    m_cache->insertPixmap(address(tile), QPixmap::fromImage(image));
    emit tileLoaded(tile);
}

void MapTileLoader::pausedLong(const MapTileId &tile)
{
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + missingTilePauseMs;
    m_cache->pause(address(tile), until);
    failed(until);
}

void MapTileLoader::faulted(const MapTileId &tile)
{
    failed(m_cache->pauseAfterFault(address(tile), m_retryPauseMs, missingTilePauseMs));
}

void MapTileLoader::failed(qint64 pausedUntilMs)
{
    ++m_statistics.networkFailures;
    const qint64 wait = pausedUntilMs - QDateTime::currentMSecsSinceEpoch();
    if (!m_retryTimer.isActive())
        m_retryTimer.start(int(std::clamp<qint64>(wait, 1, m_retryPauseMs)));
}

void MapTileLoader::retryFailed()
{
    setWantedTiles(m_wanted, m_urgentCount);
}
