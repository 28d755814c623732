// The map's tiles over a slow link that the kernel makes: the loader and
// its cache against the loopback server in a network namespace of the
// test's own, every packet through one token bucket whose drops are the
// link's (ShapedLoopback), the server sending each answer at once. What the
// paced server of the other map tests hands out evenly, TCP here gets by
// turns, in segments, with queueing, drops and retransmissions, as on a
// real slow link.
//
// Each row runs in a process of its own (registered with CTest one by one),
// as the namespace is the process's.
//
// What a view takes is set beside TCP's own time for it, measured at the
// same moment on twin links (ShapedLoopback::twin()): plain clients that
// let nothing go fetch the same tiles, each from a server of its own, over
// as many connections as the map's two lanes open, through a filter set as
// the map's is. The machine's load is then the same for all; only TCP's
// luck on each link differs.

#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "support/HonestTileView.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MapTileAnswers.h"
#include "support/PlainTileFetch.h"
#include "support/ShapedLoopback.h"
#include "support/TileImages.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A view's time at most, for TCP's own time beside it: the slowest of
// tcpRuns plain fetches.
constexpr double boundTimesTcp = 1.4;
constexpr std::size_t tcpRuns = 3;

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

// Figures go out as they come, whatever captures Qt's messages meanwhile.
void say(const QString &line)
{
    QTextStream out(stdout);
    out << QTest::currentTestFunction() << '(' << QTest::currentDataTag() << "): " << line << '\n';
    out.flush();
}

// One map's loader over a fresh cache, and when each tile was drawn, on a
// clock started with it.
class MapRun
{
public:
    explicit MapRun(const LoopbackHttpServer &server)
        : m_cache(m_folder.path() + QStringLiteral("/map-tiles")),
          m_loader(MapTileSource(server.baseUrl() + QStringLiteral("tiles/{z}/{x}/{y}.png"), QString()), &m_cache)
    {
        m_clock.start();
        m_deadline.setSingleShot(true);
        m_deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        QObject::connect(&m_loader, &MapTileLoader::tileLoaded, &m_loader, [this](const MapTileId &tile) {
            if (!m_drawnAt.contains(tile))
                m_drawnAt.insert(tile, m_clock.elapsed());
            if (m_done && m_done())
                m_loop.quit();
        });
    }
    Q_DISABLE_COPY_MOVE(MapRun)

    [[nodiscard]] qint64 now() const { return m_clock.elapsed(); }
    [[nodiscard]] qint64 drawnAt(const MapTileId &tile) const { return m_drawnAt.value(tile, -1); }
    [[nodiscard]] bool allDrawn(const QList<MapTileId> &tiles) const
    {
        return std::all_of(tiles.cbegin(), tiles.cend(), [this](const MapTileId &t) { return m_drawnAt.contains(t); });
    }
    [[nodiscard]] qsizetype drawnOf(const QList<MapTileId> &tiles) const
    {
        return std::count_if(tiles.cbegin(), tiles.cend(), [this](const MapTileId &t) { return m_drawnAt.contains(t); });
    }
    // The time the last of them was drawn; -1 while one is not.
    [[nodiscard]] qint64 wholeAt(const QList<MapTileId> &tiles) const
    {
        qint64 last = 0;
        for (const MapTileId &tile : tiles) {
            const qint64 at = m_drawnAt.value(tile, -1);
            if (at < 0)
                return -1;
            last = std::max(last, at);
        }
        return last;
    }
    [[nodiscard]] const MapTileLoader &loader() const { return m_loader; }
    // What the map logged, each line once with how often it came.
    [[nodiscard]] QString logged() const { return m_log.counted(QStringLiteral("zuvel.platform.map")); }

