// How long showing one page holds the window: pages of the largest size the
// web view accepts, in several shapes, shown at a phone's width offscreen.
// The view builds a page on a worker thread and lays it out on the main
// thread, in Qt's steps; the longest stall of the main thread from the load
// to the end of the layout is what a user feels. For comparison, one
// unbroken run shown by a plain text view without breaking.

#include "platform/webview/PageTextLimits.h"
#include "platform/webview/UIWebView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

const int pageChars = int(PageTextLimits::maxPageBytes);

QString repeatedUpTo(const QString &before, const QString &unit, const QString &after, int chars)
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

// The longest the main thread went without turning its event loop, in wall
// time and in the processor time it spent itself (whatever else runs on the
// machine).
class StallMeter
{
public:
    StallMeter()
    {
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { sample(); });
        m_wall.start();
        m_lastWall = 0;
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
    qint64 m_lastWall;
    double m_lastCpu;
};

// Turns the event loop until the view's layout has not grown for a while.
void waitForLayout(QTextEdit *view)
{
    QElapsedTimer sinceChange;
    sinceChange.start();
    const QMetaObject::Connection grown =
        QObject::connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                         [&sinceChange] { sinceChange.restart(); });
    while (sinceChange.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(grown);
}

void webViewPage(const char *shape, const QString &html)
{
    UIWebView view;
    view.resize(375, 667);
    view.show();
    QCoreApplication::processEvents();
    bool finished = false;
    QObject::connect(&view, &UIWebView::didFinishLoad, [&finished] { finished = true; });

    QElapsedTimer timer;
    timer.start();
    StallMeter stalls;
    view.loadHTMLString(html);
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 shownMs = timer.elapsed();
    waitForLayout(&view);
    const qint64 laidOutMs = timer.elapsed() - 300;
    // Then the reader scrolls to the middle.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    stalls.sample();
    std::printf("%-28s %8d chars  shown %6lld ms  laid out %6lld ms  longest stall %5lld ms wall %5.0f ms cpu\n",
                shape, int(html.size()), shownMs, laidOutMs, stalls.longestWallMs, stalls.longestCpuMs);
}

// The older way, for comparison: the text handed over as it is.
void plainTextView(const char *shape, const QString &html)
{
    QTextBrowser view;
    view.resize(375, 667);
    view.show();
    QCoreApplication::processEvents();
    const std::clock_t cpu = std::clock();
    QElapsedTimer timer;
    timer.start();
    view.setHtml(html);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    std::printf("%-28s %8d chars  held the window %6lld ms wall %6.0f ms cpu\n", shape, int(html.size()),
                timer.elapsed(), double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("web view at 375 px, pages of up to %d characters (the size limit)\n", pageChars);

    webViewPage("paragraphs", repeatedUpTo({}, u"<p>lorem ipsum dolor sit amet, consectetur elit</p>\n"_qs, {}, pageChars));
    webViewPage("one paragraph of words", repeatedUpTo(u"<p>"_qs, u"lorem ipsum dolor sit amet "_qs, u"</p>"_qs, pageChars));
    webViewPage("one unbroken run", u"<p>"_qs + QString(pageChars - 8, u'x') + u"</p>"_qs);
    webViewPage("runs of 10,000 characters", repeatedUpTo({}, QString(10000, u'x') + u' ', {}, pageChars));
    webViewPage("lines split by <br>", repeatedUpTo({}, u"a few words<br>"_qs, {}, pageChars));
    webViewPage("<b>a</b> repeated", repeatedUpTo({}, u"<b>a</b>"_qs, {}, pageChars));
    webViewPage("a table of 50,000 rows",
                u"<table>"_qs + u"<tr><td>a</td></tr>"_qs.repeated(50000) + u"</table>"_qs);
    webViewPage("one row of 100,000 cells",
                u"<table><tr>"_qs + u"<td>a</td>"_qs.repeated(100000) + u"</tr></table>"_qs);
    webViewPage("a table of short cells",
                repeatedUpTo(u"<table>"_qs, u"<tr><td>a</td><td>b</td></tr>"_qs, u"</table>"_qs, pageChars));
    webViewPage("<ul><li>a unclosed", repeatedUpTo({}, u"<ul><li>a"_qs, {}, pageChars));
    webViewPage("<div> unclosed", repeatedUpTo({}, u"<div>a"_qs, {}, pageChars));

    plainTextView("unbroken run, plain view", QString(16384, u'x'));
    plainTextView("  (same, four times longer)", QString(65536, u'x'));
    return 0;
}
