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
#include <QTimer>

class MapTileCache;
class QNetworkReply;

// Brings one map's tiles into the tile cache: from memory, else from disk,
// else over the app's network access manager. The map names the tiles it
// shows or is about to show; a network request for a tile no longer named is
// aborted. A tile that failed is asked for again after a pause, so a map
// that went offline fills in once the network is back; the pause is kept
// by the tile cache, so every map that shows the tile keeps to it. A tile
// kept past its lifetime is shown and fetched again.
//
// An answer is judged by how its bytes come, from when its request goes
// out (not while Qt holds it queued for one of the six connections it opens
// to a host): one that has not begun within the deadline is no answer;
// one whose bytes stop for a deadline has stalled; one that brings fewer
// than minimumBytesPerSecond over the last deadline trickles. Each is
// dropped at once and its connection freed, so a server that trickles
// holds the view's other tiles up for one deadline at most; an answer
// whose bytes keep coming is a slow link, let finish however long it takes.
class MapTileLoader : public QObject
{
    Q_OBJECT
public:
    struct Statistics
    {
        quint64 lookups = 0;          // tiles a painted frame needed
        quint64 memoryHits = 0;       // of those, found decoded in memory
        quint64 diskLoads = 0;        // tiles found on disk
        quint64 networkRequests = 0;  // tiles asked of the server
        quint64 networkFailures = 0;  // requests that brought no tile
        quint64 abortedRequests = 0;  // requests dropped as no longer needed
        // Answer bytes the network handed over: those read, and those still
        // unread in a reply dropped (refused, or no longer needed).
        quint64 bytesReceived = 0;

        [[nodiscard]] double hitRate() const { return lookups ? double(memoryHits) / double(lookups) : 0.0; }
    };

    // A tile that failed in passing (no answer, dropped, stalled, trickling,
    // a 5xx) is asked for again after this pause, twice as long with each
    // further fault of that tile in a row, at most missingTilePauseMs: a
    // dropped network or a restarted server heals within a minute, one that
    // stays away is asked about every ten minutes.
    static constexpr int defaultRetryPauseMs = 15000;
    // A tile the server says it does not have (404, 410), or whose answer is
    // the server's fault, is asked for again only after this long.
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

    MapTileLoader(const MapTileSource &source, MapTileCache *cache, QObject *parent = nullptr);
    ~MapTileLoader() override;
    Q_DISABLE_COPY_MOVE(MapTileLoader)

    [[nodiscard]] const MapTileSource &source() const { return m_source; }
    [[nodiscard]] MapTileCache *cache() const { return m_cache; }

    // The tiles wanted now, most wanted first; the first urgentCount are on
    // screen, the rest about to be. Of the rest, only as many as leave the
    // cache's memory room for the screen's own are fetched.
    void setWantedTiles(const QList<MapTileId> &tiles, int urgentCount);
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
        QByteArray body;                // what the reply brought so far, at most maximumTileBytes
        int deadlineMs = 0;
        qint64 sentAtMs = -1;           // on m_clock; -1 while Qt holds the request queued
        bool connecting = false;        // a connection is being made, none yet carried the request
        bool written = false;           // the request went out on a connection
        bool began = false;             // the server's answer (not a redirect) has begun to come
        qint64 lastBytesAtMs = 0;       // when it began, or bytes of it last came
        QList<Arrival> arrivals;        // of the last deadline, and the one before
        QTimer *judge = nullptr;        // goes with the reply
    };

    [[nodiscard]] QString address(const MapTileId &tile) const;
    void load(const MapTileId &tile);
    void fetch(const MapTileId &tile, bool urgent);
    void fetchIfWanted(const MapTileId &tile);
    void checkHead(const MapTileId &tile, QNetworkReply *reply);
    void readFetched(const MapTileId &tile, QNetworkReply *reply);
    void finishFetch(const MapTileId &tile, QNetworkReply *reply);
    // The request went out: the deadline counts from now.
    void sent(const MapTileId &tile, QNetworkReply *reply);
    // Looks at how the answer's bytes came, and drops it when they came
    // too slowly; else looks again when that could change.
    void judge(const MapTileId &tile, QNetworkReply *reply);
    // Aborts a reply the loader no longer listens to.
    void drop(QNetworkReply *reply);
    // The answer for tile is the server's fault; what says how.
    void refuse(const MapTileId &tile, const QString &what);
    void store(const MapTileId &tile, const QImage &image);
    // The server's verdict on the tile (missing, or refused): paused for
    // missingTilePauseMs.
    void pausedLong(const MapTileId &tile);
    // A fault that may pass: paused for the retry pause, doubling.
    void faulted(const MapTileId &tile);
    // Counted; the tiles are looked at again when the first pause is over.
    void failed(qint64 pausedUntilMs);
    void retryFailed();

    MapTileSource m_source;
    MapTileCache *m_cache = nullptr;
    QList<MapTileId> m_wanted;
    int m_urgentCount = 0;
    QHash<MapTileId, Pending> m_pending;
    QTimer m_retryTimer;
    int m_retryPauseMs = defaultRetryPauseMs;
    int m_timeoutMs = timeoutMs;
    QElapsedTimer m_clock;
    Statistics m_statistics;
};
