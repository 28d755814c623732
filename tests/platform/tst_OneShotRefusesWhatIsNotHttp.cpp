// A request sent once refuses an answer that is not HTTP, or whose head or
// framing breaks HTTP's rules, as a ProtocolFailure: the status kept when a
// final head came before the fault, none else.

#include "platform/http/NetworkAccess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

class tst_OneShotRefusesWhatIsNotHttp : public QObject
{
    Q_OBJECT

private slots:
    void refused_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");  // 0: none came
        QTest::newRow("no-status-line") << QByteArray("hello there\r\n\r\n") << 0;
        QTest::newRow("status-without-a-number") << QByteArray("HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n") << 0;
        QTest::newRow("chunk-size-not-hexadecimal")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n") << 200;
        // Past the reply's 64 KiB, short of curl's own bound.
        const QByteArray field = "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
        QTest::newRow("head-over-64-kib") << "HTTP/1.1 200 OK\r\n" + field.repeated(70) + "Content-Length: 0\r\n\r\n"
                                          << 0;
    }
    void refused()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QByteArray body("{}");
        connect(&server, &QTcpServer::newConnection, this, [&server, answer, body] {
            QTcpSocket *socket = server.nextPendingConnection();
            auto request = std::make_shared<QByteArray>();
            connect(socket, &QIODevice::readyRead, socket, [socket, request, answer, body] {
                *request += socket->readAll();
                const qsizetype headEnd = request->indexOf("\r\n\r\n");
                // Answered once the whole request came.
                if (headEnd >= 0 && request->size() == headEnd + 4 + body.size()) {
                    socket->write(answer);
                    socket->disconnectFromHost();
                }
            });
        });
        QNetworkRequest request(QUrl(u"http://127.0.0.1:%1/n"_qs.arg(server.serverPort())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        std::unique_ptr<QNetworkReply> reply(NetworkAccess::oneShot()->post(request, body));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->error(), QNetworkReply::ProtocolFailure);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    }
};

QTEST_GUILESS_MAIN(tst_OneShotRefusesWhatIsNotHttp)
#include "tst_OneShotRefusesWhatIsNotHttp.moc"
