// When a map's tiles come over links of every kind, at the loader's own
// deadline (20 s) and retry pause (15 s), from a loopback server whose
// answers all go out through one link that every connection shares:
//   - nine tiles of 15 to 30 KB over a slow link of 1, 3, 6, 9 and 12 KB/s;
//   - eight tiles whose answers trickle (two bytes a second) asked for with
//     eight good ones, and again with the good ones asked for 1.5 s later;
//   - three tiles whose first answers stall half-way (the server then
//     answers at once).
// For each: when each good tile was drawn, from when it was asked for,
// how many requests it took, and the lines the map logged.
// Goal: every tile of a slow link as soon as the link has brought it; good
// tiles beside trickling ones within one deadline; a stall healed within a
// deadline and a retry pause.
//
//   build/benchmarks/bench_map_tile_links [slow|trickle|stall]...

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
    server.onPathsUnder("GET", "/tiles/9/", [](const RecordedRequest &) {
        const ScriptedAnswer answer = ScriptedAnswer::raw(200, tilePng(9, 0, 0), "image/png");
        return answer.inParts(int(answer.body.size()) / 2, 1000);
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

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList parts = app.arguments().mid(1);
    if (parts.isEmpty())
        parts = {QStringLiteral("slow"), QStringLiteral("trickle"), QStringLiteral("stall")};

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
        for (const int delay : {0, 1500}) {
            Run run;
            run.tricklers = 8;
            run.goodDelayMs = delay;
            run.sizes = QList<int>(8, 20000);
            run.capMs = 120'000;
            measure(out,
                    QStringLiteral("eight good tiles asked for %1 s after eight trickling ones").arg(delay / 1000.0),
                    run);
        }
    }
    if (parts.contains(QStringLiteral("stall"))) {
        Run run;
        run.sizes = QList<int>(3, 20000);
        run.stallOnce = true;
        run.capMs = 120'000;
        measure(out, QStringLiteral("three tiles whose first answers stall half-way"), run);
    }
    return 0;
}
