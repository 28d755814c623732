// The development server against clients that are slow, half-closed, greedy or
// too many: none of them may stall it, grow it without bound, or lose an
// answer that is owed.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <limits>
#include <memory>
#include <sys/socket.h>
#include <vector>

#include "DevServerCalls.h"
#include "DevServerProcess.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto SignInBody = R"({"username":"demo@zuvel.test","password":"Demo@1234"})";

QByteArray get(const QByteArray &path, const QByteArray &headers = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

QByteArray post(const QByteArray &path, const QByteArray &body, const QByteArray &headers = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n" + headers + "\r\n" + body;
}

struct RawAnswer
{
    int status = 0;
    QByteArray body;

    [[nodiscard]] QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    [[nodiscard]] QString code() const { return json().value(u"data").toObject().value(u"code").toString(); }
};

// One connection that sends bytes as they are and splits what comes back
// into answers. It waits with the event loop running, so that the server's
// console, read by DevServerProcess, keeps flowing.
class RawClient
{
public:
    explicit RawClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
    }

    [[nodiscard]] bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket &socket() { return m_socket; }

    void send(const QByteArray &bytes) { m_socket.write(bytes); }

    // Sends what is buffered, then shuts down the sending side only.
    void shutDownSending()
    {
        (void)QTest::qWaitFor([&] { return m_socket.bytesToWrite() == 0; }, 5000);
        ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR);
    }

    bool waitForAnswers(qsizetype count, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return take() >= count || !isConnected(); }, timeoutMs) && take() >= count;
    }

    // True when the server closed the connection within the time.
    bool waitForClose(int timeoutMs)
    {
        const bool closed = QTest::qWaitFor([&] { return !isConnected(); }, timeoutMs);
        take();
        return closed;
    }

    [[nodiscard]] const QList<RawAnswer> &answers() const { return m_answers; }
    [[nodiscard]] QList<int> statuses() const
    {
        QList<int> statuses;
        for (const RawAnswer &answer : m_answers)
            statuses.append(answer.status);
        return statuses;
    }

private:
    // Moves whole answers from the socket into the list; returns how many there are.
    qsizetype take()
    {
        m_received += m_socket.readAll();
        static const QRegularExpression lengthHeader(u"\r\nContent-Length: *(\\d+)"_s, QRegularExpression::CaseInsensitiveOption);
        for (;;) {
            const qsizetype headEnd = m_received.indexOf("\r\n\r\n", m_at);
            if (headEnd < 0)
                break;
            const QByteArray head = m_received.mid(m_at, headEnd - m_at);
            const QRegularExpressionMatch length = lengthHeader.match(QString::fromLatin1(head));
            const qsizetype bodyEnd = headEnd + 4 + (length.hasMatch() ? length.captured(1).toLongLong() : 0);
            if (m_received.size() < bodyEnd)
                break;
            m_answers.append(RawAnswer{head.startsWith("HTTP/1.1 ") ? head.mid(9, 3).toInt() : 0, m_received.mid(headEnd + 4, bodyEnd - headEnd - 4)});
            m_at = bodyEnd;
        }
        if (m_at > 1024 * 1024) {
            m_received.remove(0, m_at);
            m_at = 0;
        }
        return m_answers.size();
    }

    QTcpSocket m_socket;
    QByteArray m_received;
    qsizetype m_at = 0;
    QList<RawAnswer> m_answers;
};

// Signs in with an e-mail that has no account, which hashes all the same;
// the time the answer took in ms, or -1 without one.
qint64 signInUnknown(RawClient &client)
{
    QElapsedTimer timer;
    timer.start();
    client.send(post("/login/", R"({"username":"nobody@zuvel.test","password":"Some@1234"})"));
    return client.waitForAnswers(1, 30000) ? timer.elapsed() : -1;
}

} // namespace

