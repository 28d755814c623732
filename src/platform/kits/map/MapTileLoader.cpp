#include "platform/kits/map/MapTileLoader.h"

#include "platform/http/NetworkAccess.h"
#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileDecoder.h"
#include "platform/kits/map/MapTileHosts.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>
#include <utility>

Q_LOGGING_CATEGORY(lcMapTiles, "zuvel.platform.map")

namespace {

// What a tile's reply holds before it is read: past it, Qt's network thread
// hands over no more until the loader has taken it, so what the loader sees
// grows by at most this between two checks of the cap.
constexpr qint64 replyBufferBytes = 64 * 1024;

// A status that says the server failed, not that the tile is wanting:
// asked for again soon, whatever page comes with it.
bool failsInPassing(int status)
{
    return status >= 500 || status == 408 || status == 429;
}

// The server a tile source's tiles come from, as MapTileHosts knows it.
QString hostOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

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
    , m_host(hostOf(source.tileUrl(MapTileId{0, 0, 0})))
{
    m_clock.start();
    m_wakeTimer.setSingleShot(true);
    connect(&m_wakeTimer, &QTimer::timeout, this, &MapTileLoader::lookAgain);
    m_queueTimer.setSingleShot(true);
    m_queueTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_queueTimer, &QTimer::timeout, this, &MapTileLoader::judgeQueue);
    // On the next turn: the news comes from the middle of another map's,
    // or this one's, handling of an answer.
    connect(&m_cache->hosts(), &MapTileHosts::changed, this, &MapTileLoader::hostChanged, Qt::QueuedConnection);
}

MapTileLoader::~MapTileLoader()
{
    for (const Pending &pending : std::as_const(m_pending)) {
        if (QNetworkReply *reply = pending.reply) {
            if (pending.probe)
                m_cache->hosts().probeAbandoned(m_host);
            drop(reply);
        }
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
    const bool shown = m_wanted.isEmpty() && !allTiles.isEmpty();
    // The tiles fetched ahead must not push the screen's own out of the
    // capped memory before they are drawn: with half the memory for the
    // wanted tiles, the rest holds stand-ins and the places just left.
    const qsizetype room = std::max<qsizetype>(urgentCount, m_cache->memoryTileCapacity(m_keptSide) / 2);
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
        if (it->probe)
            m_cache->hosts().probeAbandoned(m_host);
        it = m_pending.erase(it);
        drop(reply);
        ++m_statistics.abortedRequests;
    }
    m_waiting.removeIf([&wanted](const MapTileId &tile) { return !wanted.contains(tile); });
    // Someone looks at the map again: worth a question to a server away.
    if (shown)
        m_cache->hosts().probeNow(m_host);
    lookAgain();
}

void MapTileLoader::lookAgain()
{
    const bool away = m_cache->hosts().isAway(m_host);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const MapTileId &tile : std::as_const(m_wanted)) {
        if (m_pending.contains(tile) || m_waiting.contains(tile) || !cachedTile(tile).isNull())
            continue;
        if (m_cache->pausedUntil(address(tile)) > now)
            continue;
        load(tile);
    }
    if (away) {
        askProbe();
    } else if (!m_waiting.isEmpty()) {
        // The server is back: all it was not asked at once.
        const QList<MapTileId> wanted = m_wanted;
        for (const MapTileId &tile : wanted) {
            if (m_waiting.remove(tile))
                fetchIfWanted(tile);
        }
    }
    wakeForNextTile();
}

void MapTileLoader::wakeForNextTile()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 next = 0;
    const auto sooner = [&next](qint64 at) { next = next ? std::min(next, at) : at; };
    if (m_cache->hosts().isAway(m_host)) {
        if (const qint64 due = m_cache->hosts().probeDueAt(m_host); due > 0 && !m_waiting.isEmpty())
            sooner(due);
    }
    for (const MapTileId &tile : std::as_const(m_wanted)) {
        if (m_pending.contains(tile) || m_waiting.contains(tile) || !cachedTile(tile).isNull())
            continue;
        if (const qint64 pausedUntil = m_cache->pausedUntil(address(tile)); pausedUntil > now)
            sooner(pausedUntil);
    }
    if (!next) {
        m_wakeTimer.stop();
        return;
    }
    const qint64 wait = std::clamp<qint64>(next - now, 1, std::numeric_limits<int>::max());
    if (!m_wakeTimer.isActive() || m_wakeTimer.remainingTime() > wait)
        m_wakeTimer.start(int(wait));
}

