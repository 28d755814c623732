#include "platform/foundation/Reachability.h"
#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MapTileAnswers.h"
#include "support/TileImages.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>

// What a map's person waits on, as its tile server and the link to it
// behave: the view after the server failed for a while or the network went,
// the view's tiles beside answers that trickle and over slow links, and a
// view that stands still.
class tst_MapTileWaits : public QObject
{
    Q_OBJECT
private:
    LoopbackHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;

    MapTileSource source() const
    {
        return MapTileSource(m_server.baseUrl() + u"tiles/{z}/{x}/{y}.png"_qs, u"Test tiles"_qs);
    }
    QString cacheFolder() const { return m_dir->path() + u"/map-tiles"_qs; }

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init()
    {
        m_server.reset();
        m_server.setLinkRate(0);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { LOOPBACK_VERIFY_NO_UNEXPECTED(m_server); }

    // A server that fails for a while, or a network that goes, then comes
    // back. While it is away the view's tiles wait, and one of them at a
    // time is asked on a short pace (here the retry pause, 400 ms, then
    // twice it); once it answers, the whole view comes at once. However
    // long it was away, the view is whole within about a pace of its
    // return (standing for half a minute in the app), whatever page the
    // failure came with; when the system says its network is back, or the
    // map is shown again, at once. Each row: the failure, how long, how the
    // return is heard; then when the view is whole after the return, and
    // how many requests went out while it was away.
    void viewComesBackWithTheServer_data()
    {
        QTest::addColumn<int>("status");            // 0: the network is gone (connections refused)
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("awayMs");
        QTest::addColumn<QString>("heard");         // "pace", "network-back", "shown-again"
        QTest::addColumn<int>("retryPauseMs");
        QTest::addColumn<bool>("pageTrickles");  // some 40 bytes a second

        const QByteArray none;
        for (const int status : {500, 502, 503, 429}) {
            for (const auto &[name, page] : {std::pair{"without-a-page", none}, std::pair{"with-a-line", lineOfText},
                                             std::pair{"with-a-page", webServerPage}}) {
                QTest::newRow(qPrintable(u"%1-%2-for-1-s"_qs.arg(status).arg(QLatin1StringView(name))))
                    << status << page << 1000 << u"pace"_qs << 400 << false;
            }
        }
        // Standing for minutes in the app.
        QTest::newRow("503-without-a-page-for-8-s") << 503 << none << 8000 << u"pace"_qs << 400 << false;
        QTest::newRow("503-with-a-page-for-8-s") << 503 << webServerPage << 8000 << u"pace"_qs << 400 << false;
        QTest::newRow("503-with-a-page-that-trickles-for-8-s") << 503 << webServerPage << 8000 << u"pace"_qs << 400
                                                                << true;
        QTest::newRow("429-with-a-line-for-8-s") << 429 << lineOfText << 8000 << u"pace"_qs << 400 << false;
        QTest::newRow("network-gone-for-8-s") << 0 << none << 8000 << u"pace"_qs << 400 << false;
        // The pace long (half a minute and more): only the news brings the
        // view back this soon.
        QTest::newRow("network-gone-then-back") << 0 << none << 3000 << u"network-back"_qs << 15'000 << false;
        QTest::newRow("503-then-the-map-shown-again") << 503 << webServerPage << 3000 << u"shown-again"_qs << 15'000
                                                      << false;
    }
    void viewComesBackWithTheServer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, page);
        QFETCH(int, awayMs);
        QFETCH(QString, heard);
        QFETCH(int, retryPauseMs);
        QFETCH(bool, pageTrickles);
        bool away = true;
        m_server.onPathsUnder("GET", "/tiles/", [&away, status, page, pageTrickles](const RecordedRequest &r) {
            if (!away)
                return tileAnswer(r);
            const ScriptedAnswer failure = ScriptedAnswer::raw(status, page, "text/html");
            return pageTrickles ? failure.inParts(int(page.size()), 25) : failure;
        });
        QList<MapTileId> view;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x)
                view.append(MapTileId{6, x, y});
        }
        if (status == 0) {
            m_server.refuseConnections();
            Reachability::setSystemStatusProvider([] { return Reachability::Status::NotReachable; });
        }
        const auto networkBack = qScopeGuard([] { Reachability::setSystemStatusProvider(nullptr); });
        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setRetryPause(retryPauseMs);
        loader.setWantedTiles(view, int(view.size()));
        QTRY_VERIFY_WITH_TIMEOUT(loader.statistics().networkFailures >= 2, 10000);
        QTest::qWait(awayMs);

        // Back.
        const quint64 askedWhileAway = loader.statistics().networkRequests;
        away = false;
        if (status == 0) {
            QVERIFY(m_server.listenAgain());
            if (heard == u"network-back")
                Reachability::setSystemStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        }
        QElapsedTimer sinceBack;
        sinceBack.start();
        if (heard == u"shown-again") {
            loader.setWantedTiles({}, 0);
            loader.setWantedTiles(view, int(view.size()));
        }
        const auto whole = [&] {
            return std::all_of(view.cbegin(), view.cend(), [&](const MapTileId &t) { return !loader.cachedTile(t).isNull(); });
        };
        // The next probe within two paces, or the news (the network's is
        // looked at every second while it is gone); and some room for a
        // busy machine.
        const int within = heard == u"pace" ? 2 * retryPauseMs + 1500 : 2500;
        QVERIFY2(QTest::qWaitFor(whole, within + 10'000), "the view never came back");
        QVERIFY2(sinceBack.elapsed() <= within, qPrintable(QString::number(sinceBack.elapsed())));
        // The view, then one probe a pace at most.
        const quint64 mostWhileAway = quint64(view.size()) + quint64(awayMs / retryPauseMs) + 2;
        QVERIFY2(askedWhileAway <= mostWhileAway, qPrintable(QString::number(askedWhileAway)));
        // Each tile once more, and none of it taken for no tile.
        QCOMPARE(loader.statistics().networkRequests - askedWhileAway, quint64(view.size()));
        QCOMPARE(mapLines(log), QStringList());
        QCOMPARE(serverLines(log),
                 (QStringList{u"zuvel.platform.map: the map tile server does not answer; one tile at a time is asked until it does"_qs,
                              u"zuvel.platform.map: the map tile server answers again"_qs}));
        QVERIFY2(!log.text().contains(u"Internal problem"), qPrintable(log.text()));
    }

    // A tile's answer is judged by how its bytes come, from when its
    // request goes out, and by what the view waits for. Eight tiles whose
    // answers trickle take eight of the tiles' twelve connections; good
    // tiles asked for before them come at once, and good tiles asked for
    // after them come a deadline after they were asked for at the latest,
    // whatever the trickle's rate (below the floor it is dropped as
    // trickling; above it, a trickle far slower than the good tiles came
    // gives its connection to a good tile waiting) or the size it claims.
    // Tiles over a slow link that every connection shares come as fast as
    // it brings them, however long past the deadline, each asked for once,
    // more of them than the tiles' lanes hold too. The deadline (2 s) and
    // the retry pause (1.5 s) stand
    // for 20 s and 15 s, and the tiles are a tenth of a map's (1.5-3 KB for
    // 15-30 KB), so each link keeps its rate. Each row says when the good
    // tiles come, from when they were asked for: none before notBefore, all
    // by within.
    void tilesComeAsTheLinkAllows_data()
    {
        QTest::addColumn<int>("linkRate");      // bytes a second all connections share; 0: loopback's own
        QTest::addColumn<int>("tricklers");     // tiles whose answers trickle
        QTest::addColumn<int>("trickleRate");   // bytes a second each
        QTest::addColumn<int>("claimed");       // bytes each trickle announces
        QTest::addColumn<int>("goodAfterMs");   // the good tiles asked for this long after the trickles; -1: before them
        QTest::addColumn<QList<int>>("sizes");  // of the good tiles' answers
        QTest::addColumn<int>("notBefore");     // ms
        QTest::addColumn<int>("within");        // ms
        QTest::addColumn<QStringList>("logged"); // what lines of the log may say
        QTest::addColumn<int>("deadlineMs");

        constexpr int deadline = 2000;
        constexpr int retryPause = 1500;
        const QString trickled = u"zuvel.platform.map: a map tile answer that trickled was dropped"_qs;
        const QString heldUp = u"zuvel.platform.map: a map tile answer that held other tiles up was dropped"_qs;
        const QList<int> eight(8, 2000);
        QTest::newRow("good-tiles-with-8-trickling-at-2-Bps")
            << 0 << 8 << 2 << 2000 << 0 << eight << 0 << deadline + deadline / 2 << QStringList{trickled} << deadline;
        for (const int rate : {16, 40, 64, 100}) {
            for (const int claimed : {30'000, int(MapTileLoader::maximumTileBytes)}) {
                const QString trickle = u"trickles-of-%1-Bps-claiming-%2-KB"_qs.arg(rate).arg(claimed / 1000);
                QTest::newRow(qPrintable(u"good-tiles-before-"_qs + trickle))
                    << 0 << 8 << rate << claimed << -1 << eight << 0 << deadline / 2
                    << QStringList{trickled, heldUp} << deadline;
                QTest::newRow(qPrintable(u"good-tiles-after-"_qs + trickle))
                    << 0 << 8 << rate << claimed << 500 << eight << 0 << deadline + deadline / 2
                    << QStringList{trickled, heldUp} << deadline;
            }
        }
        const QList<int> nine{1500, 1700, 1900, 2100, 2300, 2500, 2700, 2900, 3000};
        for (const int rate : {1000, 3000, 6000, 9000, 12000}) {
            // The bodies and some 200 bytes of head each at the link's rate,
            // a quarter more for its turns, and a deadline.
            const int linkMs = int((std::accumulate(nine.cbegin(), nine.cend(), 0) + 9 * 200) * 1000LL / rate);
            QTest::newRow(qPrintable(u"slow-link-of-%1-KBps"_qs.arg(rate / 1000)))
                << rate << 0 << 0 << 0 << 0 << nine << 0 << linkMs + linkMs / 4 + deadline << QStringList() << deadline;
        }
        // More tiles than the tiles' lanes hold, as a desktop window shows:
        // those waiting for a connection take none from an honest answer.
        // Heads are not a tenth of a map's: a deadline of 5 s lets those of
        // eighteen connections sharing the link come as in the app.
        for (const auto &[rate, count] : {std::pair{3000, 20}, std::pair{3000, 30}, std::pair{6000, 30}}) {
            QList<int> sizes;
            for (int i = 0; i < count; ++i)
                sizes.append(1500 + 1500 * i / (count - 1));
            const int bytes = std::accumulate(sizes.cbegin(), sizes.cend(), 0) + count * 200;
            const int linkMs = int(bytes * 1000LL / rate);
            QTest::newRow(qPrintable(u"slow-link-of-%1-KBps-carrying-%2-tiles"_qs.arg(rate / 1000).arg(count)))
                << rate << 0 << 0 << 0 << 0 << sizes << 0 << linkMs + linkMs / 4 + 5000 << QStringList() << 5000;
        }
    }
    void tilesComeAsTheLinkAllows()
    {
        QFETCH(int, linkRate);
        QFETCH(int, tricklers);
        QFETCH(int, trickleRate);
        QFETCH(int, claimed);
        QFETCH(int, goodAfterMs);
        QFETCH(QList<int>, sizes);
        QFETCH(int, notBefore);
        QFETCH(int, within);
        QFETCH(QStringList, logged);
        QFETCH(int, deadlineMs);
        QList<MapTileId> slow, good;
        for (int x = 0; x < tricklers; ++x)
            slow.append(MapTileId{7, x, 0});
        for (int x = 0; x < sizes.size(); ++x) {
            const MapTileId tile{7, x, 1};
            good.append(tile);
            const QByteArray png = tilePng(tile.z, tile.x, tile.y, 64);
            QVERIFY(png.size() <= sizes.at(x));
            const ScriptedAnswer answer = ScriptedAnswer::raw(200, png + QByteArray(sizes.at(x) - png.size(), '\0'),
                                                              "image/png");
            const QByteArray path = "/tiles/7/" + QByteArray::number(x) + "/1.png";
            m_server.on("GET", path, answer);
        }
        // A tenth of a second's bytes at a time, the tile itself first.
        m_server.onPathsUnder("GET", "/tiles/7/", [trickleRate, claimed](const RecordedRequest &r) {
            const ScriptedAnswer answer = tileAnswer(r);
            const QByteArray body = answer.body + QByteArray(claimed - answer.body.size(), '\0');
            const int parts = int(std::max<qint64>(1, qint64(body.size()) * 10 / std::max(trickleRate, 1)));
            return ScriptedAnswer::raw(200, body, "image/png").inParts(parts, 100);
        });
        m_server.setLinkRate(linkRate);
        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setTimeout(deadlineMs);
        loader.setRetryPause(1500);
        QElapsedTimer clock;
        QHash<MapTileId, qint64> cameAt;
        connect(&loader, &MapTileLoader::tileLoaded, &loader,
                [&](const MapTileId &tile) { cameAt.insert(tile, clock.elapsed()); });
        clock.start();
        qint64 goodAskedAt = 0;
        if (goodAfterMs < 0) {
            loader.setWantedTiles(good + slow, int(slow.size() + good.size()));
        } else if (goodAfterMs == 0) {
            loader.setWantedTiles(slow + good, int(slow.size() + good.size()));
        } else {
            loader.setWantedTiles(slow, int(slow.size()));
            QVERIFY(m_server.waitForRequests(int(std::min<qsizetype>(slow.size(), MapTileLoader::connectionsPerHost))));
            QTest::qWait(goodAfterMs);
            goodAskedAt = clock.elapsed();
            loader.setWantedTiles(slow + good, int(slow.size() + good.size()));
        }
        const auto allCame = [&] {
            return std::all_of(good.cbegin(), good.cend(),
                               [&](const MapTileId &tile) { return cameAt.contains(tile); });
        };
        const bool came = QTest::qWaitFor(allCame, within + 10'000);
        m_server.setLinkRate(0);
        QVERIFY(came);
        qint64 first = std::numeric_limits<qint64>::max(), last = 0;
        for (const MapTileId &tile : std::as_const(good)) {
            first = std::min(first, cameAt.value(tile) - goodAskedAt);
            last = std::max(last, cameAt.value(tile) - goodAskedAt);
            QCOMPARE(tileRequests(m_server, tile), 1);
        }
        const QByteArray when = "from " + QByteArray::number(first) + " to " + QByteArray::number(last) + " ms";
        // A coarse timer may end 5 % early.
        QVERIFY2(first >= notBefore - notBefore / 20 - 10, when.constData());
        QVERIFY2(last <= within, when.constData());
        const QStringList lines = mapLines(log);
        for (const QString &line : lines)
            QVERIFY2(logged.contains(line), qPrintable(line));
    }

    // A server that sends interim heads (103 Early Hints) before each
    // answer: the view is drawn within a moment all the same, each tile
    // asked for once and none of it taken for a failure.
    void viewBehindInterimHeadsComesAtOnce_data()
    {
        QTest::addColumn<int>("interimHeads");
        QTest::addColumn<int>("parts");  // of each body, 100 ms apart

        QTest::newRow("one-interim-head") << 1 << 1;
        QTest::newRow("two-interim-heads") << 2 << 1;
        QTest::newRow("an-interim-head-then-a-slow-body") << 1 << 5;
    }
    void viewBehindInterimHeadsComesAtOnce()
    {
        QFETCH(int, interimHeads);
        QFETCH(int, parts);
        m_server.onPathsUnder("GET", "/tiles/", [interimHeads, parts](const RecordedRequest &r) {
            return tileAnswer(r).inParts(parts, 100).afterInterim(103, interimHeads);
        });
        QList<MapTileId> view;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x)
                view.append(MapTileId{6, x, y});
        }
        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        QElapsedTimer clock;
        clock.start();
        loader.setWantedTiles(view, int(view.size()));
        const auto whole = [&] {
            return std::all_of(view.cbegin(), view.cend(), [&](const MapTileId &t) { return !loader.cachedTile(t).isNull(); });
        };
        QVERIFY2(QTest::qWaitFor(whole, 20'000), "the view never came");
        // Its slowest body, and room for a busy machine.
        QVERIFY2(clock.elapsed() <= (parts - 1) * 100 + 2500, qPrintable(QString::number(clock.elapsed())));
        for (const MapTileId &tile : std::as_const(view))
            QCOMPARE(tileRequests(m_server, tile), 1);
        QCOMPARE(loader.statistics().networkFailures, 0u);
        QCOMPARE(mapLines(log), QStringList());
        QCOMPARE(serverLines(log), QStringList());
    }

    // Answers that stop half-way, their connections kept open (a server
    // that hangs): each is TCP's, kept, never asked again nor taken for a
    // failure; once silent a deadline, each lends its place to a tile on
    // screen, which comes.
    void stalledAnswersLendTheirPlaces()
    {
        constexpr int deadlineMs = 2000;
        constexpr int lanes = 2 * MapTileLoader::connectionsPerHost;
        QList<MapTileId> stalled, waiting;
        for (int x = 0; x < lanes; ++x) {
            stalled.append(MapTileId{7, x, 2});
            const QByteArray path = "/tiles/7/" + QByteArray::number(x) + "/2.png";
            m_server.on("GET", path, [](const RecordedRequest &r) { return tileAnswer(r).stalled(); });
        }
        for (int x = 0; x < 4; ++x)
            waiting.append(MapTileId{7, x, 3});
        m_server.onPathsUnder("GET", "/tiles/7/", [](const RecordedRequest &r) { return tileAnswer(r); });
        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setTimeout(deadlineMs);
        loader.setRetryPause(1500);
        QElapsedTimer clock;
        clock.start();
        loader.setWantedTiles(stalled + waiting, int(stalled.size() + waiting.size()));
        QVERIFY(m_server.waitForRequests(lanes));
        const auto came = [&] {
            return std::all_of(waiting.cbegin(), waiting.cend(), [&](const MapTileId &t) { return !loader.cachedTile(t).isNull(); });
        };
        QVERIFY2(QTest::qWaitFor(came, 20'000), "the tiles waiting never came");
        // A deadline of silence, and room for a busy machine.
        QVERIFY2(clock.elapsed() >= deadlineMs - deadlineMs / 20 - 10 && clock.elapsed() <= deadlineMs + 2500,
                 qPrintable(QString::number(clock.elapsed())));
        QTest::qWait(3 * deadlineMs);
        for (const MapTileId &tile : std::as_const(stalled)) {
            QVERIFY(loader.cachedTile(tile).isNull());
            QCOMPARE(tileRequests(m_server, tile), 1);
        }
        QCOMPARE(loader.statistics().networkFailures, 0u);
        QCOMPARE(loader.statistics().abortedRequests, 0u);
        QCOMPARE(mapLines(log), QStringList());
    }

    // A view that stands still costs nothing, whatever size its server
    // sends its tiles at: each is kept at the size it is drawn, so the
    // wanted ones always fit in memory and none is decoded again from disk,
    // or fetched again when its answer may not be kept. Here 24 tiles and
    // one the server lacks (which keeps the loader looking at its tiles
    // again); the view then looks at them as often as the app would in
    // minutes (each pan and each retry does).
    void aStandingViewCostsNothing_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<QByteArray>("cacheControl");

        for (const int side : {256, 512, 1024}) {
            QTest::newRow(qPrintable(u"%1-px-kept"_qs.arg(side))) << side << QByteArray("max-age=86400");
            QTest::newRow(qPrintable(u"%1-px-no-store"_qs.arg(side))) << side << QByteArray("no-store");
        }
    }
    void aStandingViewCostsNothing()
    {
        QFETCH(int, side);
        QFETCH(QByteArray, cacheControl);
        const MapTileId missing{5, 6, 0};
        m_server.on("GET", "/tiles/5/6/0.png", ScriptedAnswer::raw(404, "no tile"));
        m_server.onPathsUnder("GET", "/tiles/", [side, cacheControl](const RecordedRequest &r) {
            const std::optional<TilePath> tile = tilePathOf(r.path);
            ScriptedAnswer answer = ScriptedAnswer::raw(200, tilePng(tile->z, tile->x, tile->y, side), "image/png");
            answer.headers.append({QByteArrayLiteral("Cache-Control"), cacheControl});
            return answer;
        });
        QList<MapTileId> view{missing};
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x)
                view.append(MapTileId{5, x, y});
        }
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setWantedTiles(view, int(view.size()));
        const auto whole = [&] {
            return std::all_of(view.cbegin() + 1, view.cend(), [&](const MapTileId &t) { return !loader.cachedTile(t).isNull(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(whole() && loader.pendingCount() == 0, 20000);
        for (const MapTileId &tile : std::as_const(view).mid(1)) {
            QCOMPARE(loader.cachedTile(tile).size(), QSize(256, 256));
            QCOMPARE(loader.cachedTile(tile).toImage().pixelColor(128, 128), tileColour(tile.z, tile.x, tile.y));
        }

        loader.resetStatistics();
        for (int look = 0; look < 20; ++look) {
            loader.setWantedTiles(view, int(view.size()));
            QTest::qWait(10);
            QVERIFY(whole());
        }
        QCOMPARE(loader.statistics().decodes, 0u);
        QCOMPARE(loader.statistics().diskLoads, 0u);
        QCOMPARE(loader.statistics().networkRequests, 0u);
        QCOMPARE(tileRequests(m_server, missing), 1);
    }
};

QTEST_MAIN(tst_MapTileWaits)
#include "tst_MapTileWaits.moc"
