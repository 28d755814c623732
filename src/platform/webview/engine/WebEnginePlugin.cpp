#include "platform/webview/engine/WebEnginePlugin.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "platform/webview/engine/EngineView.h"

namespace {

// The longest the application's end waits for the pages it showed to be
// drawn no more.
constexpr int kQuitWaitMs = FrameSettler::kWithoutFrameMs;

QPointer<WebEnginePlugin> &startedPlugin()
{
    static QPointer<WebEnginePlugin> plugin;
    return plugin;
}

QLoggingCategory::CategoryFilter &previousCategoryFilter()
{
    static QLoggingCategory::CategoryFilter previous = nullptr;
    return previous;
}

// The engine's start-up report reads the shared GPU context, which pages
// drawn in software have none of (and Qt 6.4 reads it regardless).
void withoutEngineContextReport(QLoggingCategory *category)
{
    if (previousCategoryFilter())
        previousCategoryFilter()(category);
    if (qstrcmp(category->categoryName(), "qt.webenginecontext") == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

// The first of candidates for which holds is true; "" when none is.
QString firstOf(const QStringList &candidates, bool (*holds)(const QString &))
{
    for (const QString &candidate : candidates) {
        if (holds(candidate))
            return candidate;
    }
    return QString();
}

bool isProgram(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.isExecutable();
}

bool holdsResources(const QString &folder)
{
    return QFileInfo(folder + QStringLiteral("/qtwebengine_resources.pak")).isFile();
}

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

// The engine's helper program, resources, locales and dictionaries, from
// where Qt is installed (as Qt's library information gives it) or from
// beside the app's executable, looked for in the engine's own order, and
// never from where the environment says: the engine would take a
// variable's path as it stands, helper program included (a wrapper around
// it, say, that turns the sandbox off). The engine is told the paths
// found, so that it uses what was checked here; without its helper
// program or resources it would end the process, so it is not started.
bool useInstalledEngineFiles(QString *error)
{
    const QString appFolder = QCoreApplication::applicationDirPath();
    const QString data = QLibraryInfo::path(QLibraryInfo::DataPath);
    const QString helperName = QStringLiteral("/QtWebEngineProcess");
    const QString helper = firstOf({QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + helperName,
                                    QLibraryInfo::path(QLibraryInfo::BinariesPath) + helperName,
                                    appFolder + helperName},
                                   &isProgram);
    const QString resources = firstOf({data + QStringLiteral("/resources"), data, appFolder}, &holdsResources);
    const QString locales = firstOf({QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                         + QStringLiteral("/qtwebengine_locales"),
                                     appFolder + QStringLiteral("/qtwebengine_locales")},
                                    &isFolder);
    const QString dictionaries = firstOf({appFolder + QStringLiteral("/qtwebengine_dictionaries"),
                                          data + QStringLiteral("/qtwebengine_dictionaries")},
                                         &isFolder);
    const std::pair<const char *, QString> paths[] = {
        {"QTWEBENGINEPROCESS_PATH", helper},
        {"QTWEBENGINE_RESOURCES_PATH", resources},
        {"QTWEBENGINE_LOCALES_PATH", locales},
        {"QTWEBENGINE_DICTIONARIES_PATH", dictionaries},
    };
    for (const auto &[variable, path] : paths) {
        if (path.isEmpty())
            qunsetenv(variable);
        else
            qputenv(variable, QFile::encodeName(path));
    }
    if (helper.isEmpty()) {
        if (error)
            *error = QStringLiteral("its helper program, QtWebEngineProcess, is not installed");
        return false;
    }
    if (resources.isEmpty()) {
        if (error)
            *error = QStringLiteral("its resources, qtwebengine_resources.pak, are not installed");
        return false;
    }
    return true;
}

void applySettings(QWebEngineSettings *settings)
{
    const std::pair<QWebEngineSettings::WebAttribute, bool> attributes[] = {
        {QWebEngineSettings::PluginsEnabled, false},
        {QWebEngineSettings::PdfViewerEnabled, false},
        {QWebEngineSettings::JavascriptCanOpenWindows, false},
        {QWebEngineSettings::JavascriptCanAccessClipboard, false},
        {QWebEngineSettings::JavascriptCanPaste, false},
        {QWebEngineSettings::AllowWindowActivationFromJavaScript, false},
        {QWebEngineSettings::FullScreenSupportEnabled, false},
        {QWebEngineSettings::ScreenCaptureEnabled, false},
        {QWebEngineSettings::LocalContentCanAccessFileUrls, false},
        {QWebEngineSettings::LocalContentCanAccessRemoteUrls, false},
        {QWebEngineSettings::NavigateOnDropEnabled, false},
        {QWebEngineSettings::AllowRunningInsecureContent, false},
        {QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false},
        {QWebEngineSettings::WebGLEnabled, false},
        {QWebEngineSettings::FocusOnNavigationEnabled, false},
        // A failed load shows the app's own error page, not the engine's.
        {QWebEngineSettings::ErrorPageEnabled, false},
        // No request the page did not make (the site's icon).
        {QWebEngineSettings::AutoLoadIconsForPage, false},
        {QWebEngineSettings::TouchIconsEnabled, false},
        {QWebEngineSettings::DnsPrefetchEnabled, false},
        {QWebEngineSettings::HyperlinkAuditingEnabled, false},
    };
    for (const auto &[attribute, on] : attributes)
        settings->setAttribute(attribute, on);
}

} // namespace

WebEnginePlugin::~WebEnginePlugin()
{
    shutDown();
}

bool WebEnginePlugin::start(const QStringList &engineArguments, const QList<QPair<QByteArray, QByteArray>> &headerFields,
                            const QList<WebProxyLogin> &proxyLogins, QString *error)
{
    if (m_profile)
        return true;
    EnginePage::setProxyLogins(proxyLogins);
    for (const auto &[name, value] : headerFields) {
        if (name.compare("User-Agent", Qt::CaseInsensitive) == 0)
            m_userAgent = QString::fromLatin1(value);
        else if (name.compare("Accept-Language", Qt::CaseInsensitive) == 0)
            m_acceptLanguage = QString::fromLatin1(value);
    }
    if (m_shutDown) {
        if (error)
            *error = QStringLiteral("the engine has shut down");
        return false;
    }
    if (!useInstalledEngineFiles(error))
        return false;
    previousCategoryFilter() = QLoggingCategory::installFilter(&withoutEngineContextReport);
    // Pages are drawn by the renderer in software and shown as images: no
    // GPU driver is loaded into the app for them, wherever it runs (on X,
    // not even to ask it what it is, unless the user says otherwise; the
    // app draws nothing else with OpenGL).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // The engine runs with the app's arguments alone: nothing in the
    // environment turns its sandbox off or adds to what it does.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineArguments.join(u' ').toLocal8Bit());
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    // The pages' accessible trees are made while an assistive technology
    // listens, one that comes after a page was shown included, and dropped
    // when it goes; on Linux the engine leaves them off unless told.
    qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");

    m_profile = makeProfile();

    // The pages go before their profile, and both before the engine's own
    // end (a routine Qt runs as the application goes, added when the
    // profile was made; ours, added later, runs first).
    startedPlugin() = this;
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { shutDown(); });
    qAddPostRoutine(&WebEnginePlugin::shutDownAtExit);
    return true;
}

QWebEngineProfile *WebEnginePlugin::makeProfile()
{
    // Off the record: cookies and storage live in memory, for as long as
    // the profile.
    auto *profile = new QWebEngineProfile(this);
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    // Pages name the app as its other requests do.
    if (!m_userAgent.isEmpty())
        profile->setHttpUserAgent(m_userAgent);
    if (!m_acceptLanguage.isEmpty())
        profile->setHttpAcceptLanguage(m_acceptLanguage);
    applySettings(profile->settings());
    connect(profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *download) {
        download->cancel();
        for (const QPointer<EngineView> &view : std::as_const(m_views)) {
            if (view && view->enginePage() == download->page())
                view->enginePage()->refuseDownload();
        }
    });
    return profile;
}

