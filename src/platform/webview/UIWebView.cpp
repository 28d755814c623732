#include "platform/webview/UIWebView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLoggingCategory>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/webview/WebEngineLoader.h"

Q_LOGGING_CATEGORY(lcWebView, "zuvel.platform.webview")

namespace {

// Should the view never be painted once shown (covered, or of no size), its
// engine starts anyway after this while.
constexpr int kEngineStartFallbackMs = 100;

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

int milliseconds(double seconds)
{
    return seconds <= 0 ? 1 : int(std::min(seconds * 1000.0, 2.0e9));
}

} // namespace

UIWebView::UIWebView(QWidget *parent)
    : QWidget(parent)
{
    // A page's own background until it is drawn.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_placeholder = new QLabel(this);
    m_placeholder->setObjectName(QStringLiteral("webViewPlaceholder"));
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setWordWrap(true);
    m_placeholder->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_placeholder->setMargin(8);
    layout->addWidget(m_placeholder);

    Accessibility::install();

    // The time-outs are figures the user is told: a precise timer never ends
    // early, a coarse one (Qt's default) may end 5 % early.
    m_timeout.setSingleShot(true);
    m_timeout.setTimerType(Qt::PreciseTimer);
    connect(&m_timeout, &QTimer::timeout, this, &UIWebView::onTimeout);
    m_loadBound.setSingleShot(true);
    m_loadBound.setTimerType(Qt::PreciseTimer);
    connect(&m_loadBound, &QTimer::timeout, this, &UIWebView::onTimeout);
}

UIWebView::~UIWebView()
{
    // The page leaves with nothing more to say, and goes once the engine
    // has stopped drawing it.
    if (m_pageWidget)
        m_page->release();
}

QUrl UIWebView::currentUrl() const
{
    return m_currentUrl;
}

QString UIWebView::title() const
{
    return m_pageWidget ? m_page->title() : QString();
}

void UIWebView::pageText(QObject *context, std::function<void(const QString &)> reply)
{
    if (m_pageWidget) {
        m_page->plainText(context, std::move(reply));
        return;
    }
    QMetaObject::invokeMethod(context, [reply = std::move(reply), text = m_placeholder->text()] { reply(text); },
                              Qt::QueuedConnection);
}

void UIWebView::clearWebData()
{
    if (WebEngineBackend *engine = WebEngineLoader::startedEngine())
        engine->clearWebData();
}

void UIWebView::discardAllWebData()
{
    if (WebEngineBackend *engine = WebEngineLoader::startedEngine())
        engine->discardAllWebData();
}

void UIWebView::loadRequest(const URLRequest &request)
{
    m_currentUrl = request.url;
    if (!isWebUrl(request.url)) {
        beginLoad();
        reportStarted();
        reportFailed(tr("The address is not supported."));
        return;
    }
    startLoad({request, {}, {}});
}

void UIWebView::loadHTMLString(const QString &html, const QUrl &baseUrl)
{
    m_currentUrl = baseUrl;
    startLoad({std::nullopt, html, baseUrl});
}

void UIWebView::stopLoading()
{
    ++m_generation;
    m_loading = false;
    m_pending.reset();
    m_timeout.stop();
    m_loadBound.stop();
    if (m_pageWidget)
        m_page->stop();
}

void UIWebView::beginLoad()
{
    ++m_generation;
    m_loading = true;
    m_startReported = false;
    m_progress = 0;
    m_timeout.stop();
    m_loadBound.stop();
    m_pending.reset();
}

void UIWebView::startLoad(Load load)
{
    beginLoad();
    if (m_pageWidget) {
        hand(load);
    } else if (!m_engineError.isEmpty()) {
        showWithoutEngine(load);
    } else {
        m_pending = std::move(load);
        if (isVisible())
            startEngineSoon();
    }
}

