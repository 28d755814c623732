#pragma once

#include "platform/kits/map/MapTileDecoder.h"
#include "platform/kits/map/MapTileId.h"
#include "platform/kits/map/MapTileSchedule.h"
#include "platform/kits/map/MapTileSource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>

class CurlSession;
class MapTileCache;
class MapTileFetch;
class QNetworkRequest;

// Brings one map's tiles into the tile cache: from memory, else from disk,
// else over the network. The map names the tiles it shows or is about to
// show; a network request for a tile no longer named is let go. A tile kept
// past its lifetime is shown and fetched again. Tiles are kept at the size
// the map draws them (setKeptSide()).
//
// Which tile is asked for when, and which answer is let go, is the
// schedule's (MapTileSchedule, whose rules it states); the loader is its Qt
// side: it sends what the schedule asks, each request a MapTileCurlFetch
// on the loader's one libcurl session of kept-alive connections (the
// schedule never asks more at once than its lanes hold), tells the
// schedule of each request's connection, its head, what its connection
// carried and its end, and wakes it when it says. The loader keeps the
// decoder's bounds of the answers themselves: a tile comes only with a 200
// whose bytes are a picture a tile can be, within maximumTileBytes, in no
// encoding; anything else is refused.
class MapTileLoader : public QObject
{
    Q_OBJECT
public:
    struct Statistics
    {
        quint64 lookups = 0;          // tiles a painted frame needed
        quint64 memoryHits = 0;       // of those, found decoded in memory
        quint64 diskLoads = 0;        // tiles found on disk
        quint64 decodes = 0;          // tiles decoded, from disk or from the network
        quint64 networkRequests = 0;  // tiles asked of the server
        quint64 networkFailures = 0;  // requests that brought no tile
        quint64 abortedRequests = 0;  // requests let go as no longer needed
        // Answer bytes the network handed over: those read, and those still
        // unread in a reply let go.
        quint64 bytesReceived = 0;
        // What the connections carried for the answers (heads, framing and
        // bodies), and the times it was told to the schedule: once for each
        // read of a fetch whose connection carried more, however many
        // pieces it held.
        quint64 bytesCarried = 0;
        quint64 byteReports = 0;

        [[nodiscard]] double hitRate() const { return lookups ? double(memoryHits) / double(lookups) : 0.0; }
    };

    // A tile that failed in passing (no answer, stalled, trickling, a 5xx,
    // 408 or 429) is asked for again after this pause, twice as long with
    // each further fault of its own, at most missingTilePauseMs. While its
    // server is away, the pace of its probe: once this pause, then twice it.
    static constexpr int defaultRetryPauseMs = 15000;
    // A tile the server has spoken on (404, 410 or another refusal, or an
    // answer that is no tile) is asked for again only after this long.
    static constexpr int missingTilePauseMs = 10 * 60 * 1000;
    // The deadline: the least an answer not begun is waited for once its
    // request went out (MapTileSchedule says how long more). Redirects do
    // not begin an answer, so it holds across them.
    static constexpr int timeoutMs = 20000;
    // A rate no link that works comes near: a link of 1 KB/s shared by
    // eighteen connections gives each some 55 B/s, while a server that
    // trickles sends a byte or a few a second. An answer that brings fewer
    // bytes than this over the last deadline (once it has been out a
    // deadline) trickles.
    static constexpr int minimumBytesPerSecond = 32;
    // Tiles are asked for uncompressed (NetworkAccess::askPlainly). An
    // answer is the server's fault when it is larger than this (refused on
    // its announced length, else once more has arrived), comes in an
    // encoding not asked for (refused on its head, never inflated), is
    // neither a PNG nor a JPEG by its first bytes (refused as they come),
    // is no picture a tile can be (see MapTileDecoder), or is redirected
    // more than NetworkAccess::maximumRedirects times or where a redirect
    // may not go: it is refused, neither decoded nor kept, with one line in
    // the log, and asked for again only after missingTilePauseMs, as the
    // server would most likely send the same. But a picture cut short in
    // an answer that ended with its connection (no length announced, no
    // chunks) fails in passing, neither drawn nor kept: the connection's
    // close ended it, which a proxy or a middlebox may have done.
    static constexpr qint64 maximumTileBytes = MapTileDecoder::maximumTileBytes;
    // The connections of a lane of tiles, as a browser opens to one host;
    // two lanes carry the tiles, a third the experiment's (MapTileSchedule).
    static constexpr int connectionsPerHost = 6;
    static constexpr int tileLanes = 3;
    // The side tiles are kept at unless set.
    static constexpr int defaultKeptSide = 256;

