#pragma once

#include <QList>
#include <QSet>
#include <QWebEnginePage>

#include "platform/webview/WebPageBackend.h"

class QWebEngineProfile;

// A page of the app's own: it reports to its WebPageEvents, asks them
// before every navigation, and never opens a window, a dialog or a file
// chooser, nor grants a permission. Of the dialogs a page asks for, the
// first is logged and the rest counted, in one line when the page goes. It
// answers a proxy that asks for a login with the app's, once a load.
class EnginePage : public QWebEnginePage
{
    Q_OBJECT

public:
    EnginePage(QWebEngineProfile *profile, WebPageEvents *events, QObject *parent);
    ~EnginePage() override;
    Q_DISABLE_COPY_MOVE(EnginePage)

    // From now on the page reports nothing.
    void forgetEvents() { m_events = nullptr; }
    // A download the profile refused was this page's load.
    void refuseDownload();
    // The logins of the proxies pages go through, for every page from now on.
    static void setProxyLogins(const QList<WebProxyLogin> &logins);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    void noteDialogNotShown(const char *kind);

    WebPageEvents *m_events;
    quint64 m_dialogsNotShown = 0;
    // The proxies given their login in the load under way: one that asks
    // again has refused it.
    QSet<QString> m_proxiesLoggedInto;
};
