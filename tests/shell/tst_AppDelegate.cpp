/*
 * Drives the application delegate directly through its callbacks, on top of the shared shell
 * set-up: a loopback server stands in for the API, the stores and the push token file live in
 * temporary folders, and an observer records every remote notification the delegate posts. Each
 * test makes a fresh delegate with makeDelegate, calls the one callback it checks, then looks at
 * the stored tokens, the delegate's deep-link model, the requests the server recorded and the
 * notifications heard. init returns the app to a signed-out first launch with location authorized.
 * cleanup removes the screens and the delegate and fails the test on any request the server did
 * not expect. pushWhileNotActiveIsOnlyLogged is declared first because Qt Test runs slots in
 * declaration order and later tests activate a window.
 */
#include "ShellTestSupport.h"

#include "core/PostNotificationName.h"
#include "kit/AppNavigationController.h"
#include "platform/crash/CrashReporter.h"
#include "platform/geo/MapServices.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "shell/ApplicationMain.h"
#include "support/StdoutCapture.h"


using namespace ShellTest;

// Lets std::optional<QString> be held in a QVariant, which Qt Test data columns and QCOMPARE on
// variants need.
Q_DECLARE_METATYPE(std::optional<QString>)

// The application delegate: launch steps, life cycle, push token, pushes,
// web links and the URL scheme.
class tst_AppDelegate : public QObject
{
    Q_OBJECT
private:
    // The API for every test: initTestCase points the base address here, and closeApp clears its
    // script and recordings after each test.
    LoopbackHttpServer m_server;
    // Must live as long as the test case, since start makes the documents folder point at its path
    // for every test.
    QTemporaryDir m_documents;
    // Holds the push token file that isolatePaths hands to the remote notification center.
    QTemporaryDir m_pushFolder;
    // Owns the delegate under test; makeDelegate replaces it and closeApp destroys it in cleanup.
    std::unique_ptr<AppDelegate> m_delegate;
    // Every remote notification posted since init, appended by the observer that initTestCase
    // adds; a count of zero means no push or link was announced.
    QList<Notification> m_remote;

    // The notification name the delegate posts a routed push or link under; the observer and the
    // checks use this same name.
    static QString remoteName() { return PostNotificationName(PostNotificationName::remoteNotificaion).rawValue(); }

    // A delegate with its window, as the application start makes them.
    AppDelegate *makeDelegate()
    {
        // Assigning a new unique_ptr destroys the previous delegate, if one is left.
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->setWindow(new UIWindow);
        // Unlike launchApp, this does not call didFinishLaunchingWithOptions, so each test can
        // call only the callback it checks.
        UIApplication::shared()->setDelegate(m_delegate.get());
        return m_delegate.get();
    }

    static bool hasRefreshRequest(const LoopbackHttpServer &server)
    {
        // True once any refresh request has been recorded since the server's last reset; the route
        // need not have been scripted.
        return !server.requests("POST", "/login/refresh/").isEmpty();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(isolatePaths(m_pushFolder));
        QVERIFY(start(m_server, m_documents));
        // The observer lives for the whole case, and each test reads what it collected through
        // m_remote.
        NotificationCenter::defaultCenter().addObserver(remoteName(), this,
                                                        [this](const Notification &n) { m_remote.append(n); });
    }
    void init()
    {
        // Starts from the signed-out first launch that resetState sets up, with location denied
        // until the next line changes it.
        resetState();
        // The splash waits for a position that never comes: launch tests see
        // only the launch's own requests.
        fakeLocation()->status = LocationProvider::AuthorizationStatus::AuthorizedWhenInUse;
        // Notifications from the previous test must not count toward this one.
        m_remote.clear();
    }
    void cleanup() { closeApp(m_delegate, m_server); }

    // First: no window has been active yet, so the application is not active.
    void pushWhileNotActiveIsOnlyLogged()
    {
        // Made but not launched: no window has been shown, so the application state is not yet
        // Active.
        AppDelegate *delegate = makeDelegate();
        QVERIFY(UIApplication::shared()->applicationState() != UIApplication::State::Active);
        delegate->didReceiveRemoteNotification(UIApplication::shared(), {{u"tracking_id"_qs, u"ZV7"_qs}});
        // A push that arrives while the app is not active leaves the deep-link model untouched and
        // posts nothing.
        QVERIFY(!delegate->appCommunicationModel().isFromPush());
        QCOMPARE(m_remote.size(), 0);
    }