    // Names the wanted tiles from within the event loop, as the map does
    // from its timer (the replies the loader lets go are deleted later).
    void want(const QList<MapTileId> &tiles, int urgentCount)
    {
        QTimer::singleShot(0, &m_loader, [this, tiles, urgentCount] {
            m_loader.setWantedTiles(tiles, urgentCount);
            m_loop.quit();
        });
        m_loop.exec();
    }
    // Has runUntil() look at its done() again now.
    void wake() { m_loop.quit(); }
    // Runs the event loop until done() after a tile is drawn (or wake()), or
    // until the clock says untilMs; whether done() is true.
    bool runUntil(qint64 untilMs, const std::function<bool()> &done)
    {
        m_done = done;
        // Until the clock says so, whenever the timer fires.
        while (!done() && now() < untilMs) {
            m_deadline.start(std::chrono::milliseconds(untilMs - now()));
            m_loop.exec();
            m_deadline.stop();
        }
        m_done = nullptr;
        return done();
    }

private:
    QTemporaryDir m_folder;
    // Every answer let go named, the quiet ones too.
    LogCapture m_log{QStringLiteral("zuvel.platform.map.debug=true")};
    MapTileCache m_cache;
    MapTileLoader m_loader;
    QElapsedTimer m_clock;
    QHash<MapTileId, qint64> m_drawnAt;
    QEventLoop m_loop;
    QTimer m_deadline;
    std::function<bool()> m_done;
};

} // namespace

class tst_MapTileKernelLink : public QObject
{
    Q_OBJECT

private slots:
    void honestLink_data();
    void honestLink();
    void panPastTrickles_data();
    void panPastTrickles();
};

// A view of honest tiles of 15 to 30 KB on the kernel's link: every tile
// drawn within boundTimesTcp of TCP's own time for the view, taken beside
// it, and nothing let go, nothing thrown away; the same where the server
// sends a 103 Early Hints before each tile (on its own, as a server that
// hints while it makes the answer does).
//
// TCP's own time varies a great deal from run to run: drops here are the
// link's, and TCP backs a connection off for each retransmission lost, so
// that a connection may lie silent for minutes while the others take the
// link, and the view is whole when the unluckiest one is. At 3 KB/s, 38
// plain runs of 12 tiles took 106 to 166 s, 30 runs of 30 tiles 260 to
// 367 s; their first bytes came up to 159 s after their request (a
// handshake or a request lost and sent again after long back-offs), and a
// connection lay silent mid-answer for up to 278 s while the others came.
// A bound made of the slowest of them let a view half again as slow as
// TCP beside it pass. One made of a single plain run beside the view fails
// an honest view now and then, one run lucky, the other not; against the
// slower of two, 37 honest views came to 0.70-1.38 times it, too near the
// bound to be green every time: the slowest of tcpRuns is TCP's own time
// here.
//
// The map waits on TCP as TCP waits: a silence on a connection made and
// begun is TCP's to end (its keep-alive probes tell a peer gone), a
// handshake backing off likewise, and an answer not begun on a connection
// made is waited for TCP's recovery of its first segment. So on this honest
// link no request is cut and no byte received is thrown away; what the
// link carried for the map beyond what it carried for TCP's own (TCP's
// luck with its retransmissions, the keep-alive probes) is at most a
// quarter of the view's.
void tst_MapTileKernelLink::honestLink_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("interim");
    QTest::newRow("3KBps-12tiles") << 3000 << 12 << false;
    QTest::newRow("3KBps-30tiles") << 3000 << 30 << false;
    QTest::newRow("3KBps-12tiles-103") << 3000 << 12 << true;
}

