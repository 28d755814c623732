// How long showing one page holds the window: a page of the largest size the
// web view accepts, in several shapes, shown at a phone's width offscreen
// (parse, long-run breaking and layout, all on the main thread). For
// comparison, one unbroken run shown by a plain text view without breaking.

#include "platform/webview/PageTextLimits.h"
#include "platform/webview/UIWebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBrowser>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

const int pageChars = int(PageTextLimits::maxPageBytes);

QString repeatedUpTo(const QString &unit, int chars)
{
    QString page;
    page.reserve(chars + unit.size());
    while (page.size() + unit.size() <= chars)
        page += unit;
    return page;
}

struct Took
{
    double wallMs;
    double cpuMs; // what the main thread itself spent, whatever else runs on the machine
};

// From handing over the text to a painted view scrolled to its middle.
Took timeShowing(QAbstractScrollArea *view, const std::function<void()> &show)
{
    view->resize(375, 667);
    view->show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpu = std::clock();
    show();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    return {double(timer.nsecsElapsed()) / 1e6, double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC};
}

void report(const char *shape, int chars, Took took)
{
    std::printf("%-44s %8d chars %8.0f ms wall %8.0f ms cpu\n", shape, chars, took.wallMs, took.cpuMs);
}

void webViewPage(const char *shape, const QString &html)
{
    UIWebView view;
    report(shape, int(html.size()), timeShowing(&view, [&] { view.loadHTMLString(html); }));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::printf("web view at 375 px, pages of %d characters (the size limit)\n", pageChars);

    webViewPage("paragraphs", repeatedUpTo(u"<p>lorem ipsum dolor sit amet, consectetur elit</p>\n"_qs, pageChars));
    webViewPage("one paragraph of words",
                u"<p>"_qs + repeatedUpTo(u"lorem ipsum dolor sit amet "_qs, pageChars - 8) + u"</p>"_qs);
    webViewPage("one unbroken run", u"<p>"_qs + QString(pageChars - 8, u'x') + u"</p>"_qs);
    webViewPage("runs of 10,000 characters",
                repeatedUpTo(QString(10000, u'x') + u' ', pageChars));
    webViewPage("lines split by <br>", repeatedUpTo(u"a few words<br>"_qs, pageChars));
    webViewPage("a table of short cells",
                u"<table>"_qs + repeatedUpTo(u"<tr><td>a</td><td>b</td></tr>"_qs, pageChars - 16) + u"</table>"_qs);

    for (int chars : {16384, 65536}) {
        QTextBrowser plain;
        const QString run(chars, u'x');
        report(chars == 16384 ? "unbroken run, text view without breaking" : "  (same, four times longer)", chars,
               timeShowing(&plain, [&] { plain.setHtml(run); }));
    }
    return 0;
}
