#include "ShellTestSupport.h"

#include "support/FullFolder.h"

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
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

using namespace ShellTest;

namespace {

// What a start of the app here finds: its stores in documents (where the
// standard paths say, for ""), the network reachable, and a position on its
// way; the splash waits for it, so the start asks nothing of the API at
// baseUrl.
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
// stays ignored. inChild runs in the child then, before the program does.
void withDefaultSignals(QProcess &app, const std::function<void()> &inChild = {})
{
    app.setChildProcessModifier([inChild] {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            ::signal(signal, SIG_DFL);
        if (inChild)
            inChild();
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

// A start as main makes it, in a child process: its stores and its
// runtime folder where the environment says (XDG_DATA_HOME,
// XDG_RUNTIME_DIR), it hands its launch arguments over to the app running
// on those stores, or becomes the app itself, or tells why it does not
// open. As the app it says "ready" once its window shows (with a page on it
// when flags hold "page", one that draws every frame for "drawing"), with
// what it read of the stores and the order its launch opened, and
// "received" with each link or push handed to it. Its input: "save TEXT"
// stores a change ("saved"); "close" closes its window, as a person does.
// It says "quitting" as its quit begins and stores one more change as it
// quits; with "hold" in flags it stops there once it has let its turn go,
// until "go" comes on its input. A start that does not open says "told"
// with the title and text of the box it shows, and answers it with its OK
// when flags hold "ok".
//   --start-app FLAGS [LAUNCH ARGUMENTS...]
int startAppInChild(int argc, char *argv[])
{
    FileSizeSignal::ignore();
    QTextStream errors(stderr);
    const std::unique_ptr<QApplication> application = ApplicationMain::makeApplication(argc, argv, errors);
    QApplication &app = *application;
    if (argc < 3 || !setUpStarts(QString(), u"http://127.0.0.1:9/"_qs))
        return 3;
    const QStringList flags = QString::fromLocal8Bit(argv[2]).split(u',');
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    const std::optional<LaunchRequest> request = LaunchRequest::fromArguments(arguments, &error);
    if (!request)
        return 2;
    const auto say = [](const QString &line) {
        std::puts(line.toLocal8Bit().constData());
        std::fflush(stdout);
    };

    const std::unique_ptr<SingleInstance> links = ApplicationMain::linksForStores();
    QObject::connect(links.get(), &SingleInstance::requestReceived, &app, [say](const LaunchRequest &received) {
        say(u"received "_qs
            + (received.kind == LaunchRequest::Kind::Url ? received.url.toString()
                                                         : received.payload.value(u"tracking_id"_qs).toString()));
    });
    QTimer told;
    told.setInterval(20);
    QObject::connect(&told, &QTimer::timeout, &app, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            told.stop();
            say(u"told %1: %2"_qs.arg(box->windowTitle(), box->text()));
            if (flags.contains(u"ok"_qs))
                box->button(QMessageBox::Ok)->click();
        }
    });
    told.start();

    // The app's own from here on, once this start is the app: a start that
    // does not open quits too, and writes nothing.
    bool isApp = false;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [say, pid, &isApp] {
        if (!isApp)
            return;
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
        isApp = true;
        told.stop();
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
            say(u"ready %1 %2 %3 %4 %5"_qs.arg(
                delegate->window()->isWindowVisible() ? u"shown"_qs : u"hidden"_qs,
                links->isListening() ? u"listening"_qs : u"deaf"_qs, order.isEmpty() ? u"-"_qs : order,
                DocumentDirectoryController::loadObjectForKey(u"zuvel-test-before-quit"_qs, false).toString(),
                DocumentDirectoryController::loadObjectForKey(u"zuvel-test-at-quit"_qs, false).toString()));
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
    return ApplicationMain::start(app, *links, *request, errors);
}

// A display number no X server answers at here: a local one with neither
// socket (named or abstract) nor lock.
QString unansweredDisplay()
{
    QFile sockets(u"/proc/net/unix"_qs);
    const QByteArray listening = sockets.open(QIODevice::ReadOnly) ? sockets.readAll() : QByteArray();
    for (int number = 700;; ++number) {
        const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(number);
        if (!QFileInfo::exists(QString::fromLatin1(socket)) && !listening.contains(QByteArray(socket + '\n'))
            && !QFileInfo::exists(u"/tmp/.X%1-lock"_qs.arg(number)))
            return u":%1"_qs.arg(number);
    }
}

bool hasWaylandPlatform()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms"_qs);
    return !platforms.entryList({u"*qwayland*"_qs}, QDir::Files).isEmpty();
}

// A home for starts of the app in child processes: the folders the
// environment names for its data (its stores in "data/zuvel"), settings,
// cache and runtime, "run-2" another runtime folder, "data-link" a link to
// the data folder's parent.
class AppHome
{
public:
    AppHome()
    {
        constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner;
        m_valid = m_dir.isValid();
        for (const char *folder : {"data", "config", "cache", "run", "run-2"})
            m_valid = m_valid && QDir().mkdir(m_dir.filePath(QString::fromLatin1(folder)), ownerOnly);
        m_valid = m_valid && QFile::link(m_dir.filePath(u"data"_qs), m_dir.filePath(u"data-link"_qs));
    }

    [[nodiscard]] bool isValid() const { return m_valid; }
    [[nodiscard]] QString path() const { return m_dir.path(); }
    // Where the app keeps its stores.
    [[nodiscard]] QString dataFolder() const { return m_dir.filePath(u"data/zuvel"_qs); }
    [[nodiscard]] QString runtime() const { return m_dir.filePath(u"run"_qs); }
    [[nodiscard]] QString storageFile() const { return dataFolder() + u"/Documents/StorageFile"_qs; }

    // This test's environment but for the folders, without a display, and
    // with changes: "NAME=value", "@" standing for this home's path.
    [[nodiscard]] QProcessEnvironment environment(const QStringList &changes = {}) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(u"HOME"_qs, path());
        environment.insert(u"XDG_DATA_HOME"_qs, m_dir.filePath(u"data"_qs));
        environment.insert(u"XDG_CONFIG_HOME"_qs, m_dir.filePath(u"config"_qs));
        environment.insert(u"XDG_CACHE_HOME"_qs, m_dir.filePath(u"cache"_qs));
        environment.insert(u"XDG_RUNTIME_DIR"_qs, runtime());
        environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        for (const QString &change : changes) {
            const qsizetype equals = change.indexOf(u'=');
            environment.insert(change.left(equals), QString(change.mid(equals + 1)).replace(u'@', path()));
        }
        return environment;
    }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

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
    bool m_canMakeFullFolders = false;

    // Starts this program as a start of the app (startAppInChild) in home,
    // its environment changed as AppHome::environment() says; inChild runs
    // in the child before the program does.
    static void startApp(QProcess &app, const AppHome &home, const QString &flags, const QStringList &arguments = {},
                         const QStringList &environment = {}, const std::function<void()> &inChild = {})
    {
        app.setProcessEnvironment(home.environment(environment));
        withDefaultSignals(app, inChild);
        app.start(QCoreApplication::applicationFilePath(), QStringList{u"--start-app"_qs, flags} + arguments);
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

    // A start that does not open: its box says why (title the app's
    // name), and it ends with status 1 once the box is answered (with its
    // OK, by the start itself) or ended by a signal; its errors say why too.
    // Without a display (answer "none") there is no box: it ends by itself.
    // Either way it ends by its own exit, never by a signal (an abort).
    static void expectTold(QProcess &start, pid_t pid, QByteArray &out, const QString &why, const QString &answer)
    {
        const QByteArray told = lineOf(start, "told", out);
        if (answer == u"none") {
            QVERIFY2(told.isEmpty(), told.constData());
        } else {
            QVERIFY2(told.startsWith("told Zuvel: Zuvel did not open: ") && told.contains(why.toUtf8()),
                     told.isEmpty() ? "no box" : told.constData());
        }
        if (answer != u"ok" && answer != u"none") {
            const int signal = answer == u"SIGINT" ? SIGINT : answer == u"SIGHUP" ? SIGHUP : SIGTERM;
            QCOMPARE(::kill(pid, signal), 0);
        }
        QVERIFY(start.state() == QProcess::NotRunning || start.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(start.readAllStandardError());
        QCOMPARE(start.exitStatus(), QProcess::NormalExit);
        QCOMPARE(start.exitCode(), 1);
        QVERIFY2(errors.contains(u"zuvel: not opened: "_qs) && errors.contains(why), qPrintable(errors));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(isolatePaths(m_pushFolder));
        // start() would finish launching itself; this test lets the
        // application start do it, so it sets up the rest by hand.
        QVERIFY(m_server.listen() && m_documents.isValid());
        QVERIFY(setUpStarts(m_documents.path(), m_server.baseUrl()));
        // Whether a child can have a full folder of its own here.
        QTemporaryDir folder;
        const QByteArray path = QFile::encodeName(folder.path());
        QProcess probe;
        probe.setChildProcessModifier([path, full = FullFolder()] { ::_exit(full.mountIn(path.constData()) ? 0 : 3); });
        probe.start(u"/bin/true"_qs);
        m_canMakeFullFolders = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit
                               && probe.exitCode() == 0;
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

        QTemporaryDir data;
        QTemporaryDir runtime;
        QVERIFY(data.isValid() && runtime.isValid());
        SingleInstance second(data.path(), runtime.path());
        QLocalServer running;
        QVERIFY(running.listen(second.socketPath()));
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
        QString errorText;
        QTextStream errors(&errorText);
        std::optional<ApplicationMain::NotTheApp> end;
        // The second start blocks as it waits; the running app answers here.
        std::unique_ptr<QThread> start(
            QThread::create([&] { end = ApplicationMain::handOverToRunningApp(second, push, errors, patienceMs); }));
        start->start();
        QVERIFY(QTest::qWaitFor([&] { return start->isFinished(); }, 30000));

        QVERIFY(end);
        QCOMPARE(end->exitCode, 1);
        QVERIFY2(end->reason.contains(said), qPrintable(end->reason));
        QVERIFY(!second.isListening());
        // The running app still has its socket: the next start reaches it.
        const qsizetype before = peers.size();
        QLocalSocket next;
        next.connectToServer(second.socketPath());
        QVERIFY(next.waitForConnected(1000));
        QTRY_COMPARE(peers.size(), before + 1);
        qDeleteAll(peers);
    }

    // No app runs, but the lock file that starts take turns with cannot be
    // used: the start says which file and why, not that an app holds it.
    void aLockFileThatCannotBeUsedIsNamedWithTheReason_data()
    {
        QTest::addColumn<QString>("inTheWay"); // what is at the lock file's or its folder's place
        QTest::addColumn<int>("error");
        QTest::newRow("folder-in-its-place") << u"folder"_qs << int(EISDIR);
        QTest::newRow("file-in-the-data-folder's-place") << u"file"_qs << int(ENOTDIR);
    }
    void aLockFileThatCannotBeUsedIsNamedWithTheReason()
    {
        QFETCH(QString, inTheWay);
        QFETCH(int, error);
        QTemporaryDir home;
        QTemporaryDir runtime;
        QVERIFY(home.isValid() && runtime.isValid());
        const QString data = home.filePath(u"zuvel"_qs);
        SingleInstance links(data, runtime.path());
        if (inTheWay == u"folder")
            QVERIFY(QDir().mkpath(links.lockPath()));
        else
            QVERIFY(QFile(data).open(QIODevice::WriteOnly));

        QString errorText;
        QTextStream errors(&errorText);
        const std::optional<ApplicationMain::NotTheApp> end = ApplicationMain::handOverToRunningApp(
            links, LaunchRequest{}, errors, 500);
        QVERIFY(end);
        QCOMPARE(end->exitCode, 1);
        QVERIFY2(end->reason.contains(links.lockPath())
                     && end->reason.contains(QString::fromLocal8Bit(std::strerror(error))),
                 qPrintable(end->reason));
        QVERIFY2(!end->reason.contains(u"holds its socket"_qs), qPrintable(end->reason));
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
        const AppHome home;
        QVERIFY(home.isValid());

        QProcess old;
        QByteArray oldOut;
        old.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startApp(old, home, flags);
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
        startApp(next, home, u"-"_qs, launch);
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
        QCOMPARE(SingleInstance(home.dataFolder(), home.runtime()).sendToRunningInstance(later, 20000),
                 SingleInstance::HandOver::Delivered);

        // What the new one stores is kept with what the old one stored.
        next.write("save after\n");
        QVERIFY(lineOf(next, "saved", nextOut).size() > 0);
        next.write("close\n");
        QVERIFY(next.waitForFinished(30000));
        QCOMPARE(next.exitStatus(), QProcess::NormalExit);
        QCOMPARE(next.exitCode(), 0);
        const QVariantMap device = KeyedArchive::unarchiveObjectWithFile(home.storageFile()).value_or(QVariantMap());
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
        const AppHome home;
        QVERIFY(home.isValid());
        QProcess app;
        QByteArray out;
        startApp(app, home, flags);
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

    // One app for one set of stores, however the environment names the
    // display or the runtime folder, or spells the data folder; and every
    // start ends with a window or a reason shown. A second start on the
    // stores hands its link to the running app and ends, and the stores
    // keep what the running app wrote and nothing of the second's. One that
    // cannot says why in a box, answered with its OK or ended by a signal,
    // and ends with status 1; one without a display says why on its errors
    // alone, and ends with status 1 too, on the platform Qt chooses.
    void oneAppForOneSetOfStores_data()
    {
        QTest::addColumn<QStringList>("first");  // the first start's environment (AppHome::environment())
        QTest::addColumn<QStringList>("second"); // the second start's
        QTest::addColumn<QString>("inTheWay");   // at the lock file's place, or a folder that is full
        QTest::addColumn<QString>("firstTold");  // "": the first start is the app; else what its box says
        QTest::addColumn<QString>("secondTold"); // "": the second hands over; else what its box says
        QTest::addColumn<QString>("answer");     // how a box is answered: "ok", or a signal's name; "none": no box
        const QStringList display{u"DISPLAY=:84"_qs};
        QTest::newRow("display-spelt-two-ways")
            << display << QStringList{u"DISPLAY=:84.0"_qs} << u"-"_qs << QString() << QString() << QString();
        QTest::newRow("wayland-for-the-second-only")
            << display << (display + QStringList{u"WAYLAND_DISPLAY=wayland-0"_qs}) << u"-"_qs << QString() << QString()
            << QString();
        QTest::newRow("another-runtime-folder") << display << (display + QStringList{u"XDG_RUNTIME_DIR=@/run-2"_qs})
                                                << u"-"_qs << QString() << QString() << QString();
        QTest::newRow("data-folder-through-a-link")
            << display << (display + QStringList{u"XDG_DATA_HOME=@/data-link"_qs}) << u"-"_qs << QString() << QString()
            << QString();
        QTest::newRow("runtime-folder-full") << display << display << u"full-runtime"_qs << QString()
                                             << u"already running, but cannot be reached"_qs << u"SIGTERM"_qs;
        QTest::newRow("data-folder-full")
            << display << display << u"full-data"_qs << QString() << QString() << QString();
        QTest::newRow("dangling-link-at-the-lock")
            << display << display << u"dangling-link"_qs << u"is a symbolic link"_qs << QString() << u"ok"_qs;
        QTest::newRow("link-to-a-file-at-the-lock")
            << display << display << u"link-to-file"_qs << u"is a symbolic link"_qs << QString() << u"SIGINT"_qs;
        // Qt's own choice of platform: no platform or session type said.
        const QStringList qtChooses{u"QT_QPA_PLATFORM="_qs, u"XDG_SESSION_TYPE="_qs};
        const QString noDisplay = u"there is no display to show the window on (%1)"_qs;
        QTest::newRow("no-display") << qtChooses << QStringList() << u"-"_qs << noDisplay.arg(u"DISPLAY is unset"_qs)
                                    << QString() << u"none"_qs;
        const QString silent = unansweredDisplay();
        QTest::newRow("display-that-does-not-answer")
            << (qtChooses + QStringList{u"DISPLAY="_qs + silent}) << QStringList() << u"-"_qs
            << noDisplay.arg(u"DISPLAY is \"%1\", which could not be reached"_qs.arg(silent)) << QString()
            << u"none"_qs;
        // Wayland first, then X, where Qt has a Wayland platform.
        QTest::newRow("wayland-then-x-no-display")
            << QStringList{u"QT_QPA_PLATFORM=wayland;xcb"_qs, u"WAYLAND_DISPLAY=wayland-none"_qs} << QStringList()
            << u"-"_qs
            << noDisplay.arg(u"WAYLAND_DISPLAY is \"wayland-none\", which could not be reached; DISPLAY is unset"_qs)
            << QString() << u"none"_qs;
    }
    void oneAppForOneSetOfStores()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QString, inTheWay);
        QFETCH(QString, firstTold);
        QFETCH(QString, secondTold);
        QFETCH(QString, answer);
        if (first.contains(u"QT_QPA_PLATFORM=wayland;xcb"_qs) && !hasWaylandPlatform())
            QSKIP("Qt has no Wayland platform here (qt6-wayland)");
        const AppHome home;
        QVERIFY(home.isValid());
        const QString lock = home.dataFolder() + u'/' + QLatin1String(SingleInstance::lockFileName);
        const QString elsewhere = home.path() + u"/elsewhere"_qs;
        const QByteArray full = QFile::encodeName(inTheWay == u"full-data" ? home.dataFolder() : home.runtime());
        const FullFolder fullFolder;
        std::function<void()> firstInChild;
        if (inTheWay.startsWith(u"full-")) {
            if (!m_canMakeFullFolders)
                QSKIP("no mount namespace of its own for a child here");
            QVERIFY(QDir().mkpath(home.dataFolder()));
            firstInChild = [full, fullFolder] {
                if (!fullFolder.mountIn(full.constData()))
                    ::_exit(3);
            };
        } else if (inTheWay != u"-") {
            QVERIFY(QDir().mkpath(home.dataFolder()));
            if (inTheWay == u"link-to-file") {
                QFile file(elsewhere);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept\n") == 5);
            }
            QVERIFY(QFile::link(elsewhere, lock));
        }

        QProcess one;
        QByteArray oneOut;
        startApp(one, home, answer, {}, first, firstInChild);
        QVERIFY(one.waitForStarted());
        const pid_t onePid = pid_t(one.processId());
        QVERIFY(onePid > 0);
        if (!firstTold.isEmpty()) {
            // No app: the box says why, and nothing is written.
            expectTold(one, onePid, oneOut, firstTold, answer);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!QFileInfo::exists(home.storageFile()));
            if (inTheWay == u"link-to-file") {
                QFile file(elsewhere);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), QByteArray("kept\n"));
            } else {
                QVERIFY(!QFileInfo::exists(elsewhere));
            }
            return;
        }
        const QByteArray ready = lineOf(one, "ready", oneOut);
        QVERIFY2(ready.startsWith(inTheWay == u"full-runtime" ? "ready shown deaf" : "ready shown listening"),
                 ready.isEmpty() ? qPrintable(QString::fromLocal8Bit(one.readAllStandardError())) : ready.constData());
        const QByteArray before = "before-" + QByteArray(QTest::currentDataTag());
        one.write("save " + before + '\n');
        QVERIFY(lineOf(one, "saved", oneOut).size() > 0);

