// The map's memory while a user wanders far: a 375 x 667 map, offscreen,
// on the app's tile cache settings (decoded tiles capped at
// MapTileCache::defaultMemoryBytes), moved a screen at a time along rows of
// new ground at zoom 15, each screen's tiles fetched from a loopback server
// on a thread of its own, decoded and painted. Every 100 new tiles it
// prints the tiles held decoded and their bytes, the heap in use (glibc's
// count of allocated bytes) and the resident size of the process.
// Goal: the decoded tiles never above the cap (64 MiB), and the heap levels
// off once the cap is reached, however many tiles follow.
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
    return 0;
}
