// Panning a 375 x 667 map across 20 screens of tiles that are on disk (as
// after an earlier visit), offscreen, one frame every 16 ms as a display
// would ask: per frame the camera moves, pending events run (decoded tiles
// arrive) and the view is painted. Prints the frame time (median, 99th
// percentile, worst; goal under 8 ms), the share of drawn tiles that were
// already in memory, and how many tiles came from disk or the network (none
// should: the tile server address refuses connections). A second run pans
// back along the same road. Frame times are given as wall time and as the
// main thread's processor time, which a busy machine does not inflate.

#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "platform/kits/map/MapView.h"
#include "platform/kits/map/WebMercator.h"
#include "support/TileImages.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

constexpr int screenWidth = 375;
constexpr int screenHeight = 667;
constexpr int screens = 20;
constexpr double zoom = 15.0;
constexpr int frameMs = 16;
// About 1.5 screen widths a second: a brisk swipe.
const QPointF stepPerFrame(25.0, 4.0);

QString refusingAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/tiles/{z}/{x}/{y}.png").arg(port);
}

double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const qsizetype at = std::min<qsizetype>(values.size() - 1, qsizetype(std::ceil(share * values.size())) - 1);
    return values.at(std::max<qsizetype>(0, at));
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void waitUntil(const QElapsedTimer &clock, qint64 deadlineMs)
{
    const qint64 left = deadlineMs - clock.elapsed();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
    loop.exec();
}

struct Run
{
    QList<double> frameMs;
    QList<double> cpuMs;
    MapTileLoader::Statistics statistics;
};

Run pan(MapView &view, const QPointF &fromWorld, const QPointF &step, int frames)
{
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.tileLoader()->resetStatistics();
    Run run;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= frames; ++i) {
        waitUntil(clock, qint64(i) * frameMs);
        QElapsedTimer work;
        work.start();
        const double cpuStart = threadCpuMs();
        view.setCamera(CameraPosition{WebMercator::unproject(fromWorld + step * i, zoom), zoom});
        QCoreApplication::processEvents();
        view.render(&frame);
        run.frameMs << work.nsecsElapsed() / 1e6;
        run.cpuMs << threadCpuMs() - cpuStart;
    }
    run.statistics = view.tileLoader()->statistics();
    return run;
}

void report(QTextStream &out, const char *title, const Run &run)
{
    const MapTileLoader::Statistics &s = run.statistics;
    const auto figures = [](const QList<double> &ms) -> QString {
        return QString::number(percentile(ms, 0.5), 'f', 2) + QStringLiteral(" / ")
               + QString::number(percentile(ms, 0.99), 'f', 2) + QStringLiteral(" / ")
               + QString::number(*std::max_element(ms.cbegin(), ms.cend()), 'f', 2);
    };
    out << title << "\n";
    out << "  frame wall time median / p99 / worst: " << figures(run.frameMs) << " ms (goal < 8 ms)\n";
    out << "  frame CPU time median / p99 / worst:  " << figures(run.cpuMs) << " ms\n";
    out << "  tiles drawn, in memory:               " << s.lookups << ", " << s.memoryHits << " ("
        << QString::number(100.0 * s.hitRate(), 'f', 1) << " % hit rate)\n";
    out << "  tiles read from disk / network:       " << s.diskLoads << " / " << s.networkRequests << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    QTemporaryDir folder;
    MapTileCache cache(folder.path() + QStringLiteral("/map-tiles"));
    const MapTileSource source(refusingAddress(), QStringLiteral("Benchmark tiles"));

    const int frames = int(std::ceil(screens * screenWidth / stepPerFrame.x()));
    const QPointF start = WebMercator::project(QGeoCoordinate(23.5832831, 58.2835757), zoom);
    const QPointF end = start + stepPerFrame * frames;

    // Every tile of the road and a ring around it, on disk as after an
    // earlier visit.
    QElapsedTimer filling;
    filling.start();
    const int margin = 2;
    const int firstX = int((std::min(start.x(), end.x()) - screenWidth) / 256) - margin;
    const int lastX = int((std::max(start.x(), end.x()) + screenWidth) / 256) + margin;
    const int firstY = int((std::min(start.y(), end.y()) - screenHeight) / 256) - margin;
    const int lastY = int((std::max(start.y(), end.y()) + screenHeight) / 256) + margin;
    int stored = 0;
    const QDateTime fresh = QDateTime::currentDateTimeUtc().addDays(7);
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            cache.store(source.tileUrl(MapTileId{int(zoom), x, y}), tilePng(int(zoom), x, y), fresh);
            ++stored;
        }
    }
    // Waits until the cache's worker has written them all.
    [[maybe_unused]] const auto written = cache.readDiskAndWait(source.tileUrl(MapTileId{int(zoom), firstX, firstY}));
    const qint64 fillMs = filling.elapsed();

    MapView view(source, &cache);
    // Painted only by the frames below, never by the window system.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(screenWidth, screenHeight);
    view.setCamera(CameraPosition{WebMercator::unproject(start, zoom), zoom});
    view.show();
    // The first screen is on display before the swipe starts.
    QElapsedTimer settle;
    settle.start();
    while ((view.tileLoader()->pendingCount() > 0 || view.tileLoader()->statistics().diskLoads == 0)
           && settle.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QImage firstScreen(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&firstScreen);

    out << "map " << screenWidth << " x " << screenHeight << " px at zoom " << zoom << ", " << frames
        << " frames of " << stepPerFrame.x() << " x " << stepPerFrame.y() << " px (" << screens
        << " screens), one every " << frameMs << " ms\n";
    out << "tiles put on disk first:                " << stored << " (" << fillMs << " ms)\n";

    const Run away = pan(view, start, stepPerFrame, frames);
    report(out, "panning across tiles on disk:", away);
    const Run back = pan(view, end, -stepPerFrame, frames);
    report(out, "panning back (memory holds the latest tiles):", back);
    out << "tiles in memory at the end:             " << cache.memoryTileCount() << "\n";
    return 0;
}
