#include "platform/links/LaunchRequest.h"
#include "platform/links/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(LaunchRequest::Kind)

namespace {

// The folder of one set of stores, and the runtime folder its app listens
// in.
struct Stores
{
    QTemporaryDir data;
    QTemporaryDir runtime;

    // The links of a start on these stores.
    [[nodiscard]] SingleInstance start() const { return SingleInstance(data.path(), runtime.path()); }
};

} // namespace

class tst_LaunchRequest : public QObject
{
    Q_OBJECT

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
        const Stores stores;
        SingleInstance running = stores.start();
        QCOMPARE(running.listen(), SingleInstance::Listen::Listening);
        QSignalSpy received(&running, &SingleInstance::requestReceived);

        LaunchRequest request;
        request.kind = LaunchRequest::Kind::Push;
        request.payload = {{u"tracking_id"_qs, u"ZV42"_qs}};

        // The second instance blocks while it waits for the answer, so it
        // runs on its own thread here as it would in its own process.
        bool delivered = false;
        std::unique_ptr<QThread> sender(QThread::create([&] {
            delivered = stores.start().sendToRunningInstance(request, 20000) == SingleInstance::HandOver::Delivered;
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
        const Stores stores;
        QCOMPARE(stores.start().sendToRunningInstance(LaunchRequest{}, 500), SingleInstance::HandOver::NoRunningApp);
        SingleInstance first = stores.start();
        QCOMPARE(first.listen(), SingleInstance::Listen::Listening);
        QVERIFY(first.isListening());
    }

    void socketLeftByACrashIsTakenOver()
    {
        // A socket file nobody listens on, as a killed app leaves it.
        const Stores stores;
        const QString path = stores.start().socketPath();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        QVERIFY(size_t(native.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(path));

        QCOMPARE(stores.start().sendToRunningInstance(LaunchRequest{}, 500), SingleInstance::HandOver::NoRunningApp);
        SingleInstance first = stores.start();
        QCOMPARE(first.listen(), SingleInstance::Listen::Listening);
        QCOMPARE(stores.start().listen(), SingleInstance::Listen::HeldByRunningApp);
    }

    // Two starts at the same moment: one becomes the app, the other finds
    // it there, every time.
    void startsAtOnceMakeOneApp()
    {
        for (int round = 0; round < 20; ++round) {
            const Stores stores;
            SingleInstance first = stores.start();
            SingleInstance::Listen firstOutcome{};
            SingleInstance::Listen secondOutcome{};
            QSemaphore firstDone;
            // The other start, as in a process of its own, stays until both looked.
            std::unique_ptr<QThread> other(QThread::create([&] {
                SingleInstance second = stores.start();
                secondOutcome = second.listen();
                firstDone.acquire();
            }));
            other->start();
            firstOutcome = first.listen();
            firstDone.release();
            QVERIFY(other->wait(5000));
            const QList<SingleInstance::Listen> outcomes{firstOutcome, secondOutcome};
            QCOMPARE(outcomes.count(SingleInstance::Listen::Listening), 1);
            QCOMPARE(outcomes.count(SingleInstance::Listen::HeldByRunningApp), 1);
        }
    }

    void busyAppKeepsItsSocket()
    {
        // An app that holds the socket but does not get round to answering.
        const Stores stores;
        SingleInstance second = stores.start();
        QLocalServer busy;
        QVERIFY(busy.listen(second.socketPath()));

        LaunchRequest request;
        request.kind = LaunchRequest::Kind::Url;
        request.url = QUrl(u"zuvel://open"_qs);
        QCOMPARE(second.sendToRunningInstance(request, 300), SingleInstance::HandOver::NoAnswer);
        QCOMPARE(second.listen(), SingleInstance::Listen::HeldByRunningApp);
        QVERIFY(!second.isListening());

        // The socket is still the busy app's: a later start reaches it.
        QLocalSocket later;
        later.connectToServer(second.socketPath());
        QVERIFY(later.waitForConnected(1000));
        QTRY_VERIFY(busy.hasPendingConnections());
    }

    // The app notes in its lock file where it listens, and a start with
    // another runtime folder finds it there: one line, the socket's path,
    // or nothing when it listens nowhere. Whatever else the file holds is
    // no note: the start looks only where it would listen itself, and,
    // nobody answering there, waits for the turn. A note of a place where
    // no socket of this user's is says the app cannot be reached.
    void aStartFindsTheAppWhereItsNoteSays_data()
    {
        QTest::addColumn<QByteArray>("note"); // "@": the app's socket; "%": its lock file
        QTest::addColumn<SingleInstance::HandOver>("handOver");
        QTest::addColumn<SingleInstance::Listen>("listen"); // what the start meets then
        using H = SingleInstance::HandOver;
        using L = SingleInstance::Listen;
        const QByteArray longest = '/' + QByteArray(int(sizeof(sockaddr_un::sun_path)) - 2, 'a');
        QTest::newRow("as-noted") << QByteArray("@\n") << H::Delivered << L::Listening;
        QTest::newRow("listens-nowhere") << QByteArray("\n") << H::NoRunningApp << L::Unreachable;
        QTest::newRow("nothing") << QByteArray() << H::NoRunningApp << L::StillQuitting;
        QTest::newRow("no-end-of-line") << QByteArray("@") << H::NoRunningApp << L::StillQuitting;
        QTest::newRow("two-lines") << QByteArray("@\n@\n") << H::NoRunningApp << L::StillQuitting;
        QTest::newRow("relative") << QByteArray("run/zuvel\n") << H::NoRunningApp << L::StillQuitting;
        QTest::newRow("zero-inside") << QByteArray("@\0x\n", 5) << H::NoRunningApp << L::StillQuitting;
        QTest::newRow("longest-socket-address") << longest + '\n' << H::NoRunningApp << L::Unreachable;
        QTest::newRow("longer-than-a-socket-address") << longest + "a\n" << H::NoRunningApp << L::StillQuitting;
        QTest::newRow("not-a-socket") << QByteArray("%\n") << H::NoRunningApp << L::Unreachable;
        QTest::newRow("nothing-there") << QByteArray("/nonexistent/zuvel\n") << H::NoRunningApp << L::Unreachable;
    }
    void aStartFindsTheAppWhereItsNoteSays()
    {
        QFETCH(QByteArray, note);
        QFETCH(SingleInstance::HandOver, handOver);
        QFETCH(SingleInstance::Listen, listen);
        const Stores stores;
        QTemporaryDir otherRuntime;
        QVERIFY(otherRuntime.isValid());
        SingleInstance running = stores.start();
        QCOMPARE(running.listen(), SingleInstance::Listen::Listening);
        QSignalSpy received(&running, &SingleInstance::requestReceived);
        QFile lock(running.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(note.replace('@', QFile::encodeName(running.socketPath()))
                       .replace('%', QFile::encodeName(running.lockPath())));
        lock.close();

        LaunchRequest request;
        request.kind = LaunchRequest::Kind::Url;
        request.url = QUrl(u"zuvel://open"_qs);
        SingleInstance::HandOver handedOver = SingleInstance::HandOver::Refused;
        SingleInstance::Listen listened = SingleInstance::Listen::Failed;
        std::unique_ptr<QThread> start(QThread::create([&] {
            SingleInstance next(stores.data.path(), otherRuntime.path());
            handedOver = next.sendToRunningInstance(request, 20000);
            if (handedOver != SingleInstance::HandOver::Delivered)
                listened = next.listen(300);
        }));
        start->start();
        QVERIFY(QTest::qWaitFor([&] { return start->isFinished(); }, 30000));
        QCOMPARE(handedOver, handOver);
        if (handOver == SingleInstance::HandOver::Delivered) {
            QTRY_COMPARE(received.count(), 1);
            return;
        }
        QCOMPARE(listened, listen);
        QCOMPARE(received.count(), 0);
        QVERIFY(running.isListening());
    }

    // An app that quits first stops answering, then saves for the last
    // time and lets its turn go. A start that meets it there (no socket, the
    // turn kept) waits for the turn and becomes the app; while an app keeps
    // its turn past the wait, the start says the app is still quitting.
    void aStartWaitsForTheTurnOfAnAppThatQuits_data()
    {
        QTest::addColumn<bool>("letGo");  // the quitting app lets its turn go
        QTest::addColumn<SingleInstance::Listen>("outcome");
        QTest::newRow("turn-let-go") << true << SingleInstance::Listen::Listening;
        QTest::newRow("turn-kept-past-the-wait") << false << SingleInstance::Listen::StillQuitting;
    }
    void aStartWaitsForTheTurnOfAnAppThatQuits()
    {
        QFETCH(bool, letGo);
        QFETCH(SingleInstance::Listen, outcome);
        const Stores stores;
        SingleInstance quitting = stores.start();
        QCOMPARE(quitting.listen(), SingleInstance::Listen::Listening);
        quitting.stopListening();
        QVERIFY(!quitting.isListening());

        std::atomic<bool> looking = false;
        std::atomic<bool> released = false;
        SingleInstance::HandOver handOver = SingleInstance::HandOver::Delivered;
        SingleInstance::Listen listened = SingleInstance::Listen::Failed;
        bool afterRelease = false;
        QSemaphore done;
        std::unique_ptr<QThread> start(QThread::create([&] {
            SingleInstance next = stores.start();
            handOver = next.sendToRunningInstance(LaunchRequest{}, 2000);
            looking = true;
            listened = next.listen(letGo ? 20000 : 300);
            afterRelease = released;
            done.acquire();
        }));
        start->start();
        QTRY_VERIFY(looking);
        QCOMPARE(handOver, SingleInstance::HandOver::NoRunningApp);
        if (letGo) {
            // The start becomes the app only after this.
            released = true;
            quitting.release();
        }
        done.release();
        QVERIFY(start->wait(30000));
        QCOMPARE(listened, outcome);
        QCOMPARE(afterRelease, letGo);
    }

    // A quit lets go of the connections it has not answered, without a
    // word: their starts tell that from a busy app (no answer) and from a
    // refusal, and go on to wait for the turn.
    void connectionsNotAnsweredAreLetGoAsTheAppQuits()
    {
        const Stores stores;
        SingleInstance quitting = stores.start();
        QCOMPARE(quitting.listen(), SingleInstance::Listen::Listening);
        QSignalSpy received(&quitting, &SingleInstance::requestReceived);
        QLocalSocket peer;
        peer.connectToServer(quitting.socketPath());
        QVERIFY(peer.waitForConnected(2000));
        // Half a message: taken, not answered.
        peer.write("{\"url\":");
        QVERIFY(peer.waitForBytesWritten(2000));
        QTRY_COMPARE(quitting.findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly).size(), 1);
        quitting.stopListening();
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(peer.bytesAvailable(), 0);
        QCOMPARE(received.count(), 0);

        // An app that takes the whole message and lets the connection go
        // without a word, as one that quits meanwhile.
        const Stores other;
        QLocalServer closing;
        QVERIFY(closing.listen(other.start().socketPath()));
        connect(&closing, &QLocalServer::newConnection, this, [&closing] {
            while (QLocalSocket *socket = closing.nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                    if (socket->readAll().contains('\n'))
                        socket->abort();
                });
            }
        });
        SingleInstance::HandOver outcome = SingleInstance::HandOver::Delivered;
        std::unique_ptr<QThread> sender(
            QThread::create([&] { outcome = other.start().sendToRunningInstance(LaunchRequest{}, 20000); }));
        sender->start();
        QVERIFY(QTest::qWaitFor([&] { return sender->isFinished(); }, 30000));
        QCOMPARE(outcome, SingleInstance::HandOver::Closed);
    }

    void oversizeRequestIsRefusedBeforeSending()
    {
        const Stores stores;
        SingleInstance running = stores.start();
        QCOMPARE(running.listen(), SingleInstance::Listen::Listening);
        QSignalSpy received(&running, &SingleInstance::requestReceived);
        // Had anything been sent, the running app would say it is too long.
        QTest::failOnWarning(QRegularExpression(u"too long|not understood"_qs));

        LaunchRequest request;
        request.kind = LaunchRequest::Kind::Push;
        request.payload = {{u"tracking_id"_qs, u"ZV1"_qs}, {u"note"_qs, QString(SingleInstance::maxMessageSize, u'x')}};
        SingleInstance::HandOver outcome = SingleInstance::HandOver::Delivered;
        std::unique_ptr<QThread> sender(
            QThread::create([&] { outcome = stores.start().sendToRunningInstance(request); }));
        sender->start();
        QVERIFY(QTest::qWaitFor([&] { return sender->isFinished(); }, 5000));
        QCOMPARE(outcome, SingleInstance::HandOver::TooLarge);
        QTest::qWait(50);
        QCOMPARE(received.count(), 0);
    }

    void unreadableMessageIsAnsweredWithARefusal_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("not-json") << QByteArray("not json\n");
        QTest::newRow("not-a-request") << QByteArray("{\"url\":5}\n");
        QTest::newRow("too-long") << QByteArray(SingleInstance::maxMessageSize + 10, 'x');
        QTest::newRow("too-long-with-end") << QByteArray(SingleInstance::maxMessageSize, 'x') + '\n';
    }
    void unreadableMessageIsAnsweredWithARefusal()
    {
        QFETCH(QByteArray, message);
        const Stores stores;
        SingleInstance running = stores.start();
        QCOMPARE(running.listen(), SingleInstance::Listen::Listening);
        QSignalSpy received(&running, &SingleInstance::requestReceived);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"too long|not understood"_qs));

        QLocalSocket peer;
        peer.connectToServer(running.socketPath());
        QVERIFY(peer.waitForConnected(2000));
        peer.write(message);
        // An answer, and it is not the acknowledgement.
        QTRY_VERIFY(peer.bytesAvailable() > 0 || peer.state() == QLocalSocket::UnconnectedState);
        QCOMPARE(peer.read(1), QByteArray(1, '\x15'));
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.count(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_LaunchRequest)
#include "tst_LaunchRequest.moc"
