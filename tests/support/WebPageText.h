#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/webview/UIWebView.h"

// What webPageText() gives when the page has not answered at all.
inline QString webPageNoAnswer()
{
    return QStringLiteral("(the page did not answer)");
}

// The text of the page a web view shows, as its engine gives it now: the
// event loop turns until it has come, however long a busy machine keeps
// the renderer from answering; webPageNoAnswer() when no answer has come
// within waitMs. The same page gives the same text, however often it is
// asked: QTRY_* conditions ask more than once.
inline QString webPageText(UIWebView *view, int waitMs = 20000)
{
    QString text = webPageNoAnswer();
    QEventLoop loop;
    QObject context;
    bool answered = false;
    view->pageText(&context, [&](const QString &shown) {
        text = shown;
        answered = true;
        loop.quit();
    });
    if (!answered) {
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return text;
}

// A page's script (a link's onfocus handler that names it in the title)
// run once a frame has drawn the page as it then is. The engine may drop a
// key that comes before the page's first frame (seen on a busy machine),
// and a person presses a key on what is seen: a test that presses one once
// the script has run waits for that frame too.
inline QByteArray onceDrawn(const QByteArray &script)
{
    return "requestAnimationFrame(() => requestAnimationFrame(() => { " + script + " }))";
}
