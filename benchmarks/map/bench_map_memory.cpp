// The map's memory while a user wanders far: a 375 x 667 map, offscreen,
// on the app's tile cache settings (decoded tiles capped at
// MapTileCache::defaultMemoryBytes), moved a screen at a time along rows of
// new ground at zoom 15, each screen's tiles fetched from a loopback server
// on a thread of its own, decoded and painted. Every 100 new tiles it
// prints the tiles held decoded and their bytes, the heap in use (glibc's
// count of allocated bytes) and the resident size of the process.
// Goal: the decoded tiles never above the cap (64 MiB), and the heap levels
// off once the cap is reached, however many tiles follow.
// Then ten tiles of new ground, one after another, each answered with a real
// tile followed by 20 MB, sent at once, its length announced; ten more
// chunked, with no length: how many were kept, and the heap and resident
// size before, at their highest and after.
// Goal: none kept, the heap back where it was after them.
//
//   build/benchmarks/bench_map_memory [tiles]

#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "platform/kits/map/MapView.h"
#include "platform/kits/map/WebMercator.h"
#include "support/ProcessMemory.h"
#include "support/ThreadedAnswerServer.h"
#include "support/TileImages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int screenWidth = 375;
constexpr int screenHeight = 667;
constexpr double zoom = 15.0;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int wantedTiles = argc > 1 ? std::max(100, QByteArray(argv[1]).toInt()) : 1000;

    ThreadedAnswerServer server;
    server.setBody(tilePng(15, 1, 2));
    QTemporaryDir folder;
    MapTileCache cache(folder.path() + QStringLiteral("/map-tiles"));
    const MapTileSource source(server.baseUrl() + QStringLiteral("tiles/{z}/{x}/{y}.png"),
                               QStringLiteral("Benchmark tiles"));

    MapView view(source, &cache);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(screenWidth, screenHeight);
    const QPointF start = WebMercator::project(QGeoCoordinate(23.5832831, 58.2835757), zoom);
    view.setCamera(CameraPosition{WebMercator::unproject(start, zoom), zoom});
    view.show();
    MapTileLoader *loader = view.tileLoader();
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);

    const auto settle = [&] {
        QElapsedTimer clock;
        clock.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } while ((loader->pendingCount() > 0 || clock.elapsed() < 10) && clock.elapsed() < 10000);
        view.render(&frame);
    };
    settle();

    const qint64 tileBytes = qint64(WebMercator::tileSize) * WebMercator::tileSize * 4;
    out << "map " << screenWidth << " x " << screenHeight << " px at zoom " << zoom << ", moved a screen at a time"
        << " over new ground; decoded tiles capped at " << (MapTileCache::defaultMemoryBytes >> 20) << " MiB ("
        << MapTileCache::defaultMemoryBytes / tileBytes << " tiles of 256 x 256)\n";
    out << "  new tiles   held decoded        heap in use   resident\n";
    const ProcessMemory first = ProcessMemory::now();
    double highestDecoded = 0;
    const auto report = [&](quint64 tiles) {
        const ProcessMemory now = ProcessMemory::now();
        const double decoded = double(cache.memoryTileCount() * tileBytes) / (1024.0 * 1024.0);
        highestDecoded = std::max(highestDecoded, decoded);
        out << "  " << QString::number(tiles).rightJustified(9) << "   "
            << QString::number(cache.memoryTileCount()).rightJustified(4) << " = "
            << QString::number(decoded, 'f', 1).rightJustified(5) << " MiB   "
            << QString::number(now.heapMiB(), 'f', 1).rightJustified(7) << " MiB   "
            << QString::number(now.residentMiB(), 'f', 1).rightJustified(6) << " MiB\n";
        out.flush();
        return now;
    };
    report(loader->statistics().networkRequests);

    // Rows of screens eastwards, each row a screen further south.
    const int screensPerRow = 12;
    quint64 nextRow = 100;
    ProcessMemory atCap;
    bool capReached = false;
    ProcessMemory last;
    for (int step = 1; loader->statistics().networkRequests < quint64(wantedTiles); ++step) {
        const int line = step / screensPerRow;
        const int column = line % 2 == 0 ? step % screensPerRow : screensPerRow - 1 - step % screensPerRow;
        const QPointF at = start + QPointF(column * screenWidth, line * screenHeight);
        view.setCamera(CameraPosition{WebMercator::unproject(at, zoom), zoom});
        settle();
        const quint64 fetched = loader->statistics().networkRequests;
        if (!capReached && cache.memoryTileCount() * tileBytes >= MapTileCache::defaultMemoryBytes - 20 * tileBytes) {
            capReached = true;
            atCap = ProcessMemory::now();
        }
        if (fetched >= nextRow) {
            last = report(fetched);
            nextRow += 100;
        }
    }
    last = report(loader->statistics().networkRequests);

    // The last screen drawn whole from memory.
    loader->resetStatistics();
    view.render(&frame);
    const MapTileLoader::Statistics &drawn = loader->statistics();
    out << "decoded tiles at most " << QString::number(highestDecoded, 'f', 1) << " MiB (cap "
        << (MapTileCache::defaultMemoryBytes >> 20) << " MiB); heap " << QString::number(first.heapMiB(), 'f', 1)
        << " MiB at the start";
    if (capReached)
        out << ", " << QString::number(atCap.heapMiB(), 'f', 1) << " MiB when the cap was reached, "
            << QString::number(last.heapMiB(), 'f', 1) << " MiB at the end ("
            << QString::number(last.heapMiB() - atCap.heapMiB(), 'f', 1) << " MiB after the cap)";
    out << "\nthe last screen: " << drawn.memoryHits << " of " << drawn.lookups << " tiles drawn from memory\n";

    // Answers far larger than a tile, their length announced or chunked with
    // none, sent at once.
    constexpr int largeAnswers = 10;
    constexpr qint64 fillerBytes = 20'000'000;
    server.setBody(tilePng(15, 1, 2) + QByteArray(fillerBytes, '\0'), "image/png");
    MapTileLoader large(source, &cache);
    int nextColumn = 100;  // far from every screen above
    for (const bool chunked : {false, true}) {
        server.setChunked(chunked);
        large.resetStatistics();
        const ProcessMemory before = ProcessMemory::now();
        ProcessMemory highest = before;
        int kept = 0;
        for (int i = 0; i < largeAnswers; ++i) {
            const MapTileId tile{15, nextColumn++, 100};
            large.setWantedTiles({tile}, 1);
            QElapsedTimer clock;
            clock.start();
            while (large.pendingCount() > 0 && clock.elapsed() < 30000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                const ProcessMemory now = ProcessMemory::now();
                highest.heapBytes = std::max(highest.heapBytes, now.heapBytes);
                highest.residentBytes = std::max(highest.residentBytes, now.residentBytes);
            }
            if (!large.cachedTile(tile).isNull())
                ++kept;
        }
        // The network thread lets go of an aborted answer a little later.
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const ProcessMemory after = ProcessMemory::now();
        out << largeAnswers << " answers of a tile and " << fillerBytes / 1000000 << " MB, "
            << (chunked ? "chunked" : "announced") << ": " << kept << " kept, "
            << large.statistics().networkFailures << " refused; heap " << QString::number(before.heapMiB(), 'f', 1)
            << " MiB before, " << QString::number(highest.heapMiB(), 'f', 1) << " at most, "
            << QString::number(after.heapMiB(), 'f', 1) << " after; resident "
            << QString::number(before.residentMiB(), 'f', 1) << " MiB before, "
            << QString::number(highest.residentMiB(), 'f', 1) << " at most, "
            << QString::number(after.residentMiB(), 'f', 1) << " after\n";
        out.flush();
    }
    return 0;
}
