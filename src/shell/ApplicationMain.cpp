#include "shell/ApplicationMain.h"

#include "core/DocumentDirectoryController.h"
#include "core/TokenManager.h"
#include "kit/UIApplicationHelpers.h"
#include "platform/foundation/KeyedArchiveStore.h"
#include "platform/geo/NominatimReverseGeocoder.h"
#include "platform/http/HttpIdentity.h"
#include "platform/links/SingleInstance.h"
#include "platform/links/UserActivity.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "platform/ui/TerminationSignals.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WindowSystemStart.h"
#include "shell/AppDelegate.h"
#include "shell/LaunchScreen.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTextStream>

namespace {

const QString launchUrlKey = QStringLiteral("UIApplicationLaunchOptionsURLKey");

void sayNotOpened(QTextStream &errors, const QString &reason)
{
    errors << "zuvel: not opened: " << reason << Qt::endl;
}

} // namespace

std::unique_ptr<QApplication> ApplicationMain::makeApplication(int &argc, char **argv, QTextStream &errors)
{
    const auto noDisplay = [&errors](const QString &reason) {
        sayNotOpened(errors, reason);
        return 1;
    };
    std::unique_ptr<QApplication> app = WindowSystemStart::makeApplication(argc, argv, noDisplay);
    QApplication::setApplicationName(QStringLiteral("zuvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zuvel"));
    QApplication::setDesktopFileName(QStringLiteral("zuvel"));
    QApplication::setApplicationVersion(UIApplicationHelpers::applicationVersion());
    // The system's proxy, as the environment states it, for every request
    // of the app; read here once, nowhere below.
    HttpIdentity::setProxySettings(HttpIdentity::ProxySettings::fromEnvironment(QProcessEnvironment::systemEnvironment()));
    return app;
}

void ApplicationMain::connectDelegate(AppDelegate *delegate, UIApplication *application)
{
    QObject::connect(application, &UIApplication::didFinishLaunching, delegate,
                     [delegate, application](const QVariantMap &options) {
                         delegate->didFinishLaunchingWithOptions(application, options);
                     });
    QObject::connect(application, &UIApplication::willResignActive, delegate,
                     [delegate, application] { delegate->applicationWillResignActive(application); });
    QObject::connect(application, &UIApplication::didEnterBackground, delegate,
                     [delegate, application] { delegate->applicationDidEnterBackground(application); });
    QObject::connect(application, &UIApplication::willEnterForeground, delegate,
                     [delegate, application] { delegate->applicationWillEnterForeground(application); });
    QObject::connect(application, &UIApplication::didBecomeActive, delegate,
                     [delegate, application] { delegate->applicationDidBecomeActive(application); });
    QObject::connect(application, &UIApplication::willTerminate, delegate,
                     [delegate, application] { delegate->applicationWillTerminate(application); });

    RemoteNotificationCenter &push = RemoteNotificationCenter::current();
    QObject::connect(&push, &RemoteNotificationCenter::didRegisterForRemoteNotifications, delegate,
                     [delegate, application](const QByteArray &token) {
                         delegate->didRegisterForRemoteNotificationsWithDeviceToken(application, token);
                     });
    QObject::connect(&push, &RemoteNotificationCenter::didFailToRegisterForRemoteNotifications, delegate,
                     [delegate, application](const QString &error) {
                         delegate->didFailToRegisterForRemoteNotificationsWithError(application, error);
                     });
    QObject::connect(&push, &RemoteNotificationCenter::didReceiveRemoteNotification, delegate,
                     [delegate, application](const QVariantMap &payload) {
                         delegate->didReceiveRemoteNotification(application, payload);
                     });
}

QVariantMap ApplicationMain::launchOptions(const LaunchRequest &request)
{
    QVariantMap options;
    if (request.kind == LaunchRequest::Kind::Push)
        options.insert(UIApplicationLaunchOptionsRemoteNotificationKey, request.payload);
    else if (request.kind == LaunchRequest::Kind::Url)
        options.insert(launchUrlKey, request.url);
    return options;
}

