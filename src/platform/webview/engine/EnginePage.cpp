#include "platform/webview/engine/EnginePage.h"

#include <QAuthenticator>
#include <QLoggingCategory>
#include <QSslCertificate>
#include <QSslError>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>

Q_LOGGING_CATEGORY(lcEnginePage, "zuvel.platform.webview.engine")

namespace {

// Chromium's net::ERR_ABORTED: the load made way for another, or was stopped.
constexpr int kAborted = -3;

QList<WebProxyLogin> &proxyLogins()
{
    static QList<WebProxyLogin> logins;
    return logins;
}

// A certificate the engine refused and the app took, for its authority
// alone, is said once for each host: the engine asks again with every new
// profile and connection.
bool firstTakenFor(const QString &host)
{
    static QSet<QString> said;
    if (said.contains(host))
        return false;
    said.insert(host);
    return true;
}

QString withoutBrackets(const QString &host)
{
    return host.startsWith(u'[') && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host;
}

WebPageEvents::Navigation navigationOf(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return WebPageEvents::Navigation::LinkClicked;
    case QWebEnginePage::NavigationTypeTyped:
        return WebPageEvents::Navigation::Typed;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return WebPageEvents::Navigation::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return WebPageEvents::Navigation::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return WebPageEvents::Navigation::Reload;
    case QWebEnginePage::NavigationTypeRedirect:
        return WebPageEvents::Navigation::Redirect;
    case QWebEnginePage::NavigationTypeOther:
        break;
    }
    return WebPageEvents::Navigation::Other;
}

} // namespace

EnginePage::EnginePage(QWebEngineProfile *profile, WebPageEvents *events, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_events(events)
{
    // Pages trust the authorities the app's other requests trust: the
    // engine keeps a store of its own, without those the application's
    // default TLS configuration adds. A certificate it refuses for its
    // authority alone is taken when Qt's verification, with those
    // authorities, finds nothing wrong with it for the host (its name and
    // dates included); any other refusal stands.
    connect(this, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        if (error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid && error.isOverridable()
            && QSslCertificate::verify(error.certificateChain(), error.url().host()).isEmpty()) {
            if (firstTakenFor(error.url().host()))
                qCInfo(lcEnginePage).noquote()
                    << "pages of" << error.url().host()
                    << "are signed by an authority the app trusts beyond the system's: taken, as the app's other "
                       "requests take them";
            error.acceptCertificate();
            return;
        }
        qCDebug(lcEnginePage) << "a page's certificate was refused:" << error.type();
        error.rejectCertificate();
    });
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (!m_events)
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_proxiesLoggedInto.clear();
            m_events->pageLoadStarted(info.url());
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            m_events->pageLoadSucceeded();
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            m_events->pageLoadFailed(WebPageEvents::Failure::Aborted, 0);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            qCDebug(lcEnginePage) << "load failed:" << info.errorDomain() << info.errorCode();
            switch (info.errorDomain()) {
            case QWebEngineLoadingInfo::HttpStatusCodeDomain:
                m_events->pageLoadFailed(WebPageEvents::Failure::HttpStatus, info.errorCode());
                break;
            case QWebEngineLoadingInfo::NoErrorDomain:
                m_events->pageLoadFailed(WebPageEvents::Failure::Other, 0);
                break;
            default:
                m_events->pageLoadFailed(info.errorCode() == kAborted ? WebPageEvents::Failure::Aborted
                                                                     : WebPageEvents::Failure::Network,
                                         info.errorCode());
                break;
            }
            break;
        }
    });
    connect(this, &QWebEnginePage::loadProgress, this, [this](int percent) {
        if (m_events)
            m_events->pageLoadProgress(percent);
    });
    // The engine's switches name a proxy without its login: asked for, it
    // is the one the settings gave that proxy for the request's scheme;
    // asked again in the same load, the proxy refused it, and the request
    // fails (a login left empty says no).
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &requestUrl, QAuthenticator *authenticator, const QString &proxyHost) {
                const QString scheme = requestUrl.scheme().toLower();
                const bool secure = scheme == u"https" || scheme == u"wss";
                const QString host = withoutBrackets(proxyHost);
                const QString key = (secure ? u"https " : u"http ") + host;
                for (const WebProxyLogin &login : std::as_const(proxyLogins())) {
                    if (login.scheme == (secure ? u"https" : u"http")
                        && withoutBrackets(login.host).compare(host, Qt::CaseInsensitive) == 0
                        && !m_proxiesLoggedInto.contains(key)) {
                        m_proxiesLoggedInto.insert(key);
                        authenticator->setUser(login.user);
                        authenticator->setPassword(login.password);
                        return;
                    }
                }
                qCWarning(lcEnginePage) << "a page's proxy asked for a login the app does not have, or refused it";
                *authenticator = QAuthenticator();
            });
    // Whatever a page does to its renderer, the app goes on: the page, in
    // progress or shown, has failed.
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int exitCode) {
                qCWarning(lcEnginePage) << "a page's renderer ended:" << status << exitCode;
                if (m_events)
                    m_events->pageLoadFailed(WebPageEvents::Failure::RendererEnded, exitCode);
            });
    // A new window the user asked for (a link with a target) is a link in
    // this page; any other goes nowhere.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (m_events && request.isUserInitiated()
            && m_events->pageNavigationRequested(request.requestedUrl(), WebPageEvents::Navigation::LinkClicked,
                                                 true)) {
            load(request.requestedUrl());
        }
    });
    // Nothing is granted: not location, camera, microphone, notifications,
    // the screen, files, full screen nor protocol handlers.
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl &origin, Feature feature) {
        qCDebug(lcEnginePage) << "denied the permission" << feature;
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

void EnginePage::setProxyLogins(const QList<WebProxyLogin> &logins)
{
    proxyLogins() = logins;
}

void EnginePage::refuseDownload()
{
    if (m_events)
        m_events->pageLoadFailed(WebPageEvents::Failure::Other, 0);
}

bool EnginePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    return m_events && m_events->pageNavigationRequested(url, navigationOf(type), isMainFrame);
}

