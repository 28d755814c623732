#include "shell/AppDelegate.h"

#include "core/DeeplinkAction.h"
#include "core/LogPrinter.h"
#include "core/MVDataHandler.h"
#include "core/PostNotificationName.h"
#include "core/Repository.h"
#include "core/TokenManager.h"
#include "core/UserSession.h"
#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/CustomAlertView.h"
#include "kit/Storyboards.h"
#include "kit/StringHelpers.h"
#include "kit/ViewController.h"
#include "network/RequestManager.h"
#include "network/SentChanges.h"
#include "network/SessionExpiryHandler.h"
#include "platform/crash/CrashReporter.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/geo/MapServices.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "platform/webview/UIWebView.h"
#include "scenes/SignIn/SignInHandOver.h"
#include "shell/ShellLogging.h"
#include "shell/SplashViewController.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcShell, "zuvel.shell")

namespace {

const QString trackingIdKey = QStringLiteral("tracking_id");

// A sign-out the person did not ask for, still to be told.
struct SessionEndNotice
{
    bool queued = false;
    SentChanges::Fate changes = SentChanges::Fate::None;
    // Until it is told, the keyboard's landing on the sign-in screen is held:
    // a screen reader hears it once, in the alert, not first on the field
    // the sign-out left it on.
    std::unique_ptr<Accessibility::FocusMove> move;
};

SessionEndNotice &pendingNotice()
{
    // Never destroyed: a move still held as the process ends is not told.
    static auto *notice = new SessionEndNotice;
    return *notice;
}

// Tells, once, why the person finds the sign-in screen: after the sign-out
// has put it in place (the menu's, or the window's new root) and taken
// down what the session left, so the alert lands on it and nothing takes
// it away. Sign-outs that come together are told together, with the most
// the person needs to know of the changes they cut off.
void tellSessionEnded(SentChanges::Fate changes)
{
    SessionEndNotice &notice = pendingNotice();
    notice.changes = std::max(notice.changes, changes);
    if (notice.queued)
        return;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    notice.queued = true;
    notice.move = std::make_unique<Accessibility::FocusMove>();
    QMetaObject::invokeMethod(
        application,
        [] {
            SessionEndNotice &pending = pendingNotice();
            pending.queued = false;
            const SentChanges::Fate changes = std::exchange(pending.changes, SentChanges::Fate::None);
            const std::unique_ptr<Accessibility::FocusMove> move = std::move(pending.move);
            auto *alert = new UIAlertController(AppDelegate::sessionEndedTitle(),
                                                AppDelegate::sessionEndedMessage(changes));
            alert->addAction({QStringLiteral("Okay"), UIAlertAction::Style::Cancel, {}});
            CustomAlertView::sharedInstance().presentAlert(nullptr, alert);
        },
        Qt::QueuedConnection);
}

// The word that a sign-in will not outlive the run, still to be told: the
// keyboard's landing on the screen the sign-in opens is held meanwhile.
std::unique_ptr<Accessibility::FocusMove> &pendingKeyringNoticeMove()
{
    // Never destroyed: a move still held as the process ends is not told.
    static auto *move = new std::unique_ptr<Accessibility::FocusMove>;
    return *move;
}

} // namespace

AppDelegate::AppDelegate()
    : m_appCommunicationModel()
{
}

AppDelegate::~AppDelegate() = default;

UIWindow *AppDelegate::window() const
{
    return m_window;
}

void AppDelegate::setWindow(UIWindow *window)
{
    m_window = window;
}

void AppDelegate::installSessionExpiryHandler()
{
    SessionExpiryHandler::setHandler([] {
        AppDelegate *delegate = appSharedDelegate();
        UIWindow *window = delegate ? delegate->window() : nullptr;
        if (!window)
            return;
        ActivityIndicator::shared().reset();
        // After the outcomes still up have been read (the session's end
        // waits for them too), the sign-in screen.
        const QPointer<UIWindow> shown(window);
        window->afterAlertsAnswered([shown] {
            if (shown)
                shown->setRootViewController(new AppNavigationController(SignIn::newScreen().viewController));
        });
    });
}

void AppDelegate::installSessionEndHandler()
{
    static const QMetaObject::Connection connection = QObject::connect(
        &UserSession::shared(), &UserSession::ended, [](UserSession::Generation ended, UserSession::Ending how) {
            // Read now: what the ended session still waits for reaches
            // nobody once its answers come.
            const SentChanges::Fate changes = SentChanges::fateOf(ended);
            // The remembered password may be the old one now: the sign-in
            // screen must not offer it, as a change answered lets it go.
            if (changes == SentChanges::Fate::PasswordMayBeChanged)
                MVDataHandler::shared().setUserPassword(QString());
            ActivityIndicator::shared().reset();
            // Nothing a page kept for the signed-out account (cookies,
            // storage, caches) reaches the next one's pages.
            UIWebView::discardAllWebData();
            UIApplicationDelegate *delegate = UIApplication::shared()->delegate();
            UIWindow *window = delegate ? delegate->window() : nullptr;
            if (!window) {
                if (how == UserSession::Ending::Forced)
                    tellSessionEnded(changes);
                return;
            }
            // An outcome already told (a cancel saved, a failure) is read
            // to its end first: the alert stays until it is answered, with
            // nothing of the account shown under it. Then what the session
            // left goes, and its end is told on the sign-in screen.
            const QPointer<UIWindow> shown(window);
            window->afterAlertsAnswered([shown, how, changes] {
                if (shown)
                    shown->dismissAllAboveRoot();
                if (how == UserSession::Ending::Forced)
                    tellSessionEnded(changes);
            });
        });
    Q_UNUSED(connection)
}

