// Whether a page's renderer ending while a screen reader asks about the
// page can end the app. The page screen shows a page that draws every
// frame, as the side menu opens it, while AT-SPI clients read the whole
// accessible tree over and over (walkers) and one asks about what each
// event is about as it comes (a listener); then the page's renderer is
// killed (as the system's memory killer would), at a random moment after
// the walkers have read the page, and the screen shows its error page and
// goes. Each run is a program of its own, ending the renderer some times;
// the runs go on until the renderer has been ended as often as asked. It
// counts the ends and the runs that a signal ended, by signal, and prints
// what the program wrote last before each (and, under gdb, the stacks of
// the thread that took the signal).
//
//   build/benchmarks/bench_webview_renderer_end [--ends N] [--per-run N]
//       [--walkers N] [--listeners N] [--busy] [--gdb]
// It runs in a screen-reader session of its own
// (tests/support/with-screen-reader-session). --walkers 0 --listeners 0:
// no screen reader. --busy: a busy loop on every core meanwhile.

#include "platform/webview/UIWebView.h"
#include "support/AtspiClient.h"
#include "support/LoadAverage.h"
#include "support/PageScreenApp.h"
#include "support/SpinUntil.h"
#include "support/ThreadedAnswerServer.h"
#include "support/WebPageRenderer.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr char kChildOption[] = "--run";

// A page that draws every frame, with headings, paragraphs and links for a
// screen reader to read.
const char kAnimatedPage[] =
    "<!doctype html><title>drawing</title><style>"
    "@keyframes spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }"
    "div { width: 120px; height: 120px; background: linear-gradient(#d33, #33d); animation: spin 0.4s linear infinite; }"
    "</style><h1>About us</h1><p>We bring your parcels to your door.</p>"
    "<p>Write to <a href=\"mailto:help@example.com\">our help desk</a> or <a href=\"next.html\">read on</a>.</p>"
    "<div></div><p id=\"tick\">0</p><canvas id=\"c\" width=\"300\" height=\"200\"></canvas><script>"
    "const c = document.getElementById('c').getContext('2d'); const tick = document.getElementById('tick'); let t = 0;"
    "function draw() { t += 7; c.fillStyle = 'hsl(' + (t % 360) + ', 80%, 50%)'; c.fillRect(0, 0, 300, 200);"
    " tick.textContent = String(t); requestAnimationFrame(draw); }"
    "draw();</script>";

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One run: the page screen opened, its renderer ended and the screen left,
// ends times, under the clients. Says "end N" as it ends the renderer and
// "told N" once the screen shows its error page.
int run(int argc, char **argv, int ends, int walkers, int listeners)
{
    QApplication app(argc, argv);
    ThreadedAnswerServer server;
    server.setBody(kAnimatedPage, "text/html; charset=utf-8");
    PageScreenApp pageScreen(server.baseUrl());
    if (!spinUntil([] { return QAccessible::isActive(); }, 10000)) {
        say("no accessibility bridge");
        return 2;
    }

    std::vector<std::unique_ptr<AtspiClient>> clients;
    for (int i = 0; i < walkers + listeners; ++i) {
        clients.push_back(std::make_unique<AtspiClient>(
            QStringLiteral(PYTHON3_BINARY), QStringLiteral(ATSPI_WALKER_SCRIPT),
            i < walkers ? AtspiClient::Kind::Walker : AtspiClient::Kind::Listener));
        if (!clients.back()->start()) {
            say("a client did not start: " + clients.back()->output().toUtf8());
            return 2;
        }
    }

    QRandomGenerator random(quint32(QCoreApplication::applicationPid()));
    for (int end = 1; end <= ends; ++end) {
        const QPointer<RemotePageViewController> page = pageScreen.openPage(60000);
        if (!page) {
            say("the page was not shown");
            return 3;
        }
        UIWebView *view = page->aboutWebView();
        // The walkers hold the page's objects: one has read it whole.
        if (walkers > 0) {
            const bool read = spinUntil(
                [&] {
                    const QList<AtspiClient::Node> tree = clients.front()->tree();
                    return std::any_of(tree.cbegin(), tree.cend(), [](const AtspiClient::Node &node) {
                        return node.name.contains(QLatin1String("help desk"));
                    });
                },
                60000);
            if (!read) {
                say("the walkers did not read the page");
                return 3;
            }
        }
        bool failed = false;
        bool shownAfter = false;
        QObject::connect(view, &UIWebView::didFailLoad, view, [&failed] { failed = true; });
        QObject::connect(view, &UIWebView::didFinishLoad, view, [&] { shownAfter = failed; });
        spinUntil([] { return false; }, int(random.bounded(200)));
        say("end " + QByteArray::number(end));
        if (!killWebPageRenderer(view)) {
            say("no renderer to end");
            return 3;
        }
        if (!spinUntil([&] { return shownAfter; }, 60000)) {
            say("the error page was not shown");
            return 3;
        }
        say("told " + QByteArray::number(end));
        if (!pageScreen.closePage(page)) {
            say("the page screen did not go");
            return 3;
        }
    }
    return 0;
}

