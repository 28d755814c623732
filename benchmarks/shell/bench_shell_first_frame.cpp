// Start-up to the first painted frame: the app beside a bare Qt Widgets
// window showing one label, each started as a process of its own, timed from
// just before the start to the end of its first paint (FirstFrameProbe).
// Each round makes fresh data folders for both and starts each program twice
// in them: a first start (nothing stored yet) and a second start (what the
// first stored, files in the disk cache). Rounds alternate which program goes
// first. The app talks to a development server of its own; it runs on for a
// moment after its first frame, so its launch work is done and saved before
// the second start. Goal: the app's first frame within 1.25 times the bare
// window's, on a first and on a second start.
//
// Under an X server, with a keyring on the session bus, as the app runs
// (one command line):
//   dbus-run-session -- scripts/with-keyring xvfb-run -a -s '-screen 0 1280x1024x24'
//       build/benchmarks/bench_shell_first_frame [rounds] [linger-ms]

#include "DevServerProcess.h"
#include "support/Statistics.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>

using Statistics::median;

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Milliseconds from the start to the first frame; -1 when none came.
double firstFrame(const QString &program, const QString &home, const QString &apiUrl, int lingerMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"data", "config", "cache"})
        QDir().mkpath(home + u'/' + QLatin1StringView(folder));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("ZUVEL_BENCH_LINGER_MS"), QString::number(lingerMs));
    environment.insert(QStringLiteral("ZUVEL_BENCH_API_URL"), apiUrl);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 started = monotonicNs();
    process.start();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("first-frame "))
            return double(line.mid(12).toLongLong() - started) / 1e6;
    }
    return -1;
}


} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? args.at(1).toInt() : 10;
    const int lingerMs = args.size() > 2 ? args.at(2).toInt() : 1500;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        out << "needs an X server: run it under xvfb-run\n";
        return 1;
    }

    const QString folder = QCoreApplication::applicationDirPath();
    const QString appProgram = folder + QStringLiteral("/bench_shell_first_frame_app");
    const QString bareProgram = folder + QStringLiteral("/bench_shell_first_frame_bare");

    DevServerProcess server;
    if (!server.waitUntilListening()) {
        out << "the development server did not start\n";
        return 1;
    }
    const QString apiUrl = server.url(QString()).toString();

    QList<double> appFirst, appSecond, bareFirst, bareSecond;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir appHome;
        QTemporaryDir bareHome;
        const auto runApp = [&] {
            const double first = firstFrame(appProgram, appHome.path(), apiUrl, lingerMs);
            const double second = firstFrame(appProgram, appHome.path(), apiUrl, lingerMs);
            if (first < 0 || second < 0)
                ++failures;
            else
                appFirst << first, appSecond << second;
        };
        const auto runBare = [&] {
            const double first = firstFrame(bareProgram, bareHome.path(), apiUrl, 0);
            const double second = firstFrame(bareProgram, bareHome.path(), apiUrl, 0);
            if (first < 0 || second < 0)
                ++failures;
            else
                bareFirst << first, bareSecond << second;
        };
        if (round % 2 == 0) {
            runApp();
            runBare();
        } else {
            runBare();
            runApp();
        }
    }

    const auto line = [&](const char *what, const QList<double> &app, const QList<double> &bare) {
        const double ratio = median(bare) > 0 ? median(app) / median(bare) : 0.0;
        out << what << ": app " << QString::number(median(app), 'f', 1) << " ms, bare window "
            << QString::number(median(bare), 'f', 1) << " ms, ratio " << QString::number(ratio, 'f', 2)
            << " (goal <= 1.25)\n";
    };
    out << "first painted frame, median of " << appFirst.size() << " rounds";
    if (failures)
        out << " (" << failures << " rounds without a frame left out)";
    out << ":\n";
    line("  first start ", appFirst, bareFirst);
    line("  second start", appSecond, bareSecond);
    return 0;
}