class tst_OddClients : public QObject
{
    Q_OBJECT

private slots:
    // However the bytes trickle in, a request must be whole within the
    // request time: then it is answered 408 and the connection closed.
    void slowRequestIsCutOff_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("trickle");
        QTest::newRow("slow-head") << QByteArray("GET /countries/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ") << QByteArray("a");
        QTest::newRow("slow-body") << QByteArray("POST /device/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 60000\r\n\r\n{") << QByteArray(" ");
    }

    void slowRequestIsCutOff()
    {
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, trickle);
        DevServerProcess server({u"--request-timeout"_s, u"1"_s});
        QVERIFY(server.waitUntilListening());

        RawClient client(server.port());
        QElapsedTimer timer;
        timer.start();
        client.send(start);
        while (client.isConnected() && timer.elapsed() < 8000) {
            client.send(trickle);
            QTest::qWait(50);
        }
        const qint64 elapsed = timer.elapsed();
        QVERIFY(client.waitForClose(1000));
        // The server's time counts from the first byte it got, after this
        // clock started; its timer is a coarse one, which may end 5 % early.
        QVERIFY2(elapsed >= 950 && elapsed < 5000, qPrintable(QString::number(elapsed)));
        QCOMPARE(client.statuses(), QList<int>{408});
        QCOMPARE(client.answers().first().json().value(u"status").toString(), u"error"_s);
        QCOMPARE(client.answers().first().code(), u"4008"_s);
        const QString said = client.answers().first().json().value(u"data").toObject().value(u"error").toString();
        QVERIFY2(notASentence(said).isEmpty(), qPrintable(notASentence(said)));
    }

    // A client that shuts its sending side right after its requests still
    // gets every answer, the slow one (a sign-in) included, in order.
    void halfClosedClientGetsItsAnswers()
    {
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        RawClient client(server.port());
        client.send(post("/login/", SignInBody) + get("/countries/"));
        client.shutDownSending();
        QVERIFY(client.waitForClose(10000));
        QCOMPARE(client.statuses(), (QList<int>{200, 200}));
        QVERIFY(!client.answers().at(0).json().value(u"data").toObject().value(u"access_token").toString().isEmpty());
        QVERIFY(client.answers().at(1).json().value(u"data").toObject().contains(u"results"));
    }

    // Answers that are ready early wait for the slower ones asked before them.
    void pipelinedAnswersKeepRequestOrder()
    {
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        RawClient client(server.port());
        client.send(post("/login/", SignInBody) + get("/nothing/here/") + post("/login/", R"({"username":"demo@zuvel.test","password":"Wrong@1234"})")
                    + post("/user/", R"({"first_name":"A","last_name":"B","email":"order@zuvel.test","phone_number":"+96891234567","country_code":"OM","password":"Good@1234"})")
                    + get("/countries/", "Connection: close\r\n"));
        QVERIFY(client.waitForClose(10000));
        QCOMPARE(client.statuses(), (QList<int>{200, 404, 400, 200, 200}));
        QCOMPARE(client.answers().at(2).code(), u"4002"_s);
        QVERIFY(client.answers().at(3).json().value(u"data").toObject().contains(u"token"));
    }

    // Requests on one connection take effect in the order sent, though each
    // hashes a password on a worker.
    void pipelinedRequestsTakeEffectInOrder()
    {
        // Real rounds: the change hashes twice, so a sign-in after it would
        // be done first if both ran at once.
        DevServerProcess server({}, DevServerProcess::Hashing::Real);
        QVERIFY(server.waitUntilListening());
        RawClient client(server.port());
        client.send(post("/login/", SignInBody));
        QVERIFY(client.waitForAnswers(1, 10000));
        const QByteArray token = client.answers().first().json().value(u"data").toObject().value(u"access_token").toString().toUtf8();
        client.send(post("/profile/password/", R"({"current_password":"Demo@1234","new_password":"Newer@5678"})", "Authorization: QVX " + token + "\r\n")
                    + post("/login/", SignInBody) + post("/login/", R"({"username":"demo@zuvel.test","password":"Newer@5678"})"));
        QVERIFY(client.waitForAnswers(4, 10000));
        QCOMPARE(client.statuses(), (QList<int>{200, 200, 400, 200}));
        QCOMPARE(client.answers().at(2).code(), u"4002"_s);
    }

    // A client that pipelines requests and reads none of the answers makes
    // the server stop reading it, not hoard the answers; once it reads, every
    // answer arrives.
    void unreadAnswersDoNotGrowTheServer()
    {
        // Under AddressSanitizer freed memory waits in a quarantine and would
        // count as growth; without it the server reuses it as a normal build does.
        const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", sanitizerOptions + (sanitizerOptions.isEmpty() ? "" : ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
        DevServerProcess server;
        qputenv("ASAN_OPTIONS", sanitizerOptions);
        QVERIFY(server.waitUntilListening());
        RawClient signIn(server.port());
        signIn.send(post("/login/", SignInBody));
        QVERIFY(signIn.waitForAnswers(1, 10000));
        const QByteArray token = signIn.answers().first().json().value(u"data").toObject().value(u"access_token").toString().toUtf8();
        const QByteArray request = get("/orders/inprogress/", "Authorization: QVX " + token + "\r\n");

        RawClient warm(server.port());
        warm.send(request.repeated(50));
        QVERIFY(warm.waitForAnswers(50, 10000));
        const qsizetype answerBytes = warm.answers().first().body.size();
        QVERIFY(answerBytes > 1000);
        const qint64 before = server.residentKiB();
        QVERIFY(before > 0);

        // About 48 MB of answers asked for, with the client reading none.
        const int count = int(48 * 1024 * 1024 / answerBytes);
        RawClient greedy(server.port());
        greedy.socket().setReadBufferSize(64 * 1024);
        greedy.send(request.repeated(count));
        qint64 most = before;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 1000) {
            QTest::qWait(100);
            most = std::max(most, server.residentKiB());
        }
        QVERIFY2(most - before < 16 * 1024, qPrintable(u"grew from %1 KiB to %2 KiB"_s.arg(before).arg(most)));

        greedy.socket().setReadBufferSize(0);
        QVERIFY(greedy.waitForAnswers(count, 60000));
        QCOMPARE(greedy.answers().size(), count);
        QCOMPARE(greedy.statuses().count(200), count);
    }

    // Beyond the cap a connection is answered 503 with the error envelope and
    // closed; once a served client leaves, a new one is served again.
    void connectionsBeyondTheCapAreRefused()
    {
        DevServerProcess server({u"--max-connections"_s, u"2"_s});
        QVERIFY(server.waitUntilListening());
        auto first = std::make_unique<RawClient>(server.port());
        RawClient second(server.port());
        for (RawClient *client : {first.get(), &second}) {
            client->send(get("/countries/"));
            QVERIFY(client->waitForAnswers(1, 5000));
        }

        RawClient third(server.port());
        third.send(get("/countries/"));
        QVERIFY(third.waitForClose(5000));
        QCOMPARE(third.statuses(), QList<int>{503});
        QCOMPARE(third.answers().first().json().value(u"status").toString(), u"error"_s);
        QCOMPARE(third.answers().first().code(), u"5003"_s);
        const QString said = third.answers().first().json().value(u"data").toObject().value(u"error").toString();
        QVERIFY2(notASentence(said).isEmpty(), qPrintable(notASentence(said)));
        QTRY_VERIFY(server.output().contains(u"- - 503"_s));

        // The server notices a departure when it reads the end of the stream.
        first.reset();
        QList<int> statuses;
        QElapsedTimer timer;
        timer.start();
        while (statuses != QList<int>{200} && timer.elapsed() < 5000) {
            RawClient next(server.port());
            next.send(get("/countries/", "Connection: close\r\n"));
            QVERIFY(next.waitForClose(5000));
            statuses = next.statuses();
        }
        QCOMPARE(statuses, QList<int>{200});
        second.send(get("/countries/"));
        QVERIFY(second.waitForAnswers(2, 5000));
        QCOMPARE(second.statuses(), (QList<int>{200, 200}));
    }

    // Out of descriptors, the connections waiting cannot be taken yet keep the
    // listening socket readable: the server stops looking for a moment
    // instead of spinning a core on them, and takes them once some close.
    void outOfDescriptorsTheServerWaits()
    {
        constexpr int limit = 64;
        DevServerProcess server({}, DevServerProcess::Hashing::Fast, limit);
        QVERIFY(server.waitUntilListening());
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 100; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, server.port());
        }
        // Every descriptor the limit allows in use (one inherited above it may be open too).
        QTRY_COMPARE_WITH_TIMEOUT(server.openDescriptorsBelow(limit), limit, 10000);

        // A window to measure over, not a wait for something: a spinning
        // server uses most of a core even on a loaded machine.
        const double before = server.cpuSeconds();
        QTest::qWait(2000);
        const double used = server.cpuSeconds() - before;
        QVERIFY2(used < 0.25, qPrintable(u"%1 s of processor time in 2 s while out of descriptors"_s.arg(used)));

        held.clear();
        RawClient client(server.port());
        client.send(get("/countries/"));
        QVERIFY(client.waitForAnswers(1, 10000));
        QCOMPARE(client.statuses(), QList<int>{200});
    }

    // A request whose answer takes longer than the idle time is waiting for
    // the server, not idle: its answer arrives. Idle time counts again after.
    void waitingForASlowAnswerIsNotIdle()
    {
        // Rounds that make one check take about 1.5 s on this machine at the
        // fastest it answered three (the first also wakes the server, and a
        // busy machine may speed up between the probe and the test).
        int rounds = 0;
        {
            DevServerProcess probe({u"--password-rounds"_s, u"100000"_s}, DevServerProcess::Hashing::Real);
            QVERIFY(probe.waitUntilListening());
            qint64 fastest = std::numeric_limits<qint64>::max();
            for (int i = 0; i < 3; ++i) {
                RawClient client(probe.port());
                const qint64 elapsed = signInUnknown(client);
                QVERIFY(elapsed >= 0);
                fastest = std::min(fastest, elapsed);
            }
            rounds = int(std::clamp(100000.0 * 1500 / double(std::max<qint64>(fastest, 1)), 100000.0, 50000000.0));
        }
        DevServerProcess server({u"--password-rounds"_s, QString::number(rounds), u"--idle-timeout"_s, u"0.15"_s}, DevServerProcess::Hashing::Real);
        QVERIFY(server.waitUntilListening());
        RawClient client(server.port());
        const qint64 elapsed = signInUnknown(client);
        QVERIFY(elapsed >= 0);
        // Longer than the idle time, even as a coarse timer may stretch it (5 %).
        QVERIFY2(elapsed > 158, qPrintable(u"the answer came after %1 ms, faster than the idle time: nothing was tested"_s.arg(elapsed)));
        QCOMPARE(client.statuses(), QList<int>{400});
        QCOMPARE(client.answers().first().code(), u"4002"_s);
        QVERIFY(client.waitForClose(3000));
    }
};

QTEST_GUILESS_MAIN(tst_OddClients)
#include "tst_OddClients.moc"
