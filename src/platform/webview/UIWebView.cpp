#include "platform/webview/UIWebView.h"

#include "platform/ui/ScrollIndicator.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

#include <utility>

#include "platform/http/NetworkAccess.h"
#include "platform/webview/PageTextLimits.h"

Q_LOGGING_CATEGORY(lcWebView, "zuvel.platform.webview")

namespace {

// Limits that keep one page from tying up the view (see PageTextLimits).
constexpr qint64 kMaxPageBytes = PageTextLimits::maxPageBytes;
constexpr qint64 kMaxResourceBytes = 5 * 1024 * 1024;
constexpr int kMaxResources = 32;
// Resources arriving within this while share one new layout of the page.
constexpr int kRerenderIntervalMs = 250;

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QNetworkRequest networkRequest(const QUrl &url, URLRequest::CachePolicy policy)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    switch (policy) {
    case URLRequest::CachePolicy::UseProtocolCachePolicy:
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
        break;
    case URLRequest::CachePolicy::ReloadIgnoringLocalCacheData:
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        break;
    case URLRequest::CachePolicy::ReturnCacheDataElseLoad:
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        break;
    case URLRequest::CachePolicy::ReturnCacheDataDontLoad:
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysCache);
        break;
    case URLRequest::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData:
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
        break;
    }
    return request;
}

QString decodeHtml(const QByteArray &body, const QByteArray &contentType)
{
    const int at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        QByteArray charset = contentType.mid(at + 8).trimmed();
        const int end = charset.indexOf(';');
        if (end >= 0)
            charset.truncate(end);
        charset.replace('"', QByteArray());
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder decoder = QStringDecoder::decoderForHtml(body);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

} // namespace

// A page's document. Built on a worker, it reads only the resources the
// view had fetched when the build began and notes the others; shown, it asks
// the view for every resource. Nothing outside the network (local files, the
// app's own resources) is ever read for a page.
class UIWebView::Document : public QTextDocument
{
public:
    explicit Document(UIWebView *view) : QTextDocument(view), m_view(view) {}
    explicit Document(QHash<QUrl, QVariant> fetched) : m_fetched(std::move(fetched)) {}

    // On the main thread, once the document has come from its worker.
    void showIn(UIWebView *view)
    {
        setParent(view);
        m_view = view;
    }

    // What a build asked for that had not been fetched.
    [[nodiscard]] const QList<QPair<int, QUrl>> &missing() const { return m_missing; }

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (m_view)
            return m_view->loadResource(type, name);
        const auto found = m_fetched.constFind(name);
        if (found != m_fetched.constEnd())
            return found.value();
        m_missing.append({type, name});
        return {};
    }

private:
    UIWebView *m_view = nullptr;
    const QHash<QUrl, QVariant> m_fetched;
    QList<QPair<int, QUrl>> m_missing;
};

// A document built on a worker, until the view shows it; dropped with it
// when the view never does.
struct UIWebView::BuiltPage
{
    explicit BuiltPage(Document *built) : document(built) {}
    ~BuiltPage()
    {
        if (document)
            document->deleteLater();
    }
    Q_DISABLE_COPY_MOVE(BuiltPage)

    Document *document;
};

UIWebView::UIWebView(QWidget *parent)
    : QTextBrowser(parent)
{
    setDocument(new Document(this));
    // A page fills its view edge to edge, with a browser's 8-px body margin.
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(8);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    ScrollIndicator::install(this);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &UIWebView::onTimeout);
    m_rerender.setSingleShot(true);
    m_rerender.setInterval(kRerenderIntervalMs);
    connect(&m_rerender, &QTimer::timeout, this, &UIWebView::rerenderWithResources);
    connect(this, &QTextBrowser::anchorClicked, this, &UIWebView::onAnchorClicked);
}

UIWebView::~UIWebView()
{
    abandonReplies();
}

void UIWebView::abandonReplies()
{
    m_timeout.stop();
    m_rerender.stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    for (const QPointer<QNetworkReply> &pending : std::as_const(m_pending)) {
        if (pending) {
            pending->disconnect(this);
            pending->abort();
            pending->deleteLater();
        }
    }
    m_pending.clear();
}