void tst_MapTileKernelLink::honestLink()
{
    QFETCH(int, rate);
    QFETCH(int, count);
    QFETCH(bool, interim);
    SHAPED_LOOPBACK_REQUIRE(rate);
    // Nothing of an earlier row (run in the same process) left on the link.
    QVERIFY(ShapedLoopback::drain());
    const HonestTileView view(count);
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    // The 103 a tenth of a second ahead of the answer: Qt reads it alone.
    view.serveOn(server, [interim](const ScriptedAnswer &answer) {
        return interim ? answer.afterInterim(103).hintedAhead(100) : answer;
    });
    // TCP beside the map, tcpRuns times: each a plain fetch over as many
    // connections as the map's two lanes, on a twin link of its own.
    std::array<LoopbackHttpServer, tcpRuns> plainServers;
    std::vector<ShapedLoopback::Statistics> tcpBefore;
    for (LoopbackHttpServer &plainServer : plainServers) {
        QVERIFY(plainServer.listen());
        view.serveOn(plainServer);
        SHAPED_LOOPBACK_TWIN_REQUIRE(plainServer.port());
        const std::optional<ShapedLoopback::Statistics> counted = ShapedLoopback::statistics(plainServer.port());
        QVERIFY(counted);
        tcpBefore.push_back(*counted);
    }
    const std::optional<ShapedLoopback::Statistics> before = ShapedLoopback::statistics();
    QVERIFY(before);

    // What the link cannot beat: the answers' bodies at its rate, less the
    // bucket's first burst.
    const qint64 bytesMs = (view.bodyBytes() - ShapedLoopback::burstBytes) * 1000 / rate;
    MapRun map(server);
    std::vector<std::unique_ptr<PlainTileFetch>> plains;
    for (LoopbackHttpServer &plainServer : plainServers) {
        plains.push_back(std::make_unique<PlainTileFetch>(plainServer, view.paths(), view.sizes(), 2));
        QObject::connect(plains.back().get(), &PlainTileFetch::finished, &map.loader(), [&map] { map.wake(); });
    }
    for (const auto &plain : plains)
        plain->start();
    map.want(view.tiles, int(view.tiles.size()));
    const auto tcpDone = [&plains] {
        return std::all_of(plains.cbegin(), plains.cend(), [](const auto &plain) { return plain->isFinished(); });
    };
    // Within QTEST_FUNCTION_TIMEOUT, whatever the link does.
    constexpr qint64 capMs = 540'000;
    const bool tcpWhole = map.runUntil(capMs, tcpDone);
    QStringList tcpTimes;
    qint64 tcpMs = 0;
    qint64 tcpLinkBytes = 0;
    QStringList tcpLinks;
    for (std::size_t i = 0; i < plains.size(); ++i) {
        const LinkTrace tcp = plains.at(i)->trace();
        const LinkTraceSummary summary = summarize(tcp);
        // TCP's own time is one where every answer came whole.
        QVERIFY2(tcpWhole && summary.whole == summary.answers,
                 qPrintable(QStringLiteral("TCP's own fetch not whole within %1 s: %2").arg(seconds(capMs), summary.text())));
        tcpMs = std::max(tcpMs, qint64(tcp.endMs));
        tcpTimes.append(seconds(qint64(tcp.endMs)));
        const std::optional<ShapedLoopback::Statistics> after = ShapedLoopback::statistics(plainServers.at(i).port());
        QVERIFY(after);
        const ShapedLoopback::Statistics tcpLink = after->since(tcpBefore.at(i));
        tcpLinkBytes = std::max(tcpLinkBytes, tcpLink.sentBytes);
        tcpLinks.append(tcpLink.text());
    }
    const qint64 boundMs = std::min(capMs, qint64(double(tcpMs) * boundTimesTcp));
    const bool whole = map.runUntil(boundMs, [&] { return map.allDrawn(view.tiles); });
    const qint64 wholeAt = whole ? map.wholeAt(view.tiles) : map.now();
    const std::optional<ShapedLoopback::Statistics> after = ShapedLoopback::statistics();
    QVERIFY(after);
    const ShapedLoopback::Statistics link = after->since(*before);
    // What the link carried for the map beyond what it carried for TCP's
    // own: what the server sent that the map let go unread, and what TCP
    // sent again more.
    const qint64 linkThrownAway = link.sentBytes - tcpLinkBytes;

    QList<qint64> times;
    for (const MapTileId &tile : view.tiles)
        times.append(map.drawnAt(tile));
    // Drawn ones first, in order; then those not drawn (-1).
    std::sort(times.begin(), times.end(), [](qint64 a, qint64 b) { return a >= 0 && (b < 0 || a < b); });
    QStringList drawn;
    for (const qint64 at : std::as_const(times))
        drawn.append(at >= 0 ? seconds(at) : QStringLiteral("-"));
    const MapTileLoader::Statistics statistics = map.loader().statistics();
    // Every request asked again, as one was cut (or never began).
    const int cut = int(statistics.networkRequests) - int(view.tiles.size());
    say(QStringLiteral("%1 of %2 tiles drawn by %3 s, %4 times the slowest of TCP's own %5 s beside it (bound %6 s); the bytes' time "
                       "%7 s; drawn at %8 s; %9 answers cut, %10 failed (%11 asked by the map, %18 by the "
                       "server), %12 bytes received of the view's %13, %19 more on the link than TCP's; %14 connections "
                       "open at the end; %15; link %16; TCP's links %17")
            .arg(map.drawnOf(view.tiles))
            .arg(view.tiles.size())
            .arg(seconds(wholeAt))
            .arg(QString::number(double(wholeAt) / double(std::max<qint64>(tcpMs, 1)), 'f', 2))
            .arg(tcpTimes.join(QStringLiteral(" and ")), seconds(boundMs), seconds(bytesMs), drawn.join(u' '))
            .arg(cut)
            .arg(statistics.networkFailures)
            .arg(statistics.networkRequests)
            .arg(statistics.bytesReceived)
            .arg(view.bodyBytes())
            .arg(server.openConnections().size())
            .arg(map.logged(), link.text(), tcpLinks.join(QStringLiteral("; ")))
            .arg(server.requestCount())
            .arg(linkThrownAway));

    // The link was the kernel's: the answers went through its filter, and
    // came no sooner than its rate lets them.
    QVERIFY2(link.sentBytes >= view.bodyBytes(), qPrintable(link.text()));
    if (whole)
        QVERIFY2(wholeAt >= bytesMs, qPrintable(QStringLiteral("whole at %1 s, before the bytes' time %2 s: the link "
                                                               "was not shaped")
                                                    .arg(seconds(wholeAt), seconds(bytesMs))));
    QVERIFY2(whole, qPrintable(QStringLiteral("%1 of %2 tiles within %3 s, the slowest of TCP's own times beside it %4 s")
                                   .arg(map.drawnOf(view.tiles))
                                   .arg(view.tiles.size())
                                   .arg(seconds(boundMs), seconds(tcpMs))));
    const qint64 thrownAway = qint64(statistics.bytesReceived) - view.bodyBytes();
    QVERIFY2(thrownAway == 0, qPrintable(QStringLiteral("%1 bytes thrown away, of %2").arg(thrownAway).arg(view.bodyBytes())));
    QVERIFY2(cut == 0 && statistics.networkFailures == 0,
             qPrintable(QStringLiteral("%1 answers cut, %2 failed").arg(cut).arg(statistics.networkFailures)));
    QVERIFY2(!map.loader().isServerAway() && !map.logged().contains(u"does not answer"), qPrintable(map.logged()));
    QVERIFY2(linkThrownAway <= view.bodyBytes() / 4,
             qPrintable(QStringLiteral("%1 bytes more on the link than for TCP's own, of a view of %2")
                            .arg(linkThrownAway)
                            .arg(view.bodyBytes())));
}

