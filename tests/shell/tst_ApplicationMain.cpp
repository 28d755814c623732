#include "ShellTestSupport.h"

#include "core/PostNotificationName.h"
#include "platform/links/SingleInstance.h"
#include "platform/ui/UINavigationController.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "shell/ApplicationMain.h"

#include "platform/foundation/FileSizeSignal.h"
#include "platform/foundation/KeyedArchive.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using namespace ShellTest;

namespace {

// The app started in a child process as main starts it, its stores in
// folder. As it quits it stores one more change, which only reaches the
// disk when the quit runs to its end.
int runAppInChild(int argc, char *argv[])
{
    FileSizeSignal::ignore();
    QApplication app(argc, argv);
    QTemporaryDir pushFolder;
    if (!isolatePaths(pushFolder))
        return 3;
    DocumentsFolder::setOverridePath(QString::fromLocal8Bit(argv[2]));
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    LocationManager::setProviderFactory([] {
        fakeLocation() = new FakeLocationProvider;
        // The splash waits for a position: no start-up requests.
        fakeLocation()->status = LocationProvider::AuthorizationStatus::AuthorizedWhenInUse;
        return fakeLocation();
    });
    if (!Zuvel_Keys::setApiBaseUrlForTesting(u"http://127.0.0.1:9/"_qs))
        return 3;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        Repository::device().saveObject(u"at quit"_qs, Repository::DeviceSpecific::email);
    });
    QTimer::singleShot(0, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    if (argc == 4) {
        // As under `ulimit -f`: files may not grow past this many bytes.
        const rlim_t bytes = rlim_t(QByteArray(argv[3]).toULongLong());
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
    }
    return ApplicationMain::run(app, nullptr, LaunchRequest{});
}

} // namespace