void MapTileLoader::load(const MapTileId &tile)
{
    const QUrl url = m_source.tileUrl(tile);
    m_pending.insert(tile, Pending{});
    m_cache->load(
        url, this,
        [this, tile, url](const QImage &image, MapTileCache::DiskState state) {
            m_pending.remove(tile);
            if (state == MapTileCache::DiskState::Missing) {
                fetchIfWanted(tile);
                return;
            }
            ++m_statistics.diskLoads;
            ++m_statistics.decodes;
            if (image.isNull()) {
                m_cache->remove(url);
                fetchIfWanted(tile);
                return;
            }
            store(tile, image);
            if (state == MapTileCache::DiskState::Stale)
                fetchIfWanted(tile);
        },
        m_keptSide);
}

void MapTileLoader::fetchIfWanted(const MapTileId &tile)
{
    const qsizetype at = m_wanted.indexOf(tile);
    if (at < 0 || m_pending.contains(tile))
        return;
    if (m_cache->hosts().isAway(m_host)) {
        m_waiting.insert(tile);
        askProbe();
        wakeForNextTile();
        return;
    }
    fetch(tile, at < m_urgentCount, false);
}

void MapTileLoader::askProbe()
{
    MapTileHosts &hosts = m_cache->hosts();
    if (m_waiting.isEmpty() || !hosts.isAway(m_host))
        return;
    const qint64 due = hosts.probeDueAt(m_host);
    if (due <= 0 || due > QDateTime::currentMSecsSinceEpoch())
        return;
    // The waiting tiles by turns, most wanted first: one the server lacks
    // for good holds none of the others back.
    QList<MapTileId> waiting;
    for (const MapTileId &tile : std::as_const(m_wanted)) {
        if (m_waiting.contains(tile))
            waiting.append(tile);
    }
    if (waiting.isEmpty())
        return;
    qsizetype next = 0;
    if (m_lastProbe) {
        if (const qsizetype last = waiting.indexOf(*m_lastProbe); last >= 0)
            next = (last + 1) % waiting.size();
    }
    const MapTileId tile = waiting.at(next);
    if (!hosts.takeProbe(m_host))
        return;
    m_waiting.remove(tile);
    m_lastProbe = tile;
    fetch(tile, m_wanted.indexOf(tile) < m_urgentCount, true);
}

void MapTileLoader::hostChanged(const QString &host)
{
    if (host != m_host)
        return;
    if (m_cache->hosts().isAway(m_host)) {
        // Requests still queued for a connection would fare no better than
        // those that failed: they wait for the server with the others.
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            QNetworkReply *reply = it->reply;
            if (!reply || it->sentAtMs >= 0 || it->probe) {
                ++it;
                continue;
            }
            m_waiting.insert(it.key());
            it = m_pending.erase(it);
            drop(reply);
        }
    }
    lookAgain();
}

void MapTileLoader::fetch(const MapTileId &tile, bool urgent, bool probe)
{
    ++m_statistics.networkRequests;
    Pending pending;
    pending.urgent = urgent;
    pending.probe = probe;
    send(tile, pending);
}

