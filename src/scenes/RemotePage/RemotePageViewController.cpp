#include "scenes/RemotePage/RemotePageViewController.h"

#include <QUrl>
#include <QVBoxLayout>

#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/StoryboardRegistry.h"
#include "kit/UIApplicationHelpers.h"
#include "kit/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UINavigationItem.h"
#include "kit/LeftMenuProtocol.h"
#include "scenes/RemotePage/RemotePageHandOver.h"

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::remotePage, RemotePageViewController)

RemotePageViewController *ViewController::remotePageViewController()
{
    return initialise<RemotePageViewController>(StoryboardIdentifier::remotePage);
}

UIViewController *RemotePage::newScreen(std::optional<RemoteStaticPage> webType, LeftMenuProtocol *delegate)
{
    RemotePageViewController *screen = ViewController::remotePageViewController();
    screen->setDelegate(delegate);
    screen->setWebType(webType);
    return screen;
}

RemotePageViewController::RemotePageViewController(QWidget *parent)
    : UIViewController(parent)
{
    setObjectName(QStringLiteral("RemotePageViewController"));
}

RemotePageViewController::~RemotePageViewController()
{
    if (m_aboutWebView)
        m_aboutWebView->setDelegate(nullptr);
    releaseLoader();
}

void RemotePageViewController::holdLoader()
{
    // The shared loader counts its holders: this page holds it at most once,
    // however many loads start, so the last one to end always hides it.
    if (m_holdsLoader)
        return;
    m_holdsLoader = true;
    // Over the page only: Back, the menu and Escape go on working.
    ActivityIndicator::shared().lockView(m_aboutWebView);
}

void RemotePageViewController::releaseLoader()
{
    if (!m_holdsLoader)
        return;
    m_holdsLoader = false;
    ActivityIndicator::shared().unlock(m_aboutWebView);
}

bool RemotePageViewController::isLoadingPage() const
{
    return m_holdsLoader || (m_aboutWebView && m_aboutWebView->isLoading());
}

LeftMenuProtocol *RemotePageViewController::delegate() const
{
    return m_delegateObject ? m_delegate : nullptr;
}

void RemotePageViewController::setDelegate(LeftMenuProtocol *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
}

void RemotePageViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_aboutWebView = new UIWebView(this);
    m_aboutWebView->setObjectName(QStringLiteral("aboutWebView"));
    m_aboutWebView->setDelegate(this);
    layout->addWidget(m_aboutWebView);

    navigationItem()->setHidesBackButton(true);
    if (m_webType)
        setNavigationTitle(this, m_webType->title());
    // The side menu makes its pages when the container is built; a page is
    // fetched when it first comes on screen, not behind the orders.
    if (appearance() == Appearance::Appearing || appearance() == Appearance::Appeared)
        loadWebView();
    else
        m_loadPending = true;
}

void RemotePageViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // First shown, or back without its page.
    if (m_loadPending || (!m_pageShown && !isLoadingPage())) {
        m_loadPending = false;
        loadWebView();
    }
}

void RemotePageViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    // The screen goes at once: its load stops rather than holding on
    // unseen, and the page is loaded again when the screen comes back.
    if (isLoadingPage()) {
        m_aboutWebView->stopLoading();
        releaseLoader();
        // Also a link followed from a page shown whole: the part of its
        // page that came stays in the view, to be loaded again.
        m_pageShown = false;
    }
}

void RemotePageViewController::viewChosenAgain()
{
    if (m_showsErrorPage)
        loadWebView();
}

void RemotePageViewController::loadWebView()
{
    m_pageShown = false;
    m_showsErrorPage = false;
    holdLoader();
    UIApplicationHelpers::clearWebCache();
    if (!m_webType) {
        failedToLoadWebPage(QString());
        return;
    }
    const QUrl url(m_webType->urlString(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        failedToLoadWebPage(QString());
        return;
    }
    URLRequest request;
    request.url = url;
    request.cachePolicy = URLRequest::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData;
    request.timeoutInterval = kTimeoutSeconds;
    m_aboutWebView->loadRequest(request);
}

void RemotePageViewController::closePresentedView()
{
    dismiss(true);
}

void RemotePageViewController::backButtonPressed()
{
    if (LeftMenuProtocol *menu = delegate())
        menu->changeViewController(LeftMenu::main);
}

QString RemotePageViewController::errorText(const QString &errorString)
{
    QString text = localized(QStringLiteral("An error occured"));
    if (!errorString.isEmpty())
        text += QLatin1Char(' ') + errorString;
    return text;
}

QString RemotePageViewController::errorPageHtml(const QString &errorString)
{
    // The title names the document a screen reader finds the error in.
    return QStringLiteral("<!doctype html><html><head><title>")
           + localized(QStringLiteral("An error occured")).toHtmlEscaped()
           + QStringLiteral("</title></head><body><div style=\"width: 100%; text-align: center; font-size: 13pt;\">")
           + errorText(errorString).toHtmlEscaped() + QStringLiteral("</div></body></html>");
}

void RemotePageViewController::failedToLoadWebPage(const QString &errorString)
{
    releaseLoader();
    m_pageShown = false;
    m_showsErrorPage = true;
    m_aboutWebView->loadHTMLString(errorPageHtml(errorString), QUrl());
    // The page gives way to its error without the keyboard going there.
    Accessibility::announce(m_aboutWebView, errorText(errorString));
}

void RemotePageViewController::webViewDidStartLoad(UIWebView *webView)
{
    Q_UNUSED(webView);
    holdLoader();
}

void RemotePageViewController::webViewDidFinishLoad(UIWebView *webView)
{
    Q_UNUSED(webView);
    releaseLoader();
    if (!m_showsErrorPage)
        m_pageShown = true;
}

void RemotePageViewController::webViewDidFailLoadWithError(UIWebView *webView, const QString &localizedDescription)
{
    Q_UNUSED(webView);
    // The error page that cannot be shown is not followed by another (a
    // renderer that cannot start would make that a loop).
    if (m_showsErrorPage) {
        releaseLoader();
        return;
    }
    failedToLoadWebPage(localizedDescription);
}
