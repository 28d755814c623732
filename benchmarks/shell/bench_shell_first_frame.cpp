// Start-up to the first painted frame and to the first request: the app
// beside a bare Qt Widgets window showing one label, each started as a
// process of its own, timed from just before the start to the end of its
// first paint (FirstFrameProbe) and, for the app, to the moment its first
// request reaches the server (FirstRequestProxy, outside the app). Each
// round makes fresh data folders for both and starts each program twice in
// them: a first start (nothing stored yet) and a second start (what the
// first stored, files in the disk cache). Rounds alternate which program
// goes first. The app talks to a development server of its own; it runs on
// for a moment after its first frame, so its launch work is done and saved
// before the second start. Every figure is given as a ratio to the bare
// window's first frame of the same start: the median of the rounds' own
// ratios (pairs taken close together, so a machine's changing load weighs
// less) and the ratio of the medians. Goals: first frame within 1.15 times
// the bare window's, first and second start; first request within 1.3
// times, first start.
//
// Under an X server, with a keyring on the session bus, as the app runs
// (one command line):
//   dbus-run-session -- scripts/with-keyring xvfb-run -a -s '-screen 0 1280x1024x24'
//       build/benchmarks/bench_shell_first_frame [rounds] [linger-ms] [--app program]...
// --app times another build of the app's first-frame program instead; given
// more than once, each build is timed in every round, beside the others.

#include "DevServerProcess.h"
#include "FirstRequestProxy.h"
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

struct Start
{
    double frameMs = -1;    // to the first frame; -1 when none came
    double requestMs = -1;  // to the first request; -1 when none came
};

Start start(const QString &program, const QString &home, const QString &apiUrl, int lingerMs,
            FirstRequestProxy *proxy)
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
    if (proxy)
        proxy->reset();
    const qint64 started = monotonicNs();
    process.start();
    Start result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("first-frame "))
            result.frameMs = double(line.mid(12).toLongLong() - started) / 1e6;
    }
    if (proxy && proxy->firstRequestNs() > 0)
        result.requestMs = double(proxy->firstRequestNs() - started) / 1e6;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments();
    const QString folder = QCoreApplication::applicationDirPath();
    const QString bareProgram = folder + QStringLiteral("/bench_shell_first_frame_bare");
    QStringList appPrograms;
    for (qsizetype at; (at = args.indexOf(QStringLiteral("--app"))) > 0 && at + 1 < args.size();) {
        appPrograms << args.at(at + 1);
        args.remove(at, 2);
    }
    if (appPrograms.isEmpty())
        appPrograms << folder + QStringLiteral("/bench_shell_first_frame_app");
    const int rounds = args.size() > 1 ? args.at(1).toInt() : 10;
    const int lingerMs = args.size() > 2 ? args.at(2).toInt() : 1500;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        out << "needs an X server: run it under xvfb-run\n";
        return 1;
    }

    DevServerProcess server;
    if (!server.waitUntilListening()) {
        out << "the development server did not start\n";
        return 1;
    }
    FirstRequestProxy proxy(server.port());
    const QString apiUrl = proxy.baseUrl();

    struct Figures
    {
        QList<double> first, second, requestFirst, requestSecond;  // ms
        QList<double> ratioFirst, ratioSecond, ratioRequestFirst, ratioRequestSecond;
        int failures = 0;
    };
    QList<Figures> figures(appPrograms.size());
    QList<double> bareFirst, bareSecond;
    for (int round = 0; round < rounds; ++round) {
        // Each program's first and second start in fresh folders of its
        // own; the order turns every round.
        const qsizetype programs = appPrograms.size() + 1;
        QList<Start> firstStarts(programs), secondStarts(programs);
        for (qsizetype k = 0; k < programs; ++k) {
            const qsizetype which = (round + k) % programs;
            const bool bare = which == appPrograms.size();
            QTemporaryDir home;
            const QString program = bare ? bareProgram : appPrograms.at(which);
            firstStarts[which] = start(program, home.path(), apiUrl, bare ? 0 : lingerMs, bare ? nullptr : &proxy);
            secondStarts[which] = start(program, home.path(), apiUrl, bare ? 0 : lingerMs, bare ? nullptr : &proxy);
        }
        const Start &bare1 = firstStarts.constLast();
        const Start &bare2 = secondStarts.constLast();
        if (bare1.frameMs <= 0 || bare2.frameMs <= 0) {
            for (Figures &f : figures)
                ++f.failures;
            continue;
        }
        bareFirst << bare1.frameMs;
        bareSecond << bare2.frameMs;
        for (qsizetype which = 0; which < appPrograms.size(); ++which) {
            const Start &app1 = firstStarts.at(which);
            const Start &app2 = secondStarts.at(which);
            Figures &f = figures[which];
            if (app1.frameMs < 0 || app2.frameMs < 0 || app1.requestMs < 0 || app2.requestMs < 0) {
                ++f.failures;
                continue;
            }
            f.first << app1.frameMs;
            f.second << app2.frameMs;
            f.requestFirst << app1.requestMs;
            f.requestSecond << app2.requestMs;
            f.ratioFirst << app1.frameMs / bare1.frameMs;
            f.ratioSecond << app2.frameMs / bare2.frameMs;
            f.ratioRequestFirst << app1.requestMs / bare1.frameMs;
            f.ratioRequestSecond << app2.requestMs / bare2.frameMs;
        }
    }

    const auto ms = [](double value) -> QString { return QString::number(value, 'f', 1) + QStringLiteral(" ms"); };
    const auto line = [&](const char *what, const QList<double> &app, const QList<double> &bare,
                          const QList<double> &paired, const char *goal) {
        const double ofMedians = median(bare) > 0 ? median(app) / median(bare) : 0.0;
        out << what << ": app " << ms(median(app)) << ", bare window's first frame " << ms(median(bare))
            << ", ratio " << QString::number(median(paired), 'f', 2) << " (of the medians "
            << QString::number(ofMedians, 'f', 2) << "; goal " << goal << ")\n";
    };
    for (qsizetype which = 0; which < appPrograms.size(); ++which) {
        const Figures &f = figures.at(which);
        if (appPrograms.size() > 1)
            out << appPrograms.at(which) << "\n";
        out << "medians of " << f.first.size() << " rounds";
        if (f.failures)
            out << " (" << f.failures << " rounds without a frame or a request left out)";
        out << ":\n";
        line("  first frame, first start   ", f.first, bareFirst, f.ratioFirst, "<= 1.15");
        line("  first frame, second start  ", f.second, bareSecond, f.ratioSecond, "<= 1.15");
        line("  first request, first start ", f.requestFirst, bareFirst, f.ratioRequestFirst, "<= 1.3");
        line("  first request, second start", f.requestSecond, bareSecond, f.ratioRequestSecond, "none");
    }
    return 0;
}
