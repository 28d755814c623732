// When a map's tiles come over links of every kind, at the loader's own
// deadline (20 s) and retry pause (15 s), from a loopback server whose
// answers all go out through one link that every connection shares:
//   - nine tiles of 15 to 30 KB over a slow link of 1, 3, 6, 9 and 12 KB/s;
//   - eight tiles whose answers trickle (2, 16, 40, 64 or 100 bytes a
//     second, claiming 30 KB or 2 MiB) asked for with eight good ones, and
//     again with the good ones asked for 1 s later;
//   - three tiles whose first answers stall half-way (the server then
//     answers at once);
//   - a view of 30 tiles whose server answers 503 (with a web server's
//     page, or without a body) for 10 s, 300 s or 600 s, then serves them:
//     when the view is whole after the server's return, and the requests
//     while it was away;
//   - a view of 24 tiles of 1,024 px sent `no-store`, one of them missing
//     (404), standing for a minute once whole: decodes and requests.
// For each: when each good tile was drawn, from when it was asked for,
// how many requests it took, and the lines the map logged.
// Goal: every tile of a slow link as soon as the link has brought it; good
// tiles beside trickling ones within one deadline; a stall healed within a
// deadline and a retry pause; a view whole within about half a minute of
// its server's return, however long it was away; a standing view costs
// nothing.
//
//   build/benchmarks/bench_map_tile_links [slow|trickle|stall|outage|standing]...

#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "support/LoadAverage.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TileImages.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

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

    QTemporaryDir folder;
    LogCapture log;
    MapTileCache cache(folder.path() + QStringLiteral("/map-tiles"));
    MapTileLoader loader(MapTileSource(server.baseUrl() + QStringLiteral("tiles/{z}/{x}/{y}.png"), QString()), &cache);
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
    const QStringList lines = log.text().split(u'\n').filter(QStringLiteral("zuvel.platform.map"));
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
    QTemporaryDir folder;
    LogCapture log;
    MapTileCache cache(folder.path() + QStringLiteral("/map-tiles"));
    MapTileLoader loader(MapTileSource(server.baseUrl() + QStringLiteral("tiles/{z}/{x}/{y}.png"), QString()), &cache);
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
        << log.text().split(u'\n').filter(QStringLiteral("was refused")).size() << " refusals logged; load average "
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
    server.onPathsUnder("GET", "/tiles/", [side, cacheControl](const RecordedRequest &request) {
        const std::optional<TilePath> tile = tilePathOf(request.path);
        ScriptedAnswer answer = ScriptedAnswer::raw(200, imageAs(noiseImage(side), "jpeg"), "image/jpeg");
        answer.headers.append({QByteArrayLiteral("Cache-Control"), cacheControl});
        return answer;
    });
    QList<MapTileId> view{MapTileId{10, 6, 0}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            view.append(MapTileId{10, x, y});
    }
    QTemporaryDir folder;
    MapTileCache cache(folder.path() + QStringLiteral("/map-tiles"));
    MapTileLoader loader(MapTileSource(server.baseUrl() + QStringLiteral("tiles/{z}/{x}/{y}.png"), QString()), &cache);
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList parts = app.arguments().mid(1);
    if (parts.isEmpty())
        parts = {QStringLiteral("slow"), QStringLiteral("trickle"), QStringLiteral("stall"), QStringLiteral("outage"),
                 QStringLiteral("standing")};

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
        run.capMs = 120'000;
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
    return 0;
}