QWebEnginePage *EnginePage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    return nullptr;
}

QStringList EnginePage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                    const QStringList &acceptedMimeTypes)
{
    Q_UNUSED(mode);
    Q_UNUSED(oldFiles);
    Q_UNUSED(acceptedMimeTypes);
    return {};
}

EnginePage::~EnginePage()
{
    if (m_dialogsNotShown > 1)
        qCDebug(lcEnginePage) << "a page's" << m_dialogsNotShown - 1 << "further dialogs were not shown either";
}

// A page's dialogs would run an event loop of their own over the app's
// window; they are answered as dismissed. A page may ask for one after
// another as fast as they are answered (hundreds a second): the first is
// noted at once, so that it is seen as it happens, and the rest only
// counted, for one line when the page goes; a page's lines stay two
// however long it goes on, and none of what it asked is lost.
void EnginePage::noteDialogNotShown(const char *kind)
{
    if (m_dialogsNotShown++ == 0)
        qCDebug(lcEnginePage) << "a page's" << kind << "was not shown; its further dialogs are counted";
}

void EnginePage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin);
    Q_UNUSED(msg);
    noteDialogNotShown("alert");
}

bool EnginePage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin);
    Q_UNUSED(msg);
    noteDialogNotShown("confirmation");
    return false;
}

bool EnginePage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                                  QString *result)
{
    Q_UNUSED(securityOrigin);
    Q_UNUSED(msg);
    Q_UNUSED(defaultValue);
    Q_UNUSED(result);
    noteDialogNotShown("prompt");
    return false;
}

// What a page writes to its console is the page's business, not the app's
// console's.
void EnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                          int lineNumber, const QString &sourceID)
{
    Q_UNUSED(level);
    Q_UNUSED(message);
    Q_UNUSED(lineNumber);
    Q_UNUSED(sourceID);
}
