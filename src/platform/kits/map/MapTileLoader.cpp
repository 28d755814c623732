#include "platform/kits/map/MapTileLoader.h"

#include "platform/foundation/Reachability.h"
#include "platform/http/CurlSession.h"
#include "platform/http/NetworkAccess.h"
#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileCurlFetch.h"
#include "platform/kits/map/MapTileDecoder.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <utility>

Q_LOGGING_CATEGORY(lcMapTiles, "zuvel.platform.map", QtInfoMsg)

namespace {

// What a tile's fetch holds before it is read: past it, no more is taken
// from the network until the loader has taken it, so what the loader sees
// grows by at most this between two checks of the cap. A failure's page up
// to this long is let come.
constexpr qint64 fetchBufferBytes = 64 * 1024;

// The server a tile source's tiles come from, as the schedule knows it.
QString hostOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

QString oversized()
{
    return QStringLiteral("larger than %1 bytes").arg(MapTileLoader::maximumTileBytes);
}

// Whether the answer ended with its connection: no length announced, nor
// chunks, whose last one says the body is whole. There the connection's
// close is the answer's end, which a proxy or a middlebox may have made.
bool endedWithItsConnection(const MapTileFetch *fetch)
{
    return fetch->announcedLength() < 0 && !fetch->header("Transfer-Encoding").toLower().contains("chunked");
}

struct Freshness
{
    bool keep = true;
    QDateTime expires;
};

// What the tile's answer says about keeping it.
Freshness freshnessOf(const MapTileFetch *fetch)
{
    Freshness freshness;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString control = QString::fromLatin1(fetch->header("Cache-Control")).toLower();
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
    const QDateTime expires = QDateTime::fromString(QString::fromLatin1(fetch->header("Expires")), Qt::RFC2822Date);
    freshness.expires = expires.isValid() ? expires : now.addSecs(MapTileCache::defaultLifetimeSeconds);
    return freshness;
}

MapTileSchedule::Settings scheduleSettings()
{
    MapTileSchedule::Settings settings;
    settings.deadlineMs = MapTileLoader::timeoutMs;
    settings.retryPauseMs = MapTileLoader::defaultRetryPauseMs;
    settings.missingPauseMs = MapTileLoader::missingTilePauseMs;
    settings.lanes = MapTileLoader::tileLanes - 1;
    settings.connectionsPerLane = MapTileLoader::connectionsPerHost;
    settings.minimumBytesPerSecond = MapTileLoader::minimumBytesPerSecond;
    settings.maximumTileBytes = MapTileLoader::maximumTileBytes;
    settings.shortPageBytes = fetchBufferBytes;
    return settings;
}

} // namespace

MapTileLoader::MapTileLoader(const MapTileSource &source, MapTileCache *cache, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_cache(cache)
    , m_host(hostOf(source.tileUrl(MapTileId{0, 0, 0})))
    , m_schedule(cache->memory(), m_host, [this](const MapTileId &tile) { return address(tile); }, scheduleSettings())
{
    m_wakeTimer.setSingleShot(true);
    m_wakeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_wakeTimer, &QTimer::timeout, this, [this] { apply(m_schedule.wake(now())); });
}

MapTileLoader::~MapTileLoader()
{
    // Settles an away server's probe, should this map have one out.
    (void)m_schedule.want(now(), {}, 0);
    for (const Fetch &fetch : std::as_const(m_fetches)) {
        if (fetch.fetch)
            drop(fetch.fetch);
    }
}

qint64 MapTileLoader::now()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadline();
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
    const qsizetype room = std::max<qsizetype>(urgentCount, m_cache->memoryTileCapacity(m_keptSide) / 2);
    m_wanted = allTiles.mid(0, std::min(allTiles.size(), room));
    apply(m_schedule.want(now(), m_wanted, urgentCount));
    lookAgain();
}

int MapTileLoader::pendingCount() const
{
    const auto reading = std::count_if(m_loading.cbegin(), m_loading.cend(),
                                       [this](const MapTileId &tile) { return m_wanted.contains(tile); });
    return int(reading) + m_schedule.pendingCount();
}

void MapTileLoader::lookAgain()
{
    for (const MapTileId &tile : std::as_const(m_wanted)) {
        if (m_loading.contains(tile) || m_schedule.holds(tile) || !cachedTile(tile).isNull())
            continue;
        load(tile);
    }
}

void MapTileLoader::load(const MapTileId &tile)
{
    const QUrl url = m_source.tileUrl(tile);
    m_loading.insert(tile);
    m_cache->load(
        url, this,
        [this, tile, url](const QImage &image, MapTileCache::DiskState state) {
            m_loading.remove(tile);
            if (state != MapTileCache::DiskState::Missing) {
                ++m_statistics.diskLoads;
                ++m_statistics.decodes;
                if (image.isNull())
                    m_cache->remove(url);
                else
                    store(tile, image);
                if (!image.isNull() && state == MapTileCache::DiskState::Fresh)
                    return;
            }
            apply(m_schedule.need(now(), {tile}));
        },
        m_keptSide);
}

