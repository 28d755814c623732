// When a map's tiles come over links of every kind, at the loader's own
// deadline (20 s) and retry pause (15 s), from a loopback server whose
// answers all go out through one link that every connection shares:
//   - nine tiles of 15 to 30 KB over a slow link of 1, 3, 6, 9 and 12 KB/s;
//   - eight tiles whose answers trickle (2, 16, 40, 64 or 100 bytes a
//     second, claiming 30 KB or 2 MiB) asked for with eight good ones, and
//     again with the good ones asked for 1 s later;
//   - three tiles whose first answers stall half-way, their connections
//     kept open (the server then answers at once);
//   - a view of 30 tiles whose server answers 503 (with a web server's
//     page, or without a body) for 10 s, 300 s or 600 s, then serves them:
//     when the view is whole after the server's return, and the requests
//     while it was away;
//   - a view of 24 tiles of 1,024 px sent `no-store`, one of them missing
//     (404), standing for a minute once whole: decodes and requests;
//   - a view of 30 tiles, one in seven answered 503 with a page for good,
//     panned a column three times: when each pan's new good tiles are whole;
//   - a view of 40 tiles, two in three trickling at 40 or 16 B/s, panned
//     after 30 s: when each good tile of the new view is asked for and drawn;
//   - 12 to 30 honest tiles over one shared link of 3 or 6 KB/s: when the
//     view is whole beside the link's own time, and the answers cut;
//   - 12 tiles whose 503 page trickles for 60 s before the server heals;
//   - 20 tiles each answered after a 103 Early Hints;
//   - 12 to 30 honest tiles over a link that the kernel makes (loopback in a
//     network namespace of the program's own at MTU 1,500, every packet
//     through one token bucket of 3, 6, 12 or 30 KB/s, a burst of 1,600
//     bytes and a queue of 5 s, placed past loopback so that its drops are
//     the link's: ShapedLoopback), the server sending each answer at once:
//     when the view is whole, beside TCP's own time for it (a plain client
//     that lets nothing go, on 12 and on 18 connections), the answers cut
//     and what the link sent and dropped. With this part the whole program
//     runs in that namespace, its loopback unshaped for the other parts.
// For each: when each good tile was drawn, from when it was asked for,
// how many requests it took, and the lines the map logged.
// Goal: every tile of a slow link as soon as the link has brought it; good
// tiles beside trickling ones within one deadline; a stall left to TCP
// until TCP would have given its connection up (some fifteen minutes),
// then healed within a retry pause; a view whole within about half a
// minute of its server's return, however long it was away; a standing view
// costs nothing; a pan's good tiles within a second or so whatever their
// neighbours do; an honest shared link's tiles in about the link's own
// time, nothing cut.
//
//   build/benchmarks/bench_map_tile_links [slow|trickle|stall|outage|standing|pans-broken|pans-trickles|
//                                          shared-links|trickling-page|interim|kernel-links]...

#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "support/HonestTileView.h"
#include "support/LinkTrace.h"
#include "support/LoadAverage.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MapTileAnswers.h"
#include "support/PlainTileFetch.h"
#include "support/ShapedLoopback.h"
#include "support/TileImages.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// One map's loader over a fresh cache, with the run's log kept.
struct Rig
{
    explicit Rig(const LoopbackHttpServer &server)
        : cache(folder.path() + QStringLiteral("/map-tiles")),
          loader(MapTileSource(server.baseUrl() + QStringLiteral("tiles/{z}/{x}/{y}.png"), QString()), &cache)
    {
    }

    QTemporaryDir folder;
    LogCapture log;
    MapTileCache cache;
    MapTileLoader loader;
};

struct Run
{
    int linkRate = 0;    // bytes a second; 0: loopback's own
    int tricklers = 0;   // asked for first
    int trickleRate = 2; // bytes a second each
    int claimed = 0;     // bytes each trickle announces; 0: the tile alone
    int goodDelayMs = 0; // the good tiles asked for this long after
    QList<int> sizes;    // of the good tiles' answers
    bool stallOnce = false;
    int capMs = 0; // given up after
};

