#pragma once

#include "core/RemoteNotificationDeepLink.h"
#include "network/SentChanges.h"
#include "platform/links/UserActivity.h"
#include "platform/ui/UIApplicationDelegate.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class UIApplication;
class UIWindow;

// Launch-option keys the delegate reads.
inline const QString UIApplicationLaunchOptionsRemoteNotificationKey =
    QStringLiteral("UIApplicationLaunchOptionsRemoteNotificationKey");

// The application's delegate: prepares the process at launch (stored flags,
// push registration, map key, the pending deep link of a launching push,
// crash reports, the splash, a token refresh), refreshes the tokens on each
// return to the foreground, and turns pushes and web links into the pending
// deep link that the splash routes.
//
// It owns the one window and the pending deep link; it is made once, before
// launch, and lives as long as the process.
class AppDelegate : public QObject, public UIApplicationDelegate
{
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;
    Q_DISABLE_COPY_MOVE(AppDelegate)

    [[nodiscard]] UIWindow *window() const override;
    // The application start assigns the window before launch finishes.
    void setWindow(UIWindow *window);

    [[nodiscard]] const RemoteNotificationDeepLink &appCommunicationModel() const { return m_appCommunicationModel; }
    void setAppCommunicationModel(const RemoteNotificationDeepLink &model) { m_appCommunicationModel = model; }

    // Launch; always true.
    bool didFinishLaunchingWithOptions(UIApplication *application, const QVariantMap &launchOptions);
    void handleLaunch();

    void applicationWillResignActive(UIApplication *application);
    void applicationDidEnterBackground(UIApplication *application);
    void applicationWillEnterForeground(UIApplication *application);
    void applicationDidBecomeActive(UIApplication *application);
    void applicationWillTerminate(UIApplication *application);

    void didRegisterForRemoteNotificationsWithDeviceToken(UIApplication *application, const QByteArray &deviceToken);
    void didFailToRegisterForRemoteNotificationsWithError(UIApplication *application, const QString &error);
    void didReceiveRemoteNotification(UIApplication *application, const QVariantMap &userInfo);
    // The "zuvel:" scheme: accepted, opens nothing.
    bool openURL(UIApplication *application, const QUrl &url, const QVariantMap &options);
    // A web link to an order's tracking page.
    bool continueUserActivity(UIApplication *application, const UserActivity &userActivity,
                              const std::function<void(const QList<QObject *> &)> &restorationHandler);

    // The payload's non-empty text under "tracking_id", else "".
    [[nodiscard]] virtual QString getTrackingNumber(const QVariantMap &userInfo) const;

    void handleApplicationLaunch(const QVariantMap &launchOptions);

    // The push token as text: "%02X" per byte, no separators.
    [[nodiscard]] static QString deviceTokenString(const QByteArray &deviceToken);
    // The hosts whose tracking pages the app opens (https only).
    [[nodiscard]] static QStringList associatedDomains();

    // When the server ends an expired access: the blocking indicator goes,
    // and sign-in becomes the window's root once the outcomes still up have
    // been answered (UIWindow::afterAlertsAnswered).
    static void installSessionExpiryHandler();
    // When a session ends (any sign-out): the blocking indicator and all
    // that web pages kept go at once; an alert up that only tells something
    // (an outcome, a failure) stays until it is answered, everything else
    // on the window hidden meanwhile (UIWindow::afterAlertsAnswered); then
    // the overlays, alerts and presented screens the signed-out account left
    // on the window go. When it ended without
    // the person's asking (UserSession::Ending::Forced: a token refresh
    // refused, an expired access), the sign-in screen then says so, once,
    // in an alert: the session expired, sign in again, and what became of
    // the changes it cut off (SentChanges::Fate): not saved when the server
    // refused them for their token, perhaps saved when they had left, a
    // new password perhaps in force (and the remembered old one let go,
    // whoever ended the session). Connected once, however often it is
    // called.
    static void installSessionEndHandler();
    // "LogoutRequired" while someone is signed in and no side menu is on the
    // window to sign them out (the start-up, before the inbox): signed out
    // here, as the menu would, and told as above. Made at launch.
    void installLogoutRequiredHandler();

    // When the keychain first keeps a text for this run only (no keyring
    // answers, or the keyring refused it: Keychain): an alert says so once,
    // over whatever the window shows by then (the inbox a sign-in opens):
    // the sign-in will not be remembered on this computer. The keyboard's
    // move to that screen is held until the alert shows, so a screen reader
    // hears the alert first, and once. Made at launch.
    static void installKeyringNotice();
    [[nodiscard]] static QString signInNotRememberedMessage();

    // The alert a sign-out the person did not ask for leaves on the sign-in
    // screen.
    [[nodiscard]] static QString sessionEndedTitle();
    [[nodiscard]] static QString sessionEndedMessage(SentChanges::Fate changes);

signals:
    // After the launch steps have run (tests wait for it).
    void launched();

private:
    void validateFreshInstallToClearData();
    void registerPushNotification();
    void getNotificationSettings();

    QPointer<UIWindow> m_window;
    RemoteNotificationDeepLink m_appCommunicationModel;
};

// The application's delegate, read from the application object on first use.
[[nodiscard]] AppDelegate *appSharedDelegate();
