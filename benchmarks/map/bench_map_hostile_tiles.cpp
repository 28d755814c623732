// What a hostile tile answer costs the app: one tile at a time, each answer
// under the size cap (2 MiB) and sent as "image/png" with no
// Content-Encoding, from a loopback server on a thread of its own:
//   - a gzip of an SVG padded with 1 GB of blanks (about 1 MB on the wire);
//   - a real PNG tile carrying 200 compressed text chunks, each 7.9 MB of
//     blanks once inflated (about 1.5 MB on the wire);
//   - a progressive JPEG tile whose last scan is repeated up to the cap;
//   - the same with the bytes FF 00 00 00 after its frame header, which a
//     JPEG decoder skips as stray (some 170,000 scans), at 256 and at 1,024
//     pixels a side;
//   - an arithmetic-coded progressive JPEG of 1,024 px in 64 scans, its one
//     scan of AC coefficients again and again, every coefficient 4,097.
// Then each of them as a tile kept on disk by an earlier run, shown again.
// For each: whether it was kept, how long until the loader was done with it,
// and the peak resident size of the process over that time (VmHWM, reset
// before each), then whether a good tile still comes after it. Then the
// JPEGs decoded alone, with the largest JPEG tile within the bounds: time,
// scans begun, bytes read. Last, how long a tile cache takes to go while
// its worker decodes that one and the last answer by turns.
// Goal: none kept, each done with at once, the peak a few MiB above where
// it began; the cache gone at once.
//
// First, the work of a decode: the heaviest honest tiles of each kind and
// the tiles crafted to cost work within every bound of size and scans,
// each decoded ten times: the processor time the decoding thread spent
// (most and median) against the tile's work budget, and what Qt's own
// reader spends on the same bytes, which keeps no such budget. Goal: every
// honest tile within a fifth of its budget, every crafted one stopped at
// its budget. "work" runs only this part.
//
//   build/benchmarks/bench_map_hostile_tiles [work]

#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileDecoder.h"
#include "platform/kits/map/MapTileLoader.h"
#include "support/CompressedBodies.h"
#include "support/ResidentPeak.h"
#include "support/ThreadCpuTime.h"
#include "support/ThreadedAnswerServer.h"
#include "support/TileImages.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

QString milliseconds(qint64 ns)
{
    return QString::number(double(ns) / 1e6, 'f', 1);
}

void decodeWork(QTextStream &out)
{
    constexpr int runs = 10;
    for (const WorkTile &tile : heaviestHonestTiles() + workBombTiles()) {
        QList<qint64> spent;
        MapTileDecoder::Result result;
        for (int i = 0; i < runs; ++i) {
            result = MapTileDecoder::decode(tile.bytes);
            spent.append(result.workNs);
        }
        std::sort(spent.begin(), spent.end());
        const qint64 qtBegan = threadCpuNs();
        const bool qtDrew = !QImage::fromData(tile.bytes).isNull();
        const qint64 qtSpent = threadCpuNs() - qtBegan;
        const QSize size = [&tile] {
            QBuffer buffer;
            buffer.setData(tile.bytes);
            return QImageReader(&buffer).size();
        }();
        const qint64 budget = MapTileDecoder::workBudgetNs(size.width(), size.height());
        out << tile.name << " (" << size.width() << " px, " << tile.bytes.size() << " bytes): "
            << (result.image.isNull() ? QStringLiteral("refused (%1)").arg(int(result.refusal))
                                      : QStringLiteral("drawn"))
            << " after " << milliseconds(spent.last()) << " ms at most, " << milliseconds(spent.at(runs / 2))
            << " ms median, of a budget of " << milliseconds(budget) << " ms (" << 100 * spent.last() / budget
            << " %); Qt's reader " << (qtDrew ? "drew it" : "drew nothing") << " in " << milliseconds(qtSpent)
            << " ms\n";
        out.flush();
    }
}

QByteArray svgzBomb()
{
    return compressedPadded(svgTileStart, ' ', qint64(1) << 30, "</svg>\n", Wrapping::Gzip).body;
}

QByteArray pngTextBomb()
{
    return pngWithChunksAfterHeader(tilePng(15, 1, 2), compressedTextChunks(200));
}

