#pragma once

#include "platform/kits/map/MapTileDecoder.h"
#include "platform/kits/map/MapTileId.h"
#include "platform/kits/map/MapTileSource.h"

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

    static constexpr int defaultRetryPauseMs = 15000;
    // A tile the server says it does not have (404, 410), or whose answer is
    // the server's fault, is asked for again only after this long.
    static constexpr int missingTilePauseMs = 10 * 60 * 1000;
    // The deadline for a whole answer, from its first request across every
    // redirect: then it is dropped and its connection freed. One the server
    // never began (no connection, or nothing said: the network may be
    // away) is asked for again after the retry pause; one it began but did
    // not finish (trickling) is its fault (see below), so that such answers
    // do not take the connections again and again: Qt opens six to a host,
    // and the view's other tiles wait behind them.
    static constexpr int timeoutMs = 20000;
    // Tiles are asked for uncompressed (NetworkAccess::askPlainly). An
    // answer is the server's fault when it is larger than this (refused on
    // its announced length, else once more has arrived), comes in an
    // encoding not asked for (refused on its head, never inflated), is
    // neither a PNG nor a JPEG by its first bytes (refused as they come),
    // is no picture a tile can be (see MapTileDecoder), began but is not
    // whole by its deadline, or is redirected more than
    // NetworkAccess::maximumRedirects times or where a redirect may not go:
    // it is refused, neither decoded nor kept, with one line in the log, and
    // asked for again only after missingTilePauseMs, as the server would
    // most likely send the same.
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

    // How long a tile that could not be had waits before it is asked for again.
    [[nodiscard]] int retryPause() const { return m_retryPauseMs; }
    void setRetryPause(int milliseconds) { m_retryPauseMs = qMax(1, milliseconds); }
    // The deadline of an answer (timeoutMs unless set), for the requests
    // sent from then on.
    [[nodiscard]] int timeout() const { return m_timeoutMs; }
    void setTimeout(int milliseconds) { m_timeoutMs = qMax(1, milliseconds); }

    [[nodiscard]] int pendingCount() const { return static_cast<int>(m_pending.size()); }
    [[nodiscard]] const Statistics &statistics() const { return m_statistics; }
    void resetStatistics() { m_statistics = {}; }

signals:
    void tileLoaded(const MapTileId &tile);

private:
    struct Pending
    {
        QPointer<QNetworkReply> reply;  // null while the cache's worker reads or decodes
        QByteArray body;                // what the reply brought so far, at most maximumTileBytes
        bool began = false;             // the server's answer (not a redirect) has begun to come
    };

    [[nodiscard]] QString address(const MapTileId &tile) const;
    void load(const MapTileId &tile);
    void fetch(const MapTileId &tile, bool urgent);
    void fetchIfWanted(const MapTileId &tile);
    void checkHead(const MapTileId &tile, QNetworkReply *reply);
    void readFetched(const MapTileId &tile, QNetworkReply *reply);
    void finishFetch(const MapTileId &tile, QNetworkReply *reply);
    void timeOut(const MapTileId &tile, QNetworkReply *reply);
    // Aborts a reply the loader no longer listens to.
    void drop(QNetworkReply *reply);
    // The answer for tile is the server's fault; what says how.
    void refuse(const MapTileId &tile, const QString &what);
    void store(const MapTileId &tile, const QImage &image);
    void failed(const MapTileId &tile, int pauseMs);
    void retryFailed();

    MapTileSource m_source;
    MapTileCache *m_cache = nullptr;
    QList<MapTileId> m_wanted;
    int m_urgentCount = 0;
    QHash<MapTileId, Pending> m_pending;
    QTimer m_retryTimer;
    int m_retryPauseMs = defaultRetryPauseMs;
    int m_timeoutMs = timeoutMs;
    Statistics m_statistics;
};
