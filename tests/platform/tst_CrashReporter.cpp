/*
 * Tests the crash reporter in forked children, so that each crash ends only the child. Each child
 * starts reporting into a fresh folder and then aborts, raises SIGSEGV or overflows its stack. The
 * parent checks two things: that the child still died of that signal, and that exactly one report
 * was written. That report is named with the child's pid, is hidden from group and others, and
 * holds the signal, a UTC time, the program path, a build id and a backtrace. startsOnlyOnce
 * checks that a second start is refused.
 */
#include "platform/crash/CrashReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class tst_CrashReporter : public QObject
{
    Q_OBJECT
private slots:
    void fatalSignalWritesAReport_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("abort") << int(SIGABRT) << u"SIGABRT"_qs;
        QTest::newRow("segfault") << int(SIGSEGV) << u"SIGSEGV"_qs;
        // -1 is not a signal; it selects the stack overflow, which must end the child as SIGSEGV.
        QTest::newRow("stack-overflow") << -1 << u"SIGSEGV"_qs;
    }
    void fatalSignalWritesAReport()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(u"crashes"_qs);

        const pid_t child = fork();
        QVERIFY(child >= 0);
        // Only the child runs this. _exit(0) is reached only if the crash failed to end the
        // process, and the parent's WIFSIGNALED check then fails.
        if (child == 0) {
            CrashReporter::start(CrashReporter::Crashes, folder);
            if (signal == -1)
                overflow(1);
            else
                raise(signal);
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // The report does not swallow the crash: the process still dies of it.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), signal == -1 ? SIGSEGV : signal);

        const QStringList reports = QDir(folder).entryList({u"crash-*.txt"_qs}, QDir::Files);
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().contains(QString::number(child)));
        QFile file(QDir(folder).filePath(reports.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(u"signal: "_qs + QString::number(signal == -1 ? SIGSEGV : signal) + u" ("_qs + name + u')'),
                 qPrintable(text));
        QVERIFY2(text.contains(QRegularExpression(uR"(time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"_qs)), qPrintable(text));
        // What names the build the frames are of (scripts/symbolize).
        QVERIFY2(text.contains(u"\nprogram: "_qs + QCoreApplication::applicationFilePath() + u'\n'), qPrintable(text));
        // The build id is at least eight bytes written as lowercase hex.
        QVERIFY2(text.contains(QRegularExpression(u"\nbuild-id: ([0-9a-f]{2}){8,}\n"_qs)), qPrintable(text));
        QVERIFY2(text.contains(u"backtrace:\n"_qs) && text.section(u"backtrace:\n"_qs, 1).count(u'\n') >= 2,
                 qPrintable(text));
        QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    }

    void startsOnlyOnce()
    {
        QTemporaryDir dir;
        QVERIFY(CrashReporter::start(CrashReporter::Crashes | CrashReporter::Analytics, dir.path()));
        QVERIFY(CrashReporter::isStarted());
        // The second start returns false, and the folder stays the first one, compared in absolute
        // form.
        QVERIFY(!CrashReporter::start(CrashReporter::Crashes, dir.filePath(u"other"_qs)));
        QCOMPARE(CrashReporter::reportFolder(), QDir(dir.path()).absolutePath());
    }

private:
    // Recurses until the stack runs out; volatile keeps it from being folded.
    static int overflow(int depth)
    {
        // Each frame holds 4 KiB, so the stack runs out after a bounded number of calls. Adding
        // pad[0] after the call keeps the call from being a tail call.
        volatile char pad[4096];
        pad[0] = char(depth);
        if (pad[0] == 0x7f && depth < 0)  // never true; keeps the recursion from looking endless
            return 0;
        return overflow(depth + 1) + pad[0];
    }
};

QTEST_GUILESS_MAIN(tst_CrashReporter)
#include "tst_CrashReporter.moc"