        QProcess two;
        QByteArray twoOut;
        const QString link = u"https://track.zuvel.example/track/ZV51"_qs;
        startApp(two, home, answer, {link}, second,
                 inTheWay.startsWith(u"full-") ? std::function<void()>([onePid, fullFolder] {
                     if (!fullFolder.join(onePid))
                         ::_exit(3);
                 })
                                               : std::function<void()>());
        QVERIFY(two.waitForStarted());
        const pid_t twoPid = pid_t(two.processId());
        QVERIFY(twoPid > 0);
        if (secondTold.isEmpty()) {
            // Handed over: the running app has the link, and the start
            // ends by itself, no app of its own.
            QVERIFY2(lineOf(two, "ready", twoOut).isEmpty(), "a second app opened on the same stores");
            QVERIFY(two.state() == QProcess::NotRunning || two.waitForFinished(30000));
            QCOMPARE(two.exitStatus(), QProcess::NormalExit);
            QCOMPARE(two.exitCode(), 0);
            QVERIFY2(!twoOut.contains("told"), twoOut.constData());
            QCOMPARE(lineOf(one, "received", oneOut), "received " + link.toUtf8());
        } else {
            expectTold(two, twoPid, twoOut, secondTold, answer);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(one.state(), QProcess::Running);

        one.write("close\n");
        QVERIFY(one.waitForFinished(30000));
        QCOMPARE(one.exitStatus(), QProcess::NormalExit);
        QCOMPARE(one.exitCode(), 0);
        QVERIFY2(!QByteArray(oneOut + one.readAllStandardOutput()).contains("received"),
                 "a link reached the app twice");
        if (inTheWay == u"full-data")
            return; // nothing could be written
        // What the running app wrote, before its quit and as it quit, is
        // what the stores keep.
        const QVariantMap device = KeyedArchive::unarchiveObjectWithFile(home.storageFile()).value_or(QVariantMap());
        QCOMPARE(device.value(u"zuvel-test-before-quit"_qs), QVariant(QString::fromUtf8(before)));
        QCOMPARE(device.value(u"zuvel-test-at-quit"_qs), QVariant(u"at-quit-"_qs + QString::number(onePid)));
    }

    void launchFromAPushThenALinkFromASecondStart()
    {
        LaunchRequest push;
        push.kind = LaunchRequest::Kind::Push;
        push.payload = {{u"tracking_id"_qs, u"ZV10"_qs}};

        QTemporaryDir data;
        QTemporaryDir runtime;
        QVERIFY(data.isValid() && runtime.isValid());
        SingleInstance links(data.path(), runtime.path());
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
            delivered = SingleInstance(data.path(), runtime.path()).sendToRunningInstance(link, 20000)
                        == SingleInstance::HandOver::Delivered;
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