    // --- launch ---------------------------------------------------------------

    void freshInstallCheck_data()
    {
        QTest::addColumn<QVariant>("appUsedOnce");
        QTest::addColumn<bool>("tokensKept");
        // Only a stored boolean true counts as "used before"; an absent flag, false, or the text
        // "true" all count as a fresh install, and launch clears the tokens.
        QTest::newRow("flag-absent-clears") << QVariant() << false;
        QTest::newRow("flag-false-clears") << QVariant(false) << false;
        QTest::newRow("flag-text-clears") << QVariant(u"true"_qs) << false;
        QTest::newRow("flag-true-keeps") << QVariant(true) << true;
    }
    void freshInstallCheck()
    {
        QFETCH(QVariant, appUsedOnce);
        QFETCH(bool, tokensKept);
        // In the absent row nothing is saved, so the key stays as resetState removed it.
        if (appUsedOnce.isValid())
            Repository::device().saveObject(appUsedOnce, Repository::DeviceSpecific::appUsedOnce);
        TokenManager::storeToken(u"A1"_qs, TokenKey::authToken);
        TokenManager::storeToken(u"R1"_qs, TokenKey::refreshToken);
        // Set to true so that every row can check that launch resets it to false, whether or not
        // the tokens are kept.
        Repository::user().saveObject(true, Repository::UserSpecific::refreshInprogressOrder);
        // Scripted in every row; in the rows that clear the tokens, the checks below prove this
        // route is never asked for.
        m_server.on("POST", "/login/refresh/",
                    success(tokenPair(u"A2"_qs, u"R2"_qs)));

        AppDelegate *delegate = makeDelegate();
        QVERIFY(delegate->didFinishLaunchingWithOptions(UIApplication::shared(), {}));

        QCOMPARE(TokenManager::token(TokenKey::authToken).has_value(), tokensKept);
        QCOMPARE(Repository::user().objectForKey(Repository::UserSpecific::refreshInprogressOrder), QVariant(false));
        // The token pair is refreshed at launch only when a refresh token is left.
        if (tokensKept) {
            QTRY_VERIFY(hasRefreshRequest(m_server));
            const RecordedRequest refresh = m_server.requests("POST", "/login/refresh/").first();
            QCOMPARE(refresh.jsonBody().value(u"refresh_token"_qs).toString(), u"R1"_qs);
            // The refresh answer replaces A1 in the store; QTRY waits for the reply to be handled.
            QTRY_COMPARE(TokenManager::token(TokenKey::authToken).value_or(QString()), u"A2"_qs);
        } else {
            // Gives a queued request one turn to go out, so the check below is not passed only
            // because nothing has run yet.
            QCoreApplication::processEvents();
            QVERIFY(!hasRefreshRequest(m_server));
        }
    }

    void launchShowsTheSplashAlone()
    {
        AppDelegate *delegate = makeDelegate();
        // Wired as the application start wires it, so the window shows and becomes the key window
        // during launch.
        ApplicationMain::connectDelegate(delegate, UIApplication::shared());
        QVERIFY(delegate->didFinishLaunchingWithOptions(UIApplication::shared(), {}));

        UIWindow *window = delegate->window();
        QVERIFY(window->isWindowVisible());
        QVERIFY(window->isKeyWindow());
        auto *navigation = dynamic_cast<AppNavigationController *>(window->rootViewController());
        QVERIFY(navigation);
        // The splash is the only screen on the navigation stack.
        QCOMPARE(navigation->viewControllers().size(), 1);
        QVERIFY(dynamic_cast<SplashViewController *>(navigation->viewControllers().first()));

        QVERIFY(CrashReporter::isStarted());
        QCOMPARE(MapServices::apiKey(), mvGoogleMapsApiKey());
        QCOMPARE(PlacesClient::apiKey(), mvGoogleMapsBrowserKey());
        // The map key built into the app is exactly 39 characters long.
        QCOMPARE(mvGoogleMapsApiKey().size(), 39);
        // No refresh token, no refresh request.
        QCoreApplication::processEvents();
        QVERIFY(!hasRefreshRequest(m_server));
        // Push registration stores the token as text.
        QTRY_COMPARE(MVDataHandler::shared().getDeviceToken().size(), 2 * RemoteNotificationCenter::tokenLength);
    }

