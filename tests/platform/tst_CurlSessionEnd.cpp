// A libcurl session goes at once, whatever its worker's transfers or the
// event loop do: a name looked up by a name server that never answers holds
// neither the session's end nor its other transfers; a worker held in a
// callback is left to end alone, and frees what it holds once it does; an
// application that ends with a session alive (its child) ends.
//
// The process runs in namespaces of its own where DNS never answers
// (SilentResolver), entered first thing in main(); its children share them.
#include <QtTest>

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <memory>
#include <optional>

#include "CurlTestTransfer.h"
#include "platform/http/CurlSession.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/SilentResolver.h"

using namespace Qt::StringLiterals;
using SetUpBy = CurlTestTransfer::SetUpBy;

Q_DECLARE_METATYPE(CurlTestTransfer::SetUpBy)

namespace {

const QByteArray silentAddress = "http://" + SilentResolver::name() + "/tiles/1/0/0.png";

bool hasEnded(const CurlSession::Transfer &transfer)
{
    const QMutexLocker locker(&transfer.lock());
    return transfer.hasEnded();
}

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

// A child run of this program: an application with a session as its child,
// as the app's network managers would be were they not dropped first,
// ended (main returns) while the session is as the case says. 0 when it
// got that far.
int runChild(int argc, char *argv[])
{
    const QByteArray situation = argv[2];
    QCoreApplication app(argc, argv);
    auto *session = new CurlSession(&app);
    if (situation == "answer-awaited") {
        // A server that takes the request and never answers.
        auto *server = new QTcpServer(&app);
        if (!server->listen(QHostAddress::LocalHost))
            return 2;
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(server->serverPort()) + "/cancel/";
        session->add(CurlTestTransfer::make(*session, url, SetUpBy::Worker), [] {});
        QTcpSocket *client = nullptr;
        if (!QTest::qWaitFor([&] {
                if (!client && server->hasPendingConnections())
                    client = server->nextPendingConnection();
                return client && client->bytesAvailable() > 0;
            }, 10'000)) {
            return 3;
        }
    } else if (situation.startsWith("name-looked-up")) {
        SilentResolver resolver;
        if (!resolver.listen()) {
            std::fprintf(stderr, "%s\n", qPrintable(SilentResolver::failure()));
            return 4;
        }
        const SetUpBy by = situation.endsWith("owner") ? SetUpBy::Owner : SetUpBy::Worker;
        session->add(CurlTestTransfer::make(*session, silentAddress, by), [] {});
        if (!resolver.waitForQuestion())
            return 5;
        say("ending");
        return 0;
    }
    say("ending");
    return 0;
}

} // namespace

class tst_CurlSessionEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        m_server.onPathsUnder("GET", "/", [](const RecordedRequest &) { return ScriptedAnswer::empty(204); });
    }

    void cleanup()
    {
        m_server.reset();
        m_server.onPathsUnder("GET", "/", [](const RecordedRequest &) { return ScriptedAnswer::empty(204); });
    }

    void goesAtOnceWhileANameIsLookedUp_data() { setUpBy_data(); }
    void goesAtOnceWhileANameIsLookedUp()
    {
        QFETCH(SetUpBy, by);
        SilentResolver resolver;
        SILENT_RESOLVER_REQUIRE(resolver);
        std::optional<LogCapture> log(std::in_place);
        auto session = std::make_unique<CurlSession>();
        const auto transfer = CurlTestTransfer::make(*session, silentAddress, by);
        QVERIFY(transfer);
        session->add(transfer, [] {});
        QVERIFY2(resolver.waitForQuestion(), "the name was never asked for");
        QVERIFY(!hasEnded(*transfer));

        QElapsedTimer going;
        going.start();
        session.reset();
        const qint64 ms = going.elapsed();
        const QString logged = log->text();
        log.reset();
        // Its worker ended in that time, the lookup left to curl's resolver
        // thread: it did not wait out the resolver's 30 s, nor end alone.
        QVERIFY2(ms < CurlSession::endingBoundMs, qPrintable(u"the session took %1 ms to go; the log: %2"_s.arg(ms).arg(logged)));
        QVERIFY2(!logged.contains(u"ends alone"), qPrintable(logged));
        qInfo("went in %lld ms", ms);
    }

    void aTransferRemovedWhileItsNameIsLookedUpHoldsNoOther_data() { setUpBy_data(); }
    void aTransferRemovedWhileItsNameIsLookedUpHoldsNoOther()
    {
        QFETCH(SetUpBy, by);
        SilentResolver resolver;
        SILENT_RESOLVER_REQUIRE(resolver);
        CurlSession session;
        const auto looking = CurlTestTransfer::make(session, silentAddress, by);
        QVERIFY(looking);
        session.add(looking, [] {});
        QVERIFY2(resolver.waitForQuestion(), "the name was never asked for");
        // As a tile is let go of when the map moves on.
        session.remove(looking);

        const auto other = CurlTestTransfer::make(session, m_server.baseUrl().toUtf8() + "tiles/1/1/0.png", by);
        bool ended = false;
        session.add(other, [&] { ended = hasEnded(*other); });
        // Within seconds on a busy machine; behind the lookup, after its 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(ended, 5000);
        QCOMPARE(other->result(), CURLE_OK);
        QCOMPARE(other->status(), 204L);
    }

    void aWorkerHeldInACallbackEndsAlone()
    {
        std::optional<LogCapture> log(std::in_place);
        const auto hold = std::make_shared<CurlTestTransfer::Hold>();
        // Let go as the test ends, whatever became of it.
        const auto letGo = qScopeGuard([hold] { hold->open.release(); });
        auto session = std::make_unique<CurlSession>();
        session->add(CurlTestTransfer::make(*session, m_server.baseUrl().toUtf8() + "held", SetUpBy::Worker, hold),
                     [] {});
        QTRY_VERIFY(hold->entered);

        QElapsedTimer going;
        going.start();
        session.reset();
        const qint64 ms = going.elapsed();
        const QString logged = log->text();
        log.reset();
        QVERIFY2(ms < CurlSession::endingBoundMs + 2000, qPrintable(u"the session took %1 ms to go"_s.arg(ms)));
        QCOMPARE(logged.count(u"ends alone"), 1);
        // The worker still has the transfer: nothing it holds was freed.
        QVERIFY(!hold->transferGone);

        hold->open.release();
        // Let go, it ends alone and frees what it held.
        QTRY_VERIFY_WITH_TIMEOUT(hold->transferGone, 10000);
        qInfo("went in %lld ms", ms);
    }

    void anApplicationEndsWithASessionAlive_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("needsResolver");
        QTest::newRow("idle") << u"idle"_s << false;
        QTest::newRow("answer-awaited") << u"answer-awaited"_s << false;
        QTest::newRow("name-looked-up-by-its-worker") << u"name-looked-up-worker"_s << true;
        QTest::newRow("name-looked-up-by-its-owner") << u"name-looked-up-owner"_s << true;
    }

    void anApplicationEndsWithASessionAlive()
    {
        QFETCH(QString, situation);
        QFETCH(bool, needsResolver);
        if (needsResolver && !SilentResolver::entered()) {
            const QString said = u"no silent resolver: "_s + SilentResolver::failure();
            if (!qEnvironmentVariableIsEmpty("CI"))
                QFAIL(qPrintable(said));
            QSKIP(qPrintable(said));
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {u"--child"_s, situation});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("ending\n")
                                     || child.state() == QProcess::NotRunning,
                                 20000);
        QElapsedTimer ending;
        ending.start();
        // Milliseconds; for ever while the session waited for its worker
        // by an event that was never delivered.
        const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(10000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
            QFAIL("the application did not end within 10 s of its main()");
        }
        QVERIFY2(said.contains("ending\n"), qPrintable(u"it ended early, with %1"_s.arg(child.exitCode())));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        qInfo("ended %lld ms after its main()", ending.elapsed());
    }

private:
    // How the transfer was set up: by the session's worker, as a change
    // is; by its owner, as a map tile is.
    static void setUpBy_data()
    {
        QTest::addColumn<SetUpBy>("by");
        QTest::newRow("by-its-worker") << SetUpBy::Worker;
        QTest::newRow("by-its-owner") << SetUpBy::Owner;
    }

    LoopbackHttpServer m_server;
};

int main(int argc, char *argv[])
{
    // First, while the process has one thread (a child is in them already).
    static_cast<void>(SilentResolver::enter());
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_CurlSessionEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_CurlSessionEnd.moc"