void MapTileLoader::apply(const MapTileSchedule::Actions &actions)
{
    for (const MapTileSchedule::LetGo &letGo : actions.letGo) {
        const auto it = m_fetches.find(letGo.answer);
        if (it == m_fetches.end())
            continue;
        if (it->fetch)
            drop(it->fetch);
        m_fetches.erase(it);
        switch (letGo.why) {
        case MapTileSchedule::Why::NoLongerWanted:
            ++m_statistics.abortedRequests;
            break;
        case MapTileSchedule::Why::Stalled:
            qCWarning(lcMapTiles) << "a map tile answer that stalled was dropped";
            break;
        case MapTileSchedule::Why::Trickled:
            qCWarning(lcMapTiles) << "a map tile answer that trickled was dropped";
            break;
        case MapTileSchedule::Why::HeldUp:
            qCWarning(lcMapTiles) << "a map tile answer that held other tiles up was dropped";
            break;
        // No answer is the network's as likely as the server's, and a
        // failure's page was told by its status: for debugging only.
        case MapTileSchedule::Why::NoAnswer:
            qCDebug(lcMapTiles) << "a map tile answer that never began was dropped";
            break;
        case MapTileSchedule::Why::PageNotAtOnce:
            qCDebug(lcMapTiles) << "a map tile failure's page that did not come at once was dropped";
            break;
        case MapTileSchedule::Why::AskedAgain:
            qCDebug(lcMapTiles) << "a map tile answer asked of a server away was asked again";
            break;
        }
    }
    for (const MapTileSchedule::News news : actions.news) {
        const bool away = news == MapTileSchedule::News::ServerAway;
        if (away)
            qCInfo(lcMapTiles) << "the map tile server does not answer; one tile at a time is asked until it does";
        else
            qCInfo(lcMapTiles) << "the map tile server answers again";
        emit serverAwayChanged(away);
    }
    m_statistics.networkFailures += quint64(actions.failures);
    for (const MapTileSchedule::Ask &ask : actions.asks)
        send(ask);
    if (actions.wakeAtMs < 0)
        m_wakeTimer.stop();
    else
        m_wakeTimer.start(int(std::clamp<qint64>(actions.wakeAtMs - now(), 0, std::numeric_limits<int>::max())));
    watchNetwork();
}

void MapTileLoader::send(const MapTileSchedule::Ask &ask)
{
    ++m_statistics.networkRequests;
    if (!m_curl)
        m_curl = new CurlSession(this);
    MapTileFetch *fetch = new MapTileCurlFetch(request(ask.tile), fetchBufferBytes, m_curl, this);
    m_fetches.insert(ask.answer, Fetch{ask.tile, fetch, false, 0, 0, {}});
    watch(ask.answer, fetch);
}

QNetworkRequest MapTileLoader::request(const MapTileId &tile) const
{
    QNetworkRequest request(m_source.tileUrl(tile));
    request.setRawHeader("Accept", "image/png,image/*;q=0.8");
    // The app's identity (its name, as the tile servers' policies ask) too.
    NetworkAccess::askPlainly(request);
    return request;
}

void MapTileLoader::watch(AnswerId id, MapTileFetch *fetch)
{
    connect(fetch, &MapTileFetch::connected, this, [this, id, fetch] {
        apply(m_schedule.connected(now(), id, fetch->retransmissionTimeoutMs()));
    });
    connect(fetch, &MapTileFetch::interimHeadCame, this, [this, id] { apply(m_schedule.interim(now(), id)); });
    connect(fetch, &MapTileFetch::headCame, this, [this, id] { checkHead(id); });
    connect(fetch, &MapTileFetch::bytesCame, this, [this, id] { readFetched(id); });
    connect(fetch, &MapTileFetch::ended, this, [this, id] { finishFetch(id); });
}

void MapTileLoader::checkHead(AnswerId id)
{
    const auto it = m_fetches.find(id);
    if (it == m_fetches.end() || !it->fetch || it->headTold)
        return;
    const MapTileFetch *fetch = it->fetch;
    const int status = fetch->status();
    it->headTold = true;
    it->status = status;
    const qint64 announced = fetch->announcedLength();
    if (status == 200) {
        // Compressed, the answer's bytes say nothing of the size it would
        // inflate to; nothing here inflates them.
        const QByteArray encoding = fetch->header("Content-Encoding").trimmed().toLower();
        if (!encoding.isEmpty() && encoding != "identity") {
            refuse(id, QStringLiteral("in an encoding not asked for"));
            return;
        }
        if (announced > maximumTileBytes) {
            refuse(id, oversized());
            return;
        }
    }
    apply(m_schedule.head(now(), id, status, announced));
}