    void launchingPush_data()
    {
        QTest::addColumn<QVariant>("trackingId");
        QTest::addColumn<bool>("pending");
        // Only a non-empty text tracking_id makes the launch push pending; an empty text, a number
        // or a missing key leave it off.
        QTest::newRow("text") << QVariant(u"ZV100"_qs) << true;
        QTest::newRow("empty-text") << QVariant(u""_qs) << false;
        QTest::newRow("number") << QVariant(42) << false;
        QTest::newRow("missing") << QVariant() << false;
    }
    void launchingPush()
    {
        QFETCH(QVariant, trackingId);
        QFETCH(bool, pending);
        QVariantMap payload{{u"aps"_qs, QVariantMap{{u"alert"_qs, u"Your parcel"_qs}}}};
        if (trackingId.isValid())
            payload.insert(u"tracking_id"_qs, trackingId);

        AppDelegate *delegate = makeDelegate();
        delegate->didFinishLaunchingWithOptions(UIApplication::shared(),
                                                {{UIApplicationLaunchOptionsRemoteNotificationKey, payload}});
        const RemoteNotificationDeepLink &model = delegate->appCommunicationModel();
        QCOMPARE(model.isFromPush(), pending);
        QCOMPARE(model.orderId(), pending ? trackingId.toString() : QString());
        // The action is schedule in every row, including those where nothing is pending.
        QVERIFY(model.action() && *model.action() == DeeplinkAction::schedule);
        // Launch announces nothing; the splash picks the link up itself.
        QCOMPARE(m_remote.size(), 0);
    }

    void foregroundRefreshesAndActivationClearsTheBadge()
    {
        AppDelegate *delegate = makeDelegate();
        // A refresh token alone is enough for entering the foreground to ask for a refresh.
        TokenManager::storeToken(u"R1"_qs, TokenKey::refreshToken);
        m_server.on("POST", "/login/refresh/",
                    success(tokenPair(u"A2"_qs, u"R2"_qs)));
        delegate->applicationWillEnterForeground(UIApplication::shared());
        // The refresh request goes out asynchronously, so the test waits for one request before
        // counting them.
        QVERIFY(m_server.waitForRequests(1));
        QCOMPARE(m_server.requests("POST", "/login/refresh/").size(), 1);

        // A nonzero badge first, so the reset to zero on activation can be seen.
        UIApplication::shared()->setApplicationIconBadgeNumber(7);
        delegate->applicationDidBecomeActive(UIApplication::shared());
        QCOMPARE(UIApplication::shared()->applicationIconBadgeNumber(), 0);
    }

    // --- push token -----------------------------------------------------------

