#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/KeyedArchiveStore.h"
#include "platform/ui/TerminationSignals.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

// A child run of this program: catches the signals, stores one change as it
// quits (on disk only when the quit runs to its end) and runs its event
// loop. "slow-quit" then hangs in its quit; "signal-at-launch" is sent
// SIGTERM before its event loop runs and processes events by itself first,
// as the window's first frame does.
int runChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argv[2];
    KeyedArchiveStore &store = KeyedArchiveStore::at(QString::fromLocal8Bit(argv[3]));
    TerminationSignals::catchSignals();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&store, mode] {
        store.setValue(u"saved"_s, u"at quit"_s);
        if (mode == "slow-quit") {
            say("quitting");
            for (;;)
                ::pause();
        }
    });
    if (mode == "signal-at-launch") {
        ::raise(SIGTERM);
        QCoreApplication::processEvents();
        say("launched");
    }
    TerminationSignals::quitOnSignal(app);
    QTimer::singleShot(0, [] { say("ready"); });
    return app.exec();
}

} // namespace

// Signals that ask the app to end do so through its quit, in a real process.
class tst_TerminationSignals : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    struct Child
    {
        QProcess process;
        QByteArray out;
        QString storePath;
    };

    void start(Child &child, const QString &mode)
    {
        static int n = 0;
        child.storePath = m_dir.filePath(u"StorageFile-%1"_s.arg(++n));
        child.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.process.start(QCoreApplication::applicationFilePath(), {u"--child"_s, mode, child.storePath});
        QVERIFY(child.process.waitForStarted());
    }

    static void waitFor(Child &child, const QByteArray &line)
    {
        const QByteArray whole = line + '\n';
        QTRY_VERIFY_WITH_TIMEOUT((child.out += child.process.readAllStandardOutput()).contains(whole), 10000);
    }

    static void waitForEnd(Child &child)
    {
        // It may have ended while its output was read.
        QVERIFY(child.process.state() == QProcess::NotRunning || child.process.waitForFinished(10000));
    }

    static void verifyQuitNormally(Child &child)
    {
        waitForEnd(child);
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 0);
        QCOMPARE(KeyedArchive::unarchiveObjectWithFile(child.storePath),
                 std::optional(QVariantMap{{u"saved"_s, u"at quit"_s}}));
    }

private slots:
    void aSignalQuitsTheEventLoop_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void aSignalQuitsTheEventLoop()
    {
        QFETCH(int, signal);
        Child child;
        start(child, u"plain"_s);
        waitFor(child, "ready");
        QCOMPARE(::kill(pid_t(child.process.processId()), signal), 0);
        verifyQuitNormally(child);
    }

    void aSignalDuringTheLaunchQuitsOnceTheLoopRuns()
    {
        Child child;
        start(child, u"signal-at-launch"_s);
        waitFor(child, "launched");
        verifyQuitNormally(child);
    }

    void aSecondSignalWhileQuittingEndsAtOnce()
    {
        Child child;
        start(child, u"slow-quit"_s);
        waitFor(child, "ready");
        const pid_t pid = pid_t(child.process.processId());
        QCOMPARE(::kill(pid, SIGTERM), 0);
        waitFor(child, "quitting");
        QCOMPARE(::kill(pid, SIGTERM), 0);
        waitForEnd(child);
        QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);
    }
};

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_TerminationSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TerminationSignals.moc"