void UIWebView::hand(const Load &load)
{
    if (!load.request) {
        m_page->loadHtml(load.html, load.baseUrl);
        return;
    }
    WebPageBackend::Headers headers;
    if (load.request->cachePolicy == URLRequest::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData)
        headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    m_timeout.setInterval(milliseconds(load.request->timeoutInterval));
    m_timeout.start();
    m_loadBound.setInterval(milliseconds(load.request->resourceTimeoutInterval));
    m_loadBound.start();
    m_page->load(load.request->url, headers);
}

void UIWebView::showWithoutEngine(const Load &load)
{
    reportStarted();
    if (load.request) {
        reportFailed(tr("The page cannot be shown: its web engine could not be started."));
        return;
    }
    m_placeholder->setText(QTextDocumentFragment::fromHtml(load.html).toPlainText());
    m_loading = false;
    reportFinished();
}

void UIWebView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Accessibility::setElementsHidden(m_pageWidget, false);
    if (m_pending && !m_pageWidget)
        startEngineSoon();
}

void UIWebView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The engine reports its page's text as showing, and the page as
    // having the focus when nothing in it has, on screen or not.
    Accessibility::setElementsHidden(m_pageWidget, true);
}

void UIWebView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Once this frame, with the screen around the view, is on the display.
    if (m_engineDue)
        QTimer::singleShot(0, this, &UIWebView::startEngine);
}

void UIWebView::startEngineSoon()
{
    if (m_engineDue)
        return;
    // The engine's first start holds this thread for a moment: the screen
    // is drawn first, placeholder and all.
    m_engineDue = true;
    update();
    QTimer::singleShot(kEngineStartFallbackMs, this, &UIWebView::startEngine);
}

void UIWebView::startEngine()
{
    if (!m_engineDue)
        return;
    m_engineDue = false;
    if (!m_pageWidget)
        WebEngineLoader::whenLoaded(this, [this] { makePage(); });
}

void UIWebView::makePage()
{
    // Asked for more than once while the libraries loaded: one page.
    if (m_pageWidget)
        return;
    QString error;
    m_page = WebEngineLoader::createPage(this, this, &error);
    if (!m_page) {
        m_engineError = error.isEmpty() ? QStringLiteral("no engine") : error;
        if (m_pending)
            showWithoutEngine(*std::exchange(m_pending, std::nullopt));
        return;
    }
    m_pageWidget = m_page->widget();
    Accessibility::setElementsHidden(m_pageWidget, !isVisible());
    layout()->addWidget(m_pageWidget);
    m_placeholder->hide();
    m_pageWidget->show();
    if (m_pending)
        hand(*std::exchange(m_pending, std::nullopt));
}

void UIWebView::reportStarted()
{
    if (m_startReported)
        return;
    m_startReported = true;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(this, [this, generation] {
        if (generation != m_generation)
            return;
        if (m_delegate)
            m_delegate->webViewDidStartLoad(this);
        Q_EMIT didStartLoad();
    }, Qt::QueuedConnection);
}

void UIWebView::reportFinished()
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(this, [this, generation] {
        if (generation != m_generation)
            return;
        if (m_delegate)
            m_delegate->webViewDidFinishLoad(this);
        Q_EMIT didFinishLoad();
    }, Qt::QueuedConnection);
}

void UIWebView::reportFailed(const QString &description)
{
    moveKeyboardOutOfPage();
    m_loading = false;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(this, [this, generation, description] {
        if (generation != m_generation)
            return;
        qCInfo(lcWebView) << "load failed:" << description;
        if (m_delegate)
            m_delegate->webViewDidFailLoadWithError(this, description);
        Q_EMIT didFailLoad(description);
    }, Qt::QueuedConnection);
}

void UIWebView::moveKeyboardOutOfPage()
{
    // At once, before the engine drops the page's widget with the keyboard
    // in it (Qt would leave it nowhere) or a new one takes it.
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused))
        return;
    // The first control of the window, the navigation bar's first button
    // on a page screen: named, and the way on (back, or the menu to try
    // the page again).
    const QList<QWidget *> controls = KeyboardAccess::focusChain(window());
    for (QWidget *control : controls) {
        if (!isAncestorOf(control)) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    KeyboardAccess::resignFocus(focused);
}