void measure(QTextStream &out, const QString &name, const Run &run)
{
    LoopbackHttpServer server;
    if (!server.listen())
        return;
    QList<MapTileId> slow, good;
    for (int x = 0; x < run.tricklers; ++x)
        slow.append(MapTileId{9, x, 0});
    for (int x = 0; x < run.sizes.size(); ++x) {
        const MapTileId tile{9, x, 1};
        good.append(tile);
        const QByteArray png = tilePng(tile.z, tile.x, tile.y);
        const ScriptedAnswer answer = ScriptedAnswer::raw(
            200, png + QByteArray(std::max<qsizetype>(run.sizes.at(x) - png.size(), 0), '\0'), "image/png");
        const QByteArray path = "/tiles/9/" + QByteArray::number(x) + "/1.png";
        if (run.stallOnce)
            server.on("GET", path, answer.stalled(), 1);
        server.on("GET", path, answer);
    }
    server.onPathsUnder("GET", "/tiles/9/", [&run](const RecordedRequest &) {
        // A tenth of a second's bytes at a time.
        QByteArray body = tilePng(9, 0, 0);
        body += QByteArray(std::max<qsizetype>(run.claimed - body.size(), 0), '\0');
        const int parts = int(std::max<qint64>(1, qint64(body.size()) * 10 / run.trickleRate));
        return ScriptedAnswer::raw(200, body, "image/png").inParts(parts, 100);
    });
    server.setLinkRate(run.linkRate);

    Rig rig(server);
    MapTileLoader &loader = rig.loader;
    QElapsedTimer clock;
    QHash<MapTileId, qint64> cameAt;
    QObject::connect(&loader, &MapTileLoader::tileLoaded, &loader,
                     [&](const MapTileId &tile) { cameAt.insert(tile, clock.elapsed()); });
    clock.start();
    loader.setWantedTiles(slow, int(slow.size()));
    bool asked = false;
    while (clock.elapsed() < run.capMs) {
        if (!asked && clock.elapsed() >= run.goodDelayMs) {
            loader.setWantedTiles(slow + good, int(slow.size() + good.size()));
            asked = true;
        }
        if (asked && std::all_of(good.cbegin(), good.cend(), [&](const MapTileId &t) { return cameAt.contains(t); }))
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QStringList came;
    for (const MapTileId &tile : std::as_const(good)) {
        const QByteArray path = "/tiles/9/" + QByteArray::number(tile.x) + "/1.png";
        came.append(cameAt.contains(tile) ? QStringLiteral("%1 s (%2)")
                                                .arg(double(cameAt.value(tile) - run.goodDelayMs) / 1000.0, 0, 'f', 1)
                                                .arg(server.requests("GET", path).size())
                                          : QStringLiteral("none"));
    }
    const QStringList lines = rig.log.text().split(u'\n').filter(QStringLiteral("zuvel.platform.map"));
    out << name << ": "
        << cameAt.size()
               - std::count_if(slow.cbegin(), slow.cend(), [&](const MapTileId &t) { return cameAt.contains(t); })
        << " of " << good.size() << " good tiles within " << run.capMs / 1000 << " s; each at (requests) "
        << came.join(QStringLiteral(", ")) << "; " << lines.size() << " lines logged"
        << (lines.isEmpty()
                ? QString()
                : QStringLiteral(" (") + lines.constFirst().section(u':', 1).trimmed() + QStringLiteral(")"))
        << "; load average " << loadAverage() << "\n";
    out.flush();
}

// A view of 30 tiles whose server answers status (with page) for awayMs,
// then serves them.
void measureOutage(QTextStream &out, const QString &name, int status, const QByteArray &page, int awayMs)
{
    LoopbackHttpServer server;
    if (!server.listen())
        return;
    bool away = true;
    server.onPathsUnder("GET", "/tiles/", [&away, status, page](const RecordedRequest &request) {
        const std::optional<TilePath> tile = tilePathOf(request.path);
        if (away || !tile)
            return ScriptedAnswer::raw(status, page, "text/html");
        return ScriptedAnswer::raw(200, tilePng(tile->z, tile->x, tile->y), "image/png");
    });
    QList<MapTileId> view;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 5; ++x)
            view.append(MapTileId{10, x, y});
    }
    Rig rig(server);
    MapTileLoader &loader = rig.loader;
    QElapsedTimer clock;
    clock.start();
    loader.setWantedTiles(view, int(view.size()));
    while (clock.elapsed() < awayMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int askedWhileAway = server.requestCount();
    away = false;
    const qint64 back = clock.elapsed();
    const auto whole = [&] {
        return std::all_of(view.cbegin(), view.cend(), [&](const MapTileId &t) { return !loader.cachedTile(t).isNull(); });
    };
    while (!whole() && clock.elapsed() - back < 20 * 60 * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    out << name << ": " << (whole() ? QStringLiteral("whole %1 s after the server's return").arg(double(clock.elapsed() - back) / 1000.0, 0, 'f', 1)
                                    : QStringLiteral("not whole 20 minutes after the server's return"))
        << "; " << askedWhileAway << " requests while it was away (" << view.size() << " tiles); "
        << rig.log.text().split(u'\n').filter(QStringLiteral("was refused")).size() << " refusals logged; load average "
        << loadAverage() << "\n";
    out.flush();
}

// A view of 24 tiles of side pixels sent with cacheControl and one missing,
// standing for a minute once whole, looked at again as the app does.
void measureStanding(QTextStream &out, int side, const QByteArray &cacheControl)
{
    LoopbackHttpServer server;
    if (!server.listen())
        return;
    server.on("GET", "/tiles/10/6/0.png", ScriptedAnswer::raw(404, "no tile"));
    server.onPathsUnder("GET", "/tiles/", [side, cacheControl](const RecordedRequest &) {
        ScriptedAnswer answer = ScriptedAnswer::raw(200, imageAs(noiseImage(side), "jpeg"), "image/jpeg");
        answer.headers.append({QByteArrayLiteral("Cache-Control"), cacheControl});
        return answer;
    });
    QList<MapTileId> view{MapTileId{10, 6, 0}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            view.append(MapTileId{10, x, y});
    }
    Rig rig(server);
    MapTileLoader &loader = rig.loader;
    QElapsedTimer clock;
    clock.start();
    loader.setWantedTiles(view, int(view.size()));
    const auto whole = [&] {
        return std::all_of(view.cbegin() + 1, view.cend(), [&](const MapTileId &t) { return !loader.cachedTile(t).isNull(); });
    };
    while ((!whole() || loader.pendingCount() > 0) && clock.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 wholeAt = clock.elapsed();
    loader.resetStatistics();
    const int requestsBefore = server.requestCount();
    // The app looks at its tiles again at each pan and each retry: here
    // every second.
    while (clock.elapsed() - wholeAt < 60'000) {
        loader.setWantedTiles(view, int(view.size()));
        const qint64 next = clock.elapsed() + 1000;
        while (clock.elapsed() < next)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    out << "24 tiles of " << side << " px (" << cacheControl << ") and one missing: whole after "
        << double(wholeAt) / 1000.0 << " s; in the minute after, " << loader.statistics().decodes << " decodes and "
        << server.requestCount() - requestsBefore << " requests; kept at " << loader.cachedTile(view.at(1)).width()
        << " px; load average " << loadAverage() << "\n";
    out.flush();
}

// The path the benchmarks' tile source asks for tile at.
QByteArray pathOf(const MapTileId &tile)
{
    return QStringLiteral("/tiles/%1/%2/%3.png").arg(tile.z).arg(tile.x).arg(tile.y).toLatin1();
}

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

// What the map logged: each line once, with how often it came.
QString logged(const LogCapture &log)
{
    return log.counted(QStringLiteral("zuvel.platform.map"));
}

QString statisticsOf(const MapTileLoader &loader)
{
    const MapTileLoader::Statistics &s = loader.statistics();
    return QStringLiteral("loader: %1 requests, %2 failed, %3 let go as unwanted, %4 KB received")
        .arg(s.networkRequests)
        .arg(s.networkFailures)
        .arg(s.abortedRequests)
        .arg(s.bytesReceived / 1000);
}

// When each tile was first asked of the server and first drawn, on one
// clock started with it.
class Watch
{
public:
    Watch(LoopbackHttpServer &server, MapTileLoader &loader)
    {
        m_clock.start();
        // Wakes the waits below, which sleep between events rather than spin.
        m_tick.start(5);
        QObject::connect(&server, &LoopbackHttpServer::requestReceived, &server,
                         [this](const RecordedRequest &request) {
                             if (!m_askedAt.contains(request.path))
                                 m_askedAt.insert(request.path, m_clock.elapsed());
                         });
        QObject::connect(&loader, &MapTileLoader::tileLoaded, &loader, [this](const MapTileId &tile) {
            if (!m_drawnAt.contains(tile))
                m_drawnAt.insert(tile, m_clock.elapsed());
        });
    }
    Q_DISABLE_COPY_MOVE(Watch)

    [[nodiscard]] qint64 now() const { return m_clock.elapsed(); }
    [[nodiscard]] bool drawn(const MapTileId &tile) const { return m_drawnAt.contains(tile); }
    [[nodiscard]] bool allDrawn(const QList<MapTileId> &tiles) const
    {
        return std::all_of(tiles.cbegin(), tiles.cend(), [this](const MapTileId &t) { return drawn(t); });
    }
    [[nodiscard]] qint64 drawnAt(const MapTileId &tile) const { return m_drawnAt.value(tile, -1); }
    [[nodiscard]] qint64 askedAt(const MapTileId &tile) const { return m_askedAt.value(pathOf(tile), -1); }
    // Runs the event loop until done() or until the clock says untilMs;
    // whether it was done.
    template<typename Done>
    bool runUntil(qint64 untilMs, Done done) const
    {
        while (!done()) {
            if (m_clock.elapsed() >= untilMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    void runFor(qint64 ms) const
    {
        runUntil(m_clock.elapsed() + ms, [] { return false; });
    }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    QHash<QByteArray, qint64> m_askedAt; // by path
    QHash<MapTileId, qint64> m_drawnAt;
};

// The tiles of view not yet drawn, of those that pass.
QList<MapTileId> undrawn(const Watch &watch, const QList<MapTileId> &view,
                         const std::function<bool(const MapTileId &)> &passes)
{
    QList<MapTileId> tiles;
    for (const MapTileId &tile : view) {
        if (passes(tile) && !watch.drawn(tile))
            tiles.append(tile);
    }
    return tiles;
}

// Names the wanted tiles from within the event loop, as the map does from
// its timer: the replies the loader lets go are deleted later, which from
// outside any event they would never be, their connections held.
void want(MapTileLoader &loader, const QList<MapTileId> &tiles, int urgentCount)
{
    bool done = false;
    QTimer::singleShot(0, &loader, [&] {
        loader.setWantedTiles(tiles, urgentCount);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// One tile in seven that the server answers 503, with a web server's page,
// for good.
bool isBroken(const MapTileId &tile)
{
    return (tile.x + 3 * tile.y) % 7 == 0;
}

// A view of 30 tiles (with a ring of tiles about to be on screen, as the
// map asks for them, or without) where one tile in seven is broken for
// good, panned a column to the side three times, each pan 20 s after the
// view before it is whole: when the pan's new good tiles are whole.
void measurePansBroken(QTextStream &out, bool ring)
{
    LoopbackHttpServer server;
    if (!server.listen())
        return;
    server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &request) {
        const std::optional<TilePath> path = tilePathOf(request.path);
        if (path && isBroken(MapTileId{path->z, path->x, path->y}))
            return ScriptedAnswer::raw(503, webServerPage, "text/html");
        return tileAnswer(request);
    });
    Rig rig(server);
    MapTileLoader &loader = rig.loader;
    Watch watch(server, loader);
    const auto good = [](const MapTileId &t) { return !isBroken(t); };
    constexpr int firstX = 100, firstY = 100;
    const auto wantedAt = [ring](int x) {
        QList<MapTileId> wanted = tilesOfView(x, firstY, 6, 5);
        if (ring) {
            for (const MapTileId &tile : tilesOfView(x - 1, firstY - 1, 8, 7)) {
                if (!wanted.contains(tile))
                    wanted.append(tile);
            }
        }
        return wanted;
    };
    QList<MapTileId> wanted = wantedAt(firstX);
    QList<MapTileId> waited = undrawn(watch, wanted, good);
    want(loader, wanted, 30);
    const bool firstWhole = watch.runUntil(120'000, [&] { return watch.allDrawn(waited); });
    qint64 wholeAt = watch.now();
    QStringList pans{QStringLiteral("first view's %1 good tiles %2")
                         .arg(waited.size())
                         .arg(firstWhole ? QStringLiteral("whole at %1 s").arg(seconds(wholeAt))
                                         : QStringLiteral("not whole in 120 s"))};
    for (int pan = 1; pan <= 3; ++pan) {
        watch.runUntil(wholeAt + 20'000, [] { return false; });
        wanted = wantedAt(firstX + pan);
        waited = undrawn(watch, wanted, good);
        const qint64 pannedAt = watch.now();
        want(loader, wanted, 30);
        const bool whole = watch.runUntil(pannedAt + 120'000, [&] { return watch.allDrawn(waited); });
        wholeAt = watch.now();
        qint64 lastAsked = -1;
        for (const MapTileId &tile : std::as_const(waited))
            lastAsked = std::max(lastAsked, watch.askedAt(tile));
        pans.append(whole
                        ? QStringLiteral("pan %1: %2 new good tiles whole %3 s after it (the last first asked at %4 s)")
                              .arg(pan)
                              .arg(waited.size())
                              .arg(seconds(wholeAt - pannedAt))
                              .arg(seconds(std::max<qint64>(lastAsked - pannedAt, 0)))
                        : QStringLiteral("pan %1: %2 of %3 new good tiles in 120 s")
                              .arg(pan)
                              .arg(std::count_if(waited.cbegin(), waited.cend(),
                                                 [&](const MapTileId &t) { return watch.drawn(t); }))
                              .arg(waited.size()));
    }
    int brokenRequests = 0;
    for (const RecordedRequest &request : server.requests()) {
        const std::optional<TilePath> path = tilePathOf(request.path);
        brokenRequests += path && isBroken(MapTileId{path->z, path->x, path->y}) ? 1 : 0;
    }
    out << "30 tiles on screen" << (ring ? ", a ring of 26 about to be" : "")
        << ", one in seven 503 with a page for good, panned a column three times: " << pans.join(QStringLiteral("; "))
        << "; " << server.requestCount() << " requests, " << brokenRequests << " of them for broken tiles; "
        << statisticsOf(loader) << "; " << logged(rig.log) << "; load average " << loadAverage() << "\n";
    out.flush();
}

// Two tiles in three trickle at rate bytes a second, claiming 30 KB: a view
// of 40 tiles (some 27 trickling) stands 30 s, then pans by columns: when
// each good tile of the new view not yet drawn is first asked for and
// drawn, from the pan.
void measurePansTrickles(QTextStream &out, int rate, int columns)
{
    LoopbackHttpServer server;
    if (!server.listen())
        return;
    const auto good = [](const MapTileId &t) { return (t.x + 2 * t.y) % 3 == 0; };
    server.onPathsUnder("GET", "/tiles/", [rate, good](const RecordedRequest &request) {
        const std::optional<TilePath> path = tilePathOf(request.path);
        if (!path || good(MapTileId{path->z, path->x, path->y}))
            return tileAnswer(request);
        // A tenth of a second's bytes at a time.
        QByteArray body = tilePng(path->z, path->x, path->y);
        body += QByteArray(std::max<qsizetype>(30'000 - body.size(), 0), '\0');
        return ScriptedAnswer::raw(200, body, "image/png").inParts(int(body.size() * 10 / rate), 100);
    });
    Rig rig(server);
    MapTileLoader &loader = rig.loader;
    Watch watch(server, loader);
    constexpr int firstX = 200, firstY = 200;
    const QList<MapTileId> first = tilesOfView(firstX, firstY, 8, 5);
    const QList<MapTileId> firstGood = undrawn(watch, first, good);
    want(loader, first, int(first.size()));
    watch.runFor(30'000);
    const auto drawnOf = [&](const QList<MapTileId> &tiles) {
        return std::count_if(tiles.cbegin(), tiles.cend(), [&](const MapTileId &t) { return watch.drawn(t); });
    };
    const qsizetype firstDrawn = drawnOf(firstGood);
    const QList<MapTileId> view = tilesOfView(firstX + columns, firstY, 8, 5);
    const QList<MapTileId> waited = undrawn(watch, view, good);
    const qsizetype trickling = std::count_if(view.cbegin(), view.cend(), [&](const MapTileId &t) { return !good(t); });
    const qint64 pannedAt = watch.now();
    const int requestsBefore = server.requestCount();
    want(loader, view, int(view.size()));
    watch.runUntil(pannedAt + 200'000, [&] { return watch.allDrawn(waited); });
    QList<std::pair<qint64, QString>> each;
    for (const MapTileId &tile : waited) {
        const qint64 asked = watch.askedAt(tile);
        const qint64 drawn = watch.drawnAt(tile);
        const QString askedText = asked >= pannedAt ? seconds(asked - pannedAt) : QStringLiteral("never");
        const QString drawnText = drawn >= 0 ? seconds(drawn - pannedAt) : QStringLiteral("never");
        each.append({drawn >= 0 ? drawn : std::numeric_limits<qint64>::max(),
                     QStringLiteral("%1/%2").arg(askedText, drawnText)});
    }
    std::stable_sort(each.begin(), each.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList eachText;
    for (const auto &[at, text] : std::as_const(each))
        eachText.append(text);
    const qint64 lastDrawn = each.isEmpty() ? 0 : each.constLast().first;
    out << "40 tiles, two in three trickling at " << rate << " B/s claiming 30 KB: " << firstDrawn << " of "
        << firstGood.size() << " good tiles drawn in the first 30 s; panned " << columns
        << (columns == 1 ? " column" : " columns") << " (" << trickling << " trickling in view): " << drawnOf(waited)
        << " of its " << waited.size() << " good tiles not yet drawn came"
        << (drawnOf(waited) == waited.size() && !waited.isEmpty()
                ? QStringLiteral(", the last %1 s after the pan").arg(seconds(lastDrawn - pannedAt))
                : QString())
        << "; each first asked/drawn at (s from the pan) " << eachText.join(QStringLiteral(", ")) << "; "
        << server.requestCount() - requestsBefore << " requests after the pan; " << statisticsOf(loader) << "; "
        << logged(rig.log) << "; load average " << loadAverage() << "\n";
    out.flush();
}

// A view of count honest tiles of 15 to 30 KB over one link of rate bytes a
// second that every connection shares: when it is whole, beside the link's
// own time for its bytes, and how many answers were cut.
void measureSharedLink(QTextStream &out, int rate, int count)
{
    LoopbackHttpServer server;
    if (!server.listen())
        return;
    const int columns = count % 6 == 0 ? 6 : 5;
    const QList<MapTileId> view = tilesOfView(300, 300, columns, count / columns);
    qint64 bytes = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        const MapTileId &tile = view.at(i);
        // Large and small mixed over the view.
        const int size = 15'000 + int(15'000 * ((i * 7) % count) / (count - 1));
        const QByteArray png = tilePng(tile.z, tile.x, tile.y);
        server.on(
            "GET", pathOf(tile),
            ScriptedAnswer::raw(200, png + QByteArray(std::max<qsizetype>(size - png.size(), 0), '\0'), "image/png"));
        bytes += std::max<qsizetype>(size, png.size()) + 200;
    }
    server.setLinkRate(rate);
    Rig rig(server);
    MapTileLoader &loader = rig.loader;
    Watch watch(server, loader);
    want(loader, view, int(view.size()));
    const bool whole = watch.runUntil(900'000, [&] { return watch.allDrawn(view); });
    QList<qint64> times;
    for (const MapTileId &tile : view)
        times.append(watch.drawnAt(tile));
    std::sort(times.begin(), times.end());
    out << count << " tiles of 15-30 KB over one link of " << rate / 1000 << " KB/s: "
        << (whole ? QStringLiteral("whole at %1 s").arg(seconds(watch.now()))
                  : QStringLiteral("%1 tiles in 900 s")
                        .arg(std::count_if(view.cbegin(), view.cend(),
                                           [&](const MapTileId &t) { return watch.drawn(t); })))
        << ", the link's own time " << seconds(bytes * 1000 / rate) << " s (" << bytes / 1000 << " KB); first tile at "
        << seconds(times.constFirst()) << " s, the middle one at " << seconds(times.at(times.size() / 2)) << " s; "
        << server.requestCount() << " requests for " << count << " tiles (" << server.requestCount() - count
        << " cut); " << statisticsOf(loader) << "; " << logged(rig.log) << "; load average " << loadAverage() << "\n";
    out.flush();
}

// A view of count honest tiles of 15 to 30 KB over a link of rate bytes a
// second that the kernel makes, the server sending each answer at once:
// when the map has it whole, beside the bytes' time at the link's rate and
// TCP's own time for the view (a plain client that lets nothing go, on 12
// and on 18 connections, over the same link), the answers cut, and what
// the link sent and dropped under each.
void measureKernelLink(QTextStream &out, int rate, int count)
{
    const QString name = QStringLiteral("%1 tiles of 15-30 KB over a kernel link of %2 KB/s")
                             .arg(count)
                             .arg(double(rate) / 1000.0);
    if (!ShapedLoopback::shape(rate) || !ShapedLoopback::drain()) {
        out << name << ": no shaped loopback: " << ShapedLoopback::failure() << "\n";
        out.flush();
        return;
    }
    const HonestTileView view(count);
    const auto linkSince = [](const std::optional<ShapedLoopback::Statistics> &before) {
        const std::optional<ShapedLoopback::Statistics> after = ShapedLoopback::statistics();
        return before && after ? after->since(*before).text() : QStringLiteral("not counted");
    };
    QString map;
    {
        LoopbackHttpServer server;
        if (!server.listen())
            return;
        view.serveOn(server);
        const std::optional<ShapedLoopback::Statistics> before = ShapedLoopback::statistics();
        Rig rig(server);
        MapTileLoader &loader = rig.loader;
        Watch watch(server, loader);
        want(loader, view.tiles, int(view.tiles.size()));
        const bool whole = watch.runUntil(900'000, [&] { return watch.allDrawn(view.tiles); });
        QList<qint64> times;
        for (const MapTileId &tile : view.tiles) {
            if (watch.drawn(tile))
                times.append(watch.drawnAt(tile));
        }
        std::sort(times.begin(), times.end());
        map = (whole ? QStringLiteral("whole at %1 s").arg(seconds(watch.now()))
                     : QStringLiteral("%1 tiles in 900 s").arg(times.size()))
              + (times.isEmpty() ? QString()
                                 : QStringLiteral("; first tile at %1 s, the middle one at %2 s")
                                       .arg(seconds(times.constFirst()), seconds(times.at(times.size() / 2))))
              + QStringLiteral("; %1 requests for %2 tiles (%3 cut); %4; %5; link %6")
                    .arg(server.requestCount())
                    .arg(count)
                    .arg(server.requestCount() - count)
                    .arg(statisticsOf(loader), logged(rig.log), linkSince(before));
    }
    QStringList tcp;
    for (const int lanes : {2, 3}) {
        ShapedLoopback::drain();
        LoopbackHttpServer server;
        if (!server.listen())
            return;
        view.serveOn(server);
        const std::optional<ShapedLoopback::Statistics> before = ShapedLoopback::statistics();
        const LinkTrace trace = fetchPlainly(server, view.paths(), view.sizes(), lanes, 900'000);
        const LinkTraceSummary summary = summarize(trace);
        tcp.append(QStringLiteral("on %1 connections %2, the longest silence that came on %3 s, link %4")
                       .arg(lanes * MapTileLoader::connectionsPerHost)
                       .arg(summary.wholeAtMs >= 0 ? QStringLiteral("whole at %1 s").arg(seconds(qint64(summary.wholeAtMs)))
                                                   : QStringLiteral("%1 of %2 answers whole in 900 s")
                                                         .arg(summary.whole)
                                                         .arg(summary.answers))
                       .arg(seconds(qint64(summary.longestSilenceCameOnMs)), linkSince(before)));
    }
    out << name << " (" << view.bodyBytes() / 1000 << " KB, their bytes' time "
        << seconds(view.bodyBytes() * 1000 / rate) << " s): the map " << map << "; TCP itself " << tcp.join(QStringLiteral("; "))
        << "; load average " << loadAverage() << "\n";
    out.flush();
}

// A view of 12 tiles whose server answers 503 with a short page, announced,
// that trickles at 40 B/s, for 60 s, then serves the tiles: when the view is
// whole after the heal.
void measureTricklingPage(QTextStream &out)
{
    LoopbackHttpServer server;
    if (!server.listen())
        return;
    bool away = true;
    server.onPathsUnder("GET", "/tiles/", [&away](const RecordedRequest &request) {
        if (away)
            return ScriptedAnswer::raw(503, webServerPage, "text/html")
                .inParts(int(webServerPage.size() * 10 / 40), 100);
        return tileAnswer(request);
    });
    const QList<MapTileId> view = tilesOfView(400, 400, 4, 3);
    Rig rig(server);
    MapTileLoader &loader = rig.loader;
    Watch watch(server, loader);
    want(loader, view, int(view.size()));
    watch.runFor(60'000);
    const int askedWhileAway = server.requestCount();
    const qsizetype drawnWhileAway = std::count_if(view.cbegin(), view.cend(),
                                                   [&](const MapTileId &t) { return watch.drawn(t); });
    away = false;
    const qint64 healedAt = watch.now();
    const bool whole = watch.runUntil(healedAt + 300'000, [&] { return watch.allDrawn(view); });
    out << "12 tiles, a 503 page of " << webServerPage.size() << " B trickling at 40 B/s for 60 s: "
        << (whole ? QStringLiteral("whole %1 s after the heal").arg(seconds(watch.now() - healedAt))
                  : QStringLiteral("not whole 300 s after the heal"))
        << "; " << drawnWhileAway << " drawn before it; " << askedWhileAway << " requests while it failed, "
        << server.requestCount() - askedWhileAway << " after; " << statisticsOf(loader) << "; " << logged(rig.log)
        << "; load average " << loadAverage() << "\n";
    out.flush();
}

// A view of 20 tiles each answered after an interim head (103 Early Hints):
// when it is whole, and how the tiles were asked for.
void measureInterim(QTextStream &out)
{
    LoopbackHttpServer server;
    if (!server.listen())
        return;
    server.onPathsUnder("GET", "/tiles/",
                        [](const RecordedRequest &request) { return tileAnswer(request).afterInterim(103); });
    const QList<MapTileId> view = tilesOfView(500, 500, 5, 4);
    Rig rig(server);
    MapTileLoader &loader = rig.loader;
    Watch watch(server, loader);
    want(loader, view, int(view.size()));
    const bool whole = watch.runUntil(120'000, [&] { return watch.allDrawn(view); });
    QSet<int> connections;
    for (const RecordedRequest &request : server.requests())
        connections.insert(request.connection);
    out << "20 tiles, each after a 103 Early Hints: "
        << (whole ? QStringLiteral("whole at %1 s").arg(seconds(watch.now()))
                  : QStringLiteral("%1 tiles in 120 s")
                        .arg(std::count_if(view.cbegin(), view.cend(),
                                           [&](const MapTileId &t) { return watch.drawn(t); })))
        << "; " << server.requestCount() << " requests on " << connections.size()
        << " connections; " << statisticsOf(loader)
        << "; " << logged(rig.log) << "; load average " << loadAverage() << "\n";
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    // The kernel's links are the program's own: its namespace is entered
    // before any thread starts.
    bool kernelLinks = argc == 1;
    for (int i = 1; i < argc; ++i)
        kernelLinks = kernelLinks || qstrcmp(argv[i], "kernel-links") == 0;
    if (kernelLinks)
        ShapedLoopback::enter();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList parts = app.arguments().mid(1);
    if (parts.isEmpty())
        parts = {QStringLiteral("slow"), QStringLiteral("trickle"), QStringLiteral("stall"), QStringLiteral("outage"),
                 QStringLiteral("standing"), QStringLiteral("pans-broken"), QStringLiteral("pans-trickles"),
                 QStringLiteral("shared-links"), QStringLiteral("trickling-page"), QStringLiteral("interim"),
                 QStringLiteral("kernel-links")};

    if (parts.contains(QStringLiteral("slow"))) {
        const QList<int> nine{15000, 17000, 19000, 21000, 23000, 25000, 27000, 29000, 30000};
        for (const int rate : {1000, 3000, 6000, 9000, 12000}) {
            Run run;
            run.linkRate = rate;
            run.sizes = nine;
            run.capMs = 400'000;
            measure(out, QStringLiteral("nine tiles of 15-30 KB over a link of %1 KB/s").arg(rate / 1000), run);
        }
    }
    if (parts.contains(QStringLiteral("trickle"))) {
        for (const int rate : {2, 16, 40, 64, 100}) {
            for (const int claimed : {30'000, 2 << 20}) {
                if (rate == 2 && claimed > 30'000)
                    continue;
                for (const int delay : {0, 1000}) {
                    Run run;
                    run.tricklers = 8;
                    run.trickleRate = rate;
                    run.claimed = claimed;
                    run.goodDelayMs = delay;
                    run.sizes = QList<int>(8, 20000);
                    run.capMs = 300'000;
                    measure(out,
                            QStringLiteral("eight good tiles asked for %1 s after eight trickling at %2 B/s, claiming %3 KB")
                                .arg(delay / 1000.0)
                                .arg(rate)
                                .arg(claimed / 1000),
                            run);
                }
            }
        }
    }
    if (parts.contains(QStringLiteral("stall"))) {
        Run run;
        run.sizes = QList<int>(3, 20000);
        run.stallOnce = true;
        // TCP's give-up, a retry pause and room.
        run.capMs = 1'000'000;
        measure(out, QStringLiteral("three tiles whose first answers stall half-way"), run);
    }
    if (parts.contains(QStringLiteral("outage"))) {
        const QByteArray page = "<html>\r\n<head><title>503 Service Temporarily Unavailable</title></head>\r\n"
                                "<body>\r\n<center><h1>503 Service Temporarily Unavailable</h1></center>\r\n"
                                "<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
        for (const int awayS : {10, 300, 600}) {
            measureOutage(out, QStringLiteral("503 with a page for %1 s").arg(awayS), 503, page, awayS * 1000);
            measureOutage(out, QStringLiteral("503 without a page for %1 s").arg(awayS), 503, QByteArray(), awayS * 1000);
        }
    }
    if (parts.contains(QStringLiteral("standing"))) {
        for (const int side : {256, 512, 1024})
            measureStanding(out, side, "no-store");
    }
    if (parts.contains(QStringLiteral("pans-broken"))) {
        measurePansBroken(out, false);
        measurePansBroken(out, true);
    }
    if (parts.contains(QStringLiteral("pans-trickles"))) {
        for (const int rate : {40, 16}) {
            for (const int columns : {8, 1})
                measurePansTrickles(out, rate, columns);
        }
    }
    if (parts.contains(QStringLiteral("shared-links"))) {
        for (const auto &[rate, count] :
             {std::pair{3000, 12}, std::pair{3000, 20}, std::pair{3000, 30}, std::pair{6000, 30}})
            measureSharedLink(out, rate, count);
    }
    if (parts.contains(QStringLiteral("trickling-page")))
        measureTricklingPage(out);
    if (parts.contains(QStringLiteral("interim")))
        measureInterim(out);
    if (parts.contains(QStringLiteral("kernel-links"))) {
        for (const auto &[rate, count] : {std::pair{3000, 12}, std::pair{3000, 20}, std::pair{3000, 30},
                                          std::pair{6000, 30}, std::pair{12000, 12}, std::pair{30000, 30}})
            measureKernelLink(out, rate, count);
        ShapedLoopback::unshape();
    }
    return 0;
}