    void tokenText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Each byte becomes two upper-case hex digits, with leading zeros kept: 0x0A gives "0A",
        // not "A".
        QTest::newRow("upper-case-zero-padded") << QByteArray::fromHex("0AFF00") << u"0AFF00"_qs;
        // No bytes give an empty string, and that empty string still replaces the stored token, as
        // the next lines check.
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("every-nibble") << QByteArray::fromHex("0123456789abcdef") << u"0123456789ABCDEF"_qs;
    }
    void tokenText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(AppDelegate::deviceTokenString(bytes), text);

        AppDelegate *delegate = makeDelegate();
        // Preset so the check proves the registered token overwrote it.
        MVDataHandler::shared().setDeviceToken(u"OLD"_qs);
        delegate->didRegisterForRemoteNotificationsWithDeviceToken(UIApplication::shared(), bytes);
        QCOMPARE(MVDataHandler::shared().getDeviceToken(), text);
    }

    void registrationFailureKeepsTheToken()
    {
        AppDelegate *delegate = makeDelegate();
        MVDataHandler::shared().setDeviceToken(u"0AFF00"_qs);
        // A failed registration leaves the stored token as it was.
        delegate->didFailToRegisterForRemoteNotificationsWithError(UIApplication::shared(), u"no service"_qs);
        QCOMPARE(MVDataHandler::shared().getDeviceToken(), u"0AFF00"_qs);
    }

    void tokenAndPayloadStayOutOfTheLog()
    {
        AppDelegate *delegate = makeDelegate();
        // Collects what the process writes to standard output from here until the capture ends.
        StdoutCapture capture;
        QVERIFY(capture.isCapturing());
        delegate->didRegisterForRemoteNotificationsWithDeviceToken(UIApplication::shared(), QByteArray::fromHex("0AFF00C0FFEE"));
        delegate->didReceiveRemoteNotification(UIApplication::shared(), {{u"tracking_id"_qs, u"ZVSECRET42"_qs}});

        const QByteArray log = capture.text();
        // The log lines are still written, but neither the token nor the tracking number appears
        // in them.
        QVERIFY2(log.contains("deviceTokenString is "), log.constData());
        QVERIFY2(log.contains("didReceiveRemoteNotification is calling with "), log.constData());
        QVERIFY2(!log.contains("0AFF00C0FFEE"), log.constData());
        QVERIFY2(!log.contains("ZVSECRET42"), log.constData());
    }

    // --- pushes ---------------------------------------------------------------

    void trackingNumber_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("number");
        // Only a non-empty text value under the top-level tracking_id key is returned; numbers,
        // empty text, a missing key and a value nested under aps all give an empty string.
        QTest::newRow("text") << QVariantMap{{u"tracking_id"_qs, u"ZV1"_qs}} << u"ZV1"_qs;
        QTest::newRow("empty") << QVariantMap{{u"tracking_id"_qs, u""_qs}} << QString();
        QTest::newRow("number") << QVariantMap{{u"tracking_id"_qs, 12}} << QString();
        QTest::newRow("missing") << QVariantMap{{u"aps"_qs, QVariantMap()}} << QString();
        QTest::newRow("nested-only") << QVariantMap{{u"aps"_qs, QVariantMap{{u"tracking_id"_qs, u"ZV1"_qs}}}} << QString();
    }
    void trackingNumber()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(QString, number);
        QCOMPARE(makeDelegate()->getTrackingNumber(payload), number);
    }

    void pushWhileActive_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<bool>("routed");
        QTest::newRow("tracking-id") << QVariantMap{{u"tracking_id"_qs, u"ZV7"_qs}, {u"aps"_qs, QVariantMap()}} << true;
        QTest::newRow("no-tracking-id") << QVariantMap{{u"aps"_qs, QVariantMap()}} << false;
        QTest::newRow("numeric-tracking-id") << QVariantMap{{u"tracking_id"_qs, 7}} << false;
    }
    void pushWhileActive()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(bool, routed);
        AppDelegate *delegate = makeDelegate();
        UIWindow *window = delegate->window();
        // Showing and activating the window makes the application state Active, which is what lets
        // a push be routed.
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_COMPARE(UIApplication::shared()->applicationState(), UIApplication::State::Active);

        delegate->didReceiveRemoteNotification(UIApplication::shared(), payload);
        // Routed only for a text tracking_id: the delegate then posts once and marks the model as
        // coming from a push.
        QCOMPARE(m_remote.size(), routed ? 1 : 0);
        QCOMPARE(delegate->appCommunicationModel().isFromPush(), routed);
        if (routed) {
            QCOMPARE(delegate->appCommunicationModel().orderId(), u"ZV7"_qs);
            QVERIFY(*delegate->appCommunicationModel().action() == DeeplinkAction::schedule);
            // The notification's object is the delegate, and its userInfo is the payload exactly
            // as received.
            QCOMPARE(m_remote.first().object, delegate);
            QCOMPARE(m_remote.first().userInfo, payload);
        }
    }

    // --- web links and the URL scheme ----------------------------------------

    void webLinks_data()
    {
        QTest::addColumn<QString>("activityType");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("trackingNumber");  // empty: refused

        // Only this activity type is accepted; the other-activity row sends a valid link under a
        // different type and is refused.
        const QString web = NSUserActivityTypeBrowsingWeb;
        // Accepted: https only, hosts compared without regard to letter case, and a path segment
        // exactly "track" followed by a non-empty number, anywhere in the path; the query, the
        // fragment and a trailing slash are ignored.
        QTest::newRow("track") << web << u"https://track.zuvel.example/track/ZV42"_qs << u"ZV42"_qs;
        QTest::newRow("track-inside-query") << web << u"https://zuvel.example/en/track/ZV42?utm=mail#top"_qs << u"ZV42"_qs;
        QTest::newRow("trailing-slash") << web << u"https://www.zuvel.example/track/ZV42/"_qs << u"ZV42"_qs;
        QTest::newRow("short-link-host") << web << u"https://zvl.example/track/ZV42"_qs << u"ZV42"_qs;
        QTest::newRow("host-letter-case") << web << u"https://TRACK.Zuvel.Example/track/ZV42"_qs << u"ZV42"_qs;
        // Refused: no number, "tracking" or "Track" in place of "track", plain http, an unknown
        // host or a look-alike suffix, the app's own scheme, and an empty URL.
        QTest::newRow("track-alone") << web << u"https://track.zuvel.example/track"_qs << QString();
        QTest::newRow("track-slash") << web << u"https://track.zuvel.example/track/"_qs << QString();
        QTest::newRow("tracking") << web << u"https://track.zuvel.example/tracking/ZV42"_qs << QString();
        QTest::newRow("track-upper-case") << web << u"https://track.zuvel.example/Track/ZV42"_qs << QString();
        QTest::newRow("plain-http") << web << u"http://track.zuvel.example/track/ZV42"_qs << QString();
        QTest::newRow("other-host") << web << u"https://evil.example/track/ZV42"_qs << QString();
        QTest::newRow("look-alike-host") << web << u"https://track.zuvel.example.evil.example/track/ZV42"_qs << QString();
        QTest::newRow("scheme-link") << web << u"zuvel://track/ZV42"_qs << QString();
        QTest::newRow("other-activity") << u"com.example.handoff"_qs << u"https://track.zuvel.example/track/ZV42"_qs << QString();
        QTest::newRow("no-url") << web << QString() << QString();
    }
    void webLinks()
    {
        QFETCH(QString, activityType);
        QFETCH(QString, url);
        QFETCH(QString, trackingNumber);
        AppDelegate *delegate = makeDelegate();

        // The return value tells whether the link was taken; the test requires it to agree with
        // whether a tracking number was expected.
        const bool accepted = delegate->continueUserActivity(UIApplication::shared(),
                                                             UserActivity{activityType, QUrl(url)}, {});
        QCOMPARE(accepted, !trackingNumber.isEmpty());
        const RemoteNotificationDeepLink &model = delegate->appCommunicationModel();
        if (!accepted) {
            QVERIFY(!model.isFromPush());
            QCOMPARE(model.orderId(), QString());
            QCOMPARE(m_remote.size(), 0);
            return;
        }
        QVERIFY(model.isFromPush());
        QCOMPARE(model.orderId(), trackingNumber);
        QVERIFY(model.action() && *model.action() == DeeplinkAction::track);
        QCOMPARE(m_remote.size(), 1);
        QCOMPARE(m_remote.first().object, delegate);
        // Unlike a push, the userInfo posted for a link holds only the tracking_id that was taken
        // from the URL.
        QCOMPARE(m_remote.first().userInfo, (QVariantMap{{u"tracking_id"_qs, trackingNumber}}));
    }

    void urlSchemeIsAcceptedAndOpensNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("scheme") << u"zuvel://open"_qs;
        QTest::newRow("scheme-track") << u"zuvel://track/ZV1"_qs;
        QTest::newRow("web") << u"https://track.zuvel.example/track/ZV1"_qs;
    }
    void urlSchemeIsAcceptedAndOpensNothing()
    {
        QFETCH(QString, url);
        AppDelegate *delegate = makeDelegate();
        // openURL returns true for each row but routes nothing, even the https track link that
        // continueUserActivity accepts.
        QVERIFY(delegate->openURL(UIApplication::shared(), QUrl(url), {}));
        QVERIFY(!delegate->appCommunicationModel().isFromPush());
        QCOMPARE(m_remote.size(), 0);
    }

    void handedOverLinksAndPushesReachTheDelegate()
    {
        AppDelegate *delegate = makeDelegate();
        LaunchRequest link;
        link.kind = LaunchRequest::Kind::Url;
        link.url = QUrl(u"https://track.zuvel.example/track/ZV5"_qs);
        // A handed-over URL is routed as a web link: the order number is taken from the path and
        // one notification is posted.
        ApplicationMain::handle(delegate, link);
        QCOMPARE(delegate->appCommunicationModel().orderId(), u"ZV5"_qs);
        QCOMPARE(m_remote.size(), 1);

        // A push handed over at start becomes launch options, with its payload under the remote
        // notification key.
        QVariantMap options = ApplicationMain::launchOptions(
            LaunchRequest{LaunchRequest::Kind::Push, QUrl(), {{u"tracking_id"_qs, u"ZV6"_qs}}});
        QCOMPARE(options.value(UIApplicationLaunchOptionsRemoteNotificationKey).toMap().value(u"tracking_id"_qs),
                 QVariant(u"ZV6"_qs));
    }
};

// QTEST_MAIN makes a QApplication, since the delegate creates windows and widgets.
QTEST_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"
