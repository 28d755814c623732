#pragma once

#include "platform/kits/map/MapTileDecoder.h"
#include "platform/kits/map/MapTileId.h"
#include "platform/kits/map/MapTileSource.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <optional>

class MapTileCache;
class QNetworkReply;

// Brings one map's tiles into the tile cache: from memory, else from disk,
// else over the network. The map names the tiles it shows or is about to
// show; a network request for a tile no longer named is aborted. A tile
// kept past its lifetime is shown and fetched again. Tiles are kept at the
// size the map draws them (setKeptSide()).
//
// An answer's status speaks first. A tile comes only with a 200 whose
// bytes are a picture a tile can be; any other 200 is the server's verdict
// on the content, as a 404 or another refusal is on the tile: the tile is
// asked for again only after missingTilePauseMs. No answer, or a 5xx, 408
// or 429 whatever page comes with it, is a failure that passes: that tile
// waits the retry pause, twice as long with each further fault of it alone;
// when the server's tiles fail one after the other, the server is away and
// its tiles wait for one of them, asked on a short pace (MapTileHosts), so
// the map fills within about a minute of the server's or the network's
// return however long they were away.
//
// An answer is judged by how its bytes come, from when its request goes
// out (not while Qt holds it queued for one of the six connections it opens
// to a host): one that has not begun within the deadline is no answer; one
// whose bytes stop for a deadline has stalled; one that brings fewer than
// minimumBytesPerSecond over the last deadline trickles. Each is dropped at
// once and its connection freed. An answer whose bytes keep coming may be a
// slow link and is let finish, but never at the cost of the tiles the view
// waits for: a tile on screen that has waited a deadline for a connection
// behind answers older than a deadline goes on a second lane of
// connections of its own (NetworkAccess::mapTiles(1)); one that waits a
// deadline there too, or finds that lane full, takes the connection of the
// lane's answer farthest from done (its bytes still to come at its rate),
// which is asked for again after the retry pause. So whatever a server does
// with some of its answers, a tile on screen comes within about a deadline
// of being asked for, as long as the link can carry it, while a slow link
// shared by a dozen tiles wastes nothing.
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
        quint64 abortedRequests = 0;  // requests dropped as no longer needed
        // Answer bytes the network handed over: those read, and those still
        // unread in a reply dropped (refused, or no longer needed).
        quint64 bytesReceived = 0;

        [[nodiscard]] double hitRate() const { return lookups ? double(memoryHits) / double(lookups) : 0.0; }
    };

    // A tile that failed in passing (no answer, dropped, stalled, trickling,
    // a 5xx, 408 or 429) is asked for again after this pause, twice as long
    // with each further fault of that tile alone, at most
    // missingTilePauseMs. While its server is away, the pace of its probe
    // (MapTileHosts): once this pause, then twice it.
    static constexpr int defaultRetryPauseMs = 15000;
    // A tile the server has spoken on (404, 410 or another refusal, or an
    // answer that is no tile) is asked for again only after this long.
    static constexpr int missingTilePauseMs = 10 * 60 * 1000;
    // The deadline: an answer not begun this long after its request went
    // out, or silent this long once begun, is dropped. Redirects do not
    // begin an answer, so the deadline holds across them.
    static constexpr int timeoutMs = 20000;
    // A rate no link that works comes near: a link of 1 KB/s shared by six
    // connections gives each some 170 B/s, while a server that trickles
    // sends a byte or a few a second. An answer that brings fewer bytes than
    // this over the last deadline (once it has been out a deadline) trickles.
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
    // server would most likely send the same.
    static constexpr qint64 maximumTileBytes = MapTileDecoder::maximumTileBytes;
    // The requests Qt sends at once to one host on one manager, as its
    // documentation says; more wait in its queue.
    static constexpr int connectionsPerHost = 6;
    // The side tiles are kept at unless set.
    static constexpr int defaultKeptSide = 256;

    MapTileLoader(const MapTileSource &source, MapTileCache *cache, QObject *parent = nullptr);
    ~MapTileLoader() override;
    Q_DISABLE_COPY_MOVE(MapTileLoader)

    [[nodiscard]] const MapTileSource &source() const { return m_source; }
    [[nodiscard]] MapTileCache *cache() const { return m_cache; }

    // The tiles wanted now, most wanted first; the first urgentCount are on
    // screen, the rest about to be. Of the rest, only as many as leave the
    // cache's memory room for the screen's own are fetched. Wanting tiles
    // after none (a map shown) asks an away server's probe at once.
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
    [[nodiscard]] int retryPause() const { return m_retryPauseMs; }
    void setRetryPause(int milliseconds) { m_retryPauseMs = qMax(1, milliseconds); }
    // The deadline of an answer (timeoutMs unless set), for the requests
    // made from then on.
    [[nodiscard]] int timeout() const { return m_timeoutMs; }
    void setTimeout(int milliseconds) { m_timeoutMs = qMax(1, milliseconds); }

    [[nodiscard]] int pendingCount() const { return static_cast<int>(m_pending.size()); }
    [[nodiscard]] const Statistics &statistics() const { return m_statistics; }
    void resetStatistics() { m_statistics = {}; }

