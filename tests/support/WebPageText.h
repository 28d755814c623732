#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/webview/UIWebView.h"

// The text of the page a web view shows, as its engine gives it now: the
// event loop turns until it has come (at most a quarter of a second; ""
// then). For QTRY_* conditions.
inline QString webPageText(UIWebView *view)
{
    QString text;
    QEventLoop loop;
    QObject context;
    view->pageText(&context, [&](const QString &shown) {
        text = shown;
        loop.quit();
    });
    QTimer::singleShot(250, &loop, &QEventLoop::quit);
    loop.exec();
    return text;
}
