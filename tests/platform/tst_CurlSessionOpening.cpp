// A session's worker opens libcurl, never the thread that makes the
// session, and a transfer added before it is open waits for it. libcurl is
// made slow to open here (GatedLibcurl.cpp): its opener waits at a gate
// the test holds, and says which thread it is; a session that gave up
// waiting for it opens it for its next transfer. A process of its own:
// libcurl is opened once per process.
#include <QtTest>

#include "support/LogCapture.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "CurlTestTransfer.h"
#include "platform/http/CurlLibrary.h"
#include "platform/http/CurlSession.h"
#include "support/LoopbackHttpServer.h"

using namespace Qt::StringLiterals;

class tst_CurlSessionOpening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(::pipe2(m_told, O_CLOEXEC) == 0);
        QVERIFY(::pipe2(m_gate, O_CLOEXEC) == 0);
        qputenv("ZUVEL_GATED_LIBCURL_TOLD", QByteArray::number(m_told[1]));
        qputenv("ZUVEL_GATED_LIBCURL_GATE", QByteArray::number(m_gate[0]));
        // Before anything of this process opened it.
        CurlLibrary::setFileNameForTesting(QStringLiteral(ZUVEL_GATED_LIBCURL));
        QVERIFY(m_server.listen());
        m_server.onPathsUnder("GET", "/", [](const RecordedRequest &) { return ScriptedAnswer::empty(204); });
    }

    void cleanupTestCase()
    {
        for (const int fd : {m_told[0], m_told[1], m_gate[0], m_gate[1]})
            ::close(fd);
    }

    void theWorkerOpensItAndTransfersWaitForIt()
    {
        QElapsedTimer making;
        making.start();
        CurlSession session;
        const qint64 makingMs = making.elapsed();
        // Opened on this thread, the making would have waited at the gate.
        QVERIFY2(makingMs < 2000, qPrintable(u"making the session took %1 ms"_s.arg(makingMs)));
        const auto transfer = CurlTestTransfer::make(session, m_server.baseUrl().toUtf8() + "cancel/",
                                                     CurlTestTransfer::SetUpBy::Worker);
        bool ended = false;
        session.add(transfer, [&] {
            const QMutexLocker locker(&transfer->lock());
            ended = transfer->hasEnded();
        });

        // The library is being opened, by another thread, which waits at
        // the gate: nothing has gone.
        pollfd told{m_told[0], POLLIN, 0};
        QCOMPARE(::poll(&told, 1, 10'000), 1);
        pid_t opener = 0;
        QCOMPARE(::read(m_told[0], &opener, sizeof opener), ssize_t(sizeof opener));
        QVERIFY(opener != ::gettid());
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(!ended);

        // A second session, whose worker waits its bound for the opening
        // and gives up on it: not for good, as libcurl opens later.
        LogCapture log;
        CurlSession late;
        QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(u"libcurl was not opened in time"),
                                 CurlLibrary::openingBoundMs + 10'000);

        QCOMPARE(::write(m_gate[1], "", 1), ssize_t(1));
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
        QCOMPARE(transfer->result(), CURLE_OK);
        QCOMPARE(transfer->status(), 204L);
        QCOMPARE(m_server.requestCount(), 1);

        const auto afterwards = CurlTestTransfer::make(late, m_server.baseUrl().toUtf8() + "schedule/",
                                                       CurlTestTransfer::SetUpBy::Worker);
        bool afterwardsEnded = false;
        late.add(afterwards, [&] {
            const QMutexLocker locker(&afterwards->lock());
            afterwardsEnded = afterwards->hasEnded();
        });
        QTRY_VERIFY_WITH_TIMEOUT(afterwardsEnded, 10000);
        QCOMPARE(afterwards->result(), CURLE_OK);
        QCOMPARE(afterwards->status(), 204L);
        // Open now, for owners that make their handles themselves too.
        QVERIFY(session.library());
    }

private:
    int m_told[2] = {-1, -1};
    int m_gate[2] = {-1, -1};
    LoopbackHttpServer m_server;
};

QTEST_GUILESS_MAIN(tst_CurlSessionOpening)
#include "tst_CurlSessionOpening.moc"