// The application start as main runs it: launch options from the command
// line, the window with the splash, and links handed over by a second start.
class tst_ApplicationMain : public QObject
{
    Q_OBJECT
private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QTemporaryDir m_pushFolder;

private slots:
    void initTestCase()
    {
        QVERIFY(isolatePaths(m_pushFolder));
        // start() would finish launching itself; this test lets the
        // application start do it, so it sets up the rest by hand.
        QVERIFY(m_server.listen() && m_documents.isValid());
        DocumentsFolder::setOverridePath(m_documents.path());
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        LocationManager::setProviderFactory([] {
            fakeLocation() = new FakeLocationProvider;
            // The splash waits for a position: no start-up requests here.
            fakeLocation()->status = LocationProvider::AuthorizationStatus::AuthorizedWhenInUse;
            return fakeLocation();
        });
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(m_server.baseUrl()));
    }

    void secondStartThatCannotHandOverFailsAndLeavesTheSocket_data()
    {
        QTest::addColumn<QString>("runningApp");  // how the app on the socket behaves
        QTest::addColumn<int>("payloadSize");
        QTest::addColumn<QString>("said");
        // How long the second start waits: for an answer that never comes,
        // a moment; for one that comes, longer than a busy machine takes.
        QTest::addColumn<int>("patienceMs");
        QTest::newRow("busy") << u"silent"_qs << 10 << u"did not answer"_qs << 500;
        QTest::newRow("refuses") << u"refusing"_qs << 10 << u"could not read"_qs << 20000;
        QTest::newRow("too-large") << u"refusing"_qs << int(SingleInstance::maxMessageSize) << u"longer than"_qs
                                   << 20000;
    }
    void secondStartThatCannotHandOverFailsAndLeavesTheSocket()
    {
        QFETCH(QString, runningApp);
        QFETCH(int, payloadSize);
        QFETCH(QString, said);
        QFETCH(int, patienceMs);

        const QString name = u"zuvel-test-"_qs + QUuid::createUuid().toString(QUuid::Id128);
        QLocalServer running;
        QVERIFY(running.listen(name));
        QList<QLocalSocket *> peers;
        connect(&running, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket *peer = running.nextPendingConnection()) {
                peers.append(peer);
                if (runningApp == u"refusing")
                    connect(peer, &QLocalSocket::readyRead, peer, [peer] {
                        if (peer->readAll().contains('\n'))
                            peer->write("\x15");
                    });
            }
        });

        LaunchRequest push;
        push.kind = LaunchRequest::Kind::Push;
        push.payload = {{u"tracking_id"_qs, u"ZV12"_qs}, {u"note"_qs, QString(payloadSize, u'x')}};
        SingleInstance second(name);
        QString errorText;
        QTextStream errors(&errorText);
        std::optional<int> exitCode;
        // The second start blocks as it waits; the running app answers here.
        std::unique_ptr<QThread> start(QThread::create([&] {
            exitCode = ApplicationMain::handOverToRunningApp(second, push, errors, patienceMs);
        }));
        start->start();
        QVERIFY(QTest::qWaitFor([&] { return start->isFinished(); }, 30000));

        QCOMPARE(exitCode, std::optional<int>(1));
        QVERIFY2(errorText.contains(said), qPrintable(errorText));
        QVERIFY(!second.isListening());
        // The running app still has its socket: the next start reaches it.
        const qsizetype before = peers.size();
        QLocalSocket next;
        next.connectToServer(name);
        QVERIFY(next.waitForConnected(1000));
        QTRY_COMPARE(peers.size(), before + 1);
        qDeleteAll(peers);
    }

    // No app runs, but the lock file that starts take turns with cannot be
    // used: the start says which file and why, not that an app holds it.
    void aLockFileThatCannotBeUsedIsNamedWithTheReason_data()
    {
        QTest::addColumn<QString>("inTheWay");  // what is at the lock file's place
        QTest::addColumn<int>("error");
        QTest::newRow("folder-in-its-place") << u"folder"_qs << int(EISDIR);
        QTest::newRow("runtime-folder-gone") << u"no-folder"_qs << int(ENOENT);
    }
    void aLockFileThatCannotBeUsedIsNamedWithTheReason()
    {
        QFETCH(QString, inTheWay);
        QFETCH(int, error);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QString folder = inTheWay == u"no-folder" ? runtime.filePath(u"gone"_qs) : runtime.path();
        const QString socket = folder + u"/zuvel-test"_qs;
        const QString lock = socket + u".lock"_qs;
        if (inTheWay == u"folder")
            QVERIFY(QDir().mkdir(lock));

        SingleInstance links(socket);
        QString errorText;
        QTextStream errors(&errorText);
        QCOMPARE(ApplicationMain::handOverToRunningApp(links, LaunchRequest{}, errors, 500), std::optional<int>(1));
        QVERIFY2(errorText.contains(lock) && errorText.contains(QString::fromLocal8Bit(std::strerror(error))),
                 qPrintable(errorText));
        QVERIFY2(!errorText.contains(u"holds its socket"_qs), qPrintable(errorText));
        QVERIFY(!links.isListening());
    }

    void aSignalToEndTheAppQuitsItNormally_data()
    {
        QTest::addColumn<QList<int>>("sent");
        QTest::newRow("SIGTERM") << QList<int>{SIGTERM};  // kill
        QTest::newRow("SIGINT") << QList<int>{SIGINT};    // Ctrl+C in a terminal
        QTest::newRow("SIGHUP") << QList<int>{SIGHUP};    // the terminal closed
        QTest::newRow("log-out") << QList<int>{SIGTERM, SIGHUP};  // the desktop session's end
    }
    void aSignalToEndTheAppQuitsItNormally()
    {
        QFETCH(QList<int>, sent);
        QTemporaryDir documents;
        QVERIFY(documents.isValid());
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // As a desktop starts it, whatever this test was started ignoring: a
        // signal ignored at the start stays ignored.
        app.setChildProcessModifier([] {
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                ::signal(signal, SIG_DFL);
        });
        app.start(QCoreApplication::applicationFilePath(), {u"--run-app"_qs, documents.path()});
        QVERIFY(app.waitForStarted());
        // Taken now: once the app has ended the process id reads 0, and a
        // kill of 0 would hit this test's own process group.
        const pid_t pid = pid_t(app.processId());
        QVERIFY(pid > 0);
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += app.readAllStandardOutput()).contains("ready"), 20000);

        for (const int signal : std::as_const(sent))
            QCOMPARE(::kill(pid, signal), 0);
        QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(20000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        const QVariantMap device =
            KeyedArchive::unarchiveObjectWithFile(documents.filePath(u"StorageFile"_qs)).value_or(QVariantMap());
        QCOMPARE(device.value(u"email"_qs), QVariant(u"at quit"_qs));
    }

    // Under a file-size limit the app's saves fail as on a full disk: said
    // once for each file, the app going on and quitting normally.
    void savesPastTheFileSizeLimitFailAndTheAppGoesOn()
    {
        QTemporaryDir documents;
        QVERIFY(documents.isValid());
        QProcess app;
        app.start(QCoreApplication::applicationFilePath(), {u"--run-app"_qs, documents.path(), u"16"_qs});
        QVERIFY(app.waitForStarted());
        const pid_t pid = pid_t(app.processId());
        QVERIFY(pid > 0);
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += app.readAllStandardOutput()).contains("ready"), 20000);

        QCOMPARE(::kill(pid, SIGTERM), 0);
        QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(20000));
        const QString said = QString::fromLocal8Bit(app.readAllStandardError());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        const QString device = documents.filePath(u"StorageFile"_qs);
        QCOMPARE(said.count(u"cannot write "_qs + device + u" ("_qs + QString::fromLocal8Bit(std::strerror(EFBIG)) + u')'), 1);
        QVERIFY2(said.contains(u"changes that could not be written are lost"_qs), qPrintable(said));
    }

    void launchFromAPushThenALinkFromASecondStart()
    {
        LaunchRequest push;
        push.kind = LaunchRequest::Kind::Push;
        push.payload = {{u"tracking_id"_qs, u"ZV10"_qs}};

        const QString name = u"zuvel-test-"_qs + QUuid::createUuid().toString(QUuid::Id128);
        SingleInstance links(name);
        QCOMPARE(links.listen(), SingleInstance::Listen::Listening);
        AppDelegate *delegate = ApplicationMain::launch(&links, push);

        QCOMPARE(appSharedDelegate(), delegate);
        QVERIFY(delegate->window()->isWindowVisible());
        QVERIFY(qobject_cast<SplashViewController *>(
            static_cast<UINavigationController *>(delegate->window()->rootViewController())->topViewController()));
        QCOMPARE(delegate->appCommunicationModel().orderId(), u"ZV10"_qs);
        QVERIFY(*delegate->appCommunicationModel().action() == DeeplinkAction::schedule);
        // The push registration's token reaches the store through the delegate.
        QTRY_COMPARE(MVDataHandler::shared().getDeviceToken().size(), 2 * RemoteNotificationCenter::tokenLength);

        int remote = 0;
        NotificationCenter::defaultCenter().addObserver(
            PostNotificationName(PostNotificationName::remoteNotificaion).rawValue(), this,
            [&remote](const Notification &) { ++remote; });

        // A second start with a tracking link hands it over and is done.
        LaunchRequest link;
        link.kind = LaunchRequest::Kind::Url;
        link.url = QUrl(u"https://track.zuvel.example/track/ZV11"_qs);
        bool delivered = false;
        std::unique_ptr<QThread> second(QThread::create([&] {
            delivered = SingleInstance(name).sendToRunningInstance(link, 20000) == SingleInstance::HandOver::Delivered;
        }));
        second->start();
        QTRY_COMPARE(delegate->appCommunicationModel().orderId(), u"ZV11"_qs);
        QVERIFY(second->wait(5000));
        QVERIFY(delivered);
        QVERIFY(*delegate->appCommunicationModel().action() == DeeplinkAction::track);
        QCOMPARE(remote, 1);
        NotificationCenter::defaultCenter().removeObserver(this);
        QVERIFY2(m_server.unexpectedRequests().isEmpty(), qPrintable(m_server.unexpectedRequests().join(u'\n')));
    }
};

int main(int argc, char *argv[])
{
    if ((argc == 3 || argc == 4) && qstrcmp(argv[1], "--run-app") == 0)
        return runAppInChild(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_ApplicationMain test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ApplicationMain.moc"