void AppDelegate::installLogoutRequiredHandler()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QString logoutRequired = QStringLiteral("LogoutRequired");
    center.removeObserver(this, logoutRequired);
    center.addObserver(logoutRequired, this, [this](const Notification &) {
        // The side menu of a signed-in container signs out itself.
        if (m_window && dynamic_cast<SideMenuController *>(m_window->rootViewController()))
            return;
        if (MVDataHandler::shared().userToken().value_or(QString()).isEmpty())
            return;
        qCInfo(lcShell) << "token refresh refused during the start-up; signing out";
        MVDataHandler::shared().logOutClearAccessToken(UserSession::Ending::Forced);
    });
}

void AppDelegate::installKeyringNotice()
{
    Keychain::setKeptForThisRunOnlyHandler([] {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        // Told once the store's caller is done: a sign-in has put the inbox
        // on the window by then, and the alert goes over it, not with the
        // sign-in screen.
        if (QThread::currentThread() == application->thread())
            pendingKeyringNoticeMove() = std::make_unique<Accessibility::FocusMove>();
        QMetaObject::invokeMethod(
            application,
            [] {
                const std::unique_ptr<Accessibility::FocusMove> move = std::move(pendingKeyringNoticeMove());
                CustomAlertView::sharedInstance().showAlertView(signInNotRememberedMessage());
            },
            Qt::QueuedConnection);
    });
}

QString AppDelegate::signInNotRememberedMessage()
{
    return StringHelpers::localized(QStringLiteral("SIGN_IN_NOT_REMEMBERED_MSG"));
}

QString AppDelegate::sessionEndedTitle()
{
    return QStringLiteral("Session expired");
}

QString AppDelegate::sessionEndedMessage(SentChanges::Fate changes)
{
    const auto key = [changes] {
        switch (changes) {
        case SentChanges::Fate::NotSaved: return QStringLiteral("SESSION_ENDED_NOT_SAVED_MSG");
        case SentChanges::Fate::MayBeSaved: return QStringLiteral("SESSION_ENDED_MAY_BE_SAVED_MSG");
        case SentChanges::Fate::PasswordMayBeChanged:
            return QStringLiteral("SESSION_ENDED_PASSWORD_MAY_BE_CHANGED_MSG");
        case SentChanges::Fate::None: break;
        }
        return QStringLiteral("SESSION_ENDED_MSG");
    };
    return StringHelpers::localized(key());
}

bool AppDelegate::didFinishLaunchingWithOptions(UIApplication *, const QVariantMap &launchOptions)
{
    installSessionExpiryHandler();
    installSessionEndHandler();
    installLogoutRequiredHandler();
    installKeyringNotice();
    handleApplicationLaunch(launchOptions);

    const QVariant push = launchOptions.value(UIApplicationLaunchOptionsRemoteNotificationKey);
    if (push.metaType().id() == QMetaType::QVariantMap) {
        const QString trackingNumber = getTrackingNumber(push.toMap());
        if (!trackingNumber.isEmpty())
            m_appCommunicationModel = RemoteNotificationDeepLink(true, trackingNumber, DeeplinkAction::schedule);
    }

    CrashReporter::start(CrashReporter::Crashes | CrashReporter::Analytics);

    handleLaunch();

    RequestManager::sharedInstance().refreshAccessToken();
    emit launched();
    return true;
}

void AppDelegate::handleApplicationLaunch(const QVariantMap &)
{
    validateFreshInstallToClearData();
    registerPushNotification();
    MapServices::provideAPIKey(mvGoogleMapsApiKey());
    PlacesClient::provideAPIKey(mvGoogleMapsBrowserKey());
}

void AppDelegate::validateFreshInstallToClearData()
{
    // The keychain outlives a wiped data folder: without the flag that a
    // sign-in stores, tokens found now belong to an earlier installation.
    const QVariant usedOnce = Repository::device().objectForKey(Repository::DeviceSpecific::appUsedOnce);
    const bool wasUsed = usedOnce.metaType().id() == QMetaType::Bool && usedOnce.toBool();
    if (!wasUsed)
        TokenManager::clearData();
    Repository::user().saveObject(false, Repository::UserSpecific::refreshInprogressOrder);
}

void AppDelegate::registerPushNotification()
{
    auto &center = RemoteNotificationCenter::current();
    center.requestAuthorization(RemoteNotificationCenter::Alert | RemoteNotificationCenter::Badge
                                    | RemoteNotificationCenter::Sound,
                                [this](bool granted, const std::optional<QString> &error) {
                                    if (error)
                                        return;
                                    if (granted)
                                        RemoteNotificationCenter::current().registerForRemoteNotifications();
                                    else
                                        getNotificationSettings();
                                });
    center.registerForRemoteNotifications();
}

