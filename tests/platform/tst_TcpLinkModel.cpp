#include "support/HonestTileView.h"
#include "support/LinkTrace.h"
#include "support/SimulatedPlainFetch.h"
#include "support/TcpLinkModel.h"

#include <QTest>

// The simulated link (TcpLinkModel) beside the real one it stands for in the
// map's simulation: the same views of honest tiles of 15 to 30 KB, fetched
// by the same plain client (every tile asked at once on lanes of six
// connections kept alive, nothing let go), over the model and over a
// loopback the kernel shapes (a network namespace, MTU 1,500, one token
// bucket of the link's rate, a burst of 1,600 bytes, a queue of 5 s;
// bench_map_kernel_link_traces), summarised alike (LinkTrace's summarize()).
//
// The kernel's figures below are the range over three runs or more of each
// view on a machine of the kind the suite runs on, whose TCP is BBR; the
// model's is Reno's, with selective acknowledgements and timestamps. Two
// placements of the bucket: as loopback's own queue (a drop is the sending
// socket's own failed send, which it sends again; the map's simulation
// uses this one), and past loopback, on a device its arriving packets go
// through (a drop is lost on the way, as on a real path). How close they
// agree, the model against the kernel:
// - the view whole: within 5 % of the kernel's fastest run on loopback's
//   own queue (105.7 s against 105.2–131.0 s for 12 tiles at 3 KB/s, 254.9
//   against 261.1–265.6 s for 30; 26.8 against 27.3–28.5 s for 12 at
//   12 KB/s), and within the kernel's runs past loopback, whose spread is
//   wider (3 KB/s, 30 tiles: 276.6 s against 259.5–350.7 s);
// - the longest silence an answer came on after: alike at 3 and 6 KB/s on
//   loopback's own queue (37.8 s against 36.9–52.0 s, 12 tiles at 3 KB/s;
//   33.7 against 35.7–45.4 s, 30 at 6 KB/s), shorter in the model at
//   12 KB/s and more (5.9 s against 23.5–41.2 s, 30 tiles at 12 KB/s), and
//   shorter past loopback, where the kernel's BBR left an answer silent up
//   to 278 s and came on (the model 66.5 s, 30 tiles at 3 KB/s, 12
//   connections).
// So the simulation's slow links serve each connection in turns as the
// kernel's do, and its honest silences are as long as the kernel's at the
// slowest rates, shorter at faster ones; the map's rules are held to the
// kernel's own links in platform.MapTileKernelLink.

using namespace Qt::StringLiterals;

namespace {

struct Kernel
{
    double wholeFromS;
    double wholeToS;
    double silenceFromS;
    double silenceToS;
};

} // namespace

class tst_TcpLinkModel : public QObject
{
    Q_OBJECT
private slots:
    void agreesWithTheKernel_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("lanes");
        QTest::addColumn<bool>("localQueue");
        QTest::addColumn<double>("wholeFromS");
        QTest::addColumn<double>("wholeToS");
        QTest::addColumn<double>("silenceFromS");
        QTest::addColumn<double>("silenceToS");

