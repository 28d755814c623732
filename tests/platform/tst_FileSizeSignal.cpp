#include "platform/foundation/FileSizeSignal.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

extern char **environ;

namespace {

// What a process's status says of SIGXFSZ: "ignored=<0|1> caught=<0|1>".
QByteArray dispositionIn(const QByteArray &status)
{
    const quint64 bit = quint64(1) << (SIGXFSZ - 1);
    const auto flag = [&](const char *field) {
        const QRegularExpression line(u"^%1:\\s*([0-9a-f]+)$"_s.arg(QLatin1StringView(field)),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(status));
        return match.hasMatch() && (match.captured(1).toULongLong(nullptr, 16) & bit) ? '1' : '0';
    };
    return QByteArray("ignored=") + flag("SigIgn") + " caught=" + flag("SigCgt");
}

// A program reading its own status, as the browser or the mail program
// the app starts would run.
const char *const statusReader[] = {"/bin/cat", "/proc/self/status", nullptr};

QByteArray startedByQProcess()
{
    QProcess reader;
    reader.start(QString::fromLatin1(statusReader[0]), {QString::fromLatin1(statusReader[1])});
    if (!reader.waitForFinished(10000))
        return "not run";
    return dispositionIn(reader.readAllStandardOutput());
}

QByteArray startedByPosixSpawn()
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return "not run";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, statusReader[0], &actions, nullptr, const_cast<char *const *>(statusReader),
                                      environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    QByteArray status;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        status.append(buffer, n);
    ::close(out[0]);
    if (spawned != 0)
        return "not run";
    int ended = 0;
    ::waitpid(pid, &ended, 0);
    return dispositionIn(status);
}

std::atomic<bool> ownHandlerRan{false};

void ownHandler(int)
{
    ownHandlerRan = true;
}

// A child run of this program: its own handler first if asked, then the
// call; says how the signal stands in itself and in programs it starts, and
// what a write past the file-size limit does.
int runChild(const QByteArray &start, const QString &folder)
{
    if (start == "handler-of-its-own")
        std::signal(SIGXFSZ, ownHandler);
    FileSizeSignal::ignore();

    QFile self(u"/proc/self/status"_s);
    if (!self.open(QIODevice::ReadOnly))
        return 3;
    std::printf("self %s\n", dispositionIn(self.readAll()).constData());
    std::printf("QProcess %s\n", startedByQProcess().constData());
    std::printf("posix_spawn %s\n", startedByPosixSpawn().constData());

    const int file = ::open(QFile::encodeName(folder + u"/past-the-limit"_s).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return 3;
    const rlimit limit{16, 16};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    const char bytes[64] = {};
    // The first write stops at the limit; the next is past it.
    const ssize_t first = ::write(file, bytes, sizeof bytes);
    const ssize_t second = ::write(file, bytes, sizeof bytes);
    const int error = errno;
    ::close(file);
    std::printf("write %zd %zd %s\n", first, second, second < 0 && error == EFBIG ? "EFBIG" : "other");
    if (ownHandlerRan)
        std::printf("own handler ran\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

// A write past the file-size limit fails instead of ending the app, and the
// programs the app starts get the signal's default action back.
class tst_FileSizeSignal : public QObject
{
    Q_OBJECT
private slots:
    void writesPastTheLimitFailAndStartedProgramsGetTheDefault_data()
    {
        QTest::addColumn<QString>("start");  // how the process stands before the call
        QTest::addColumn<QByteArray>("self");
        QTest::addColumn<QByteArray>("started");  // in the programs it starts
        QTest::newRow("default") << u"default"_s << QByteArray("ignored=0 caught=1") << QByteArray("ignored=0 caught=0");
        // Whoever started the app ignores it: theirs to decide, for the
        // programs the app starts as well.
        QTest::newRow("ignored-by-the-starter")
            << u"ignored-by-the-starter"_s << QByteArray("ignored=1 caught=0") << QByteArray("ignored=1 caught=0");
        QTest::newRow("handler-of-its-own")
            << u"handler-of-its-own"_s << QByteArray("ignored=0 caught=1") << QByteArray("ignored=0 caught=0");
    }
    void writesPastTheLimitFailAndStartedProgramsGetTheDefault()
    {
        QFETCH(QString, start);
        QFETCH(QByteArray, self);
        QFETCH(QByteArray, started);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const bool ignoredByStarter = start == u"ignored-by-the-starter";
        child.setChildProcessModifier([ignoredByStarter] { ::signal(SIGXFSZ, ignoredByStarter ? SIG_IGN : SIG_DFL); });
        child.start(QCoreApplication::applicationFilePath(), {u"--child"_s, start, folder.path()});
        QVERIFY(child.waitForFinished(20000));
        const QByteArray out = child.readAllStandardOutput();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QVERIFY2(lines.size() >= 4, out.constData());
        QCOMPARE(lines.at(1), "QProcess " + started);
        QCOMPARE(lines.at(2), "posix_spawn " + started);
        QCOMPARE(lines.at(0), "self " + self);
        QCOMPARE(lines.at(3), QByteArray("write 16 -1 EFBIG"));
        QCOMPARE(out.contains("own handler ran"), start == u"handler-of-its-own");
    }
};

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(argv[2], QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    tst_FileSizeSignal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FileSizeSignal.moc"