void MapTileLoader::send(const MapTileId &tile, Pending pending)
{
    QNetworkRequest request(m_source.tileUrl(tile));
    request.setRawHeader("User-Agent", NetworkAccess::userAgent());
    request.setRawHeader("Accept", "image/png,image/*;q=0.8");
    NetworkAccess::askPlainly(request);
    // Tiles go to the tile cache, never to the manager's own cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setPriority(pending.urgent ? QNetworkRequest::HighPriority : QNetworkRequest::LowPriority);
    // Over HTTP/1.1, whose connections tell when each request goes out
    // (below); tiles are small, and six connections serve them.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QNetworkReply *reply = NetworkAccess::mapTiles(pending.lane)->get(request);
    // What the reply may hold unread before its network thread waits for it
    // to be read (roughly: Qt does not promise the exact figure); set here,
    // it reaches that thread before the request is sent.
    reply->setReadBufferSize(replyBufferBytes);
    // The loader's own judge of the answer: Qt's transfer time-out starts
    // again with every byte that comes and is not carried over to a
    // redirected request, so a server that trickles, or a redirect to one
    // that never answers, would hold the connection for good. The timer
    // goes with the reply.
    pending.reply = reply;
    pending.deadlineMs = m_timeoutMs;
    pending.askedAtMs = m_clock.elapsed();
    pending.judge = new QTimer(reply);
    pending.judge->setSingleShot(true);
    pending.judge->setTimerType(Qt::PreciseTimer);
    connect(pending.judge, &QTimer::timeout, this, [this, tile, reply] { judge(tile, reply); });
    const bool urgent = pending.urgent;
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
    // A tile on screen is not left waiting in the queue for long.
    if (urgent)
        judgeQueueAt(pending.askedAtMs + pending.deadlineMs);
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
        if (out >= deadline && (it->received - before) * 1000 < minimumBytesPerSecond * deadline) {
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
    const bool probe = it->probe;
    const int lane = it->lane;
    const int status = it->status;
    m_pending.erase(it);
    drop(reply);
    // A failure's page that does not come: its status has spoken.
    if (status && status != 200) {
        settle(tile, probe, status);
        return;
    }
    if (verdict) {
        // The server began to answer: that answer's fault.
        qCWarning(lcMapTiles) << "a map tile answer that" << verdict << "was dropped";
        faulted(tile);
        return;
    }
    // No answer at all is the network's as likely as the server's: not logged.
    serverFailed(tile, probe);
    // No connection could be made within a deadline: the requests that Qt
    // holds for one would fare no better.
    if (noConnection) {
        QList<MapTileId> held;
        for (auto waiting = m_pending.begin(); waiting != m_pending.end();) {
            QNetworkReply *heldReply = waiting->reply;
            if (!heldReply || waiting->sentAtMs >= 0 || waiting->lane != lane) {
                ++waiting;
                continue;
            }
            held.append(waiting.key());
            if (waiting->probe)
                m_cache->hosts().probeAbandoned(m_host);
            waiting = m_pending.erase(waiting);
            drop(heldReply);
        }
        for (const MapTileId &heldTile : std::as_const(held))
            serverFailed(heldTile, false);
    }
}

void MapTileLoader::judgeQueueAt(qint64 atMs)
{
    if (m_queueTimer.isActive() && m_queueJudgedAtMs <= atMs)
        return;
    m_queueJudgedAtMs = atMs;
    m_queueTimer.start(int(std::clamp<qint64>(atMs - m_clock.elapsed(), 0, std::numeric_limits<int>::max())));
}

void MapTileLoader::judgeQueue()
{
    const qint64 now = m_clock.elapsed();
    qint64 next = -1;
    const auto lookAt = [&next](qint64 at) { next = next < 0 ? at : std::min(next, at); };
    // Whether the lane's connections are all taken by requests that went
    // out, one of them at least by an answer that began a deadline ago or
    // more; when the next may be. With one of them free, or freed a moment
    // ago and not yet taken, a queued request goes as Qt hands it over.
    // An answer about to end frees its connection in a moment: Qt's
    // network thread may be handing it to the queue's next already.
    const auto heldBehind = [this, now, &lookAt](int lane) {
        bool old = false;
        bool endingSoon = false;
        int out = 0;
        for (const Pending &answer : std::as_const(m_pending)) {
            if (!answer.reply || answer.lane != lane || answer.sentAtMs < 0)
                continue;
            ++out;
            if (!answer.began)
                continue;
            if (now - answer.sentAtMs >= answer.deadlineMs)
                old = true;
            else
                lookAt(answer.sentAtMs + answer.deadlineMs);
            if (msToDone(answer, now) < answer.deadlineMs / 4) {
                endingSoon = true;
                lookAt(now + answer.deadlineMs / 8);
            }
        }
        return old && !endingSoon && out >= connectionsPerHost;
    };
    const QList<MapTileId> queued = [this] {
        QList<MapTileId> tiles;
        for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
            if (it->reply && it->urgent && it->sentAtMs < 0)
                tiles.append(it.key());
        }
        // The longest waiting first, as Qt's queue takes them.
        std::sort(tiles.begin(), tiles.end(), [this](const MapTileId &a, const MapTileId &b) {
            return m_pending.value(a).askedAtMs < m_pending.value(b).askedAtMs;
        });
        return tiles;
    }();
    for (const MapTileId &tile : queued) {
        const auto it = m_pending.find(tile);
        if (it == m_pending.end() || !it->reply || it->sentAtMs >= 0)
            continue;
        const qint64 waitedUntil = it->askedAtMs + it->deadlineMs;
        if (now < waitedUntil) {
            lookAt(waitedUntil);
            continue;
        }
        const int lane = it->lane;
        if (!heldBehind(lane)) {
            // Behind requests that are not answered yet: each has its own
            // deadline, and this tile goes as they end.
            lookAt(now + it->deadlineMs / 8);
            continue;
        }
        if (lane == 0) {
            // Never sent: the server saw nothing of it.
            Pending moved = *it;
            QNetworkReply *old = moved.reply;
            m_pending.erase(it);
            drop(old);
            moved.lane = 1;
            moved.reply = nullptr;
            moved.judge = nullptr;
            send(tile, moved);
            const auto inLane = std::count_if(m_pending.cbegin(), m_pending.cend(),
                                              [](const Pending &p) { return p.reply && p.lane == 1; });
            if (inLane > connectionsPerHost)
                freeConnection(1, now);
        } else {
            freeConnection(1, now);
            // Its clock starts again: should it still wait, the next
            // connection is freed for it a deadline on.
            if (const auto again = m_pending.find(tile); again != m_pending.end() && again->sentAtMs < 0) {
                again->askedAtMs = now;
                lookAt(now + again->deadlineMs);
            }
        }
    }
    if (next >= 0)
        judgeQueueAt(next);
}

