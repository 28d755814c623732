// What TCP itself makes of a slow link that the kernel shapes (loopback in a
// network namespace of the program's own, MTU 1,500, a token bucket of the
// link's rate, a burst of 1,600 bytes and a queue of 5 s): views of honest
// tiles of 15 to 30 KB fetched by a plain client that lets nothing go, every
// tile asked at once, on Qt's managers of six connections each (two, 12
// connections, as the map's two lanes of tiles; three, 18, with its third),
// answered at once by a loopback server.
// For each view and run: when the view was whole beside its bytes' time at
// the link's rate, the time to each answer's first byte, the silences
// within answers (the longest of any that came on after it), the bytes
// each lot brought, and what the link sent and dropped. With --json, every
// answer's trace (asked, head, each lot of bytes, end) goes to a file, to
// calibrate a simulated link by and to summarise it the same way.
// Views of 12, 20 and 30 tiles at 3, 6 and 12 KB/s, and 30 at 30 KB/s,
// unless --views names others.
//
//   build/benchmarks/bench_map_kernel_link_traces [--views 3000x12,6000x30,...] [--connections 12,18]
//                                                 [--runs N] [--queue-ms MS] [--json FILE]

#include "support/HonestTileView.h"
#include "support/LinkTrace.h"
#include "support/LoadAverage.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlainTileFetch.h"
#include "support/ShapedLoopback.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <utility>

namespace {

QString seconds(double ms)
{
    return QString::number(ms / 1000.0, 'f', 1);
}

std::optional<QList<std::pair<int, int>>> viewsFrom(const QString &text)
{
    QList<std::pair<int, int>> views;
    for (const QString &item : text.split(u',', Qt::SkipEmptyParts)) {
        bool rateOk = false, countOk = false;
        const int rate = item.section(u'x', 0, 0).toInt(&rateOk);
        const int count = item.section(u'x', 1, 1).toInt(&countOk);
        if (!rateOk || !countOk || rate <= 0 || count < 2)
            return std::nullopt;
        views.append({rate, count});
    }
    return views;
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread starts: the link is this process's alone.
    ShapedLoopback::enter();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Traces of honest tile views fetched plainly over a shaped loopback."));
    parser.addHelpOption();
    const QCommandLineOption viewsOption(QStringLiteral("views"), QStringLiteral("Views as RATExTILES, by commas."),
                                         QStringLiteral("views"),
                                         QStringLiteral("3000x12,3000x20,3000x30,6000x12,6000x20,6000x30,12000x12,"
                                                        "12000x20,12000x30,30000x30"));
    const QCommandLineOption connectionsOption(QStringLiteral("connections"),
                                               QStringLiteral("Connections of the client, by commas (6 a lane)."),
                                               QStringLiteral("counts"), QStringLiteral("12,18"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each view."),
                                        QStringLiteral("count"), QStringLiteral("1"));
    const QCommandLineOption queueOption(QStringLiteral("queue-ms"), QStringLiteral("The link's queue."),
                                         QStringLiteral("ms"), QString::number(ShapedLoopback::defaultQueueMs));
    const QCommandLineOption placementOption(
        QStringLiteral("on-loopback"),
        QStringLiteral("The filter as loopback's own queue, its drops the sender's (else past loopback, the link's)."));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Writes every answer's trace there."),
                                        QStringLiteral("file"));
    parser.addOptions(
        {viewsOption, connectionsOption, runsOption, queueOption, placementOption, jsonOption});
    parser.process(app);

    const std::optional<QList<std::pair<int, int>>> views = viewsFrom(parser.value(viewsOption));
    QList<int> lanes;
    for (const QString &item : parser.value(connectionsOption).split(u',', Qt::SkipEmptyParts)) {
        const int connections = item.toInt();
        if (connections <= 0 || connections % 6 != 0) {
            err << "connections come six a lane: " << item << "\n";
            return 2;
        }
        lanes.append(connections / 6);
    }
    const int runs = std::max(parser.value(runsOption).toInt(), 1);
    const int queueMs = std::max(parser.value(queueOption).toInt(), 1);
    if (!views) {
        err << "views are RATExTILES by commas, e.g. 3000x12,6000x30\n";
        return 2;
    }
    if (!ShapedLoopback::entered()) {
        err << "no shaped loopback: " << ShapedLoopback::failure() << "\n";
        return 1;
    }
    const QString congestion = ShapedLoopback::congestionControl();
    const ShapedLoopback::Placement placement = parser.isSet(placementOption) ? ShapedLoopback::Placement::OnLoopback
                                                                               : ShapedLoopback::Placement::PastLoopback;

    QJsonArray traces;
    const auto save = [&] {
        if (!parser.isSet(jsonOption))
            return true;
        QSaveFile file(parser.value(jsonOption));
        const QJsonObject document{{QStringLiteral("mtu"), ShapedLoopback::mtu},
                                   {QStringLiteral("congestionControl"), congestion},
                                   {QStringLiteral("filter"), ShapedLoopback::placementText(placement)},
                                   {QStringLiteral("burstBytes"), ShapedLoopback::burstBytes},
                                   {QStringLiteral("traces"), traces}};
        return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(document).toJson(QJsonDocument::Compact)) >= 0
               && file.commit();
    };
    for (int run = 1; run <= runs; ++run) {
        for (const auto &[rate, count] : *views) {
            for (const int laneCount : std::as_const(lanes)) {
                if (!ShapedLoopback::shape(rate, queueMs, placement) || !ShapedLoopback::drain()) {
                    err << "cannot shape loopback: " << ShapedLoopback::failure() << "\n";
                    return 1;
                }
                LoopbackHttpServer server;
                if (!server.listen())
                    return 1;
                const HonestTileView view(count);
                view.serveOn(server);
                const std::optional<ShapedLoopback::Statistics> before = ShapedLoopback::statistics();
                const qint64 bytesMs = view.bodyBytes() * 1000 / rate;
                LinkTrace trace = fetchPlainly(server, view.paths(), view.sizes(), laneCount,
                                               std::max<qint64>(120'000, 4 * bytesMs));
                const std::optional<ShapedLoopback::Statistics> after = ShapedLoopback::statistics();
                trace.name = QStringLiteral("%1KBps-%2tiles-%3conns-run%4")
                                 .arg(double(rate) / 1000.0)
                                 .arg(count)
                                 .arg(laneCount * 6)
                                 .arg(run);
                trace.rate = rate;
                trace.queueMs = queueMs;
                if (before && after) {
                    const ShapedLoopback::Statistics link = after->since(*before);
                    trace.linkSentBytes = link.sentBytes;
                    trace.linkSentPackets = link.sentPackets;
                    trace.linkDropped = link.dropped;
                }
                const LinkTraceSummary summary = summarize(trace);
                out << trace.name << ": " << count << " tiles of 15-30 KB (" << view.bodyBytes() / 1000
                    << " KB, their bytes' time " << seconds(double(bytesMs)) << " s) on " << laneCount * 6
                    << " connections at " << double(rate) / 1000.0 << " KB/s (" << congestion << ", filter "
                    << ShapedLoopback::placementText(placement) << "): " << summary.text() << "; link "
                    << (before && after ? after->since(*before).text() : QStringLiteral("not counted"))
                    << "; load average " << loadAverage() << "\n";
                out.flush();
                traces.append(trace.toJson());
                if (!save()) {
                    err << "cannot write " << parser.value(jsonOption) << "\n";
                    return 1;
                }
            }
        }
    }
    return 0;
}