WebPageBackend *WebEnginePlugin::createPage(QWidget *parent, WebPageEvents *events)
{
    if (!m_profile)
        return nullptr;
    auto *view = new EngineView(m_profile, events, &m_settler, parent);
    m_views.removeAll(nullptr);
    m_views.append(view);
    return view;
}

void WebEnginePlugin::clearWebData()
{
    if (!m_profile)
        return;
    // The profile keeps no HTTP cache to clear (and clearing one holds the
    // pages' next requests back for as long as it takes).
    m_profile->cookieStore()->deleteAllCookies();
}

void WebEnginePlugin::discardAllWebData()
{
    if (!m_profile)
        return;
    // All that pages keep lives in their profile, in memory: a new profile
    // takes the old one's place, and the old one goes, after its pages (the
    // engine requires a profile to outlive its pages). Views kept on
    // screens show an empty page of the new profile from now on.
    QWebEngineProfile *old = m_profile;
    m_profile = makeProfile();
    m_views.removeIf([](const QPointer<EngineView> &view) { return !view || view->isReleased(); });
    const QList<QPointer<EngineView>> views = m_views;
    for (const QPointer<EngineView> &view : views) {
        if (view)
            view->replacePage(m_profile);
    }
    m_settler.settle(old, {}, false);
}

void WebEnginePlugin::shutDown(FrameSettler::Views views)
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // A view without its page would make the engine a default one as soon
    // as it is shown or hidden: views and pages go together, hidden first,
    // once the engine has stopped drawing them (a moment, for pages on
    // screen), then the profile. The renderer processes are let go of,
    // not waited for.
    for (const QPointer<EngineView> &view : std::as_const(m_views)) {
        if (view)
            view->release();
    }
    m_views.clear();
    m_settler.settle(m_profile, {}, false);
    m_settler.flush(kQuitWaitMs, views);
}

void WebEnginePlugin::shutDownAtExit()
{
    // Without an event loop that quit: the application object is going.
    if (WebEnginePlugin *plugin = startedPlugin())
        plugin->shutDown(FrameSettler::Views::PagesOnly);
}