void MapTileLoader::readFetched(AnswerId id)
{
    const auto it = m_fetches.find(id);
    if (it == m_fetches.end() || !it->fetch)
        return;
    MapTileFetch *fetch = it->fetch;
    // Everything there is read now, which frees the fetch's buffer for more;
    // of a tile, one byte past the cap is enough to know. A failure's page,
    // or what comes before a status, goes unread.
    const bool tile = it->status == 200;
    const QByteArray arrived = tile ? fetch->read(maximumTileBytes + 1 - it->body.size()) : fetch->readAll();
    m_statistics.bytesReceived += arrived.size();
    // How the answer comes is judged by what its connection carried.
    const qint64 carried = std::max(fetch->carriedBytes(), it->carriedTold + arrived.size());
    if (carried > it->carriedTold) {
        ++m_statistics.byteReports;
        m_statistics.bytesCarried += quint64(carried - it->carriedTold);
        m_schedule.bytes(now(), id, carried - std::exchange(it->carriedTold, carried));
    }
    if (!tile)
        return;
    const qsizetype before = it->body.size();
    it->body += arrived;
    if (it->body.size() > maximumTileBytes) {
        refuse(id, oversized());
        return;
    }
    // The first bytes tell a picture a tile can be; anything else goes
    // before the rest of it comes.
    constexpr qsizetype telling = 8;
    if (before < telling && it->body.size() >= telling && MapTileDecoder::tileFormat(it->body).isEmpty())
        refuse(id, QStringLiteral("that is neither PNG nor JPEG"));
}

void MapTileLoader::finishFetch(AnswerId id)
{
    const auto it = m_fetches.find(id);
    if (it == m_fetches.end() || !it->fetch)
        return;
    MapTileFetch *fetch = it->fetch;
    switch (fetch->end()) {
    case MapTileFetch::End::Refused:
        refuse(id, fetch->refusal());
        return;
    case MapTileFetch::End::Whole:
    case MapTileFetch::End::Failed:
        break;
    }
    const Fetch ended = *it;
    m_fetches.erase(it);
    drop(fetch);
    const bool whole = fetch->end() == MapTileFetch::End::Whole;
    apply(m_schedule.ended(now(), id, ended.headTold && whole));
    if (ended.headTold && ended.status == 200 && whole)
        decode(ended.tile, ended.body, fetch);
}

void MapTileLoader::decode(const MapTileId &tile, const QByteArray &bytes, const MapTileFetch *fetch)
{
    const Freshness freshness = freshnessOf(fetch);
    const bool mayBeCut = endedWithItsConnection(fetch);
    m_cache->decode(
        bytes, this,
        [this, tile, url = m_source.tileUrl(tile), bytes, freshness,
         mayBeCut](const QImage &image, MapTileDecoder::Refusal refusal) {
            using Decode = MapTileSchedule::Decode;
            ++m_statistics.decodes;
            if (image.isNull()) {
                // Cut short where the network may have cut it: a failure
                // that passes, unlogged as an answer cut off is. Where the
                // server said where its answer ends, the picture is what
                // it sent.
                if (refusal == MapTileDecoder::Refusal::CutShort && mayBeCut) {
                    apply(m_schedule.decoded(now(), tile, Decode::CutShort));
                    return;
                }
                qCWarning(lcMapTiles) << "a map tile answer that is no usable picture was refused";
                apply(m_schedule.decoded(now(), tile, Decode::Refused));
                return;
            }
            if (freshness.keep)
                m_cache->store(url, bytes, freshness.expires);
            store(tile, image);
            apply(m_schedule.decoded(now(), tile, Decode::Usable));
        },
        m_keptSide);
}

void MapTileLoader::refuse(AnswerId id, const QString &what)
{
    if (const auto it = m_fetches.find(id); it != m_fetches.end()) {
        if (it->fetch)
            drop(it->fetch);
        m_fetches.erase(it);
    }
    qCWarning(lcMapTiles).noquote() << "a map tile answer" << what << "was refused";
    apply(m_schedule.refused(now(), id));
}

void MapTileLoader::store(const MapTileId &tile, const QImage &image)
{
    m_cache->insertPixmap(address(tile), QPixmap::fromImage(image));
    emit tileLoaded(tile);
}

void MapTileLoader::drop(MapTileFetch *fetch)
{
    m_statistics.bytesReceived += fetch->bytesAvailable();
    // Not at once: the loader may be in one of its signals.
    fetch->disconnect(this);
    fetch->deleteLater();
}

void MapTileLoader::watchNetwork()
{
    // Watching an unreachable network costs a look at it every second:
    // only while the server is away.
    const bool away = m_schedule.isServerAway();
    if (away == m_watching)
        return;
    m_watching = away;
    if (away)
        connect(&Reachability::shared(), &Reachability::reachabilityChanged, this, &MapTileLoader::networkChanged);
    else
        disconnect(&Reachability::shared(), &Reachability::reachabilityChanged, this, &MapTileLoader::networkChanged);
}

void MapTileLoader::networkChanged()
{
    if (Reachability::currentStatus(QUrl(m_host).host()) != Reachability::Status::NotReachable)
        apply(m_schedule.networkBack(now()));
}