struct Outcome
{
    int ends = 0;       // renderers ended ("end N" said)
    int told = 0;       // of which the error page was shown
    int signal = 0;     // the signal that ended the run, 0 for none
    bool stuck = false;
    QString said;
};

QString lastLines(const QString &text, int lines)
{
    QStringList all = text.split(u'\n', Qt::SkipEmptyParts);
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(u'\n');
}

Outcome runOnce(const QStringList &childArguments, bool underGdb, int limitMs)
{
    QProcess program;
    QStringList arguments = childArguments;
    QString command = QCoreApplication::applicationFilePath();
    if (underGdb) {
        arguments = QStringList{QStringLiteral("-q"), QStringLiteral("-batch"), QStringLiteral("-nx"),
                                QStringLiteral("-ex"), QStringLiteral("set pagination off"),
                                QStringLiteral("-ex"), QStringLiteral("handle all nostop noprint pass"),
                                QStringLiteral("-ex"), QStringLiteral("handle SIGSEGV SIGBUS SIGABRT SIGILL SIGFPE stop print"),
                                QStringLiteral("-ex"), QStringLiteral("run"),
                                QStringLiteral("-ex"), QStringLiteral("echo \\n-- the thread that took it --\\n"),
                                QStringLiteral("-ex"), QStringLiteral("bt 40"),
                                QStringLiteral("-ex"), QStringLiteral("x/6i $pc-12"),
                                QStringLiteral("-ex"), QStringLiteral("info registers"),
                                QStringLiteral("-ex"), QStringLiteral("kill"),
                                QStringLiteral("--args"), command}
                    + childArguments;
        command = QStringLiteral("gdb");
    }
    // In the order written: the app's log lines among "end N" and "told N".
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(command, arguments);
    Outcome outcome;
    if (!program.waitForFinished(limitMs)) {
        outcome.stuck = true;
        program.kill();
        program.waitForFinished(10000);
    }
    // Without the lines of gdb's and of the AT-SPI library's that say
    // nothing of the run.
    const QStringList lines = QString::fromLocal8Bit(program.readAllStandardOutput()).split(u'\n');
    QStringList kept;
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("[New Thread")) && !line.contains(QLatin1String(" exited]"))
            && !line.contains(QLatin1String("dbind-WARNING")) && !line.startsWith(QLatin1String("[Thread debugging"))
            && !line.startsWith(QLatin1String("Using host libthread_db")) && !line.startsWith(QLatin1String("[Detaching after")))
            kept << line;
    }
    outcome.said = kept.join(u'\n');
    for (const QString &line : outcome.said.split(u'\n')) {
        if (line.startsWith(QLatin1String("end ")))
            ++outcome.ends;
        else if (line.startsWith(QLatin1String("told ")))
            ++outcome.told;
    }
    if (underGdb) {
        static const std::pair<const char *, int> fatal[] = {
            {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGABRT", SIGABRT}, {"SIGILL", SIGILL}, {"SIGFPE", SIGFPE}};
        for (const auto &[name, number] : fatal) {
            if (outcome.said.contains(QLatin1String("received signal ") + QLatin1String(name)))
                outcome.signal = number;
        }
    } else if (!outcome.stuck && program.exitStatus() == QProcess::CrashExit) {
        outcome.signal = program.exitCode();
    }
    return outcome;
}

} // namespace