void UIWebView::stopLoading()
{
    abandonReplies();
    ++m_generation;
    ++m_build;
    m_buildFinishesLoad = false;
    m_loading = false;
}

void UIWebView::beginLoad()
{
    abandonReplies();
    const quint64 generation = ++m_generation;
    ++m_build;
    m_buildFinishesLoad = false;
    m_loading = true;
    m_timedOut = false;
    QMetaObject::invokeMethod(this, [this, generation] {
        if (generation != m_generation)
            return;
        if (m_delegate)
            m_delegate->webViewDidStartLoad(this);
        Q_EMIT didStartLoad();
    }, Qt::QueuedConnection);
}

void UIWebView::finishLoad()
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(this, [this, generation] {
        if (generation != m_generation || !m_loading)
            return;
        m_loading = false;
        if (m_delegate)
            m_delegate->webViewDidFinishLoad(this);
        Q_EMIT didFinishLoad();
    }, Qt::QueuedConnection);
}

void UIWebView::failLoad(const QString &description)
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(this, [this, generation, description] {
        if (generation != m_generation || !m_loading)
            return;
        m_loading = false;
        qCInfo(lcWebView) << "load failed:" << description;
        if (m_delegate)
            m_delegate->webViewDidFailLoadWithError(this, description);
        Q_EMIT didFailLoad(description);
    }, Qt::QueuedConnection);
}

void UIWebView::loadRequest(const URLRequest &request)
{
    beginLoad();
    m_request = request;
    m_currentUrl = request.url;
    if (!isWebUrl(request.url)) {
        failLoad(tr("The address is not supported."));
        return;
    }

    QNetworkReply *reply = NetworkAccess::shared()->get(networkRequest(request.url, request.cachePolicy));
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (reply != m_reply)
            return;
        if (received > kMaxPageBytes) {
            abandonReplies();
            failLoad(tr("The page is too large to show."));
            return;
        }
        m_timeout.start();   // the time-out counts from the last data
    });
    m_timeout.setInterval(qMax(1, qRound(request.timeoutInterval * 1000.0)));
    m_timeout.start();
}

void UIWebView::onTimeout()
{
    if (!m_reply)
        return;
    m_timedOut = true;
    m_reply->abort();   // finished() follows and reports the time-out
}

void UIWebView::onReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    m_timeout.stop();

    if (m_timedOut) {
        failLoad(tr("The request timed out."));
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        failLoad(reply->errorString());
        return;
    }
    const int code = status.toInt();
    if (code < 200 || code > 299) {
        failLoad(tr("The server answered with status %1.").arg(code));
        return;
    }
    m_currentUrl = reply->url();
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QByteArray body = reply->readAll();
    if (body.size() > kMaxPageBytes) {
        failLoad(tr("The page is too large to show."));
        return;
    }
    const QByteArray mime = contentType.split(';').constFirst().trimmed().toLower();
    if (!mime.isEmpty() && mime != "text/html" && mime != "text/plain" && mime != "application/xhtml+xml") {
        failLoad(tr("This content cannot be shown."));
        return;
    }
    showContent(body, contentType);
}

void UIWebView::showContent(const QByteArray &body, const QByteArray &contentType)
{
    m_resources.clear();
    if (contentType.split(';').constFirst().trimmed().toLower() == "text/plain") {
        m_html.clear();
        buildPage(decodeHtml(body, contentType), true, true);
        return;
    }
    m_html = decodeHtml(body, contentType);
    buildPage(m_html, false, true);
}