// Its last scan repeated as often as the size cap allows.
QByteArray jpegScanBomb(int side = 256)
{
    return jpegWithScansUpTo(plainImage(side), MapTileLoader::maximumTileBytes - 4);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    decodeWork(out);
    if (app.arguments().contains(QStringLiteral("work")))
        return 0;

    ThreadedAnswerServer server;
    QTemporaryDir folder;
    const MapTileSource source(server.baseUrl() + QStringLiteral("tiles/{z}/{x}/{y}.png"),
                               QStringLiteral("Benchmark tiles"));
    MapTileCache cache(folder.path() + QStringLiteral("/map-tiles"));

    const auto settle = [](MapTileLoader &loader) {
        QElapsedTimer clock;
        clock.start();
        while (loader.pendingCount() > 0 && clock.elapsed() < 600'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // How long the loader takes over tile, and the resident size before and
    // at most meanwhile.
    struct Measured
    {
        qint64 took;
        double before;
        double peak;
    };
    const auto measure = [&settle](MapTileLoader &loader, const MapTileId &tile) {
        QCoreApplication::processEvents();
        const double before = resetPeakResidentMiB().value_or(0);
        QElapsedTimer clock;
        clock.start();
        loader.setWantedTiles({tile}, 1);
        settle(loader);
        return Measured{clock.elapsed(), before, peakResidentMiB()};
    };
    int column = 0;
    // Whether a good tile comes next, and how long it takes.
    const auto goodTileAfter = [&](MapTileLoader &loader) {
        server.setBody(tilePng(15, 1, 2), "image/png");
        const MapTileId tile{15, column++, 0};
        QElapsedTimer clock;
        clock.start();
        loader.setWantedTiles({tile}, 1);
        settle(loader);
        return loader.cachedTile(tile).isNull() ? QStringLiteral("no good tile after it")
                                                : QStringLiteral("a good tile after it in %1 ms").arg(clock.elapsed());
    };

    const QList<std::pair<QString, QByteArray>> answers{
        {QStringLiteral("SVG padded with 1 GB of blanks, gzipped"), svgzBomb()},
        {QStringLiteral("PNG tile with 200 compressed text chunks of 7.9 MB"), pngTextBomb()},
        {QStringLiteral("progressive JPEG tile, its last scan repeated"), jpegScanBomb()},
        {QStringLiteral("the same with stray bytes after its frame header"), withStrayBytesAfterFrame(jpegScanBomb())},
        {QStringLiteral("the same of 1,024 px"), withStrayBytesAfterFrame(jpegScanBomb(1024))},
        {QStringLiteral("arithmetic-coded JPEG of 1,024 px in 64 scans, every coefficient 4,097"),
         workBombTiles().constFirst().bytes},
    };
    for (const auto &[name, body] : answers) {
        // Over the network.
        {
            MapTileLoader loader(source, &cache);
            server.setBody(body, "image/png");
            const MapTileId tile{15, column++, 0};
            const auto [took, before, peak] = measure(loader, tile);
            const bool shown = !loader.cachedTile(tile).isNull();
            const bool kept = cache.readDiskAndWait(source.tileUrl(tile)).has_value();
            out << name << ", " << body.size() << " bytes on the wire: " << (shown ? "shown" : "not shown") << ", "
                << (kept ? "kept on disk" : "not kept") << ", done with in " << took << " ms; resident "
                << QString::number(before, 'f', 1) << " MiB before, at most " << QString::number(peak, 'f', 1)
                << " MiB; " << goodTileAfter(loader) << "\n";
            out.flush();
        }
        // Kept on disk by an earlier run.
        {
            const MapTileId tile{15, column++, 0};
            const QUrl url = source.tileUrl(tile);
            cache.store(url, body, QDateTime::currentDateTimeUtc().addDays(1));
            (void)cache.readDiskAndWait(url); // written by now
            server.setBody(tilePng(15, 1, 2), "image/png");
            MapTileLoader loader(source, &cache);
            const auto [took, before, peak] = measure(loader, tile);
            const std::optional<MapTileCache::Stored> stored = cache.readDiskAndWait(url);
            out << "  the same kept on disk: " << (stored && stored->bytes == body ? "still kept" : "dropped") << ", "
                << loader.statistics().networkRequests << " request(s), done with in " << took << " ms; resident "
                << QString::number(before, 'f', 1) << " MiB before, at most " << QString::number(peak, 'f', 1)
                << " MiB\n";
            out.flush();
        }
    }

    // The JPEGs decoded alone, on this thread, and the largest JPEG tile
    // within the bounds.
    const QByteArray largest = progressiveJpeg(noiseImage(MapTileDecoder::maximumTileSide),
                                               MapTileDecoder::maximumJpegScans);
    const QString largestName =
        QStringLiteral("a progressive JPEG of 1,024 px in 64 scans, %1 bytes").arg(largest.size());
    for (const auto &[name, body] : answers.mid(2) + QList<std::pair<QString, QByteArray>>{{largestName, largest}}) {
        QElapsedTimer clock;
        clock.start();
        const MapTileDecoder::Result result = MapTileDecoder::decode(body);
        out << name << ", decoded alone: " << (result.image.isNull() ? "no picture" : "a picture") << " in "
            << clock.elapsed() << " ms, " << result.scans << " scans begun, " << result.bytesRead << " of "
            << body.size() << " bytes read\n";
    }

    // A cache let go while its worker decodes, as the app quits: the
    // largest JPEG tile within the bounds and the last of the answers, by
    // turns, a hundred times.
    {
        auto decoding = std::make_unique<MapTileCache>(folder.path() + QStringLiteral("/going"));
        QObject context;
        int decoded = 0;
        for (int i = 0; i < 100; ++i) {
            for (const QByteArray *bytes : {&largest, &answers.last().second})
                decoding->decode(*bytes, &context, [&decoded](const QImage &, MapTileDecoder::Refusal) { ++decoded; });
        }
        QElapsedTimer started;
        started.start();
        while (started.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer clock;
        clock.start();
        decoding.reset();
        out << "a tile cache let go 300 ms into 200 decodes (that one and the last answer, by turns; " << decoded
            << " done): gone in " << clock.elapsed() << " ms\n";
    }
    return 0;
}
