#pragma once

#include <QHash>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <memory>

class QNetworkReply;
class UIWebView;

// What a web view reports about its loads. Every load that starts reports
// exactly one of finished or failed afterwards; a load replaced by a newer one
// reports neither.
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
    // Seconds without any data before the load fails as timed out.
    double timeoutInterval = 60.0;
};

// A simple HTML page view fed through the process's shared network access
// manager (the one the HTTP client objects use), so the page shares cookies
// and cache with the app. Pages are shown as rich text: no scripts run.
// http(s) links open in the same view; mailto: and tel: go to the desktop;
// any other link is ignored. Images and style sheets of a page are fetched
// over http(s) only; local files and resources are never read for a page.
// Loads and callbacks happen on the main thread; callbacks come after the
// load call has returned. A page larger than PageTextLimits allows fails.
// A page's document is built (parsed) on a worker thread, within the bounds
// of PageTextLimits, while the load is still in progress; the view then
// shows it, keeping the page shown before until then, and the load
// finishes.
class UIWebView : public QTextBrowser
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
    [[nodiscard]] QUrl currentUrl() const { return m_currentUrl; }
    // The HTML text last shown.
    [[nodiscard]] QString currentHtml() const { return m_html; }

Q_SIGNALS:
    void didStartLoad();
    void didFinishLoad();
    void didFailLoad(const QString &localizedDescription);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    class Document;
    struct BuiltPage;

    void beginLoad();
    void finishLoad();
    void failLoad(const QString &description);
    void onReplyFinished(QNetworkReply *reply);
    void onTimeout();
    void onAnchorClicked(const QUrl &link);
    void showContent(const QByteArray &body, const QByteArray &contentType);
    // Builds a document of text (HTML, or plain text) on a worker; once
    // built, it is shown, and with finishing the load finishes.
    void buildPage(const QString &text, bool plain, bool finishing);
    void showBuiltPage(quint64 build, const std::shared_ptr<BuiltPage> &page, bool finishing);
    void rerenderWithResources();
    void fetchSubresource(int type, const QUrl &url);
    void abandonReplies();

    UIWebViewDelegate *m_delegate = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer m_timeout;
    QTimer m_rerender;
    URLRequest m_request;
    QUrl m_currentUrl;
    QString m_html;
    bool m_loading = false;
    bool m_timedOut = false;
    quint64 m_generation = 0;
    // The latest page build; an older one is dropped when it is done.
    quint64 m_build = 0;
    bool m_buildFinishesLoad = false;
    // Subresources of the shown page, fetched over the network.
    QHash<QUrl, QVariant> m_resources;
    QHash<QUrl, QPointer<QNetworkReply>> m_pending;
};
