#include "ShellTestSupport.h"

#include "core/PostNotificationName.h"
#include "core/DocumentDirectoryController.h"
#include "platform/links/SingleInstance.h"
#include "platform/webview/UIWebView.h"
#include "platform/webview/engine/FrameSettler.h"
#include "platform/ui/UINavigationController.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "shell/ApplicationMain.h"

#include "platform/foundation/FileSizeSignal.h"
#include "platform/foundation/KeyedArchive.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using namespace ShellTest;

namespace {

// What a start of the app here finds: its stores in documents, the network
// reachable, and a position on its way; the splash waits for it, so the
// start asks nothing of the API at baseUrl.
bool setUpStarts(const QString &documents, const QString &baseUrl)
{
    DocumentsFolder::setOverridePath(documents);
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    LocationManager::setProviderFactory([] {
        fakeLocation() = new FakeLocationProvider;
        fakeLocation()->status = LocationProvider::AuthorizationStatus::AuthorizedWhenInUse;
        return fakeLocation();
    });
    return Zuvel_Keys::setApiBaseUrlForTesting(baseUrl);
}

// app to start with the signals' own handling, as a desktop starts it,
// whatever this test was started ignoring: a signal ignored at the start
// stays ignored.
void withDefaultSignals(QProcess &app)
{
    app.setChildProcessModifier([] {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            ::signal(signal, SIG_DFL);
    });
}

// The app started in a child process as main starts it, its stores in
// folder. As it quits it stores one more change, which only reaches the
// disk when the quit runs to its end.
int runAppInChild(int argc, char *argv[])
{
    FileSizeSignal::ignore();
    QApplication app(argc, argv);
    QTemporaryDir pushFolder;
    if (!isolatePaths(pushFolder) || !setUpStarts(QString::fromLocal8Bit(argv[2]), u"http://127.0.0.1:9/"_qs))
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

// A page that draws every frame.
constexpr char kDrawingPage[] =
    "<!doctype html><title>drawing</title><style>"
    "@keyframes spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }"
    "div { width: 120px; height: 120px; background: #36c; animation: spin 0.5s linear infinite; }"
    "</style><div></div>";

// A start as main makes it, in a child process: hands its launch
// arguments over to the app running on the socket, or becomes the app
// itself, its stores in the documents folder, and says "ready" once its
// window shows (with a page on it when flags hold "page", one that draws
// every frame for "drawing"), with what it read of the stores and the
// order its launch opened. Its input: "save TEXT" stores a change
// ("saved"); "close" closes its window, as a person does. It says
// "quitting" as its quit begins and stores one more change as it quits;
// with "hold" in flags it stops there once it has let its turn go, until
// "go" comes on its input.
//   --start-app DOCUMENTS SOCKET FLAGS [LAUNCH ARGUMENTS...]
int startAppInChild(int argc, char *argv[])
{
    FileSizeSignal::ignore();
    QApplication app(argc, argv);
    if (argc < 5)
        return 3;
    QTemporaryDir pushFolder;
    if (!isolatePaths(pushFolder) || !setUpStarts(QString::fromLocal8Bit(argv[2]), u"http://127.0.0.1:9/"_qs))
        return 3;
    const QStringList flags = QString::fromLocal8Bit(argv[4]).split(u',');
    QStringList arguments;
    for (int i = 5; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    const std::optional<LaunchRequest> request = LaunchRequest::fromArguments(arguments, &error);
    if (!request)
        return 2;
    const auto say = [](const QString &line) {
        std::puts(line.toLocal8Bit().constData());
        std::fflush(stdout);
    };

    SingleInstance links(QString::fromLocal8Bit(argv[3]));
    QTextStream errors(stderr);
    if (const std::optional<int> exitCode = ApplicationMain::handOverToRunningApp(links, *request, errors))
        return *exitCode;

    const QString pid = QString::number(QCoreApplication::applicationPid());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [say, pid] {
        say(u"quitting"_qs);
        DocumentDirectoryController::saveObject(QString(u"at-quit-"_qs + pid), u"zuvel-test-at-quit"_qs, false);
    });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[256] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            input.setEnabled(false);
            return;
        }
        const QString command = QString::fromLocal8Bit(line).trimmed();
        if (command.startsWith(u"save "_qs)) {
            DocumentDirectoryController::saveObject(command.mid(5), u"zuvel-test-before-quit"_qs, false);
            say(u"saved"_qs);
        } else if (command == u"close"_qs) {
            appSharedDelegate()->window()->close();
        }
    });
    // Once the app's event loop runs: its launch is done (the launch screen
    // turns events before it).
    std::function<void()> launched;
    launched = [&] {
        if (QThread::currentThread()->loopLevel() == 0 || !appSharedDelegate()) {
            QTimer::singleShot(10, &app, launched);
            return;
        }
        if (flags.contains(u"hold"_qs)) {
            // Connected now, after all the app's own: once its turn is let go.
            QObject::connect(&app, &QCoreApplication::aboutToQuit, [say] {
                say(u"holding"_qs);
                char line[16] = {};
                while (std::fgets(line, sizeof line, stdin) && qstrcmp(line, "go\n") != 0) {
                }
            });
        }
        const auto ready = [say, &links] {
            AppDelegate *delegate = appSharedDelegate();
            const QString order = delegate->appCommunicationModel().orderId();
            say(u"ready %1 %2 %3 %4 %5"_qs.arg(delegate->window()->isWindowVisible() ? u"shown"_qs : u"hidden"_qs,
                                                links.isListening() ? u"listening"_qs : u"deaf"_qs,
                                                order.isEmpty() ? u"-"_qs : order,
                                                DocumentDirectoryController::loadObjectForKey(u"zuvel-test-before-quit"_qs, false)
                                                    .toString(),
                                                DocumentDirectoryController::loadObjectForKey(u"zuvel-test-at-quit"_qs, false)
                                                    .toString()));
        };
        if (!flags.contains(u"page"_qs) && !flags.contains(u"drawing"_qs)) {
            ready();
            return;
        }
        auto *page = new UIWebView(appSharedDelegate()->window());
        page->setGeometry(0, 0, 300, 300);
        page->show();
        // A still page is drawn a moment after it has loaded, later on a busy
        // machine: ready once its first frames are surely in, so that a quit
        // meets a page the engine has stopped drawing.
        QObject::connect(
            page, &UIWebView::didFinishLoad, &app,
            [&app, ready, drawing = flags.contains(u"drawing"_qs)] { QTimer::singleShot(drawing ? 0 : 1000, &app, ready); },
            Qt::SingleShotConnection);
        page->loadHTMLString(flags.contains(u"drawing"_qs) ? QString::fromLatin1(kDrawingPage)
                                                          : u"<h1>Support</h1><p>Write to us, or call.</p>"_qs);
    };
    QTimer::singleShot(0, &app, launched);
    return ApplicationMain::run(app, &links, *request);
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

    // Starts this program as a start of the app (startAppInChild).
    static void startApp(QProcess &app, const QString &documents, const QString &socket, const QString &flags,
                         const QStringList &arguments = {})
    {
        withDefaultSignals(app);
        app.start(QCoreApplication::applicationFilePath(),
                  QStringList{u"--start-app"_qs, documents, socket, flags} + arguments);
    }

    // Reads app's output until a line starting with what comes; empty when
    // it ends first, or a minute has gone.
    static QByteArray lineOf(QProcess &app, const QByteArray &what, QByteArray &out)
    {
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            const qsizetype end = out.indexOf('\n');
            if (end >= 0) {
                const QByteArray line = out.left(end);
                out.remove(0, end + 1);
                if (line.startsWith(what))
                    return line;
                continue;
            }
            if (!app.waitForReadyRead(1000) && app.state() == QProcess::NotRunning && !app.bytesAvailable())
                return {};
            out += app.readAllStandardOutput();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(isolatePaths(m_pushFolder));
        // start() would finish launching itself; this test lets the
        // application start do it, so it sets up the rest by hand.
        QVERIFY(m_server.listen() && m_documents.isValid());
        QVERIFY(setUpStarts(m_documents.path(), m_server.baseUrl()));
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
        withDefaultSignals(app);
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

    // A start while the app quits, however it quits, with a page up or
    // not: one app comes out of it, the new one, listening and showing its
    // window with the link or push it was started with; the old one ends
    // with status 0. What the old one stored last, just before its quit and
    // as it quit, is what the new one reads; then what the new one stores
    // is kept with it: the two never wrote the stores at once.
    void aStartDuringAQuitEndsWithOneApp_data()
    {
        QTest::addColumn<QString>("quit");          // "close" (the window) or "SIGTERM"
        QTest::addColumn<QString>("flags");         // the old app's: "page" up, "hold" its quit once it let go
        QTest::addColumn<QStringList>("launch");    // the new start's arguments
        QTest::addColumn<QString>("order");         // what its launch opens
        const QStringList link{u"https://track.zuvel.example/track/ZV78"_qs};
        const QStringList push{u"--push"_qs, u"{\"tracking_id\":\"ZV77\"}"_qs};
        QTest::newRow("close-page") << u"close"_qs << u"page"_qs << QStringList() << u"-"_qs;
        QTest::newRow("close-page-held-link") << u"close"_qs << u"page,hold"_qs << link << u"ZV78"_qs;
        QTest::newRow("close-held-push") << u"close"_qs << u"hold"_qs << push << u"ZV77"_qs;
        QTest::newRow("close") << u"close"_qs << u"-"_qs << link << u"ZV78"_qs;
        QTest::newRow("sigterm-page-push") << u"SIGTERM"_qs << u"page"_qs << push << u"ZV77"_qs;
        QTest::newRow("sigterm-page-held") << u"SIGTERM"_qs << u"page,hold"_qs << QStringList() << u"-"_qs;
        QTest::newRow("sigterm-held-link") << u"SIGTERM"_qs << u"hold"_qs << link << u"ZV78"_qs;
    }
    void aStartDuringAQuitEndsWithOneApp()
    {
        QFETCH(QString, quit);
        QFETCH(QString, flags);
        QFETCH(QStringList, launch);
        QFETCH(QString, order);
        QTemporaryDir documents;
        QTemporaryDir runtime;
        QVERIFY(documents.isValid() && runtime.isValid());
        const QString socket = runtime.filePath(u"zuvel-test"_qs);

        QProcess old;
        QByteArray oldOut;
        old.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startApp(old, documents.path(), socket, flags);
        QVERIFY(old.waitForStarted());
        const pid_t oldPid = pid_t(old.processId());
        QVERIFY(oldPid > 0);
        QVERIFY(lineOf(old, "ready shown listening", oldOut).size() > 0);
        const QByteArray before = "before-" + QByteArray(QTest::currentDataTag());
        old.write("save " + before + '\n');
        QVERIFY(lineOf(old, "saved", oldOut).size() > 0);

        if (quit == u"SIGTERM")
            QCOMPARE(::kill(oldPid, SIGTERM), 0);
        else
            old.write("close\n");
        QVERIFY(lineOf(old, "quitting", oldOut).size() > 0);

        QProcess next;
        QByteArray nextOut;
        next.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startApp(next, documents.path(), socket, u"-"_qs, launch);
        QVERIFY(next.waitForStarted());
        const qint64 nextPid = next.processId();
        if (flags.contains(u"hold"))
            QVERIFY(lineOf(old, "holding", oldOut).size() > 0);
        const QByteArray ready = lineOf(next, "ready", nextOut);
        QVERIFY2(ready.size() > 0, "the new start did not become the app");
        if (flags.contains(u"hold")) {
            // Up while the old app still ends.
            QCOMPARE(old.state(), QProcess::Running);
            old.write("go\n");
        }
        QVERIFY(old.state() == QProcess::NotRunning || old.waitForFinished(30000));
        QCOMPARE(old.exitStatus(), QProcess::NormalExit);
        QCOMPARE(old.exitCode(), 0);
        QCOMPARE(ready, "ready shown listening " + order.toUtf8() + ' ' + before + " at-quit-"
                            + QByteArray::number(oldPid));

        // The new app is the one a later start hands over to.
        LaunchRequest later;
        later.kind = LaunchRequest::Kind::Url;
        later.url = QUrl(u"zuvel://open"_qs);
        QCOMPARE(SingleInstance(socket).sendToRunningInstance(later, 20000), SingleInstance::HandOver::Delivered);

        // What the new one stores is kept with what the old one stored.
        next.write("save after\n");
        QVERIFY(lineOf(next, "saved", nextOut).size() > 0);
        next.write("close\n");
        QVERIFY(next.waitForFinished(30000));
        QCOMPARE(next.exitStatus(), QProcess::NormalExit);
        QCOMPARE(next.exitCode(), 0);
        const QVariantMap device =
            KeyedArchive::unarchiveObjectWithFile(documents.filePath(u"StorageFile"_qs)).value_or(QVariantMap());
        QCOMPARE(device.value(u"zuvel-test-before-quit"_qs), QVariant(u"after"_qs));
        QCOMPARE(device.value(u"zuvel-test-at-quit"_qs), QVariant(u"at-quit-"_qs + QString::number(nextPid)));
    }

    // A quit ends as soon as what it lets go is safe to delete. Its pages
    // go once the engine has stopped drawing them: the window hidden and
    // the event loop ended, the engine makes no frame, so a page that was
    // handed none waits only for one that may have been under way, not
    // the 4 s a page let go while the app runs may wait for the frame
    // without it. The end says how long it waited, and why.
    void aQuitEndsOnceWhatItLetsGoIsSafeToDelete_data()
    {
        QTest::addColumn<QString>("quit");   // "close" (the window) or "SIGTERM"
        QTest::addColumn<QString>("flags");  // what is up: "page", a page that is "drawing", or "-"
        QTest::newRow("close-page") << u"close"_qs << u"page"_qs;
        QTest::newRow("sigterm-page") << u"SIGTERM"_qs << u"page"_qs;
        QTest::newRow("close-drawing-page") << u"close"_qs << u"drawing"_qs;
        QTest::newRow("close-no-page") << u"close"_qs << u"-"_qs;
    }
    void aQuitEndsOnceWhatItLetsGoIsSafeToDelete()
    {
        QFETCH(QString, quit);
        QFETCH(QString, flags);
        QTemporaryDir documents;
        QTemporaryDir runtime;
        QVERIFY(documents.isValid() && runtime.isValid());
        QProcess app;
        QByteArray out;
        startApp(app, documents.path(), runtime.filePath(u"zuvel-test"_qs), flags);
        QVERIFY(app.waitForStarted());
        const pid_t pid = pid_t(app.processId());
        QVERIFY(pid > 0);
        QVERIFY(lineOf(app, "ready shown listening", out).size() > 0);

        if (quit == u"SIGTERM")
            QCOMPARE(::kill(pid, SIGTERM), 0);
        else
            app.write("close\n");
        QVERIFY(lineOf(app, "quitting", out).size() > 0);
        QElapsedTimer quitting;
        quitting.start();
        QVERIFY(app.waitForFinished(30000));
        const qint64 tookMs = quitting.elapsed();
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, qPrintable(errors));
        // Generous: a machine busy on every core takes its time; a quit
        // held up by what it lets go took longer.
        QVERIFY2(tookMs < 10000, qPrintable(QString::number(tookMs)));

        static const QRegularExpression end(u"let go of (\\d+) pages and views at the end in (\\d+) ms, (.*)$"_qs,
                                            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch said = end.match(errors);
        if (flags == u"-") {
            // No page was shown: the engine never started.
            QVERIFY2(!said.hasMatch(), qPrintable(errors));
            return;
        }
        QVERIFY2(said.hasMatch(), qPrintable(errors));
        QVERIFY(said.captured(1).toInt() > 0);
        // A page that drew until the window closed is handed frames for as
        // long as its renderer takes to hear it is hidden, if the event
        // loop ends before that: it goes a while after the last.
        if (flags == u"drawing")
            return;
        QCOMPARE(said.captured(3), u"no frame having come"_qs);
        QVERIFY2(said.captured(2).toInt() < FrameSettler::kWithoutFrameMs, qPrintable(said.captured(0)));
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
    if (argc >= 2 && qstrcmp(argv[1], "--start-app") == 0)
        return startAppInChild(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_ApplicationMain test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ApplicationMain.moc"