int main(int argc, char **argv)
{
    // In a screen-reader session of its own.
    if (!qEnvironmentVariableIsSet("ZUVEL_A11Y_SESSION")) {
        std::vector<char *> again{const_cast<char *>(SCREEN_READER_SESSION)};
        for (int i = 0; i < argc; ++i)
            again.push_back(argv[i]);
        again.push_back(nullptr);
        execv(SCREEN_READER_SESSION, again.data());
        std::fprintf(stderr, "could not start %s: %s\n", SCREEN_READER_SESSION, strerror(errno));
        return 1;
    }
    int ends = 200;
    int perRun = 10;
    int walkers = 2;
    int listeners = 1;
    bool busy = false;
    bool underGdb = false;
    bool child = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray option(argv[i]);
        const int value = i + 1 < argc ? QByteArray(argv[i + 1]).toInt() : 0;
        if (option == kChildOption)
            child = true;
        else if (option == "--busy")
            busy = true;
        else if (option == "--gdb")
            underGdb = true;
        else if (option == "--ends")
            ends = std::max(1, value), ++i;
        else if (option == "--per-run")
            perRun = std::max(1, value), ++i;
        else if (option == "--walkers")
            walkers = std::max(0, value), ++i;
        else if (option == "--listeners")
            listeners = std::max(0, value), ++i;
    }
    if (child)
        return run(argc, argv, perRun, walkers, listeners);

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // One busy loop a core, for as long as the runs last.
    std::vector<std::unique_ptr<QProcess>> loops;
    for (int i = 0; busy && i < QThread::idealThreadCount(); ++i) {
        loops.push_back(std::make_unique<QProcess>());
        // They end with this program, however it ends.
        loops.back()->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        loops.back()->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    }
    const QStringList childArguments{QString::fromLatin1(kChildOption),
                                     QStringLiteral("--per-run"), QString::number(perRun),
                                     QStringLiteral("--walkers"), QString::number(walkers),
                                     QStringLiteral("--listeners"), QString::number(listeners)};
    out << "renderers ended under " << walkers << " walker(s) and " << listeners << " listener(s), " << perRun
        << " a run" << (busy ? ", beside a busy loop on every core" : "") << (underGdb ? ", under gdb" : "")
        << "\n";
    out.flush();

    int ended = 0;
    int told = 0;
    int runs = 0;
    int clean = 0;
    int stuck = 0;
    int failed = 0;
    QMap<int, int> bySignal;
    int afterEnd = 0;   // signals between a renderer's end and its error page
    QElapsedTimer clock;
    clock.start();
    while (ended < ends) {
        ++runs;
        const Outcome outcome = runOnce(childArguments, underGdb, perRun * 120000 + 60000);
        ended += outcome.ends;
        told += outcome.told;
        if (outcome.signal != 0) {
            bySignal[outcome.signal] += 1;
            if (outcome.ends > outcome.told)
                ++afterEnd;
            out << "run " << runs << ": signal " << outcome.signal << " (" << strsignal(outcome.signal) << ") after "
                << outcome.ends << " end(s), " << outcome.told << " told; load average " << loadAverage() << "\n"
                << lastLines(outcome.said, underGdb ? 60 : 8) << "\n";
        } else if (outcome.stuck) {
            ++stuck;
            out << "run " << runs << ": stuck after " << outcome.ends << " end(s)\n" << lastLines(outcome.said, 8) << "\n";
        } else if (outcome.ends < perRun || outcome.told < outcome.ends) {
            ++failed;
            out << "run " << runs << ": stopped after " << outcome.ends << " end(s):\n" << lastLines(outcome.said, 8) << "\n";
            if (outcome.ends == 0 && failed > 3)
                break;
        } else {
            ++clean;
        }
        out.flush();
    }
    int signalled = 0;
    QStringList signalList;
    for (auto it = bySignal.cbegin(); it != bySignal.cend(); ++it) {
        signalled += it.value();
        signalList << QStringLiteral("%1 by signal %2").arg(it.value()).arg(it.key());
    }
    out << ended << " renderers ended in " << runs << " runs (" << told << " error pages shown): " << clean
        << " runs ended cleanly, " << signalled << " by a signal" << (signalList.isEmpty() ? QString() : u" ("_qs + signalList.join(u", "_qs) + u')')
        << ", " << afterEnd << " of them between a renderer's end and its error page; " << stuck << " stuck, "
        << failed << " stopped otherwise; " << clock.elapsed() / 1000 << " s; load average " << loadAverage()
        << "\n";
    for (const auto &loop : loops)
        loop->kill();
    for (const auto &loop : loops)
        loop->waitForFinished(5000);
    return signalled + stuck + failed == 0 ? 0 : 1;
}
