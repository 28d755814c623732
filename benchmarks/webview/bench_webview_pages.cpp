// How long showing a remote page holds the window, and what the pages cost
// in memory. Pages of 1 MiB in many shapes (the ones that held Qt's
// rich-text layout for seconds to minutes among them) come from a server
// on a thread of its own and are shown in the web view, 375 px wide, one
// new view each, as the page screen shows them. For each: the time from the
// load to the page shown (its first frame drawn after the load finished)
// and the longest stall of the interface thread over that time, wall and
// processor time. The engine's first start (loading its plugin, starting
// it, the first view and renderer), with a first small page, is measured
// on its own first. Then the
// remote page screen is opened and closed, and the resident memory of the
// app and of the engine's renderer processes is read with a page open and
// after the cycles.
//
//   build/benchmarks/bench_webview_pages [--cycles N] [--only SHAPE]
// (offscreen unless QT_QPA_PLATFORM says otherwise.)

#include "platform/webview/UIWebView.h"
#include "platform/webview/WebEngineLoader.h"
#include "support/LoadAverage.h"
#include "support/PageScreenApp.h"
#include "support/ProcessMemory.h"
#include "support/SpinUntil.h"
#include "support/ThreadedAnswerServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kPageBytes = 1024 * 1024;

QString repeatedUpTo(const QString &before, const QString &unit, const QString &after, int chars = kPageBytes)
{
    QString page = before;
    page.reserve(chars + unit.size());
    while (page.size() + unit.size() + after.size() <= chars)
        page += unit;
    return page + after;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The longest the interface thread went without turning its event loop,
// in wall time and in the processor time it spent itself meanwhile.
class StallMeter
{
public:
    StallMeter()
    {
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { sample(); });
        m_wall.start();
        m_lastCpu = threadCpuMs();
        m_tick.start();
    }
    void sample()
    {
        const qint64 wall = m_wall.elapsed();
        const double cpu = threadCpuMs();
        longestWallMs = std::max(longestWallMs, wall - m_lastWall);
        longestCpuMs = std::max(longestCpuMs, cpu - m_lastCpu);
        m_lastWall = wall;
        m_lastCpu = cpu;
    }
    qint64 longestWallMs = 0;
    double longestCpuMs = 0;

private:
    QTimer m_tick;
    QElapsedTimer m_wall;
    qint64 m_lastWall = 0;
    double m_lastCpu = 0;
};

// Notes the first paint of the page's widget once armed.
class FramePainted : public QObject
{
public:
    bool armed = false;
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Paint && watched->isWidgetType())
            painted = true;
        return false;
    }
};

struct Shown
{
    bool ok = false;
    QString failure;
    qint64 loadedMs = 0;
    qint64 shownMs = 0;
    qint64 stallWallMs = 0;
    double stallCpuMs = 0;
};

// One new view, shown, loads what the server serves until it is drawn.
Shown showPage(const QUrl &url)
{
    UIWebView view;
    view.resize(375, 667);
    view.show();
    QCoreApplication::processEvents();
    bool finished = false;
    QString failure;
    QObject::connect(&view, &UIWebView::didFinishLoad, [&finished] { finished = true; });
    QObject::connect(&view, &UIWebView::didFailLoad, [&failure](const QString &why) { failure = why; });
    FramePainted frame;

    Shown shown;
    QElapsedTimer clock;
    clock.start();
    StallMeter stalls;
    // A page is given up on after a minute without progress, or three in
    // all (as long as this waits).
    view.loadRequest({url, URLRequest::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData, 60, 180});
    spinUntil([&] { return finished || !failure.isEmpty(); }, 180000);
    stalls.sample();
    shown.stallWallMs = stalls.longestWallMs;
    shown.stallCpuMs = stalls.longestCpuMs;
    shown.loadedMs = clock.elapsed();
    if (!finished) {
        shown.failure = failure.isEmpty() ? QStringLiteral("no answer") : failure;
        return shown;
    }
    // Every widget of the view: the engine's own is made with the page.
    for (QWidget *child : view.findChildren<QWidget *>())
        child->installEventFilter(&frame);
    frame.armed = true;
    if (!spinUntil([&] { return frame.painted; }, 60000))
        return shown;
    shown.shownMs = clock.elapsed();
    stalls.sample();
    shown.stallWallMs = stalls.longestWallMs;
    shown.stallCpuMs = stalls.longestCpuMs;
    shown.ok = true;
    return shown;
}