// Two tiles in three trickle at rate bytes a second, claiming 30 KB, on a
// kernel link of 30 KB/s: a view of 40 tiles (some 27 trickling) stands
// 30 s, then pans a screen: every good tile of the new view is drawn
// within the bound of the pan.
void tst_MapTileKernelLink::panPastTrickles_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("boundMs");
    QTest::newRow("trickle-40Bps") << 40 << qint64(20'000);
}

void tst_MapTileKernelLink::panPastTrickles()
{
    QFETCH(int, rate);
    QFETCH(qint64, boundMs);
    constexpr int linkRate = 30'000;
    SHAPED_LOOPBACK_REQUIRE(linkRate);
    QVERIFY(ShapedLoopback::drain());
    LoopbackHttpServer server;
    QVERIFY(server.listen());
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
    const std::optional<ShapedLoopback::Statistics> before = ShapedLoopback::statistics();
    QVERIFY(before);

    constexpr int firstX = 200, firstY = 200;
    const QList<MapTileId> first = tilesOfView(firstX, firstY, 8, 5);
    MapRun map(server);
    map.want(first, int(first.size()));
    map.runUntil(30'000, [] { return false; });
    int tricklingAsked = 0;
    for (const RecordedRequest &request : server.requests()) {
        const std::optional<TilePath> path = tilePathOf(request.path);
        tricklingAsked += path && !good(MapTileId{path->z, path->x, path->y}) ? 1 : 0;
    }

    const QList<MapTileId> view = tilesOfView(firstX + 8, firstY, 8, 5);
    QList<MapTileId> waited;
    for (const MapTileId &tile : view) {
        if (good(tile))
            waited.append(tile);
    }
    const qint64 pannedAt = map.now();
    const int requestsBefore = server.requestCount();
    map.want(view, int(view.size()));
    const bool whole = map.runUntil(pannedAt + boundMs, [&] { return map.allDrawn(waited); });
    const std::optional<ShapedLoopback::Statistics> after = ShapedLoopback::statistics();
    QVERIFY(after);
    const ShapedLoopback::Statistics link = after->since(*before);

    QList<qint64> times;
    qint64 goodBytes = 0;
    for (const MapTileId &tile : std::as_const(waited)) {
        times.append(map.drawnAt(tile) >= 0 ? map.drawnAt(tile) - pannedAt : -1);
        goodBytes += tilePng(tile.z, tile.x, tile.y).size();
    }
    // Drawn ones first, in order; then those not drawn (-1).
    std::sort(times.begin(), times.end(), [](qint64 a, qint64 b) { return a >= 0 && (b < 0 || a < b); });
    QStringList drawn;
    for (const qint64 at : std::as_const(times))
        drawn.append(at >= 0 ? seconds(at) : QStringLiteral("-"));
    say(QStringLiteral("%1 trickling asked for in the first 30 s; panned: %2 of the %3 good tiles drawn within %4 s, at "
                       "%5 s from the pan; %6 requests after it; %7; link %8")
            .arg(tricklingAsked)
            .arg(map.drawnOf(waited))
            .arg(waited.size())
            .arg(seconds(boundMs), drawn.join(u' '))
            .arg(server.requestCount() - requestsBefore)
            .arg(map.logged(), link.text()));

    // The row did its work: trickles held the map's connections (two lanes
    // of six) before the pan, and the tiles came through the kernel's filter.
    QVERIFY2(tricklingAsked >= 2 * MapTileLoader::connectionsPerHost,
             qPrintable(QStringLiteral("%1 trickling tiles asked for").arg(tricklingAsked)));
    QVERIFY2(link.sentBytes >= goodBytes, qPrintable(link.text()));
    QVERIFY2(whole, qPrintable(QStringLiteral("%1 of %2 good tiles within %3 s of the pan")
                                   .arg(map.drawnOf(waited))
                                   .arg(waited.size())
                                   .arg(seconds(boundMs))));
}

int main(int argc, char *argv[])
{
    // First, while the process has one thread: the namespace is then the
    // whole process's.
    ShapedLoopback::enter();
    // A row waits on the link for up to some eight minutes: longer than Qt
    // Test's own five a function, within CTest's ten.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "560000");
    QGuiApplication app(argc, argv);
    tst_MapTileKernelLink test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MapTileKernelLink.moc"
