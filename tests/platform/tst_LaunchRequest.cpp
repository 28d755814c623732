#include "platform/links/LaunchRequest.h"
#include "platform/links/SingleInstance.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUuid>

Q_DECLARE_METATYPE(LaunchRequest::Kind)

class tst_LaunchRequest : public QObject
{
    Q_OBJECT
private:
    static QString uniqueName() { return QStringLiteral("zuvel-test-") + QUuid::createUuid().toString(QUuid::Id128); }

private slots:
    void parsesArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<LaunchRequest::Kind>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("trackingId");

        using K = LaunchRequest::Kind;
        QTest::newRow("nothing") << QStringList{} << true << K::None << QString() << QString();
        QTest::newRow("web-link") << QStringList{u"https://track.zuvel.example/en/track/ZV123?x=1"_qs} << true << K::Url
                                  << u"https://track.zuvel.example/en/track/ZV123?x=1"_qs << QString();
        QTest::newRow("scheme") << QStringList{u"zuvel://open"_qs} << true << K::Url << u"zuvel://open"_qs << QString();
        QTest::newRow("push") << QStringList{u"--push"_qs, u"{\"tracking_id\":\"ZV9\",\"aps\":{\"alert\":\"hi\"}}"_qs} << true
                              << K::Push << QString() << u"ZV9"_qs;
        QTest::newRow("push-without-payload") << QStringList{u"--push"_qs} << false << K::None << QString() << QString();
        QTest::newRow("push-array") << QStringList{u"--push"_qs, u"[1,2]"_qs} << false << K::None << QString() << QString();
        QTest::newRow("push-garbage") << QStringList{u"--push"_qs, u"{tracking"_qs} << false << K::None << QString() << QString();
        QTest::newRow("two-links") << QStringList{u"https://a.example/track/1"_qs, u"https://b.example/track/2"_qs} << false
                                   << K::None << QString() << QString();
        QTest::newRow("unknown-option") << QStringList{u"--verbose"_qs} << false << K::None << QString() << QString();
        QTest::newRow("no-scheme") << QStringList{u"track/ZV1"_qs} << false << K::None << QString() << QString();
    }
    void parsesArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        QFETCH(LaunchRequest::Kind, kind);
        QFETCH(QString, url);
        QFETCH(QString, trackingId);

        QString error;
        const std::optional<LaunchRequest> request = LaunchRequest::fromArguments(arguments, &error);
        QCOMPARE(request.has_value(), ok);
        if (!ok) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(request->kind, kind);
        QCOMPARE(request->url.toString(QUrl::FullyEncoded), url);
        QCOMPARE(request->payload.value(u"tracking_id"_qs).toString(), trackingId);

        // What one instance sends, the other reads back the same.
        const std::optional<LaunchRequest> copy = LaunchRequest::fromMessage(request->toMessage());
        QVERIFY(copy.has_value());
        QCOMPARE(copy->kind, request->kind);
        QCOMPARE(copy->url, request->url);
        QCOMPARE(copy->payload, request->payload);
    }

    void refusesMalformedMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("garbage") << QByteArray("not json");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("url-not-text") << QByteArray("{\"url\":5}");
        QTest::newRow("url-relative") << QByteArray("{\"url\":\"track/1\"}");
        QTest::newRow("push-not-object") << QByteArray("{\"push\":\"x\"}");
        QTest::newRow("both") << QByteArray("{\"url\":\"https://a.example/\",\"push\":{}}");
    }
    void refusesMalformedMessages()
    {
        QFETCH(QByteArray, message);
        QVERIFY(!LaunchRequest::fromMessage(message).has_value());
    }

    void handsOverToTheRunningInstance()
    {
        const QString name = uniqueName();
        SingleInstance running(name);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::requestReceived);

        LaunchRequest request;
        request.kind = LaunchRequest::Kind::Push;
        request.payload = {{u"tracking_id"_qs, u"ZV42"_qs}};

        // The second instance blocks while it waits for the answer, so it
        // runs on its own thread here as it would in its own process.
        bool delivered = false;
        std::unique_ptr<QThread> sender(QThread::create([&] {
            delivered = SingleInstance(name).sendToRunningInstance(request);
        }));
        sender->start();
        QTRY_COMPARE(received.count(), 1);
        QVERIFY(sender->wait(5000));
        QVERIFY(delivered);
        const auto got = received.at(0).at(0).value<LaunchRequest>();
        QCOMPARE(got.kind, LaunchRequest::Kind::Push);
        QCOMPARE(got.payload.value(u"tracking_id"_qs).toString(), u"ZV42"_qs);
    }

    void noRunningInstanceMeansStartHere()
    {
        const QString name = uniqueName();
        QVERIFY(!SingleInstance(name).sendToRunningInstance(LaunchRequest{}, 500));
        SingleInstance first(name);
        QVERIFY(first.listen());
        QVERIFY(first.isListening());
    }

    void oversizedMessageIsDropped()
    {
        const QString name = uniqueName();
        SingleInstance running(name);
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::requestReceived);

        QLocalSocket peer;
        peer.connectToServer(name);
        QVERIFY(peer.waitForConnected(2000));
        peer.write(QByteArray(SingleInstance::maxMessageSize + 10, 'x'));
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.count(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_LaunchRequest)
#include "tst_LaunchRequest.moc"