    MapTileLoader(const MapTileSource &source, MapTileCache *cache, QObject *parent = nullptr);
    ~MapTileLoader() override;
    Q_DISABLE_COPY_MOVE(MapTileLoader)

    // The clock of every map's schedule: monotonic, in milliseconds.
    [[nodiscard]] static qint64 now();

    [[nodiscard]] const MapTileSource &source() const { return m_source; }
    [[nodiscard]] MapTileCache *cache() const { return m_cache; }

    // The tiles wanted now, most wanted first; the first urgentCount are on
    // screen, the rest about to be. Of the rest, only as many as leave the
    // cache's memory room for the screen's own are fetched.
    void setWantedTiles(const QList<MapTileId> &tiles, int urgentCount);
    // The pixels a side a tile is kept at in memory: the size the map draws
    // it (defaultKeptSide unless set), for the tiles loaded from then on.
    [[nodiscard]] int keptSide() const { return m_keptSide; }
    void setKeptSide(int pixels) { m_keptSide = qMax(1, pixels); }
    // The decoded tile when it is in memory (else null), counted as a lookup
    // of a painted frame.
    [[nodiscard]] QPixmap tileForFrame(const MapTileId &tile);
    // The same, uncounted: for drawing a stand-in from another level.
    [[nodiscard]] QPixmap cachedTile(const MapTileId &tile) const;

    // How long a tile that failed in passing first waits before it is asked
    // for again (defaultRetryPauseMs unless set).
    [[nodiscard]] int retryPause() const { return int(m_schedule.settings().retryPauseMs); }
    void setRetryPause(int milliseconds) { m_schedule.setRetryPause(qMax(1, milliseconds)); }
    // The deadline of an answer (timeoutMs unless set).
    [[nodiscard]] int timeout() const { return int(m_schedule.settings().deadlineMs); }
    void setTimeout(int milliseconds) { m_schedule.setDeadline(qMax(1, milliseconds)); }

    // Wanted tiles being read from disk, and tiles asked for or decoded.
    // A read of a tile no longer wanted ends unseen: a hidden map waits on
    // nothing.
    [[nodiscard]] int pendingCount() const;
    [[nodiscard]] const Statistics &statistics() const { return m_statistics; }
    void resetStatistics() { m_statistics = {}; }

    // Whether the tiles' server is taken for away: it answers nothing, and
    // one tile at a time is asked until it does (MapTileSchedule).
    [[nodiscard]] bool isServerAway() const { return m_schedule.isServerAway(); }

signals:
    void tileLoaded(const MapTileId &tile);
    // The tiles' server was taken for away, or answers again.
    void serverAwayChanged(bool away);

private:
    using AnswerId = MapTileSchedule::AnswerId;
    struct Fetch
    {
        MapTileId tile;
        QPointer<MapTileFetch> fetch;
        bool headTold = false;  // the schedule knows its final status
        int status = 0;
        qint64 carriedTold = 0;  // what the schedule knows its connection carried
        QByteArray body;        // what a 200 brought so far, at most maximumTileBytes + 1
    };

    [[nodiscard]] QString address(const MapTileId &tile) const;
    // Looks for the wanted tiles in memory and on disk; the rest are the
    // schedule's.
    void lookAgain();
    void load(const MapTileId &tile);
    void apply(const MapTileSchedule::Actions &actions);
    void send(const MapTileSchedule::Ask &ask);
    [[nodiscard]] QNetworkRequest request(const MapTileId &tile) const;
    // Reads the answer's fetch from now on.
    void watch(AnswerId id, MapTileFetch *fetch);
    void checkHead(AnswerId id);
    void readFetched(AnswerId id);
    void finishFetch(AnswerId id);
    // The answer is the server's fault; what says how.
    void refuse(AnswerId id, const QString &what);
    void decode(const MapTileId &tile, const QByteArray &bytes, const MapTileFetch *fetch);
    void store(const MapTileId &tile, const QImage &image);
    // Lets a fetch go: no signal of it reaches the loader any more.
    void drop(MapTileFetch *fetch);
    void watchNetwork();
    void networkChanged();

    MapTileSource m_source;
    MapTileCache *m_cache = nullptr;
    QString m_host;  // of the source, as the schedule knows it
    MapTileSchedule m_schedule;
    QList<MapTileId> m_wanted;
    QSet<MapTileId> m_loading;  // read from disk
    QHash<AnswerId, Fetch> m_fetches;
    QTimer m_wakeTimer;
    // Made when the first tile is asked for.
    CurlSession *m_curl = nullptr;
    bool m_watching = false;
    int m_keptSide = defaultKeptSide;
    Statistics m_statistics;
};