double MapTileLoader::msToDone(const Pending &answer, qint64 nowMs)
{
    // The bytes it has left (all a tile may have when it did not say) at
    // its rate of the last deadline, or since it went out.
    qint64 before = 0;
    for (const Arrival &arrival : std::as_const(answer.arrivals)) {
        if (arrival.atMs > nowMs - answer.deadlineMs)
            break;
        before = arrival.bytes;
    }
    const qint64 window = std::clamp<qint64>(nowMs - answer.sentAtMs, 1, answer.deadlineMs);
    const double rate = double(answer.received - before) / double(window);
    const qint64 left = std::max<qint64>((answer.announced >= 0 ? answer.announced : maximumTileBytes)
                                             - answer.received, 1);
    return rate > 0 ? double(left) / rate : std::numeric_limits<double>::infinity();
}

void MapTileLoader::freeConnection(int lane, qint64 nowMs)
{
    // The answer still to come longest.
    std::optional<MapTileId> farthest;
    double farthestMs = -1;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        const Pending &answer = *it;
        if (!answer.reply || answer.lane != lane || !answer.began || nowMs - answer.sentAtMs < answer.deadlineMs)
            continue;
        const double leftMs = msToDone(answer, nowMs);
        if (leftMs > farthestMs) {
            farthestMs = leftMs;
            farthest = it.key();
        }
    }
    if (!farthest)
        return;
    QNetworkReply *reply = m_pending.value(*farthest).reply;
    m_pending.remove(*farthest);
    drop(reply);
    qCWarning(lcMapTiles) << "a map tile answer that held other tiles up was dropped";
    faulted(*farthest);
}