void AppDelegate::getNotificationSettings()
{
    RemoteNotificationCenter::current().getNotificationSettings([](const QString &description) {
        QTextStream(stdout) << "Notification settings: " << description << Qt::endl;
    });
}

void AppDelegate::handleLaunch()
{
    UIViewController *initial = Storyboards(Storyboards::main).initialViewController();
    if (auto *navigation = dynamic_cast<AppNavigationController *>(initial)) {
        SplashViewController *splash = ViewController::splashViewController();
        navigation->setViewControllers({splash}, false);
        if (m_window)
            m_window->setRootViewController(navigation);
    } else {
        delete initial;
    }
    if (m_window)
        m_window->makeKeyAndVisible();
}

void AppDelegate::applicationWillResignActive(UIApplication *) {}

void AppDelegate::applicationDidEnterBackground(UIApplication *) {}

void AppDelegate::applicationWillEnterForeground(UIApplication *)
{
    RequestManager::sharedInstance().refreshAccessToken();
}

void AppDelegate::applicationDidBecomeActive(UIApplication *application)
{
    if (application)
        application->setApplicationIconBadgeNumber(0);
}

void AppDelegate::applicationWillTerminate(UIApplication *) {}

QString AppDelegate::deviceTokenString(const QByteArray &deviceToken)
{
    QString text;
    text.reserve(deviceToken.size() * 2);
    for (const char byte : deviceToken)
        text += QString::asprintf("%02X", unsigned(quint8(byte)));
    return text;
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(UIApplication *, const QByteArray &deviceToken)
{
    const QString token = deviceTokenString(deviceToken);
    // The token identifies this device to the push service: log that it
    // came, not what it is.
    LogPrinter::printLog(QStringLiteral("deviceTokenString is ")
                             + (token.isEmpty() ? QStringLiteral("empty") : QStringLiteral("received")),
                         LogType::All);
    MVDataHandler::shared().setDeviceToken(token);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(UIApplication *, const QString &error)
{
    LogPrinter::printLog(QStringLiteral("i am not available in simulator ") + error, LogType::All);
}

void AppDelegate::didReceiveRemoteNotification(UIApplication *application, const QVariantMap &userInfo)
{
    // A payload names the user's orders: log its arrival, not its content.
    LogPrinter::printLog(QStringLiteral("didReceiveRemoteNotification is calling with a payload of %1 keys")
                             .arg(userInfo.size()),
                         LogType::All);
    if (!application || application->applicationState() != UIApplication::State::Active)
        return;
    const QString trackingNumber = getTrackingNumber(userInfo);
    if (trackingNumber.isEmpty())
        return;
    m_appCommunicationModel = RemoteNotificationDeepLink(true, trackingNumber, DeeplinkAction::schedule);
    NotificationCenter::defaultCenter().post(PostNotificationName(PostNotificationName::remoteNotificaion).rawValue(),
                                             this, userInfo);
}

QString AppDelegate::getTrackingNumber(const QVariantMap &userInfo) const
{
    const QVariant value = userInfo.value(trackingIdKey);
    if (value.metaType().id() != QMetaType::QString)
        return {};
    return value.toString();
}

bool AppDelegate::openURL(UIApplication *, const QUrl &, const QVariantMap &)
{
    return true;
}

QStringList AppDelegate::associatedDomains()
{
    return QString::fromUtf8(ZUVEL_ASSOCIATED_DOMAINS).split(u',', Qt::SkipEmptyParts);
}

bool AppDelegate::continueUserActivity(UIApplication *, const UserActivity &userActivity,
                                       const std::function<void(const QList<QObject *> &)> &)
{
    if (userActivity.activityType != NSUserActivityTypeBrowsingWeb)
        return false;
    const QUrl &url = userActivity.webpageURL;
    if (!url.isValid() || url.isEmpty())
        return false;
    // Only the company's own pages, and only over https: anything else could
    // make the app show a tracking page for a link someone else made.
    if (url.scheme() != u"https" || !associatedDomains().contains(url.host().toLower()))
        return false;

    const QStringList components = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    const qsizetype track = components.indexOf(QStringLiteral("track"));
    // A link must name an order after "track"; "/track" alone names none.
    if (track < 0 || track + 1 >= components.size())
        return false;

    const QVariantMap userInfo{{trackingIdKey, components.constLast()}};
    const QString trackingNumber = getTrackingNumber(userInfo);
    if (trackingNumber.isEmpty())
        return false;
    m_appCommunicationModel = RemoteNotificationDeepLink(true, trackingNumber, DeeplinkAction::track);
    NotificationCenter::defaultCenter().post(PostNotificationName(PostNotificationName::remoteNotificaion).rawValue(),
                                             this, userInfo);
    return true;
}

AppDelegate *appSharedDelegate()
{
    return dynamic_cast<AppDelegate *>(UIApplication::shared()->delegate());
}