struct Resident
{
    double appMiB = 0;
    double renderersMiB = 0;   // resident; proportional (shared pages split) beside
    double renderersPssMiB = 0;
    int renderers = 0;
    double helpersMiB = 0;
    double helpersPssMiB = 0;
    int helpers = 0;
};

// A field of /proc/<pid>/<file> in MiB ("VmRSS:", "Pss:").
double mibOf(const QString &pid, const char *file, const QByteArray &field)
{
    QFile status(u"/proc/"_qs + pid + u'/' + QLatin1StringView(file));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The app and the engine's processes: its helpers (the zygotes the app
// starts) and the renderers they fork, one or more per page.
Resident residentNow()
{
    QHash<QString, QString> parentOf;
    for (const QString &pid : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_qs + pid + u"/stat"_qs);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(pid, QString::fromLatin1(fields.at(1)));
    }
    const QString self = QString::number(getpid());
    Resident resident;
    resident.appMiB = mibOf(self, "status", "VmRSS:");
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        if (it.value() == self) {
            ++resident.helpers;
            resident.helpersMiB += mibOf(it.key(), "status", "VmRSS:");
            resident.helpersPssMiB += mibOf(it.key(), "smaps_rollup", "Pss:");
        } else if (parentOf.value(it.value()) == self) {
            ++resident.renderers;
            resident.renderersMiB += mibOf(it.key(), "status", "VmRSS:");
            resident.renderersPssMiB += mibOf(it.key(), "smaps_rollup", "Pss:");
        }
    }
    return resident;
}