UIWindow *ApplicationMain::prepareWindow()
{
    // The store files are read on other threads while the window comes up,
    // so the launch finds them in memory.
    DocumentDirectoryController::preload();

    auto *window = new UIWindow;
    window->setObjectName(QStringLiteral("window"));
    window->setWindowTitle(QStringLiteral("Zuvel"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}

AppDelegate *ApplicationMain::launch(SingleInstance *links, const LaunchRequest &request)
{
    UIWindow *window = prepareWindow();
    TokenManager::prefetch();
    return launch(window, links, request);
}

AppDelegate *ApplicationMain::launch(UIWindow *window, SingleInstance *links, const LaunchRequest &request)
{
    // Country lookups go to the configured geocoding service.
    ReverseGeocoder::setFactory([] { return std::make_unique<NominatimReverseGeocoder>(); });

    UIApplication *application = UIApplication::shared();
    auto *delegate = new AppDelegate;
    delegate->setParent(application);
    application->setDelegate(delegate);
    delegate->setWindow(window);

    connectDelegate(delegate, application);
    if (links) {
        QObject::connect(links, &SingleInstance::requestReceived, delegate,
                         [delegate](const LaunchRequest &received) { handle(delegate, received); });
    }

    application->finishLaunching(launchOptions(request));
    // A link that started the app is handed over once the app is up, as a
    // link to a running app is.
    if (request.kind == LaunchRequest::Kind::Url)
        handle(delegate, request);
    return delegate;
}

void ApplicationMain::handle(AppDelegate *delegate, const LaunchRequest &request)
{
    if (!delegate)
        return;
    UIApplication *application = UIApplication::shared();
    switch (request.kind) {
    case LaunchRequest::Kind::Push:
        RemoteNotificationCenter::current().deliver(request.payload);
        return;
    case LaunchRequest::Kind::Url:
        if (request.isWebLink())
            delegate->continueUserActivity(application, UserActivity{NSUserActivityTypeBrowsingWeb, request.url}, {});
        else
            delegate->openURL(application, request.url, {});
        break;
    case LaunchRequest::Kind::None:
        break;
    }
    // Opening a link, or starting the app again, brings it to the front.
    if (UIWindow *window = delegate->window()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

std::unique_ptr<SingleInstance> ApplicationMain::linksForStores()
{
    return std::make_unique<SingleInstance>(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                            QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

int ApplicationMain::start(QApplication &app, SingleInstance &links, const LaunchRequest &request, QTextStream &errors)
{
    if (const std::optional<NotTheApp> end = handOverToRunningApp(links, request, errors))
        return end->exitCode == 0 ? 0 : tellNotOpened(app, end->reason, errors);
    return run(app, &links, request);
}

std::optional<ApplicationMain::NotTheApp> ApplicationMain::handOverToRunningApp(SingleInstance &links,
                                                                                const LaunchRequest &request,
                                                                                QTextStream &errors, int timeoutMs)
{
    const auto notOpened = [](const QString &reason) { return NotTheApp{1, reason}; };
    // Another start may become the app between a look and listening, and
    // then it is the running app to hand over to; an app that quits lets
    // go of what it has not answered, and of its turn once its last saves
    // are done, and then this start is the app.
    for (int round = 0; round < 3; ++round) {
        const SingleInstance::HandOver handOver = links.sendToRunningInstance(request, timeoutMs);
        if (handOver == SingleInstance::HandOver::Delivered)
            return NotTheApp{0, {}};
        if (handOver != SingleInstance::HandOver::NoRunningApp && handOver != SingleInstance::HandOver::Closed)
            return notOpened(SingleInstance::describe(handOver));
        switch (links.listen()) {
        case SingleInstance::Listen::Listening:
            return std::nullopt;
        case SingleInstance::Listen::Failed:
            errors << "zuvel: links and pushes from other starts will not reach this app" << Qt::endl;
            return std::nullopt;
        case SingleInstance::Listen::LockUnavailable: return notOpened(links.errorString());
        case SingleInstance::Listen::StillQuitting:
            return notOpened(QStringLiteral("the app is still quitting; start it again once it has ended"));
        case SingleInstance::Listen::Unreachable:
            return notOpened(QStringLiteral(
                "the app is already running, but cannot be reached from this start; switch to its window"));
        case SingleInstance::Listen::HeldByRunningApp:
            break;
        }
    }
    return notOpened(QStringLiteral("another start of the app holds its socket"));
}

int ApplicationMain::tellNotOpened(QApplication &app, const QString &reason, QTextStream &errors)
{
    sayNotOpened(errors, reason);
    // Started from a desktop's launcher, nobody reads the line above.
    TerminationSignals::catchSignals();
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("%1 did not open: %2.").arg(QGuiApplication::applicationDisplayName(), reason),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("notOpened"));
    QObject::connect(&box, &QMessageBox::finished, &app, &QCoreApplication::quit);
    box.show();
    TerminationSignals::quitOnSignal(app);
    app.exec();
    return 1;
}

int ApplicationMain::run(QApplication &app, SingleInstance *links, const LaunchRequest &request)
{
    // A log-out or kill quits the app as a user would, so that its last
    // changes are written; one during the launch does once the loop runs.
    TerminationSignals::catchSignals();
    // The quit, in this order: the socket goes at once, before anything
    // of the quit that may take time, so that a start meeting the app
    // waits for its turn rather than for an answer that never comes; the
    // last saves; the turn, once nothing more is written; then the rest
    // (the web pages' end waits for the engine).
    if (links)
        QObject::connect(&app, &QCoreApplication::aboutToQuit, links, &SingleInstance::stopListening);
    // The launch screen is on the window before the launch's work begins.
    // The keyring is read while the window comes up; not sooner: the
    // keyring's libraries, loaded on that thread, would hold up the threads
    // that showing the window starts.
    UIWindow *window = prepareWindow();
    window->showLaunchScreen(new LaunchScreen, [] { TokenManager::prefetch(); });
    launch(window, links, request);
    // After what the launch connected to the quit (the delegate's end).
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [links] {
        // A write the disk still holds up may land later: the turn goes
        // with the process then.
        if (KeyedArchiveStore::finish() && links)
            links->release();
    });
    TerminationSignals::quitOnSignal(app);
    return app.exec();
}
