#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtPlugin>

#include <functional>

class QObject;
class QWidget;

// The seam between the web view and the browser engine, which lives in a
// plugin of the app's own (so that nothing of the engine is loaded before a
// page is first shown). Plain abstract classes with inline code only: the
// plugin links Qt and the engine, never the app's libraries.

// What a page reports, on the interface thread, as the engine tells it.
class WebPageEvents
{
public:
    enum class Failure {
        Aborted,      // replaced by another load, or stopped: not a failure of the page
        Network,      // code: the engine's network error (negative)
        HttpStatus,   // code: the server's status
        RendererEnded,
        Other,
    };
    enum class Navigation { LinkClicked, Typed, FormSubmitted, BackForward, Reload, Redirect, Other };

    virtual ~WebPageEvents() = default;
    // url: where the load goes. The engine reports a main-frame navigation
    // as started before it asks pageNavigationRequested (and one it refuses
    // itself, a script's to another scheme, without asking); a navigation
    // refused stops (Failure::Aborted) without loading anything.
    virtual void pageLoadStarted(const QUrl &url) = 0;
    virtual void pageLoadProgress(int percent) = 0;
    virtual void pageLoadSucceeded() = 0;
    virtual void pageLoadFailed(Failure failure, int code) = 0;
    // Whether the page may go to url; a new window the user asked for
    // comes here as a link in the main frame.
    [[nodiscard]] virtual bool pageNavigationRequested(const QUrl &url, Navigation navigation, bool mainFrame) = 0;
};

// One page and the widget that shows it. Never deleted by its holder:
// release() lets both go.
class WebPageBackend
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    virtual ~WebPageBackend() = default;
    [[nodiscard]] virtual QWidget *widget() = 0;
    virtual void load(const QUrl &url, const Headers &headers) = 0;
    virtual void loadHtml(const QString &html, const QUrl &baseUrl) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual QString title() const = 0;
    [[nodiscard]] virtual QUrl url() const = 0;
    // The page's text, later, on the interface thread; never once context is gone.
    virtual void plainText(QObject *context, std::function<void(const QString &)> reply) = 0;
    // Lets the page and its widget go, at once for their holder: the page
    // stops and runs nothing more, reporting nothing, the widget is hidden,
    // without the keyboard, and leaves its parent. Both are deleted later,
    // once the engine has stopped drawing them (it ends the process when
    // an item it draws in is deleted under it). Nothing of this object is
    // used after.
    virtual void release() = 0;
};

// A proxy's name and password, for the pages' requests of one scheme that
// go through it: the engine's switches cannot carry them, so the engine asks
// when the proxy does.
struct WebProxyLogin
{
    QString scheme;  // "http" or "https"
    QString host;
    QString user;
    QString password;
};

// The plugin's root object.
class WebEngineBackend
{
public:
    virtual ~WebEngineBackend() = default;
    // Once, before the first page: the engine's command-line arguments, the
    // header fields every request of its pages names the app and the
    // person's language with (User-Agent, Accept-Language; see
    // HttpIdentity), and the logins of the proxies its arguments name. False
    // with a reason when the engine cannot run here.
    [[nodiscard]] virtual bool start(const QStringList &engineArguments,
                                     const QList<QPair<QByteArray, QByteArray>> &headerFields,
                                     const QList<WebProxyLogin> &proxyLogins, QString *error) = 0;
    // A page shown in a widget of parent; events go to events, which must
    // outlive the widget. nullptr once the engine has shut down.
    [[nodiscard]] virtual WebPageBackend *createPage(QWidget *parent, WebPageEvents *events) = 0;
    // Deletes every cookie and cached answer of the engine's pages.
    virtual void clearWebData() = 0;
    // Drops all that the pages have kept (cookies, local and session
    // storage, IndexedDB, caches, service workers): their store is
    // replaced by a new, empty one. Every page made so far is replaced by
    // an empty page in its widget; a load it had under way fails.
    virtual void discardAllWebData() = 0;
};

#define ZuvelWebEngineBackend_iid "org.zuvel.WebEngineBackend/5"
Q_DECLARE_INTERFACE(WebEngineBackend, ZuvelWebEngineBackend_iid)