void UIWebView::buildPage(const QString &text, bool plain, bool finishing)
{
    // A newer build of the page takes over finishing the load from the one
    // it replaces.
    m_buildFinishesLoad = m_buildFinishesLoad || finishing;
    finishing = m_buildFinishesLoad;
    const quint64 build = ++m_build;
    QPointer<UIWebView> self(this);
    QThread *mainThread = thread();
    // Copies for the worker: the view and its members stay on this thread.
    auto work = [self, build, finishing, plain, text, mainThread, fetched = m_resources, baseUrl = m_currentUrl,
                 font = document()->defaultFont(), margin = document()->documentMargin()] {
        auto *document = new Document(fetched);
        document->setUndoRedoEnabled(false);
        document->setDefaultFont(font);
        document->setDocumentMargin(margin);
        document->setBaseUrl(baseUrl);
        if (plain)
            document->setPlainText(PageTextLimits::boundedText(text));
        else
            document->setHtml(PageTextLimits::boundedHtml(text));
        document->moveToThread(mainThread);
        auto page = std::make_shared<BuiltPage>(document);
        // Handed over through the application object, which outlives the view.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, build, page, finishing] {
                if (self)
                    self->showBuiltPage(build, page, finishing);
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start(std::move(work));
}

void UIWebView::showBuiltPage(quint64 build, const std::shared_ptr<BuiltPage> &page, bool finishing)
{
    if (build != m_build)
        return;
    if (finishing)
        m_buildFinishesLoad = false;
    Document *built = std::exchange(page->document, nullptr);
    built->showIn(this);
    QTextDocument *shown = document();
    // A new page opens at its top; the same page built again keeps its place.
    const int position = finishing ? 0 : verticalScrollBar()->value();
    setDocument(built);
    if (shown && shown->parent() == this)
        shown->deleteLater();
    verticalScrollBar()->setValue(position);
    for (const auto &[type, url] : built->missing())
        loadResource(type, url);
    if (finishing)
        finishLoad();
}

void UIWebView::loadHTMLString(const QString &html, const QUrl &baseUrl)
{
    beginLoad();
    m_request = URLRequest{};
    m_currentUrl = baseUrl;
    m_resources.clear();
    m_html = html;
    buildPage(m_html, false, true);
}

QVariant UIWebView::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource && type != QTextDocument::StyleSheetResource)
        return {};
    const QUrl url = m_currentUrl.isValid() ? m_currentUrl.resolved(name) : name;
    const auto found = m_resources.constFind(url);
    if (found != m_resources.constEnd())
        return found.value();
    if (isWebUrl(url) && !m_pending.contains(url) && m_pending.size() + m_resources.size() < kMaxResources)
        fetchSubresource(type, url);
    return {};
}

void UIWebView::fetchSubresource(int type, const QUrl &url)
{
    QNetworkReply *reply = NetworkAccess::shared()->get(networkRequest(url, m_request.cachePolicy));
    m_pending.insert(url, reply);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > kMaxResourceBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, type, url] {
        reply->deleteLater();
        if (m_pending.value(url) != reply)
            return;
        m_pending.remove(url);
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A failed resource is remembered as empty so it is not asked for again.
        QVariant value;
        if (reply->error() == QNetworkReply::NoError && code >= 200 && code <= 299) {
            const QByteArray data = reply->readAll();
            value = type == QTextDocument::StyleSheetResource ? QVariant(QString::fromUtf8(data))
                                                               : QVariant(data);
        } else {
            value = type == QTextDocument::StyleSheetResource ? QVariant(QString()) : QVariant(QByteArray());
        }
        m_resources.insert(url, value);
        // Laying a page out again costs as much as the first time: once
        // when the last resource is in, and at most once a while before.
        if (m_pending.isEmpty())
            rerenderWithResources();
        else if (!m_rerender.isActive())
            m_rerender.start();
    });
}

void UIWebView::rerenderWithResources()
{
    m_rerender.stop();
    if (m_html.isEmpty())
        return;
    // Build the page again with what has arrived; it keeps its place.
    buildPage(m_html, false, false);
}

void UIWebView::onAnchorClicked(const QUrl &link)
{
    if (link.scheme().isEmpty() && link.host().isEmpty() && link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return;
    }
    const QUrl target = m_currentUrl.isValid() ? m_currentUrl.resolved(link) : link;
    const QString scheme = target.scheme().toLower();
    if (isWebUrl(target)) {
        URLRequest request = m_request;
        request.url = target;
        if (request.timeoutInterval <= 0)
            request.timeoutInterval = 60.0;
        loadRequest(request);
    } else if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")) {
        QDesktopServices::openUrl(target);
    } else {
        qCInfo(lcWebView) << "ignored a link with the scheme" << scheme;
    }
}
