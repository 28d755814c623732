#pragma once

#include <QObject>

#include <csignal>
#include <sys/types.h>

#include "platform/webview/UIWebView.h"

// The renderer process that draws the page a web view shows: its id, 0
// while there is none. The engine's page is found by its class, so that a
// test need not link the engine.
inline qint64 webPageRendererPid(UIWebView *view)
{
    for (QObject *child : view->findChildren<QObject *>()) {
        if (child->inherits("QWebEnginePage"))
            return child->property("renderProcessPid").toLongLong();
    }
    return 0;
}

// Ends that renderer as the system's memory killer would; false when there
// is none.
inline bool killWebPageRenderer(UIWebView *view)
{
    const qint64 pid = webPageRendererPid(view);
    return pid > 0 && ::kill(pid_t(pid), SIGKILL) == 0;
}