void MapTileLoader::checkHead(const MapTileId &tile, QNetworkReply *reply)
{
    const auto it = m_pending.find(tile);
    if (it == m_pending.end() || it->reply != reply)
        return;
    sent(tile, reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect that is followed is no answer yet.
    if (!status || (status >= 300 && status < 400) || it->began)
        return;
    it->began = true;
    it->status = status;
    it->lastBytesAtMs = m_clock.elapsed();
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known)
        it->announced = announced;
    if (status != 200) {
        // The status speaks: what comes with it is not read. A short page
        // is let come, so that its connection serves the next tile.
        if (known && announced <= replyBufferBytes)
            return;
        const bool probe = it->probe;
        m_pending.erase(it);
        drop(reply);
        settle(tile, probe, status);
        return;
    }
    m_cache->hosts().answered(m_host);
    // Compressed, the answer's bytes say nothing of the size it would
    // inflate to; nothing here inflates them.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        drop(reply);
        refuse(tile, QStringLiteral("in an encoding not asked for"));
        return;
    }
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
    // of a tile, one byte past the cap is enough to know. A failure's short
    // page goes unread.
    const bool tileAnswer = it->status == 200 || !it->began;
    const QByteArray arrived = tileAnswer ? reply->read(maximumTileBytes + 1 - it->body.size()) : reply->readAll();
    m_statistics.bytesReceived += arrived.size();
    const qsizetype before = it->body.size();
    if (tileAnswer)
        it->body += arrived;
    if (!arrived.isEmpty()) {
        const qint64 now = m_clock.elapsed();
        it->began = true;
        it->received += arrived.size();
        it->lastBytesAtMs = now;
        it->arrivals.append(Arrival{now, it->received});
        // Only the last arrival before the last deadline is needed of those.
        qsizetype old = 0;
        while (old + 1 < it->arrivals.size() && it->arrivals.at(old + 1).atMs <= now - it->deadlineMs)
            ++old;
        it->arrivals.remove(0, old);
    }
    if (!tileAnswer)
        return;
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
        m_cache->hosts().answered(m_host);
        refuse(tile, QStringLiteral("redirected more than %1 times").arg(NetworkAccess::maximumRedirects));
        return;
    case QNetworkReply::InsecureRedirectError: // from https to http
    case QNetworkReply::ProtocolUnknownError:  // the source itself is http or https
        m_cache->hosts().answered(m_host);
        refuse(tile, QStringLiteral("redirected where it may not be followed"));
        return;
    default: break;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool probe = it->probe;
    if (status != 200) {
        m_pending.erase(it);
        settle(tile, probe, status);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Cut off after its head: that answer's fault.
        m_pending.erase(it);
        faulted(tile);
        return;
    }
    // The reply hands over every byte with a readyRead() before finished(),
    // so the body is whole here.
    it->reply = nullptr;
    const QByteArray bytes = std::exchange(it->body, {});
    const Freshness freshness = freshnessOf(reply);
    m_cache->decode(
        bytes, this,
        [this, tile, url = m_source.tileUrl(tile), bytes, freshness](const QImage &image) {
            m_pending.remove(tile);
            ++m_statistics.decodes;
            if (image.isNull()) {
                refuse(tile, QStringLiteral("that is no usable picture"));
                return;
            }
            if (freshness.keep)
                m_cache->store(url, bytes, freshness.expires);
            m_cache->forgetFaults(address(tile));
            store(tile, image);
        },
        m_keptSide);
}

void MapTileLoader::drop(QNetworkReply *reply)
{
    m_statistics.bytesReceived += reply->bytesAvailable();
    // Deleted, a reply stops its request and frees its connection, with no
    // signal more; whatever needs settling is settled by the caller. Not
    // abort(): Qt's network thread may have sent the reply an error already
    // (a failure's status, a connection refused), which after abort()
    // Qt 6.4 takes for a second error, an internal fault of its own, and
    // says so.
    reply->disconnect(this);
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

void MapTileLoader::settle(const MapTileId &tile, bool probe, int status)
{
    if (!status || failsInPassing(status)) {
        serverFailed(tile, probe);
        return;
    }
    // A 404, or another refusal of the server's: it answers.
    m_cache->hosts().answered(m_host);
    pausedLong(tile);
}

void MapTileLoader::pausedLong(const MapTileId &tile)
{
    m_cache->pause(address(tile), QDateTime::currentMSecsSinceEpoch() + missingTilePauseMs);
    failed();
}

void MapTileLoader::serverFailed(const MapTileId &tile, bool probe)
{
    MapTileHosts &hosts = m_cache->hosts();
    if (probe && hosts.isAway(m_host)) {
        hosts.probeFailed(m_host);
        m_waiting.insert(tile);
        failed();
        return;
    }
    const QString explained = hosts.failed(m_host, address(tile), m_retryPauseMs);
    if (!hosts.isAway(m_host)) {
        faulted(tile);
        return;
    }
    // The server's fault, not the tiles': they wait for the server alone,
    // the one that failed first included.
    if (!explained.isEmpty()) {
        m_cache->forgetFaults(explained);
        for (const MapTileId &wanted : std::as_const(m_wanted)) {
            if (address(wanted) == explained && !m_pending.contains(wanted))
                m_waiting.insert(wanted);
        }
    }
    m_waiting.insert(tile);
    failed();
}

void MapTileLoader::faulted(const MapTileId &tile)
{
    m_cache->pauseAfterFault(address(tile), m_retryPauseMs, missingTilePauseMs);
    failed();
}

void MapTileLoader::failed()
{
    ++m_statistics.networkFailures;
    wakeForNextTile();
}
