#pragma once

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

#include "platform/webview/WebPageBackend.h"

class QLabel;
class UIWebView;

// What a web view reports about its loads. Every load that starts reports
// exactly one of finished or failed afterwards; a load replaced by a newer one
// reports neither. A link handed to the desktop or refused is no load: nothing
// is reported. A page whose renderer ends after it was shown is reported as a
// load that started and failed.
class UIWebViewDelegate
{
public:
    virtual ~UIWebViewDelegate() = default;
    virtual void webViewDidStartLoad(UIWebView *webView) { Q_UNUSED(webView); }
    virtual void webViewDidFinishLoad(UIWebView *webView) { Q_UNUSED(webView); }
    virtual void webViewDidFailLoadWithError(UIWebView *webView, const QString &localizedDescription)
    {
        Q_UNUSED(webView);
        Q_UNUSED(localizedDescription);
    }
};

// A web page request: address, cache policy and time-out.
struct URLRequest
{
    enum class CachePolicy {
        UseProtocolCachePolicy = 0,
        ReloadIgnoringLocalCacheData = 1,
        ReturnCacheDataElseLoad = 2,
        ReturnCacheDataDontLoad = 3,
        ReloadIgnoringLocalAndRemoteCacheData = 4,
    };

    QUrl url;
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
    // Seconds without progress before the load fails as timed out.
    double timeoutInterval = 60.0;
    // Seconds the whole load may take, progress or not, before it fails as
    // timed out, so that a server sending a page a trickle at a time holds
    // no one for long. Half a minute: five times the longest the engine
    // takes to show a large page (1 MiB, bench_webview_pages), three times
    // a page screen's time-out without progress, and room enough for the
    // app's small pages on a slow mobile link.
    double resourceTimeoutInterval = 30.0;
};

// A web page view on a browser engine (WebEngineLoader): pages are parsed,
// laid out and run in a renderer process of their own, so no page can hold
// the window. The engine is started when a view with a load to do is first
// shown; until then the view shows a plain placeholder. Nothing is cached
// (every load ignores cached answers) and no cookie outlives the process.
// http(s) links open in the same view; mailto: and tel: links go to the
// desktop; any other link is ignored. A page downloads nothing, opens no
// window or dialog and is granted no permission. Loads and callbacks happen
// on the main thread; callbacks come after the load call has returned.
// Without an engine, a load fails with the reason, and HTML text is shown
// as plain text.
//
// A load that fails, or a page whose renderer ends, with the keyboard in
// the view (on the page or on a loader over it) sends the keyboard to the
// first control of the window around the view: what the delegate shows
// instead has nothing to act on. A keyboard elsewhere stays where it is. A
// page not shown is out of a screen reader's reach.
class UIWebView : public QWidget, private WebPageEvents
{
    Q_OBJECT

public:
    explicit UIWebView(QWidget *parent = nullptr);
    ~UIWebView() override;
    Q_DISABLE_COPY_MOVE(UIWebView)

    // Not owned.
    void setDelegate(UIWebViewDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] UIWebViewDelegate *delegate() const { return m_delegate; }

    void loadRequest(const URLRequest &request);
    // Shows html; relative links resolve against baseUrl (none when empty).
    void loadHTMLString(const QString &html, const QUrl &baseUrl = {});
    // Abandons the current load without reporting it.
    void stopLoading();

    [[nodiscard]] bool isLoading() const { return m_loading; }
    // The address of the page shown or being loaded (the base address for HTML).
    [[nodiscard]] QUrl currentUrl() const;
    // The page's title, once it has one.
    [[nodiscard]] QString title() const;
    // The text of the page shown, as a reader would take it, handed to
    // reply later on this thread; never once context has gone.
    void pageText(QObject *context, std::function<void(const QString &)> reply);

    // Deletes the cookies and cached answers of every page, where the
    // engine has been started; starts nothing.
    static void clearWebData();
    // Drops all that every page has kept, where the engine has been
    // started: cookies, local and session storage, IndexedDB, caches,
    // service workers. Pages from then on start from nothing; a view that
    // showed one shows an empty page until its next load (a load under way
    // fails). Starts nothing.
    static void discardAllWebData();

Q_SIGNALS:
    void didStartLoad();
    void didFinishLoad();
    void didFailLoad(const QString &localizedDescription);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Load
    {
        std::optional<URLRequest> request;   // else html at baseUrl
        QString html;
        QUrl baseUrl;
    };

    void beginLoad();
    void startLoad(Load load);
    void startEngineSoon();
    void startEngine();
    void makePage();
    void hand(const Load &load);
    void showWithoutEngine(const Load &load);
    void reportStarted();
    void reportFinished();
    void reportFailed(const QString &description);
    void moveKeyboardOutOfPage();
    void onTimeout();
    [[nodiscard]] static QString describe(Failure failure, int code);

    // WebPageEvents
    void pageLoadStarted(const QUrl &url) override;
    void pageLoadProgress(int percent) override;
    void pageLoadSucceeded() override;
    void pageLoadFailed(Failure failure, int code) override;
    bool pageNavigationRequested(const QUrl &url, Navigation navigation, bool mainFrame) override;

    UIWebViewDelegate *m_delegate = nullptr;
    QLabel *m_placeholder = nullptr;
    WebPageBackend *m_page = nullptr;
    QPointer<QWidget> m_pageWidget;
    std::optional<Load> m_pending;
    QString m_engineError;
    bool m_engineDue = false;
    QUrl m_currentUrl;
    QTimer m_timeout;
    QTimer m_loadBound;
    int m_progress = 0;
    bool m_loading = false;
    bool m_startReported = false;
    // Bumped by every load asked for: a report queued for an older one is dropped.
    quint64 m_generation = 0;
};