void UIWebView::onTimeout()
{
    m_timeout.stop();
    m_loadBound.stop();
    if (!m_loading)
        return;
    if (m_pageWidget)
        m_page->stop();
    reportStarted();
    reportFailed(tr("The request timed out."));
}

void UIWebView::pageLoadStarted(const QUrl &url)
{
    if (!m_loading) {
        // A link this view hands to the desktop or ignores, or a script's
        // way to another scheme, is reported as it starts and then stops:
        // no load of the page.
        if (!isWebUrl(url))
            return;
        // A load of the page's own: a link, a form, the page's script.
        beginLoad();
        if (m_timeout.interval() > 0)
            m_timeout.start();
        if (m_loadBound.interval() > 0)
            m_loadBound.start();
    }
    reportStarted();
}

void UIWebView::pageLoadProgress(int percent)
{
    if (!m_loading || percent <= m_progress)
        return;
    m_progress = percent;
    // The time-out counts from the last progress.
    if (m_timeout.isActive())
        m_timeout.start();
}

void UIWebView::pageLoadSucceeded()
{
    if (!m_loading)
        return;
    m_timeout.stop();
    m_loadBound.stop();
    m_loading = false;
    const QUrl shown = m_page->url();
    if (isWebUrl(shown))
        m_currentUrl = shown;
    reportStarted();
    reportFinished();
}

void UIWebView::pageLoadFailed(Failure failure, int code)
{
    // A load that made way for another, or that this view stopped, is not
    // reported.
    if (failure == Failure::Aborted)
        return;
    if (!m_loading) {
        // A page shown whose renderer has gone shows nothing any more: a
        // load of it that failed, for the delegate to show something else.
        if (failure != Failure::RendererEnded)
            return;
        beginLoad();
    }
    m_timeout.stop();
    m_loadBound.stop();
    reportStarted();
    reportFailed(describe(failure, code));
}

bool UIWebView::pageNavigationRequested(const QUrl &url, Navigation navigation, bool mainFrame)
{
    // The view's own loads.
    if (navigation == Navigation::Typed)
        return true;
    const QString scheme = url.scheme().toLower();
    if (!mainFrame)
        return isWebUrl(url) || scheme == QLatin1String("about");
    if (isWebUrl(url))
        return true;
    if (navigation == Navigation::LinkClicked
        && (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel"))) {
        QDesktopServices::openUrl(url);
        return false;
    }
    qCInfo(lcWebView) << "ignored a link with the scheme" << scheme;
    return false;
}

QString UIWebView::describe(Failure failure, int code)
{
    switch (failure) {
    case Failure::HttpStatus:
        return tr("The server answered with status %1.").arg(code);
    case Failure::Network:
        break;
    case Failure::RendererEnded:
        return tr("The page stopped while it was being shown.");
    case Failure::Aborted:
    case Failure::Other:
        return tr("This content cannot be shown.");
    }
    // The engine's network errors (Chromium's net error numbers).
    switch (code) {
    case -7:     // TIMED_OUT
    case -118:   // CONNECTION_TIMED_OUT
        return tr("The request timed out.");
    case -102:   // CONNECTION_REFUSED
    case -104:   // CONNECTION_FAILED
    case -109:   // ADDRESS_UNREACHABLE
        return tr("Could not connect to the server.");
    case -105:   // NAME_NOT_RESOLVED
    case -137:   // NAME_RESOLUTION_FAILED
        return tr("A server with the specified hostname could not be found.");
    case -100:   // CONNECTION_CLOSED
    case -101:   // CONNECTION_RESET
    case -324:   // EMPTY_RESPONSE
        return tr("The network connection was lost.");
    case -106:   // INTERNET_DISCONNECTED
        return tr("The Internet connection appears to be offline.");
    default:
        break;
    }
    // SSL and certificate errors.
    if (code == -107 || (code <= -200 && code > -300))
        return tr("An SSL error has occurred and a secure connection to the server cannot be made.");
    return tr("The page could not be loaded.");
}