signals:
    void tileLoaded(const MapTileId &tile);

private:
    struct Arrival
    {
        qint64 atMs;
        qint64 bytes;  // of the body by then
    };
    struct Pending
    {
        QPointer<QNetworkReply> reply;  // null while the cache's worker reads or decodes
        QByteArray body;                // what a 200 brought so far, at most maximumTileBytes
        int deadlineMs = 0;
        int lane = 0;                   // of NetworkAccess::mapTiles()
        bool urgent = false;            // on screen
        bool probe = false;             // the away server's probe
        qint64 askedAtMs = -1;          // on m_clock: when its lane took it (its clock while queued)
        qint64 sentAtMs = -1;           // on m_clock; -1 while Qt holds the request queued
        bool connecting = false;        // a connection is being made, none yet carried the request
        bool written = false;           // the request went out on a connection
        bool began = false;             // the server's answer (not a redirect) has begun to come
        int status = 0;                 // of that answer
        qint64 announced = -1;          // the length it announced, if it did
        qint64 received = 0;            // bytes of its body so far, a failure's page included
        qint64 lastBytesAtMs = 0;       // when it began, or bytes of it last came
        QList<Arrival> arrivals;        // of the last deadline, and the one before
        QTimer *judge = nullptr;        // goes with the reply
    };

    [[nodiscard]] QString address(const MapTileId &tile) const;
    // Asks for the wanted tiles that can be asked for now, and wakes when
    // more can.
    void lookAgain();
    void load(const MapTileId &tile);
    // The wanted tile needs the network: asked for, or, while the server is
    // away, waits for it.
    void fetchIfWanted(const MapTileId &tile);
    void fetch(const MapTileId &tile, bool urgent, bool probe);
    // Hands the request to its lane; pending says how (a new one, or one
    // moved from lane 0).
    void send(const MapTileId &tile, Pending pending);
    // One tile of an away server, when its probe is due.
    void askProbe();
    void hostChanged(const QString &host);
    void checkHead(const MapTileId &tile, QNetworkReply *reply);
    void readFetched(const MapTileId &tile, QNetworkReply *reply);
    void finishFetch(const MapTileId &tile, QNetworkReply *reply);
    // The request went out: the deadline counts from now.
    void sent(const MapTileId &tile, QNetworkReply *reply);
    // Looks at how the answer's bytes came, and drops it when they came
    // too slowly; else looks again when that could change.
    void judge(const MapTileId &tile, QNetworkReply *reply);
    // Looks at the tiles on screen still queued for a connection (see above).
    void judgeQueue();
    void judgeQueueAt(qint64 atMs);
    // How long the answer would take to end at its rate of the last deadline.
    [[nodiscard]] static double msToDone(const Pending &answer, qint64 nowMs);
    // Drops the answer of the lane farthest from done among those older than
    // a deadline, if there is one.
    void freeConnection(int lane, qint64 nowMs);
    // Aborts a reply the loader no longer listens to.
    void drop(QNetworkReply *reply);
    // The answer for tile is the server's fault; what says how.
    void refuse(const MapTileId &tile, const QString &what);
    void store(const MapTileId &tile, const QImage &image);
    // The server said no tile with status (anything but a 200).
    void settle(const MapTileId &tile, bool probe, int status);
    // The server's verdict on the tile (missing, or refused): paused for
    // missingTilePauseMs.
    void pausedLong(const MapTileId &tile);
    // The server failed in passing (no answer, a 5xx, 408 or 429): that
    // tile's fault, or the server's when it is away.
    void serverFailed(const MapTileId &tile, bool probe);
    // A fault of that answer that may pass: paused for the retry pause,
    // doubling.
    void faulted(const MapTileId &tile);
    // Counted; the tiles are looked at again when the first pause is over.
    void failed();
    void wakeForNextTile();

    MapTileSource m_source;
    MapTileCache *m_cache = nullptr;
    QString m_host;  // of the source, as MapTileHosts knows it
    QList<MapTileId> m_wanted;
    int m_urgentCount = 0;
    QHash<MapTileId, Pending> m_pending;
    // Tiles that need the network while the server is away.
    QSet<MapTileId> m_waiting;
    std::optional<MapTileId> m_lastProbe;
    QTimer m_wakeTimer;
    QTimer m_queueTimer;
    qint64 m_queueJudgedAtMs = -1;  // when m_queueTimer ends, on m_clock
    int m_retryPauseMs = defaultRetryPauseMs;
    int m_timeoutMs = timeoutMs;
    int m_keptSide = defaultKeptSide;
    QElapsedTimer m_clock;
    Statistics m_statistics;
};