        // On loopback's own queue.
        QTest::newRow("3KBps-12tiles-12conns") << 3000 << 12 << 2 << true << 105.2 << 131.0 << 36.9 << 52.0;
        QTest::newRow("3KBps-20tiles-12conns") << 3000 << 20 << 2 << true << 177.4 << 200.3 << 43.7 << 48.1;
        QTest::newRow("3KBps-30tiles-12conns") << 3000 << 30 << 2 << true << 261.1 << 265.6 << 45.7 << 67.9;
        QTest::newRow("6KBps-12tiles-12conns") << 6000 << 12 << 2 << true << 52.7 << 56.2 << 14.6 << 42.9;
        QTest::newRow("6KBps-12tiles-18conns") << 6000 << 12 << 3 << true << 52.4 << 54.7 << 13.6 << 31.5;
        QTest::newRow("6KBps-20tiles-12conns") << 6000 << 20 << 2 << true << 87.1 << 94.5 << 33.1 << 46.0;
        QTest::newRow("6KBps-20tiles-18conns") << 6000 << 20 << 3 << true << 88.0 << 98.6 << 44.1 << 47.9;
        QTest::newRow("6KBps-30tiles-12conns") << 6000 << 30 << 2 << true << 128.8 << 136.4 << 35.7 << 45.4;
        QTest::newRow("6KBps-30tiles-18conns") << 6000 << 30 << 3 << true << 130.6 << 138.7 << 35.6 << 49.4;
        QTest::newRow("12KBps-12tiles-12conns") << 12000 << 12 << 2 << true << 27.3 << 28.5 << 7.7 << 9.3;
        QTest::newRow("12KBps-20tiles-12conns") << 12000 << 20 << 2 << true << 43.4 << 45.3 << 15.8 << 25.0;
        QTest::newRow("12KBps-30tiles-12conns") << 12000 << 30 << 2 << true << 63.7 << 71.0 << 23.5 << 41.2;
        QTest::newRow("12KBps-30tiles-18conns") << 12000 << 30 << 3 << true << 64.5 << 66.9 << 25.2 << 26.9;
        QTest::newRow("30KBps-30tiles-12conns") << 30000 << 30 << 2 << true << 25.8 << 26.1 << 4.9 << 12.2;
        QTest::newRow("30KBps-30tiles-18conns") << 30000 << 30 << 3 << true << 25.6 << 25.9 << 3.7 << 5.1;
        // Past loopback.
        QTest::newRow("past-3KBps-12tiles-12conns") << 3000 << 12 << 2 << false << 106.4 << 166.0 << 26.1 << 94.3;
        QTest::newRow("past-3KBps-30tiles-12conns") << 3000 << 30 << 2 << false << 259.5 << 350.7 << 79.4 << 278.5;
        QTest::newRow("past-3KBps-30tiles-18conns") << 3000 << 30 << 3 << false << 267.7 << 366.6 << 145.4 << 276.8;
        QTest::newRow("past-6KBps-30tiles-12conns") << 6000 << 30 << 2 << false << 130.5 << 140.3 << 50.9 << 80.5;
        QTest::newRow("past-12KBps-30tiles-12conns") << 12000 << 30 << 2 << false << 66.1 << 84.5 << 28.8 << 36.5;
    }

    // The view is whole in about the kernel's own time for it, and its
    // answers fall silent for seconds on end, at most a few times as long
    // as the kernel's.
    void agreesWithTheKernel()
    {
        QFETCH(int, rate);
        QFETCH(int, tiles);
        QFETCH(int, lanes);
        QFETCH(bool, localQueue);
        QFETCH(double, wholeFromS);
        QFETCH(double, wholeToS);
        QFETCH(double, silenceFromS);
        QFETCH(double, silenceToS);

        TcpLinkModel::Settings settings;
        settings.bytesPerMs = rate / 1000.0;
        settings.localQueue = localQueue;
        const LinkTrace trace = fetchPlainlyOverModel(settings, HonestTileView(tiles).sizes(), lanes, 3600 * 1000);
        const LinkTraceSummary summary = summarize(trace);
        qInfo().noquote() << summary.text();
        QVERIFY2(summary.wholeAtMs > 0, "the view never came whole");
        const double wholeS = summary.wholeAtMs / 1000;
        QVERIFY2(wholeS >= 0.85 * wholeFromS && wholeS <= 1.15 * wholeToS,
                 qPrintable(QStringLiteral("whole at %1 s; the kernel's %2-%3 s").arg(wholeS).arg(wholeFromS).arg(wholeToS)));
        // Bytes at the link's rate, the least any link takes.
        QVERIFY(wholeS * rate >= double(HonestTileView(tiles).bodyBytes()));
        const double silenceS = summary.longestSilenceCameOnMs / 1000;
        QVERIFY2(silenceS >= 0.2 * silenceFromS && silenceS <= 2 * silenceToS,
                 qPrintable(QStringLiteral("the longest silence came on after %1 s; the kernel's %2-%3 s")
                                .arg(silenceS)
                                .arg(silenceFromS)
                                .arg(silenceToS)));
    }

    // The client's TCP as Linux gives a connection up, set as the map's
    // connections are (keep-alive probes after 15 s, then every 15 s, and a
    // user time-out of some fifteen minutes): once its peer answered
    // nothing at all, not even the probes, for the user time-out past the
    // last it heard; with its own data out and unacknowledged, the user
    // time-out after its first time-out. A peer that answers the probes
    // keeps the connection however long its answer is silent. Each row:
    // what happens after the server's answer began (its program stops
    // writing; the link goes down; the link goes down before the request
    // is acknowledged), and when the client gives up, -1 for never within
    // an hour.
    void givesUpAsLinuxDoes_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<qint64>("giveUpAtMs");
        QTest::newRow("server-silent-link-up") << u"silent"_s << qint64(-1);
        QTest::newRow("link-down-after-the-head") << u"down"_s << qint64(1023 * 200 + 6 * 120'000);
        QTest::newRow("link-down-before-the-request") << u"down-early"_s << qint64(1023 * 200 + 6 * 120'000);
    }
    void givesUpAsLinuxDoes()
    {
        QFETCH(QString, what);
        QFETCH(qint64, giveUpAtMs);
        struct Ends : TcpLinkModel::Listener
        {
            qint64 heardAtMs = -1;
            qint64 gaveUpAtMs = -1;
            void clientReceived(TcpLinkModel::Connection, qint64 nowMs, qint64) override { heardAtMs = nowMs; }
            void clientTimedOut(TcpLinkModel::Connection, qint64 nowMs) override { gaveUpAtMs = nowMs; }
        } ends;
        TcpLinkModel::Settings settings;
        settings.bytesPerMs = 3;
        settings.keepAliveIdleMs = 15'000;
        settings.keepAliveIntervalMs = 15'000;
        settings.userTimeoutMs = 1023 * 200 + 6 * 120'000;
        TcpLinkModel link(settings, ends);
        const TcpLinkModel::Connection connection = link.connect(0);
        link.runUntil(1000);
        if (what == u"down-early") {
            // Down before the request goes: it is sent, and sent again.
            link.setDown(true);
            link.clientWrite(connection, 1000, 300);
            link.runUntil(3600 * 1000);
            QVERIFY2(ends.gaveUpAtMs >= 1000 + giveUpAtMs && ends.gaveUpAtMs <= 1000 + giveUpAtMs + 125'000,
                     qPrintable(QString::number(ends.gaveUpAtMs)));
            return;
        }
        link.clientWrite(connection, 1000, 300);
        link.runUntil(5000);
        link.serverWrite(connection, 5000, 200);
        link.runUntil(10'000);
        QVERIFY(ends.heardAtMs > 0);
        if (what == u"down")
            link.setDown(true);
        link.runUntil(3600 * 1000);
        if (giveUpAtMs < 0) {
            QCOMPARE(ends.gaveUpAtMs, -1);
            QVERIFY(link.isOpen(connection));
            return;
        }
        // A probe's timer falls on the idle time's and interval's steps.
        QVERIFY2(ends.gaveUpAtMs >= ends.heardAtMs + giveUpAtMs && ends.gaveUpAtMs <= ends.heardAtMs + giveUpAtMs + 15'000,
                 qPrintable(QStringLiteral("heard last at %1 ms, gave up at %2 ms").arg(ends.heardAtMs).arg(ends.gaveUpAtMs)));
    }
};

QTEST_MAIN(tst_TcpLinkModel)
#include "tst_TcpLinkModel.moc"
