#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Whether a signal is in one of the masks of a process's status: "SigCgt"
// (caught) or "SigIgn" (ignored).
bool inMask(const QByteArray &status, QLatin1StringView mask, int signal)
{
    const QRegularExpression line(u"^%1:\\s*([0-9a-f]+)$"_s.arg(mask), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status));
    return match.hasMatch() && (match.captured(1).toULongLong(nullptr, 16) & (quint64(1) << (signal - 1)));
}

QByteArray statusOf(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    return status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
}

// Nothing of this desktop's: no display, bus, keyring or folders; the
// folders in home. Empty when they cannot be made.
QProcessEnvironment isolated(const QTemporaryDir &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_LOGGING_RULES"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(u"HOME"_s, home.path());
    for (const char *name :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        if (!QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return {};
        environment.insert(QString::fromLatin1(name), folder);
    }
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return environment;
}

// Up once it catches the signals that quit it, as the app does at the start
// of its event loop's run, or as a start that does not open does while it
// shows why; false when it ended first.
bool waitUntilItCatchesSignals(QProcess &app, qint64 pid)
{
    return QTest::qWaitFor(
               [&] { return app.state() == QProcess::NotRunning || inMask(statusOf(pid), "SigCgt"_L1, SIGTERM); },
               60000)
           && app.state() != QProcess::NotRunning;
}

} // namespace

// The app's own binary, started as `zuvel > zuvel.log 2>&1` under a
// file-size limit (`ulimit -f`): from its very first line on, what it writes
// past the limit is lost, as on a full disk, and the app goes on.
class tst_AppBinary : public QObject
{
    Q_OBJECT
private slots:
    void outputPastTheFileSizeLimitDoesNotEndTheApp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM
        QTest::addColumn<int>("exitCode");     // -1: the app runs until it is told to quit
        // A session that asks for Wayland first, where Qt has none: Qt says
        // so as the application object is made, before anything of the app.
        QTest::newRow("platform-said-as-qt-starts") << QStringList() << u"wayland;offscreen"_s << -1;
        QTest::newRow("command-line-refused") << QStringList{u"--no-such-option"_s} << u"offscreen"_s << 2;
    }
    void outputPastTheFileSizeLimitDoesNotEndTheApp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(int, exitCode);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = isolated(home);
        QVERIFY(!environment.isEmpty());
        environment.insert(u"QT_QPA_PLATFORM"_s, platform);

        const QString log = home.filePath(u"zuvel.log"_s);
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.setStandardOutputFile(log);
        app.setChildProcessModifier([] {
            // As a shell starts it: the signals at their default, whatever
            // this test was started with.
            for (const int signal : {SIGXFSZ, SIGTERM})
                ::signal(signal, SIG_DFL);
            const rlimit limit{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        app.start(QStringLiteral(ZUVEL_APP_BINARY), arguments);
        QVERIFY(app.waitForStarted());
        const qint64 pid = app.processId();

        if (exitCode < 0) {
            if (waitUntilItCatchesSignals(app, pid)) {
                // Caught, not ignored: the programs the app starts get the
                // default back.
                const QByteArray status = statusOf(pid);
                QVERIFY(inMask(status, "SigCgt"_L1, SIGXFSZ));
                QVERIFY(!inMask(status, "SigIgn"_L1, SIGXFSZ));
                QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
            }
        }
        QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(60000));
        QVERIFY2(app.exitStatus() == QProcess::NormalExit, "ended by a signal (a write past the limit raises SIGXFSZ)");
        QCOMPARE(app.exitCode(), std::max(exitCode, 0));
        // It did write past the limit.
        QCOMPARE(QFileInfo(log).size(), 16);
    }

    // The app's own binary where it cannot open, a link in its lock file's
    // place: it says why, and waits with its reason shown until it is
    // answered or, as here, ended as the app would be, then ends with
    // status 1.
    void aStartThatCannotOpenWaitsWithItsReasonShown()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment environment = isolated(home);
        QVERIFY(!environment.isEmpty());
        const QString data = home.filePath(u"XDG_DATA_HOME/zuvel"_s);
        QVERIFY(QDir().mkdir(data) && QFile::link(home.filePath(u"nowhere"_s), data + u"/zuvel.lock"_s));

        QProcess app;
        app.setProcessEnvironment(environment);
        app.setChildProcessModifier([] { ::signal(SIGTERM, SIG_DFL); });
        app.start(QStringLiteral(ZUVEL_APP_BINARY), {});
        QVERIFY(app.waitForStarted());
        QVERIFY(waitUntilItCatchesSignals(app, app.processId()));
        QCOMPARE(::kill(pid_t(app.processId()), SIGTERM), 0);
        QVERIFY(app.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
        QVERIFY2(errors.contains(u"zuvel: not opened: the lock file %1/zuvel.lock is a symbolic link"_s.arg(data)),
                 qPrintable(errors));
        QVERIFY(!QFileInfo::exists(home.filePath(u"nowhere"_s)));
    }
};

QTEST_GUILESS_MAIN(tst_AppBinary)
#include "tst_AppBinary.moc"