QString describe(const Resident &resident)
{
    return u"app %1 MiB; renderers: %2, %3 MiB (%4 MiB proportional); the engine's helpers: %5, %6 MiB (%7 MiB)"_qs
        .arg(resident.appMiB, 0, 'f', 1)
        .arg(resident.renderers)
        .arg(resident.renderersMiB, 0, 'f', 1)
        .arg(resident.renderersPssMiB, 0, 'f', 1)
        .arg(resident.helpers)
        .arg(resident.helpersMiB, 0, 'f', 1)
        .arg(resident.helpersPssMiB, 0, 'f', 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    int cycles = 20;
    QString only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--cycles") == 0)
            cycles = std::max(1, QByteArray(argv[i + 1]).toInt());
        else if (qstrcmp(argv[i], "--only") == 0)
            only = QString::fromLocal8Bit(argv[i + 1]);
    }

    ThreadedAnswerServer server;
    const QUrl pageUrl(server.baseUrl() + u"static/about.html"_qs);
    out << "web view at 375 px (" << QGuiApplication::platformName() << "), load average " << loadAverage() << "\n";

    // The engine's first start, as the first page shown starts it: its
    // libraries loaded (on a worker thread), the engine started, the first
    // view and renderer made. Then the same small page once more.
    {
        server.setBody("<p>first</p>", "text/html");
        const double cpu = threadCpuMs();
        const Shown first = showPage(pageUrl);
        const double firstCpu = threadCpuMs() - cpu;
        if (!first.ok) {
            out << "the first page was not shown (" << first.failure << ")\n";
            return 1;
        }
        const Shown again = showPage(pageUrl);
        out << "engine first start, with the first page: shown in " << first.shownMs << " ms, longest stall "
            << first.stallWallMs << " ms wall " << qRound(first.stallCpuMs) << " ms cpu (" << qRound(firstCpu)
            << " ms processor time on the interface thread in all)\n";
        out << "the same page again, engine up: shown in " << again.shownMs << " ms, longest stall "
            << again.stallWallMs << " ms wall " << qRound(again.stallCpuMs) << " ms cpu\n";
    }
    out.flush();

    const std::pair<const char *, QString> shapes[] = {
        {"paragraphs", repeatedUpTo({}, u"<p>lorem ipsum dolor sit amet, consectetur elit</p>\n"_qs, {})},
        {"one paragraph of words", repeatedUpTo(u"<p>"_qs, u"lorem ipsum dolor sit amet "_qs, u"</p>"_qs)},
        {"one unbroken run", u"<p>"_qs + QString(kPageBytes - 8, u'x') + u"</p>"_qs},
        {"runs of 10,000 characters", repeatedUpTo({}, QString(10000, u'x') + u' ', {})},
        {"lines split by <br>", repeatedUpTo({}, u"a few words<br>"_qs, {})},
        {"<b>a</b> repeated", repeatedUpTo({}, u"<b>a</b>"_qs, {})},
        {"a table of 50,000 rows", u"<table>"_qs + u"<tr><td>a</td></tr>"_qs.repeated(50000) + u"</table>"_qs},
        {"one row of 100,000 cells", u"<table><tr>"_qs + u"<td>a</td>"_qs.repeated(100000) + u"</tr></table>"_qs},
        {"a table of short cells", repeatedUpTo(u"<table>"_qs, u"<tr><td>a</td><td>b</td></tr>"_qs, u"</table>"_qs)},
        {"<ul><li>a unclosed", repeatedUpTo({}, u"<ul><li>a"_qs, {})},
        {"<div>a unclosed", repeatedUpTo({}, u"<div>a"_qs, {})},
        {"nested tables unclosed", repeatedUpTo({}, u"<table><tr><td>a"_qs, {})},
        {"unquoted attributes, quotes", repeatedUpTo({}, u"<p title=O'Brien>a < div><_x><1>"_qs, {})},
        {"<textarea> of markup", repeatedUpTo(u"<textarea>"_qs, u"<b>a</b>"_qs, u"</textarea>"_qs)},
        {"script and style after 5,000 elements",
         repeatedUpTo(u"<div>a</div>"_qs.repeated(5000) + u"<script>document.title = 'x';</script>"
                          u"<style>p { color: #333 }</style><title>t</title>"_qs,
                      u"<p>lorem ipsum dolor sit amet</p>\n"_qs, {})},
    };
    out << "pages of about " << kPageBytes / 1024 << " KiB, each in a new view: load to shown, longest stall of the "
        << "interface thread meanwhile\n";
    for (const auto &[shape, html] : shapes) {
        if (!only.isEmpty() && !QString::fromLatin1(shape).contains(only))
            continue;
        server.setBody(html.toUtf8(), "text/html; charset=utf-8");
        const Shown shown = showPage(pageUrl);
        out << "  " << QString::fromLatin1(shape).leftJustified(38);
        if (shown.ok)
            out << "loaded " << QString::number(shown.loadedMs).rightJustified(5) << " ms  shown "
                << QString::number(shown.shownMs).rightJustified(5) << " ms";
        else
            out << "not shown after " << shown.loadedMs << " ms (" << shown.failure << ")";
        out << "  longest stall " << QString::number(shown.stallWallMs).rightJustified(4) << " ms wall "
            << QString::number(qRound(shown.stallCpuMs)).rightJustified(4) << " ms cpu\n";
        out.flush();
    }

    // The page screen, open and closed as from the side menu.
    server.setBody("<h1>About</h1><p>We bring your parcels to your door.</p>", "text/html");
    PageScreenApp pageScreen(server.baseUrl());
    spinUntil([] { return residentNow().renderers == 0; }, 10000);
    out << "before the page screen: " << describe(residentNow()) << "\n";

    const auto open = [&] { return pageScreen.openPage(30000); };
    const auto close = [&](const QPointer<RemotePageViewController> &page) { return pageScreen.closePage(page); };
    QPointer<RemotePageViewController> page = open();
    if (!page) {
        out << "the page screen did not show its page\n";
        return 1;
    }
    out << "the page screen open: " << describe(residentNow()) << "\n";
    close(page);
    for (int n = 1; n < cycles; ++n) {
        if (!close(open())) {
            out << "the page screen did not open and close (cycle " << n << ")\n";
            return 1;
        }
    }
    // The renderer of the last page goes a moment after it.
    spinUntil([] { return residentNow().renderers == 0; }, 10000);
    out << "after " << cycles << " open/close cycles, the screen closed: " << describe(residentNow()) << "\n";
    page = open();
    out << "open once more: " << describe(residentNow()) << "\n";
    close(page);
    out << "load average " << loadAverage() << "\n";
    return 0;
}
