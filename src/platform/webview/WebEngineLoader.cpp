#include "platform/webview/WebEngineLoader.h"

#include "platform/http/HttpIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QPluginLoader>
#include <QPointer>
#include <QThreadPool>

#include <utility>

#include <unistd.h>

#include "platform/webview/WebPageBackend.h"

Q_DECLARE_LOGGING_CATEGORY(lcWebView)

namespace {

bool isWithin(const QString &path, const QString &folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    return !canonicalFolder.isEmpty() && !canonicalPath.isEmpty()
           && (canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + u'/'));
}

// The engine prints two lines about a set-up the app does not use: that
// it was not given a GPU context shared from before the application object
// (pages here are drawn in software, and making that context would cost
// every start of the app), and that it found no GPU back end. Those two are
// dropped, from the moment the engine is first asked for on.
QtMessageHandler g_beforeEngine = nullptr;

void withoutEngineNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin"))
        || message.startsWith(QLatin1String("No suitable graphics backend found"))) {
        return;
    }
    if (g_beforeEngine)
        g_beforeEngine(type, context, message);
}

void dropEngineNoise()
{
    static const bool installed = [] {
        g_beforeEngine = qInstallMessageHandler(&withoutEngineNoise);
        return true;
    }();
    Q_UNUSED(installed);
}

struct LoaderState
{
    QString testPath;
    WebEngineBackend *engine = nullptr;
    QString error;
    bool tried = false;
    enum class Libraries { NotLoaded, Loading, Loaded } libraries = Libraries::NotLoaded;
    QList<QPair<QPointer<QObject>, std::function<void()>>> waiting;
};

LoaderState &state()
{
    static LoaderState instance;
    return instance;
}

} // namespace

QStringList WebEngineLoader::engineArguments(bool runningAsRoot)
{
    // Drawn in software; scroll bars as the platform's scroll indicator:
    // over the content, shown while it scrolls. The engine's own log lines
    // (Chromium's, written straight to standard error, such as a
    // certificate it refused before the app accepted it) are off: what a
    // page meets, the app says in its own lines.
    QStringList arguments{QStringLiteral("--disable-gpu"), QStringLiteral("--enable-features=OverlayScrollbar"),
                          QStringLiteral("--log-level=3")};
    if (runningAsRoot)
        arguments << QStringLiteral("--no-sandbox");
    return arguments;
}

QString WebEngineLoader::pluginPath()
{
    if (!state().testPath.isEmpty())
        return state().testPath;
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (isWithin(programFolder, QStringLiteral(ZUVEL_BUILD_DIR)))
        return QStringLiteral(ZUVEL_WEBENGINE_PLUGIN_IN_BUILD);
    return QDir::cleanPath(programFolder + u'/' + QStringLiteral(ZUVEL_WEBENGINE_PLUGIN_FROM_BINDIR));
}

void WebEngineLoader::setPluginPathForTesting(const QString &path)
{
    LoaderState &loader = state();
    Q_ASSERT(!loader.engine);
    loader.testPath = path;
    loader.tried = false;
    loader.error.clear();
    loader.libraries = LoaderState::Libraries::NotLoaded;
}

WebEngineBackend *WebEngineLoader::startedEngine()
{
    return state().engine;
}

void WebEngineLoader::whenLoaded(QObject *context, std::function<void()> then)
{
    LoaderState &loader = state();
    if (loader.tried || loader.libraries == LoaderState::Libraries::Loaded) {
        then();
        return;
    }
    loader.waiting.append({context, std::move(then)});
    if (loader.libraries == LoaderState::Libraries::Loading)
        return;
    loader.libraries = LoaderState::Libraries::Loading;
    dropEngineNoise();
    // Loaded here, the plugin stays loaded for engine() to take; should it
    // fail, engine() says why.
    QThreadPool::globalInstance()->start([path = pluginPath()] {
        QPluginLoader(path).load();
        QMetaObject::invokeMethod(qApp, [] {
            LoaderState &loaded = state();
            loaded.libraries = LoaderState::Libraries::Loaded;
            for (auto &[receiver, then] : std::exchange(loaded.waiting, {})) {
                if (receiver)
                    then();
            }
        }, Qt::QueuedConnection);
    });
}

WebPageBackend *WebEngineLoader::createPage(QWidget *parent, WebPageEvents *events, QString *error)
{
    WebEngineBackend *started = engine(error);
    WebPageBackend *page = started ? started->createPage(parent, events) : nullptr;
    if (started && !page && error)
        *error = QStringLiteral("the engine has shut down");
    return page;
}

WebEngineBackend *WebEngineLoader::engine(QString *error)
{
    LoaderState &loader = state();
    if (!loader.tried) {
        loader.tried = true;
        dropEngineNoise();
        QPluginLoader plugin(pluginPath());
        auto *backend = qobject_cast<WebEngineBackend *>(plugin.instance());
        QString reason;
        if (!backend) {
            reason = plugin.errorString();
        } else {
            const bool root = geteuid() == 0;
            // Pages take the app's proxy, as its switches.
            const QStringList arguments = engineArguments(root)
                                          + HttpIdentity::webEngineSwitches(HttpIdentity::proxySettings());
            QList<WebProxyLogin> logins;
            for (const bool secure : {false, true}) {
                const QNetworkProxy proxy = HttpIdentity::schemeProxy(secure);
                if (proxy.type() != QNetworkProxy::NoProxy && !proxy.user().isEmpty())
                    logins.append({secure ? QStringLiteral("https") : QStringLiteral("http"), proxy.hostName(),
                                   proxy.user(), proxy.password()});
            }
            HttpIdentity::letWebEngineTakeItsSwitches();
            if (backend->start(arguments, HttpIdentity::headerFields(), logins, &reason)) {
                loader.engine = backend;
                if (root)
                    qCWarning(lcWebView) << "running as root: the web engine's renderer runs without its sandbox";
            }
        }
        if (!loader.engine) {
            loader.error = reason;
            qCWarning(lcWebView) << "the web engine could not be started:" << reason;
        }
    }
    if (!loader.engine && error)
        *error = loader.error;
    return loader.engine;
}
