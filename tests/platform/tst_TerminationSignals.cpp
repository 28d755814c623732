#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/KeyedArchiveStore.h"
#include "platform/ui/TerminationSignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

// In a child before it runs its program: the signals that end the app take
// their default action, as a desktop starts it, whatever this test was
// started ignoring (a script's background job ignores SIGINT).
void restoreDefaultSignals()
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::signal(signal, SIG_DFL);
}

// Until the process pid has ended.
void waitForExitOf(pid_t pid)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return;
    pollfd ended{fd, POLLIN, 0};
    while (::poll(&ended, 1, 30000) < 0 && errno == EINTR) {
    }
    ::close(fd);
}

// A child run of this program: catches the signals, stores one change as it
// quits (on disk only when the quit runs to its end) and runs its event
// loop. "slow-quit" then hangs in its quit, past the burst window;
// "signal-at-launch" is sent the signals listed in its last argument before
// its event loop runs, and processes events by itself first, as the window's
// first frame does; "closed-terminal" is a shell's job whose quit lasts
// until the shell has ended, so that every hang-up the shell's end brings
// comes while it quits; "commands" keeps one more change when told "save"
// on its input, and says "saved" once it is on disk.
int runChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argv[2];
    KeyedArchiveStore &store = KeyedArchiveStore::at(QString::fromLocal8Bit(argv[3]));
    const pid_t shell = ::getppid();
    TerminationSignals::catchSignals();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&store, mode, shell] {
        if (mode == "closed-terminal")
            waitForExitOf(shell);
        store.setValue(u"saved"_s, u"at quit"_s);
        if (mode == "slow-quit") {
            std::this_thread::sleep_for(TerminationSignals::burstWindow + std::chrono::milliseconds(100));
            say("quitting");
            for (;;)
                ::pause();
        }
    });
    if (mode == "signal-at-launch") {
        for (const QByteArray &number : QByteArray(argv[4]).split(','))
            ::raise(number.toInt());
        QCoreApplication::processEvents();
        say("launched");
    }
    if (mode == "commands") {
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, &app, [&store, input] {
            char line[64];
            const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
            if (n <= 0) {
                input->setEnabled(false);
                return;
            }
            if (QByteArray(line, int(n)).contains("save")) {
                store.setValue(u"kept"_s, u"while running"_s);
                say(KeyedArchiveStore::flush() ? "saved" : "not saved");
            }
        });
    }
    TerminationSignals::quitOnSignal(app);
    QTimer::singleShot(0, [] { std::printf("ready %d\n", int(::getpid())); std::fflush(stdout); });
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
        pid_t pid = 0;
    };

    QString freshStorePath()
    {
        static int n = 0;
        return m_dir.filePath(u"StorageFile-%1"_s.arg(++n));
    }

    void start(Child &child, const QString &mode, const QString &signalsAtLaunch = u"-"_s)
    {
        child.storePath = freshStorePath();
        child.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.process.setChildProcessModifier(restoreDefaultSignals);
        child.process.start(QCoreApplication::applicationFilePath(),
                            {u"--child"_s, mode, child.storePath, signalsAtLaunch});
        QVERIFY(child.process.waitForStarted());
        // Taken now: once the child has ended its process id reads 0, and a
        // kill of 0 would hit this test's own process group.
        child.pid = pid_t(child.process.processId());
        QVERIFY(child.pid > 0);
    }

    static void waitFor(Child &child, const QByteArray &text)
    {
        QTRY_VERIFY_WITH_TIMEOUT((child.out += child.process.readAllStandardOutput()).contains(text), 10000);
    }

    static void waitForEnd(Child &child)
    {
        // It may have ended while its output was read.
        QVERIFY(child.process.state() == QProcess::NotRunning || child.process.waitForFinished(10000));
    }

    static void verifySaved(const QString &storePath)
    {
        QCOMPARE(KeyedArchive::unarchiveObjectWithFile(storePath), std::optional(QVariantMap{{u"saved"_s, u"at quit"_s}}));
    }

    static void verifyQuitNormally(Child &child)
    {
        waitForEnd(child);
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 0);
        verifySaved(child.storePath);
    }

    // Whether a child of this process has ended, reaping it once.
    struct Ended
    {
        pid_t pid;
        int status = 0;
        bool ended = false;
        bool operator()()
        {
            if (!ended)
                ended = ::waitpid(pid, &status, WNOHANG) == pid;
            return ended;
        }
    };

    static QString signalList(std::initializer_list<int> numbers)
    {
        QStringList list;
        for (const int number : numbers)
            list << QString::number(number);
        return list.join(u',');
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
        waitFor(child, "ready ");
        QCOMPARE(::kill(child.pid, signal), 0);
        verifyQuitNormally(child);
    }

    void aSignalDuringTheLaunchQuitsOnceTheLoopRuns_data()
    {
        QTest::addColumn<QString>("signalsSent");
        QTest::newRow("SIGTERM") << signalList({SIGTERM});
        QTest::newRow("log-out") << signalList({SIGTERM, SIGHUP});
    }
    void aSignalDuringTheLaunchQuitsOnceTheLoopRuns()
    {
        QFETCH(QString, signalsSent);
        Child child;
        start(child, u"signal-at-launch"_s, signalsSent);
        waitFor(child, "launched\n");
        verifyQuitNormally(child);
    }

    // Signals the system sends together are one request to quit.
    void aBurstOfSignalsQuitsNormally_data()
    {
        QTest::addColumn<QList<int>>("burst");
        // A log-out: SIGTERM, then SIGHUP at once.
        QTest::newRow("log-out") << QList<int>{SIGTERM, SIGHUP};
        QTest::newRow("interrupt-then-hang-up") << QList<int>{SIGINT, SIGHUP};
    }
    void aBurstOfSignalsQuitsNormally()
    {
        QFETCH(QList<int>, burst);
        Child child;
        start(child, u"plain"_s);
        waitFor(child, "ready ");
        for (const int signal : std::as_const(burst))
            QCOMPARE(::kill(child.pid, signal), 0);
        verifyQuitNormally(child);
    }

    // A terminal closed on the app's shell: the shell passes its hang-up on
    // to the app, and as it ends the kernel hangs up the app's group again.
    void aClosedTerminalQuitsNormally()
    {
        // The app outlives its shell: it becomes this process's child.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const QString storePath = freshStorePath();
        const QString pidPath = storePath + u"-pid"_s;

        // Made before forking: the child only calls exec.
        std::vector<QByteArray> environment;
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(u"TERM"_s, u"dumb"_s);
        for (const QString &variable : variables.toStringList())
            environment.push_back(variable.toLocal8Bit());
        std::vector<char *> envp;
        for (QByteArray &variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        QByteArray shellPath = "/bin/bash";
        QByteArray interactive = "-i", noRc = "--norc", noProfile = "--noprofile";
        char *argv[] = {shellPath.data(), noRc.data(), noProfile.data(), interactive.data(), nullptr};

        int terminal = -1;
        const pid_t shell = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        if (shell == 0) {
            restoreDefaultSignals();
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        QVERIFY(shell > 0);
        // Closing it hangs the terminal up, which ends the shell and its job.
        auto hangUp = qScopeGuard([&terminal] {
            if (terminal >= 0)
                ::close(std::exchange(terminal, -1));
        });
        ::fcntl(terminal, F_SETFL, O_NONBLOCK);

        // The shell ends only once the app has taken the first hang-up, so
        // that the kernel's comes on its own rather than merged with it.
        const QByteArray exitTrap = "trap 'read -r app < " + QFile::encodeName(pidPath)
            + "; taken=; until [[ $taken ]]; do taken=1; while read -r key mask; do"
              " [[ $key == ShdPnd: ]] && (( 16#${mask: -1} & 1 )) && taken=;"
              " done < /proc/$app/status; done' EXIT\n";
        const QByteArray job = "'" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "' --child closed-terminal '"
            + QFile::encodeName(storePath) + "' -\n";
        QCOMPARE(::write(terminal, exitTrap.constData(), size_t(exitTrap.size())), ssize_t(exitTrap.size()));
        QCOMPARE(::write(terminal, job.constData(), size_t(job.size())), ssize_t(job.size()));

        QByteArray screen;
        const QRegularExpression ready(u"ready (\\d+)\r?\n"_s);
        QRegularExpressionMatch match;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     char buffer[4096];
                                     for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)
                                         screen.append(buffer, n);
                                     match = ready.match(QString::fromLocal8Bit(screen));
                                     return match.hasMatch();
                                 }()),
                                 20000);
        const pid_t app = pid_t(match.captured(1).toInt());
        QFile pidFile(pidPath);
        QVERIFY(pidFile.open(QIODevice::WriteOnly));
        pidFile.write(QByteArray::number(app) + '\n');
        pidFile.close();

        hangUp.dismiss();
        ::close(terminal);
        Ended shellEnded{shell};
        QTRY_VERIFY_WITH_TIMEOUT(shellEnded(), 20000);
        Ended appEnded{app};
        QTRY_VERIFY_WITH_TIMEOUT(appEnded(), 20000);
        QVERIFY2(WIFEXITED(appEnded.status), qPrintable(u"ended by signal %1"_s.arg(WTERMSIG(appEnded.status))));
        QCOMPARE(WEXITSTATUS(appEnded.status), 0);
        verifySaved(storePath);
    }

    // Started ignoring a signal (nohup ignores SIGHUP, a script's background
    // job SIGINT), the app keeps ignoring it: it goes on and saves, and
    // another signal still quits it.
    void aSignalIgnoredAtTheStartStaysIgnored_data()
    {
        // The program the app is started through; a script's job reads the
        // script's input only when told.
        QTest::addColumn<QStringList>("starter");
        QTest::addColumn<int>("ignored");
        QTest::newRow("nohup") << QStringList{u"nohup"_s} << int(SIGHUP);
        QTest::newRow("background-job-of-a-script") << QStringList{u"/bin/sh"_s, u"-c"_s, u"exec 3<&0; \"$0\" \"$@\" <&3 & wait $!"_s}
                                                    << int(SIGINT);
    }
    void aSignalIgnoredAtTheStartStaysIgnored()
    {
        QFETCH(QStringList, starter);
        QFETCH(int, ignored);
        Child child;
        child.storePath = freshStorePath();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_LOGGING_RULES"_s, u"zuvel.platform.application.info=true"_s);
        child.process.setProcessEnvironment(environment);
        child.process.setChildProcessModifier(restoreDefaultSignals);
        const QString program = starter.takeFirst();
        child.process.start(program, starter + QStringList{QCoreApplication::applicationFilePath(), u"--child"_s,
                                                           u"commands"_s, child.storePath, u"-"_s});
        QVERIFY(child.process.waitForStarted());
        const QRegularExpression ready(u"ready (\\d+)\n"_s);
        QRegularExpressionMatch match;
        QTRY_VERIFY_WITH_TIMEOUT((match = ready.match(QString::fromLocal8Bit(
                                      child.out += child.process.readAllStandardOutput()))).hasMatch(),
                                 10000);
        child.pid = pid_t(match.captured(1).toInt());
        QVERIFY(child.pid > 0);

        QCOMPARE(::kill(child.pid, ignored), 0);
        // Still running, and saving.
        child.process.write("save\n");
        waitFor(child, "saved\n");
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(::kill(child.pid, SIGTERM), 0);
        waitForEnd(child);
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 0);
        QCOMPARE(KeyedArchive::unarchiveObjectWithFile(child.storePath),
                 std::optional(QVariantMap{{u"kept"_s, u"while running"_s}, {u"saved"_s, u"at quit"_s}}));
        const QString said = QString::fromLocal8Bit(child.process.readAllStandardError());
        QVERIFY2(said.contains(u"quitting on SIGTERM"_s), qPrintable(said));
    }

    // A person asks again once the first ask seems to do nothing: the quit
    // may be what hangs.
    void aSecondSignalWhileQuittingEndsAtOnce_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("ctrl-c-again") << int(SIGINT) << int(SIGINT);
        QTest::newRow("kill-again") << int(SIGTERM) << int(SIGTERM);
        QTest::newRow("hang-up-after-ctrl-c") << int(SIGINT) << int(SIGHUP);
    }
    void aSecondSignalWhileQuittingEndsAtOnce()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        Child child;
        start(child, u"slow-quit"_s);
        waitFor(child, "ready ");
        QCOMPARE(::kill(child.pid, first), 0);
        waitFor(child, "quitting\n");
        QCOMPARE(::kill(child.pid, second), 0);
        waitForEnd(child);
        QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);
    }
};

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_TerminationSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TerminationSignals.moc"
