/*
 * Checks the loopback HTTP server that the network tests answer from. Each slot scripts routes
 * with on() or onPathsUnder() and sends requests in one of three ways: by hand on a QTcpSocket,
 * through a plain POSIX socket, or through QNetworkAccessManager. It then compares what the server
 * recorded with the bytes the client got. One server serves the whole case: initTestCase() makes
 * it listen once, and cleanup() resets it after each slot. The server runs on this thread's event
 * loop, so the waits (QTRY_*, qWaitFor, QSignalSpy::wait, processEvents) are what let it read and
 * answer.
 */
#include "support/CompressedBodies.h"
#include "support/LoopbackHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <QDeadlineTimer>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The server is what every network test trusts; check it records what the
// wire carried and answers as scripted.
class tst_LoopbackHttpServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Listened once for the whole case, so port() and baseUrl() stay the same in every slot.
        QVERIFY(m_server.listen());
    }

    void cleanup()
    {
        // Routes are added slot by slot, some of them for a limited number of requests, so the
        // next slot has to start without them.
        m_server.reset();
    }

    void recordsRawRequest()
    {
        // The route names the path exactly as it will be sent, with a doubled slash and an encoded
        // slash; the query is not part of what the route matches.
        m_server.on("POST", "//a%2Fb/c/", ScriptedAnswer::json(201, QByteArray(R"({"ok":true})")));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(socket.waitForConnected(3000));
        // Written by hand so these are exactly the bytes on the wire: a path with "//" and "%2F",
        // a query with an encoded "+" and an empty value, and a body of 4 bytes named by
        // Content-Length.
        socket.write("POST //a%2Fb/c/?x=1%2B2&y= HTTP/1.1\r\nHost: h\r\nX-Thing: One\r\nContent-Length: 4\r\n\r\nbody");
        QVERIFY(m_server.waitForRequests(1));
        const RecordedRequest r = m_server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        // The path is recorded as sent, neither decoded nor made regular, and the query is split
        // off at "?".
        QCOMPARE(r.path, QByteArray("//a%2Fb/c/"));
        QCOMPARE(r.query, QByteArray("x=1%2B2&y="));
        // queryItems() decodes: "1%2B2" gives "1+2", so an encoded plus stays a plus.
        QCOMPARE(r.queryItems().value(QStringLiteral("x")), QStringLiteral("1+2"));
        // The header is asked for in lower case, though it was sent as "X-Thing".
        QCOMPARE(r.header("x-thing"), std::optional<QByteArray>("One"));
        QCOMPARE(r.body, QByteArray("body"));
        // Either check may find the answer: bytes already buffered, or bytes that come within 50
        // ms. QTRY_VERIFY repeats until one does, turning the loop in between.
        QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.waitForReadyRead(50));
        const QByteArray answer = socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 201 "), answer.constData());
        QVERIFY(answer.endsWith(R"({"ok":true})"));
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    void routesAnswerLimitedTimesThenFallThrough()
    {
        // A count of 1 makes this route answer once; after that the route without a count takes
        // the request. Three GETs give 401, 200, 200.
        m_server.on("GET", "/x", ScriptedAnswer::empty(401), 1);
        m_server.on("GET", "/x", ScriptedAnswer::json(200, QByteArray("{}")));
        QNetworkAccessManager nam;
        QList<int> statuses;
        for (int i = 0; i < 3; ++i) {
            QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(m_server.baseUrl() + QStringLiteral("x"))));
            // The spy is made before anything waits: the reply can only finish once the loop
            // turns, which wait() does.
            QSignalSpy done(reply, &QNetworkReply::finished);
            QVERIFY(done.wait(3000));
            statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->deleteLater();
        }
        QCOMPARE(statuses, (QList<int>{401, 200, 200}));
    }

    void folderRouteTakesEveryPathUnderIt()
    {
        // The answer is built from each request, here by echoing its path, so the bodies show
        // which path reached the server, at any depth under the folder.
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &request) {
            return ScriptedAnswer::raw(200, request.path);
        });
        QNetworkAccessManager nam;
        QStringList bodies;
        // baseUrl() ends in a slash, as "x" reaching "/x" above shows.
        for (const char *path : {"tiles/3/4/5.png", "tiles/x"}) {
            QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(m_server.baseUrl() + QLatin1String(path))));
            QSignalSpy done(reply, &QNetworkReply::finished);
            QVERIFY(done.wait(3000));
            bodies << QString::fromLatin1(reply->readAll());
            reply->deleteLater();
        }
        QCOMPARE(bodies, (QStringList{QStringLiteral("/tiles/3/4/5.png"), QStringLiteral("/tiles/x")}));
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    void unexpectedRequestIsRecorded()
    {
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(m_server.baseUrl() + QStringLiteral("nothing"))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        // Registered before wait() turns the loop, because the server logs this message while
        // answering; a message expected but never logged fails the slot.
        QTest::ignoreMessage(QtCriticalMsg, "LoopbackHttpServer: unexpected request: GET /nothing");
        QVERIFY(done.wait(3000));
        // No route takes "/nothing": the server answers 599 and keeps the request among
        // unexpectedRequests(). The unexpected-request check ends no other slot here, because this
        // request is the point of the slot.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 599);
        QCOMPARE(m_server.unexpectedRequests().size(), 1);
        reply->deleteLater();
    }

    void droppedConnectionGivesNoAnswer()
    {
        // drop() closes the connection without even a status line, so Qt has no status code and
        // reports the remote close.
        m_server.on("GET", "/drop", ScriptedAnswer::drop());
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(m_server.baseUrl() + QStringLiteral("drop"))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        QVERIFY(!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        reply->deleteLater();
    }

    void hangUpClosesAKeptAliveConnectionAfterReading()
    {
        m_server.on("GET", "/first", ScriptedAnswer::json(200, QByteArray("{}")));
        // Two requests on one connection: the first is answered, and on the second the server
        // hangs up without a word.
        m_server.on("POST", "/second", ScriptedAnswer::hangUpWithoutAnswer());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(socket.waitForConnected(3000));
        // HTTP/1.1 without "Connection: close" keeps the connection open, so the second request
        // goes on this same socket.
        socket.write("GET /first HTTP/1.1\r\nHost: h\r\n\r\n");
        QVERIFY(m_server.waitForRequests(1));
        QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.waitForReadyRead(50));
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 200 "));

        // The spy is made before the second write, so a close that comes while waiting for the
        // request is not missed.
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        socket.write("POST /second HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\n{}");
        QVERIFY(m_server.waitForRequests(2));
        QTRY_VERIFY(closed.size() == 1 || socket.waitForDisconnected(50));
        // Nothing came after the first answer: the hang-up wrote no bytes.
        QVERIFY(socket.readAll().isEmpty());
        // The server read the whole second request, body included, before it hung up.
        QCOMPARE(m_server.requests().at(1).body, QByteArray("{}"));
        // Equal connection values show that both requests came on the one socket.
        QCOMPARE(m_server.requests().at(1).connection, m_server.requests().at(0).connection);
    }

    void connectionCloseIsHonoured()
    {
        m_server.on("POST", "/once", ScriptedAnswer::json(200, QByteArray("{}")));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(socket.waitForConnected(3000));
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        // "Connection: close" with an empty body: the server answers, echoes that header and
        // closes.
        socket.write("POST /once HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        // The close comes after the whole answer, so the readAll() after it gets everything.
        QTRY_VERIFY(closed.size() == 1 || socket.waitForDisconnected(50));
        const QByteArray answer = socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.constData());
        QVERIFY(answer.contains("Connection: close\r\n"));
        QVERIFY(answer.endsWith("{}"));
    }

    void cutShortAnswerEndsBeforeItsLength()
    {
        // cutShort() keeps the head, whose length is the JSON's, but ends the connection before
        // the body is whole.
        m_server.on("GET", "/cut", ScriptedAnswer::json(200, QByteArray(R"({"data":"0123456789"})")).cutShort());
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(m_server.baseUrl() + QStringLiteral("cut"))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        // The head arrived, the body did not.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
        reply->deleteLater();
    }

    // A reset answer sends its head (and half its body), then resets the
    // connection: the client reads what came, then the reset, never an
    // orderly end.
    void resetAnswerEndsInAReset_data()
    {
        QTest::addColumn<bool>("midBody");
        QTest::newRow("after-the-head") << false;
        QTest::newRow("mid-body") << true;
    }
    void resetAnswerEndsInAReset()
    {
        // Each row picks one of the two ways to reset.
        QFETCH(bool, midBody);
        const ScriptedAnswer whole = ScriptedAnswer::raw(200, "0123456789ABCDEF", "text/plain");
        m_server.on("POST", "/reset", midBody ? whole.resetMidBody() : whole.resetAfterHead());
        // A plain socket, because recv() tells a reset (-1 with errno ECONNRESET) from an orderly
        // end (0), and this slot checks exactly that.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // Closes the descriptor on every return, including the early returns of a failed QVERIFY.
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_server.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QVERIFY(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
        const QByteArray request = "POST /reset HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nhi";
        // The whole request goes in one send(); a short send fails here rather than leaving the
        // server waiting for the body.
        QCOMPARE(::send(fd, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
        QByteArray received;
        int failure = 0;
        QDeadlineTimer deadline(5000);
        // Collects bytes until the deadline, an orderly end or an error. For the 16-byte body,
        // mid-body ends after "01234567", half of it.
        while (!deadline.hasExpired()) {
            // The server runs on this thread's event loop.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd readable{fd, POLLIN, 0};
            // A 10 ms poll alternates with the 10 ms of events, so the server gets to write
            // between reads; a timeout or a poll failure just goes round again.
            if (::poll(&readable, 1, 10) <= 0)
                continue;
            char buffer[512];
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count > 0) {
                received.append(buffer, count);
                continue;
            }
            // An orderly end leaves failure at 0, and so does an expired deadline; either one
            // fails the comparison with ECONNRESET.
            failure = count < 0 ? errno : 0;
            break;
        }
        QCOMPARE(failure, ECONNRESET);
        QVERIFY2(received.startsWith("HTTP/1.1 200 "), received.constData());
        // The head still announces all 16 bytes, though at most 8 of them come.
        QVERIFY2(received.contains("Content-Length: 16\r\n"), received.constData());
        QVERIFY2(received.endsWith(midBody ? "\r\n\r\n01234567" : "\r\n\r\n"), received.constData());
        // requests(method, path) counts only that route's records: one, so nothing was sent twice.
        QCOMPARE(m_server.requests("POST", "/reset").size(), 1);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // An answer that announces no length: the head says how its end is told,
    // and a client reads the body whole.
    void answerWithoutLength_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QByteArray>("framingHeader");

        // Larger than one chunk, so the chunks are many.
        const ScriptedAnswer answer = ScriptedAnswer::raw(200, QByteArray(40000, 'x') + "end", "text/plain");
        // Each row gives the header that tells how the body's end is marked: chunks, or the close
        // of the connection.
        QTest::newRow("chunked") << answer.chunked() << QByteArray("Transfer-Encoding: chunked\r\n");
        QTest::newRow("until-close") << answer.untilClose() << QByteArray("Connection: close\r\n");
    }
    void answerWithoutLength()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QByteArray, framingHeader);
        // Not counted: Qt's client may send its request again when the
        // connection ends as the answer comes (seen once on a busy machine).
        m_server.on("GET", "/open", answer);

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(socket.waitForConnected(3000));
        // First on a raw socket, to see the head exactly as it was sent; then through Qt, to see
        // that the body comes back whole from that framing.
        socket.write("GET /open HTTP/1.1\r\nHost: h\r\n\r\n");
        QByteArray wire;
        // Each readAll() takes only what has come so far, so the bytes build up until the blank
        // line ending the head is there.
        QTRY_VERIFY((wire += socket.readAll()).contains("\r\n\r\n"));
        // Cut just after the last header's CRLF, so a framingHeader ending in CRLF matches even
        // when it is the last header.
        const QByteArray head = wire.left(wire.indexOf("\r\n\r\n") + 2);
        QVERIFY2(head.contains(framingHeader), head.constData());
        QVERIFY2(!head.contains("Content-Length"), head.constData());

        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(m_server.baseUrl() + QStringLiteral("open"))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // answer.body is the unframed body: Qt took the chunk framing or the close off again.
        QCOMPARE(reply->readAll(), answer.body);
        reply->deleteLater();
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // An answer whose end is never told: its body framed as it says, then
    // raw bytes and a flood as they are, on the wire past the framing; the
    // connection closes after the flood's ending, or goes on for as long as
    // the client reads, and a flood without end stops when the client goes.
    void rawTailAndFlood()
    {
        const ScriptedAnswer start = ScriptedAnswer::raw(200, "abc", "text/plain").chunked();
        // The wire shows "1;x" as it stands, then seven "y" and the ending "!", after the framed
        // "abc".
        m_server.on("GET", "/counted", start.thenRaw("1;x").flooded("y", 3, 7, "!"));
        // No ending given, so the flood goes on for as long as the client reads.
        m_server.on("GET", "/endless", start.flooded("z", 1000));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(socket.waitForConnected(3000));
        socket.write("GET /counted HTTP/1.1\r\nHost: h\r\n\r\n");
        QByteArray wire;
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        // The comma makes each try append first and then ask whether the server has closed.
        QTRY_VERIFY((wire += socket.readAll(), closed.size() == 1));
        wire += socket.readAll();
        QVERIFY2(wire.contains("Transfer-Encoding: chunked\r\n"), wire.constData());
        QVERIFY2(wire.contains("Connection: close\r\n"), wire.constData());
        // The framed "abc" chunk, then the raw tail, with no last chunk between them.
        QVERIFY2(wire.endsWith("\r\n\r\n3\r\nabc\r\n1;xyyyyyyy!"), wire.constData());

        QTcpSocket flooded;
        flooded.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(flooded.waitForConnected(3000));
        flooded.write("GET /endless HTTP/1.1\r\nHost: h\r\n\r\n");
        QByteArray endless;
        // Reads 4 MiB (4 << 20) of the endless flood, with up to 10 s for it.
        QTRY_VERIFY_WITH_TIMEOUT((endless += flooded.readAll()).size() > 4 << 20, 10000);
        QVERIFY(endless.contains("\r\n\r\n3\r\nabc\r\nzzzz"));
        // No last chunk anywhere in 4 MiB: the flood never ends the chunked body.
        QVERIFY(!endless.contains("0\r\n\r\n"));
        // abort() drops the connection in the middle of the flood; the request that follows shows
        // the server still answering.
        flooded.abort();
        // The client gone, the server answers on.
        m_server.on("GET", "/after", ScriptedAnswer::raw(200, "ok", "text/plain"));
        QTcpSocket after;
        after.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(after.waitForConnected(3000));
        after.write("GET /after HTTP/1.1\r\nHost: h\r\n\r\n");
        QByteArray answer;
        QTRY_VERIFY((answer += after.readAll()).endsWith("\r\n\r\nok"));
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // A slow server: the head and the first part at once, the rest part by
    // part; the answer is whole in the end.
    void answerInPartsComesOverTime()
    {
        // 16 bytes in 4 parts of 4: the first part comes with the head, then one more every 500
        // ms.
        m_server.on("GET", "/slow", ScriptedAnswer::raw(200, "0123456789ABCDEF", "text/plain").inParts(4, 500));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(socket.waitForConnected(3000));
        QElapsedTimer clock;
        clock.start();
        socket.write("GET /slow HTTP/1.1\r\nHost: h\r\n\r\n");
        QByteArray answer;
        QTRY_VERIFY((answer += socket.readAll()).contains("\r\n\r\n"));
        QVERIFY2(answer.contains("Content-Length: 16\r\n"), answer.constData());
        // Once the head is here, the last part cannot be yet.
        QVERIFY2(!answer.endsWith("CDEF"), answer.constData());
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).endsWith("\r\n\r\n0123456789ABCDEF"), 10000);
        // Three intervals of 500 ms, on precise timers: never sooner.
        QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // A slow link that every connection shares: two answers of 2,000 bytes
    // at 4,000 bytes a second come side by side, both whole, neither before
    // the link could bring both (a second, and their heads).
    void linkIsSharedAtItsRate()
    {
        const QByteArray body(2000, 'x');
        m_server.on("GET", "/a", ScriptedAnswer::raw(200, body, "text/plain"));
        m_server.on("GET", "/b", ScriptedAnswer::raw(200, body, "text/plain"));
        // 4,000 bytes a second shared by every connection: the two bodies, 4,000 bytes in all,
        // need at least a second.
        m_server.setLinkRate(4000);
        QTcpSocket a, b;
        for (QTcpSocket *socket : {&a, &b}) {
            socket->connectToHost(QHostAddress::LocalHost, m_server.port());
            QVERIFY(socket->waitForConnected(3000));
        }
        QElapsedTimer clock;
        clock.start();
        a.write("GET /a HTTP/1.1\r\nHost: h\r\n\r\n");
        b.write("GET /b HTTP/1.1\r\nHost: h\r\n\r\n");
        QByteArray fromA, fromB;
        qint64 aDone = 0, bDone = 0;
        // Notes the moment each body is complete, while the loop keeps turning for the server.
        const bool done = QTest::qWaitFor(
            [&] {
                fromA += a.readAll();
                fromB += b.readAll();
                if (!aDone && fromA.endsWith(body))
                    aDone = clock.elapsed();
                if (!bDone && fromB.endsWith(body))
                    bDone = clock.elapsed();
                return aDone && bDone;
            },
            10000);
        // Set back before any check can return from the slot, so a failure does not leave the link
        // slow.
        m_server.setLinkRate(0);
        QVERIFY(done);
        const QByteArray figures = QByteArray::number(aDone) + " and " + QByteArray::number(bDone) + " ms";
        // 900 ms rather than 1,000 leaves room for timer rounding; the heads only add to the time.
        QVERIFY2(std::min(aDone, bDone) >= 900, figures.constData());
        QVERIFY2(std::max(aDone, bDone) < 5000, figures.constData());
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // A stalled answer stops half-way and its connection stays silent;
    // the next request, on another connection, is answered at once.
    void stalledAnswerStopsHalfWay()
    {
        const ScriptedAnswer answer = ScriptedAnswer::raw(200, "0123456789ABCDEF", "text/plain");
        // Only the first request stalls; after that the whole answer is given.
        m_server.on("GET", "/stall", answer.stalled(), 1);
        m_server.on("GET", "/stall", answer);
        QTcpSocket first;
        first.connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(first.waitForConnected(3000));
        first.write("GET /stall HTTP/1.1\r\nHost: h\r\n\r\n");
        QByteArray stalled;
        // The stalled answer stops after 8 of its 16 bytes.
        QTRY_VERIFY((stalled += first.readAll()).endsWith("\r\n\r\n01234567"));
        QVERIFY2(stalled.contains("Content-Length: 16\r\n"), stalled.constData());

        // A new connection from Qt's client, answered at once while the first stays open.
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(m_server.baseUrl() + QStringLiteral("stall"))));
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        QCOMPARE(reply->readAll(), answer.body);
        reply->deleteLater();
        // The stalled connection gets 100 ms more, then must still end at "01234567".
        QTest::qWait(100);
        stalled += first.readAll();
        QVERIFY2(stalled.endsWith("\r\n\r\n01234567"), stalled.constData());
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // A held-back answer goes only when the test lets it go, whatever time
    // passes; others are answered meanwhile, and release() picks by route.
    void aHeldBackAnswerWaitsForItsRelease()
    {
        // heldBack(): the request is recorded, and its answer waits for release().
        m_server.on("GET", "/held", ScriptedAnswer::raw(200, "held", "text/plain").heldBack());
        m_server.on("GET", "/other", ScriptedAnswer::raw(200, "other", "text/plain").heldBack());
        m_server.on("GET", "/free", ScriptedAnswer::raw(200, "free", "text/plain"));
        QNetworkAccessManager nam;
        const auto get = [&](const char *path) {
            return nam.get(QNetworkRequest(QUrl(m_server.baseUrl() + QLatin1String(path))));
        };
        // Declared after nam, so these replies are deleted before it.
        std::unique_ptr<QNetworkReply> held(get("held"));
        std::unique_ptr<QNetworkReply> other(get("other"));
        // QTRY because the requests reach the server only as the loop turns.
        QTRY_COMPARE(m_server.heldBackCount(), 2);
        QCOMPARE(m_server.heldBackCount("GET", "/held"), 1);
        std::unique_ptr<QNetworkReply> meanwhile(get("free"));
        QTRY_VERIFY(meanwhile->isFinished());
        QCOMPARE(meanwhile->readAll(), QByteArray("free"));
        QVERIFY(!held->isFinished());
        QVERIFY(!other->isFinished());

        // release(method, path) returns how many answers it let go: here only "/held".
        QCOMPARE(m_server.release("GET", "/held"), 1);
        QTRY_VERIFY(held->isFinished());
        QCOMPARE(held->readAll(), QByteArray("held"));
        QVERIFY(!other->isFinished());
        QCOMPARE(m_server.heldBackCount(), 1);

        // release() without a route lets every held answer go; the second call finds none and
        // returns 0.
        QCOMPARE(m_server.release(), 1);
        QTRY_VERIFY(other->isFinished());
        QCOMPARE(other->readAll(), QByteArray("other"));
        QCOMPARE(m_server.release(), 0);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // Qt's own inflater (asked for nothing, it asks for gzip and inflates)
    // reads the made-up bodies as the zeros they say, their check sums
    // included; small enough for its guard against bombs to let them be.
    void compressedZerosInflateToWhatTheySay_data()
    {
        QTest::addColumn<Wrapping>("wrapping");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<qint64>("atLeast");

        // Rows from 2 bytes up to a MiB, in both wrappings, each with the Content-Encoding that
        // names it.
        QTest::newRow("gzip-one-copy") << Wrapping::Gzip << QByteArray("gzip") << qint64(2);
        QTest::newRow("gzip-a-megabyte") << Wrapping::Gzip << QByteArray("gzip") << (qint64(1) << 20);
        QTest::newRow("zlib-a-megabyte") << Wrapping::Zlib << QByteArray("deflate") << (qint64(1) << 20);
    }
    void compressedZerosInflateToWhatTheySay()
    {
        QFETCH(Wrapping, wrapping);
        QFETCH(QByteArray, encoding);
        QFETCH(qint64, atLeast);
        const CompressedZeros zeros = compressedZeros(atLeast, wrapping);
        QVERIFY(zeros.inflatedBytes >= atLeast);
        // The zeros may run over, but by less than one deflate match of 258 bytes.
        QVERIFY(zeros.inflatedBytes < atLeast + 258);
        // About 1,000 times smaller, past the stream's few bytes of framing.
        QVERIFY(zeros.body.size() < 50 + zeros.inflatedBytes / 1000);
        ScriptedAnswer answer = ScriptedAnswer::raw(200, zeros.body, "application/octet-stream");
        // With the encoding named, Qt inflates the body before readAll() gives it.
        answer.headers.append({"Content-Encoding", encoding});
        m_server.on("GET", "/zeros", answer);
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(m_server.baseUrl() + u"zeros"_qs))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        const QByteArray inflated = reply->readAll();
        QCOMPARE(inflated.size(), zeros.inflatedBytes);
        // Every byte of the inflated body is a zero.
        QCOMPARE(inflated.count('\0'), inflated.size());
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // The same for a document padded with a run of one byte.
    void paddedBodiesInflateToWhatTheySay_data()
    {
        QTest::addColumn<Wrapping>("wrapping");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<char>("fill");
        QTest::addColumn<QByteArray>("tail");

        QTest::newRow("gzip-blanks-in-a-document") << Wrapping::Gzip << QByteArray("gzip") << QByteArray("<svg>") << ' '
                                                   << QByteArray("</svg>\n");
        QTest::newRow("zlib-blanks-in-a-document") << Wrapping::Zlib << QByteArray("deflate") << QByteArray("<svg>")
                                                   << ' ' << QByteArray("</svg>\n");
        QTest::newRow("gzip-no-head-nor-tail") << Wrapping::Gzip << QByteArray("gzip") << QByteArray() << 'x'
                                               << QByteArray();
        QTest::newRow("zlib-highest-fill") << Wrapping::Zlib << QByteArray("deflate") << QByteArray("a") << char(244)
                                           << QByteArray("b");
    }
    void paddedBodiesInflateToWhatTheySay()
    {
        QFETCH(Wrapping, wrapping);
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, head);
        QFETCH(char, fill);
        QFETCH(QByteArray, tail);
        const CompressedBody padded = compressedPadded(head, fill, qint64(1) << 20, tail, wrapping);
        // Only the run of fill bytes is sized: for "<svg>" and "</svg>\n", it is the inflated size
        // minus 12.
        const qint64 run = padded.inflatedBytes - head.size() - tail.size();
        QVERIFY(run >= qint64(1) << 20);
        QVERIFY(run < (qint64(1) << 20) + 258);
        QVERIFY(padded.body.size() < 50 + head.size() + tail.size() + padded.inflatedBytes / 1000);
        ScriptedAnswer answer = ScriptedAnswer::raw(200, padded.body, "application/octet-stream");
        answer.headers.append({"Content-Encoding", encoding});
        m_server.on("GET", "/padded", answer);
        QNetworkAccessManager nam;
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(m_server.baseUrl() + u"padded"_qs))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Byte for byte: head, then the run of fill, then tail.
        QCOMPARE(reply->readAll(), head + QByteArray(run, fill) + tail);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    void crc32OfZerosIsTheirs()
    {
        // The check value of the format, and zeros counted rather than read.
        QCOMPARE(crc32("123456789"), 0xCBF43926u);
        // A real buffer of 100,000 zeros against the same count of zeros given as a number.
        QCOMPARE(crc32(QByteArray(100000, '\0')), crc32({}, 100000));
        // Counted zeros after a prefix: "ab" followed by 777 zeros.
        QCOMPARE(crc32("ab" + QByteArray(777, '\0')), crc32("ab", 777));
    }

private:
    // One server for every slot, made to listen in initTestCase().
    LoopbackHttpServer m_server;
};

// A core application without a GUI, whose event loop both the server and Qt's network client need.
QTEST_GUILESS_MAIN(tst_LoopbackHttpServer)
#include "tst_LoopbackHttpServer.moc"
