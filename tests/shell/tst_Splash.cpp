/*
 * Drives the app's start-up, from the splash onwards, through the real delegate against a loopback
 * HTTP server whose routes are scripted before each launch: device registration, the update check,
 * service countries, the hand-over to Sign In or to the signed-in container, and the routing of
 * pushes and links. Each test scripts answers with m_server.on, launches, then waits with QTRY
 * until the top of the splash's navigation stack or the side-menu container shows where the start
 * went. Recorded requests, alerts on the window and the schedule notifications gathered in
 * m_schedule are what the tests compare. init resets shared state and the captures, and cleanup
 * tears the app down and fails the test on any request nobody scripted, except the inbox's and
 * timeline's loads.
 */
#include "ShellTestSupport.h"
#include "support/KeyboardDetour.h"
#include "support/LogCapture.h"
#include "support/StdoutCapture.h"

#include "core/Order.h"
#include "core/PostNotificationName.h"
#include "kit/AppNavigationController.h"
#include "kit/ViewController.h"
#include "kit/UIApplicationHelpers.h"
#include "network/NetworkRequestConstants.h"
#include "network/NetworkService.h"
#include "platform/foundation/JsonMapper.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"
#include "kit/SideMenuContainer.h"
#include "shell/SlideMenuViewController.h"
#include "shell/LaunchScreen.h"
#include "shell/SplashRouter.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QPushButton>
#include <QToolButton>
#include <QScreen>

using namespace ShellTest;

// The splash start-up against the loopback server: country, device
// registration, update check, service countries, the next screen, and the
// routing of pushes and links.
class tst_Splash : public QObject
{
    Q_OBJECT
private:
    // The loopback server: routes are scripted per method and path, optionally with a count, a
    // delay or held back until released, and every request it receives is recorded for the tests
    // to compare.
    LoopbackHttpServer m_server;
    // Handed to start() in initTestCase together with the server; it lives as long as the test
    // object, so every test runs against the same folder.
    QTemporaryDir m_documents;
    // Handed to isolatePaths() once in initTestCase, before the server starts.
    QTemporaryDir m_pushFolder;
    // Filled by launchApp and reset in cleanup; resetting it is what tears the app down between
    // tests, and failedRegistrationLetsTheStartGoOn resets it mid-test to launch a second time.
    std::unique_ptr<AppDelegate> m_delegate;
    // Every schedule notification posted during a test, appended by the observer added in
    // initTestCase and emptied in init, so counts such as 1 after a signed-in start are per test.
    QList<Notification> m_schedule;
    // Addresses given to the refusing opener of mandatoryUpdateWhoseStoreCannotOpenKeepsItsPrompt;
    // its size counts the taps that reached the opener.
    QList<QUrl> m_refusedUrls;

    // The raw notification name the observer in initTestCase is registered under.
    static QString scheduleName() { return PostNotificationName(PostNotificationName::scheduleNotification).rawValue(); }

    // Launches the app as main does, up to the splash on screen.
    AppDelegate *launch(const QVariantMap &options = {}) { return launchApp(m_delegate, options); }

    // Valid only while m_delegate holds an app; every helper below goes through it.
    UIWindow *window() const { return m_delegate->window(); }

    SplashViewController *splash() const
    {
        // The splash is the first controller of the root navigation stack; once the signed-in
        // container replaces the root, the cast fails and this returns nullptr.
        const auto *navigation = dynamic_cast<UINavigationController *>(window()->rootViewController());
        return navigation ? dynamic_cast<SplashViewController *>(navigation->viewControllers().value(0)) : nullptr;
    }

    UIViewController *topOfSplashStack() const
    {
        // Tests treat a SignInViewController here as the start having handed over to the
        // signed-out road.
        const auto *navigation = dynamic_cast<UINavigationController *>(window()->rootViewController());
        return navigation ? navigation->topViewController() : nullptr;
    }

    // Non-null only after the signed-in hand-over replaced the splash's stack as the window's
    // root.
    SideMenuController *container() const { return dynamic_cast<SideMenuController *>(window()->rootViewController()); }

    // The requests of the start-up, in order, as "METHOD /path". The first
    // two, the device's registration and the update check, are sent side by
    // side, the registration first, and may reach the server either way
    // round: they are listed as sent.
    QStringList startUpRequests() const
    {
        // Each recorded request becomes one line, so a whole start-up is checked with a single
        // list comparison.
        QStringList lines;
        for (const RecordedRequest &r : m_server.requests())
            lines.append(QString::fromLatin1(r.method + ' ' + r.path));
        // Only an exact inversion of the first two is undone: received as "GET /appupdate/", "POST
        // /device/", "GET /countries/", the list becomes "POST /device/", "GET /appupdate/", "GET
        // /countries/". Any other order is returned as received and fails the comparison.
        if (lines.size() >= 2 && lines.at(0) == u"GET /appupdate/" && lines.at(1) == u"POST /device/")
            lines.swapItemsAt(0, 1);
        return lines;
    }

    // Scripts the three start-up routes without a count, so each answers as often as it is asked;
    // the default update answer lets the start go on to the next screen.
    void answerStartUp(const QJsonObject &update = noUpdate())
    {
        m_server.on("POST", "/device/", success(QJsonObject{{u"device_id"_qs, u"DEV-1"_qs}}));
        m_server.on("GET", "/appupdate/", success(update));
        m_server.on("GET", "/countries/", success(countries()));
    }

    // The update check's parameters: the country found and this version.
    void verifyUpdateCheck(const QString &country) const
    {
        // Only the first check is looked at; laterDenialRunsTheChainAgainButOpensNothingNew sends
        // a second.
        const QList<RecordedRequest> checks = m_server.requests("GET", "/appupdate/");
        QVERIFY(!checks.isEmpty());
        const QMap<QString, QString> query = checks.first().queryItems();
        // Exactly two parameters: a third one added to the check would fail here.
        QCOMPARE(query.size(), 2);
        QCOMPARE(query.value(u"country_code"_qs), country);
        QCOMPARE(query.value(u"app_version"_qs), UIApplicationHelpers::applicationVersion());
        // Guards the comparison above from passing on two empty strings.
        QVERIFY(!UIApplicationHelpers::applicationVersion().isEmpty());
    }

    // What the signed-in screens ask for once they are shown.
    void answerSignedInScreens(const QStringList &trackingNumbers = {})
    {
        // One empty page, answered to both lists the signed-in screens load.
        const QJsonObject empty{{u"count"_qs, 0}, {u"results"_qs, QJsonArray()}};
        m_server.on("GET", "/orders/inprogress/", success(empty));
        m_server.on("GET", "/orders/completed/", success(empty));
        // One status route per tracking number a test expects a timeline for.
        for (const QString &number : trackingNumbers)
            m_server.on("GET", "/track/" + number.toUtf8() + "/status/", success(QJsonObject{{u"history"_qs, QJsonArray()}}));
    }

    // Titles in the order the alert holds its actions, so the optional update's list reads "Later"
    // then "Update".
    static QStringList buttonTitles(UIAlertController *alert)
    {
        QStringList titles;
        for (const UIAlertAction &action : alert->actions())
            titles.append(action.title);
        return titles;
    }

    // A stored access token plus the used-once flag make the start take the signed-in road to the
    // container; without them it ends on Sign In.
    void signIn()
    {
        TokenManager::storeToken(u"ACCESS"_qs, TokenKey::authToken);
        Repository::device().saveObject(true, Repository::DeviceSpecific::appUsedOnce);
    }

private slots:
    void initTestCase()
    {
        // Paths are isolated before the server starts, once for the whole run.
        QVERIFY(isolatePaths(m_pushFolder));
        QVERIFY(start(m_server, m_documents));
        // Registered once for the run with this object as the observer; the lambda captures this,
        // which outlives every test.
        NotificationCenter::defaultCenter().addObserver(scheduleName(), this,
                                                        [this](const Notification &n) { m_schedule.append(n); });
    }
    void init()
    {
        // Stored ids, tokens and the fakes start each test empty; tests that need a stored device
        // id set it themselves after this.
        resetState();
        m_schedule.clear();
        m_refusedUrls.clear();
    }
    void cleanup()
    {
        // A test's own opener, which may capture its locals by reference, must not outlive it.
        UIApplication::shared()->setURLOpener({});
        // Screens are released before the delegate goes, so they are not left pointing at a
        // destroyed app.
        releaseScreens();
        m_delegate.reset();
        // The inbox and the timeline load on their own schedule and may still
        // be asking when a test ends; only the start-up's requests are checked.
        QStringList unexpected = m_server.unexpectedRequests();
        unexpected.removeIf([](const QString &line) { return line.contains(u"/orders/") || line.contains(u"/track/"); });
        // Reset before the check below, so a failing check still leaves the next test a clean
        // server.
        m_server.reset();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    }

    // --- the request sequence -------------------------------------------------

    void freshStartRegistersChecksLoadsThenSignIn()
    {
        // No device id stored: the start registers the device first.
        answerStartUp();
        launch();

        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        // Registration, update check, countries, each once and in that order once startUpRequests
        // undoes a crossed first pair.
        QCOMPARE(startUpRequests(), (QStringList{u"POST /device/"_qs, u"GET /appupdate/"_qs, u"GET /countries/"_qs}));
        // AE is the code the country rows below expect when no location gives one.
        verifyUpdateCheck(u"AE"_qs);
        const RecordedRequest device = m_server.requests("POST", "/device/").first();
        // The registration goes out without an Authorization header.
        QVERIFY(!device.hasHeader("Authorization"));
        const QJsonObject body = device.jsonBody();
        // Six body fields, each a string: a number or a nested object in the body fails with the
        // offending key's name.
        QCOMPARE(body.size(), 6);
        for (auto it = body.begin(); it != body.end(); ++it)
            QVERIFY2(it.value().isString(), qPrintable(it.key()));
        // The id the registration answered is the one kept.
        QCOMPARE(MVDataHandler::shared().getDeviceId(), u"DEV-1"_qs);
        QCOMPARE(userCurrentCountryCode(), u"AE"_qs);
        // The list is kept on disk as received and in memory as a model.
        QCOMPARE(Repository::device().objectForKey(Repository::DeviceSpecific::servicedCountry).toMap(),
                 countries().toVariantMap());
        QVERIFY(MVDataHandler::shared().appServiceCountry().has_value());
        QCOMPARE(MVDataHandler::shared().appServiceCountry()->results->size(), 1);
        // Signed out: no container, no reload of an inbox.
        QVERIFY(!container());
        // The schedule notification is posted only on the signed-in hand-over, so none here.
        QCOMPARE(m_schedule.size(), 0);
    }

    void storedDeviceIdStartsAtTheUpdateCheck()
    {
        // A stored id skips the registration: the start begins at the update check.
        MVDataHandler::shared().setDeviceId(u"DEV-OLD"_qs);
        answerStartUp();
        // Both stdout and the log are captured for the whole start, so the id is checked against
        // everything printed.
        StdoutCapture out;
        LogCapture log;
        launch();
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        QCOMPARE(startUpRequests(), (QStringList{u"GET /appupdate/"_qs, u"GET /countries/"_qs}));
        QCOMPARE(m_server.requests("POST", "/device/").size(), 0);
        // The device id names this device on every request: not for the console.
        const QString console = QString::fromUtf8(out.text()) + log.text();
        // The failure message prints what was printed, to show where the id leaked.
        QVERIFY2(!console.contains(u"DEV-OLD"_qs), qPrintable(console));
    }

    void expiredAccessOnRegistrationIsTriedAgain()
    {
        // Code 1005 that reaches the splash (a 401 is the token adapter's first).
        m_server.on("POST", "/device/", failure(400, u"Access expired"_qs, 1005), 1);
        answerStartUp();
        launch();
        // A longer wait than the default, for the second try to go out and come back.
        QTRY_VERIFY_WITH_TIMEOUT(dynamic_cast<SignInViewController *>(topOfSplashStack()), 8000);
        // Exactly two tries: the refused one and the one that succeeded.
        QCOMPARE(m_server.requests("POST", "/device/").size(), 2);
        QCOMPARE(MVDataHandler::shared().getDeviceId(), u"DEV-1"_qs);
        // The retried failure is never shown.
        QVERIFY(alerts(window()).isEmpty());
    }

    // Made signed out, the registration is not signed out by a 401 either:
    // the code reaches the splash as under any other status.
    void expiredAccessOnRegistrationGivesUpAfterThreeTries_data()
    {
        // The status the refusal comes with; the code 1005 stays the same in both rows.
        QTest::addColumn<int>("status");
        QTest::newRow("400") << 400;
        QTest::newRow("401-made-signed-out") << 401;
    }
    void expiredAccessOnRegistrationGivesUpAfterThreeTries()
    {
        QFETCH(int, status);
        // No count: every try is refused, so the splash gives up.
        m_server.on("POST", "/device/", failure(status, u"Access expired"_qs, 1005));
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        m_server.on("GET", "/countries/", success(countries()));
        launch();
        QTRY_VERIFY_WITH_TIMEOUT(dynamic_cast<SignInViewController *>(topOfSplashStack()), 8000);
        // Gives up after exactly maxExpiredAccessTries tries.
        QCOMPARE(m_server.requests("POST", "/device/").size(), SplashViewController::maxExpiredAccessTries);
        // The update check beside the first try; the countries once the
        // last has failed.
        QCOMPARE(startUpRequests().mid(0, 2), (QStringList{u"POST /device/"_qs, u"GET /appupdate/"_qs}));
        // With a bound of three, the whole list reads POST /device/, GET /appupdate/, POST
        // /device/, POST /device/, GET /countries/: the countries wait for the last try to fail.
        QCOMPARE(startUpRequests().mid(2),
                 QStringList(SplashViewController::maxExpiredAccessTries - 1, u"POST /device/"_qs)
                     << u"GET /countries/"_qs);
        QVERIFY(alerts(window()).isEmpty());
        // No id is kept after the last refusal.
        QVERIFY(MVDataHandler::shared().getDeviceId().isEmpty());
    }

    // Nobody asked for the registration and nothing needs the device id: a
    // refused one lets the start go on, unsaid but logged; the next start
    // registers the device again.
    void failedRegistrationLetsTheStartGoOn()
    {
        // Captured from before the launch, so the failure's log line is in it.
        LogCapture log;
        // Code 77 is checked in the log line below.
        m_server.on("POST", "/device/", failure(500, u"Registration is closed"_qs, 77));
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        m_server.on("GET", "/countries/", success(countries()));
        launch();
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        QCOMPARE(startUpRequests(), (QStringList{u"POST /device/"_qs, u"GET /appupdate/"_qs, u"GET /countries/"_qs}));
        QVERIFY(alerts(window()).isEmpty());
        QVERIFY(MVDataHandler::shared().getDeviceId().isEmpty());
        // The refused registration is only logged: no alert, no id.
        QVERIFY(log.text().contains(u"zuvel.shell: device registration failed (code 77)"_qs));

        // Tears the app down as cleanup does, then starts it a second time within the same test on
        // a fresh script.
        releaseScreens();
        m_delegate.reset();
        m_server.reset();
        answerStartUp();
        launch();
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        // Sign In opens on the list the first start kept; the list is asked
        // again behind it.
        QTRY_COMPARE(startUpRequests(), (QStringList{u"POST /device/"_qs, u"GET /appupdate/"_qs, u"GET /countries/"_qs}));
        // The second start registers and keeps the id the first could not get.
        QCOMPARE(MVDataHandler::shared().getDeviceId(), u"DEV-1"_qs);
        // Its answer is in before the server closes its connections: one cut
        // off on its way would have the HTTP stack ask again, of the next
        // test's server.
        QTRY_VERIFY(noRequestPending());
    }

    // While the start-up waits behind its failure message, the launch
    // animation moves only under the message's card: it draws nothing and
    // its clock stops. It plays again once the message goes.
    void animationUnderTheFailureMessageWaitsForIt()
    {
        m_server.on("POST", "/device/", success(QJsonObject{{u"device_id"_qs, u"DEV-1"_qs}}));
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        // Refused once, so the start waits behind its failure message; answering Okay lets a later
        // try succeed.
        m_server.on("GET", "/countries/", failure(500, u"Countries are closed"_qs, 77), 1);
        launch();
        QTRY_COMPARE(alerts(window()).size(), 1);
        // The frame spy is attached after the message shows, so it sees only what the animation
        // does under it.
        LottieAnimationView *animation = splash()->animationView();
        QSignalSpy frames(animation, &LottieAnimationView::frameChanged);
        // One loop's length in milliseconds: 60 frames at 30 frames a second give 1000 * 60 / 30 =
        // 2000.
        const int loopMs = int(1000 * animation->totalFrames() / animation->frameRate());
        QElapsedTimer waited;
        waited.start();
        // The first loop draws each frame once, where it shows; within the
        // next the clock stops: a second goes by without a frame.
        while (frames.wait(1000)) {
            // Frames still coming three loops plus five seconds after the message showed fail the
            // test.
            QVERIFY2(waited.elapsed() < 3 * loopMs + 5000, "the animation goes on under the message");
            frames.clear();
        }
        // Stopped drawing is not stopped playing: the animation still reports it plays.
        QVERIFY(animation->isAnimationPlaying());

        // Dismissing the message must start frames again within five seconds.
        QVERIFY(alerts(window()).first()->triggerAction(u"Okay"_qs));
        QTRY_VERIFY(alerts(window()).isEmpty());
        QVERIFY(frames.wait(5000));
    }

    // While the start-up waits on a silent server, the launch animation draws
    // each frame only where it changes; what the window shows there is still
    // the whole frame, pixel for pixel, every frame of a loop.
    void animationWhileWaitingShowsEveryFrameWhole()
    {
        // The start waits on the countries, none being kept.
        m_server.on("POST", "/device/", success(QJsonObject{{u"device_id"_qs, u"DEV-1"_qs}}));
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        // Countries never answered, and none stored, so the splash stays up animating.
        m_server.on("GET", "/countries/", ScriptedAnswer::silence());
        launch();
        // Both the splash and its animation view must exist before the view is read.
        QTRY_VERIFY(splash() && splash()->animationView());
        LottieAnimationView *animation = splash()->animationView();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // Same loop length as above: total frames times 1000 over the frame rate.
        const int loopMs = int(1000 * animation->totalFrames() / animation->frameRate());
        // Every frame drawn once, so that from now on each is drawn in part.
        QTRY_VERIFY_WITH_TIMEOUT(animation->renderedFrameCount() == animation->totalFrames(), 2 * loopMs + 5000);

        // The view's rectangle in window coordinates, the area grabbed from the screen for each
        // frame.
        const QRect place(animation->mapTo(window(), QPoint(0, 0)), animation->size());
        QStringList faults;
        int checked = 0;
        const QMetaObject::Connection checking =
            connect(animation, &LottieAnimationView::frameChanged, this, [&](int frame) {
                // Only one loop's worth of frames is checked; later frames are ignored while the
                // wait below winds down.
                if (checked >= animation->totalFrames())
                    return;
                ++checked;
                // What the window shows over the view, grabbed from the screen, not the view's own
                // rendering.
                const QImage shown = window()
                                         ->screen()
                                         ->grabWindow(window()->winId(), place.x(), place.y(), place.width(),
                                                      place.height())
                                         .toImage()
                                         .convertToFormat(QImage::Format_RGB32);
                // Both images are converted to RGB32, so the grab's format cannot make equal
                // pixels compare unequal.
                if (shown != animation->renderFrame(frame, animation->size()).convertToFormat(QImage::Format_RGB32))
                    faults << QStringLiteral("frame %1 shows otherwise than drawn whole").arg(frame);
            });
        QTRY_VERIFY_WITH_TIMEOUT(checked == animation->totalFrames(), 2 * loopMs + 5000);
        // The lambda captures this function's locals by reference, so it is disconnected before
        // they go out of scope.
        disconnect(checking);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    void offlineStartSaysSo_data()
    {
        // Whether a device id is stored; with one, the registration is skipped and no countries
        // are stored either.
        QTest::addColumn<bool>("deviceIdStored");
        QTest::newRow("first-start") << false;
        QTest::newRow("device-id-stored-no-countries") << true;
    }
    void offlineStartSaysSo()
    {
        // Offline, every step fails at once, before the window has its screen:
        // the message waits for the splash instead of being lost.
        QFETCH(bool, deviceIdStored);
        // With an id stored, the registration is skipped, yet the start still fails at once.
        if (deviceIdStored)
            MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        // Every reachability check answers unreachable for this test.
        Reachability::setStatusProvider([] { return Reachability::Status::NotReachable; });
        launch();
        QTRY_COMPARE(alerts(window()).size(), 1);
        QCOMPARE(alerts(window()).first()->message(), NetworkRequestConstants().NotInternetConnectionMSG());
        // The message is presented by the splash, so it waited for the splash rather than being
        // lost.
        QCOMPARE(splash()->presentedViewController(), alerts(window()).first());
        // No request reaches the server while offline.
        QCOMPARE(m_server.requestCount(), 0);
        // The start does not go on behind the message.
        QVERIFY(!dynamic_cast<SignInViewController *>(topOfSplashStack()));
    }

    void offlineStartGoesOnWhenTheNetworkComesBack_data()
    {
        QTest::addColumn<bool>("deviceIdStored");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("first-start") << false
                                     << QStringList{u"POST /device/"_qs, u"GET /appupdate/"_qs, u"GET /countries/"_qs};
        QTest::newRow("device-id-stored-no-countries") << true
                                                       << QStringList{u"GET /appupdate/"_qs, u"GET /countries/"_qs};
    }
    void offlineStartGoesOnWhenTheNetworkComesBack()
    {
        QFETCH(bool, deviceIdStored);
        QFETCH(QStringList, requests);
        if (deviceIdStored)
            MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        // Shared, so the provider's copy sees the change made below, and it lives as long as the
        // provider does.
        const auto online = std::make_shared<bool>(false);
        Reachability::setStatusProvider([online] { return *online ? Reachability::Status::ReachableViaWiFi
                                                                  : Reachability::Status::NotReachable; });
        answerStartUp();
        launch();
        // Offline at launch: the one no-connection message.
        QTRY_COMPARE(alerts(window()).size(), 1);

        // A change that still leaves no network: nothing is asked, nothing more is said.
        emit Reachability::shared().reachabilityChanged();
        // Lets the emitted change be handled before the counts are read.
        QCoreApplication::processEvents();
        QCOMPARE(m_server.requestCount(), 0);
        QCOMPARE(alerts(window()).size(), 1);

        // Back: the launch goes on by itself, and the message that no longer holds goes.
        *online = true;
        emit Reachability::shared().reachabilityChanged();
        // Back online, the start resumes by itself, with no tap on the message.
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        // The same requests an online start makes, each exactly once.
        QCOMPARE(startUpRequests(), requests);
        QTRY_VERIFY(alerts(window()).isEmpty());

        // Later changes open nothing again.
        emit Reachability::shared().reachabilityChanged();
        QCoreApplication::processEvents();
        // A later change reruns nothing: the list is unchanged.
        QCOMPARE(startUpRequests(), requests);
    }

    // --- country --------------------------------------------------------------

    void countryFromTheLocation_data()
    {
        // What the geocoder answers: a code, no code (nullopt) or an empty string; the error
        // column decides whether it answers at all.
        QTest::addColumn<std::optional<QString>>("geocoded");  // nullopt: geocoder error
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("country");
        QTest::newRow("geocoded") << std::optional<QString>(u"OM"_qs) << false << u"OM"_qs;
        QTest::newRow("no-code-falls-back") << std::optional<QString>() << false << u"AE"_qs;
        QTest::newRow("empty-code-falls-back") << std::optional<QString>(u""_qs) << false << u"AE"_qs;
        // This row's answer is not assigned, where "no-code-falls-back" assigns an empty optional;
        // both fall back to AE.
        QTest::newRow("error-falls-back") << std::optional<QString>() << true << u"AE"_qs;
    }
    void countryFromTheLocation()
    {
        QFETCH(std::optional<QString>, geocoded);
        QFETCH(bool, error);
        QFETCH(QString, country);
        // With location allowed, the start waits for a position before any request.
        fakeLocation()->status = LocationProvider::AuthorizationStatus::AuthorizedWhenInUse;
        if (!error)
            fakeGeocoding().answer = geocoded;
        answerStartUp();
        launch();
        QCoreApplication::processEvents();
        // Nothing is asked before a position arrives.
        QCOMPARE(m_server.requestCount(), 0);  // waiting for a position

        // Compared after one update, to show the position stops location updates exactly once.
        const int stopsBefore = fakeLocation()->stops;
        emit fakeLocation()->didUpdateLocations({QGeoCoordinate(23.58, 58.38)});
        QCOMPARE(fakeLocation()->stops, stopsBefore + 1);
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        QCOMPARE(userCurrentCountryCode(), country);
        QCOMPARE(m_server.requests("GET", "/appupdate/").first().queryItems().value(u"country_code"_qs), country);
        // Each row geocodes exactly once, whatever the answer.
        QCOMPARE(fakeGeocoding().lookups, 1);
    }

    void laterDenialRunsTheChainAgainButOpensNothingNew()
    {
        answerStartUp();
        launch();
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        const int before = m_server.requestCount();
        // The stack's size at hand-over, splash plus Sign In, compared after the denial.
        const int screens = static_cast<UINavigationController *>(window()->rootViewController())->viewControllers().size();

        fakeLocation()->status = LocationProvider::AuthorizationStatus::Denied;
        // Location was off at load: the splash is not the location delegate, so
        // a denial reaches it only through a direct call, as from the service.
        splash()->didUserDenied();
        // The denial reruns at least the update check and the countries.
        QVERIFY(m_server.waitForRequests(before + 2));
        QTRY_COMPARE(m_server.requests("GET", "/countries/").size(), 2);
        // The rerun pushes no second Sign In.
        QCOMPARE(static_cast<UINavigationController *>(window()->rootViewController())->viewControllers().size(), screens);
    }

    // --- update check ---------------------------------------------------------

    void updateOutcomes_data()
    {
        QTest::addColumn<QJsonObject>("update");
        // Empty when no prompt is expected; otherwise the action titles in order.
        QTest::addColumn<QStringList>("buttons");    // empty: no prompt
        QTest::addColumn<bool>("maintenance");
        QTest::addColumn<QString>("message");

        // An undefined value leaves its key out altogether, so rows can test a missing flag or
        // message as well as an empty or odd one.
        auto answer = [](QJsonValue flag, QJsonValue message) {
            QJsonObject update;
            if (!flag.isUndefined())
                update.insert(u"update_flag"_qs, flag);
            if (!message.isUndefined())
                update.insert(u"update_msg"_qs, message);
            return QJsonObject{{u"update"_qs, update}};
        };
        const QStringList none;
        QTest::newRow("1-no-update") << answer(1, u"m"_qs) << none << false << QString();
        QTest::newRow("2-mandatory") << answer(2, u"Please update"_qs) << QStringList{u"Update"_qs} << false << u"Please update"_qs;
        // An empty message still prompts for a mandatory update, but with no text.
        QTest::newRow("2-empty-message") << answer(2, u""_qs) << QStringList{u"Update"_qs} << false << QString();
        // No message key at all shows no prompt, though the flag is 2.
        QTest::newRow("2-no-message") << answer(2, QJsonValue::Undefined) << none << false << QString();
        QTest::newRow("3-optional") << answer(3, u"New version"_qs) << QStringList{u"Later"_qs, u"Update"_qs} << false
                                    << u"New version"_qs;
        QTest::newRow("4-maintenance") << answer(4, u"Back soon"_qs) << none << true << u"Back soon"_qs;
        QTest::newRow("0-unknown") << answer(0, u"m"_qs) << none << false << QString();
        QTest::newRow("5-unknown") << answer(5, u"m"_qs) << none << false << QString();
        // The flag as the text "2" is not taken as a number: no prompt.
        QTest::newRow("flag-as-text") << answer(u"2"_qs, u"m"_qs) << none << false << QString();
        QTest::newRow("no-update-object") << QJsonObject{{u"other"_qs, 1}} << none << false << QString();
        // A null update object counts as no update.
        QTest::newRow("null-update") << QJsonObject{{u"update"_qs, QJsonValue::Null}} << none << false << QString();
    }
    void updateOutcomes()
    {
        QFETCH(QJsonObject, update);
        QFETCH(QStringList, buttons);
        QFETCH(bool, maintenance);
        QFETCH(QString, message);
        // A stored id keeps the registration out, so the update check is the first request.
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        answerStartUp(update);
        launch();

        // Rows with no buttons and no maintenance go straight on to Sign In without any alert.
        if (buttons.isEmpty() && !maintenance) {
            QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
            QVERIFY(alerts(window()).isEmpty());
            return;
        }
        QTRY_COMPARE(alerts(window()).size(), 1);
        UIAlertController *alert = alerts(window()).first();
        QCOMPARE(alert->message(), message);
        QVERIFY(alert->alertTitle().isEmpty());
        QCOMPARE(buttonTitles(alert), buttons);
        // While any prompt is up, the countries are not asked: the start is held behind it.
        QCOMPARE(m_server.requests("GET", "/countries/").size(), 0);
        // Maintenance shows its message with no action at all, so nothing leads on.
        if (maintenance)
            QVERIFY(alert->actions().isEmpty());
    }

    void optionalUpdateLaterGoesOn()
    {
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        answerStartUp(QJsonObject{{u"update"_qs, QJsonObject{{u"update_flag"_qs, 3}, {u"update_msg"_qs, u"New"_qs}}}});
        launch();
        QTRY_COMPARE(alerts(window()).size(), 1);
        // Later dismisses the prompt and lets the start go on, without opening the store.
        QVERIFY(alerts(window()).first()->triggerAction(u"Later"_qs));
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        QCOMPARE(urlCatcher().opened.size(), 0);
    }

    void optionalUpdateInTheStoreGoesOnWhenBack()
    {
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        answerStartUp(QJsonObject{{u"update"_qs, QJsonObject{{u"update_flag"_qs, 3}, {u"update_msg"_qs, u"New"_qs}}}});
        launch();
        QTRY_COMPARE(alerts(window()).size(), 1);
        QVERIFY(alerts(window()).first()->triggerAction(u"Update"_qs));
        // Update opens the store's address exactly once, caught by the fake opener.
        QCOMPARE(urlCatcher().opened, (QList<QUrl>{QUrl(appStoreURL())}));
        QCoreApplication::processEvents();
        // With the store open, the start still holds: no countries yet.
        QCOMPARE(m_server.requests("GET", "/countries/").size(), 0);

        // Coming back to the app lets an optional update's start go on.
        emit UIApplication::shared()->didBecomeActive();
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
    }

    void mandatoryUpdateNeverGoesOn()
    {
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        answerStartUp(QJsonObject{{u"update"_qs, QJsonObject{{u"update_flag"_qs, 2}, {u"update_msg"_qs, u"Must"_qs}}}});
        launch();
        QTRY_COMPARE(alerts(window()).size(), 1);
        // Update on a mandatory prompt opens the store too, but the start never goes on.
        QVERIFY(alerts(window()).first()->triggerAction(u"Update"_qs));
        QCOMPARE(urlCatcher().opened.size(), 1);
        // The software centre gets the app's id as it is spelt.
        QCOMPARE(urlCatcher().opened.first().toString(), appStoreURL());
        // The prompt stays on screen over the splash while the store is open.
        QTRY_COMPARE(alerts(window()).size(), 1);
        QCOMPARE(alerts(window()).first()->message(), u"Must"_qs);

        // Back without updating: still the one prompt, and still no way on.
        emit UIApplication::shared()->willResignActive();
        emit UIApplication::shared()->didEnterBackground();
        emit UIApplication::shared()->willEnterForeground();
        emit UIApplication::shared()->didBecomeActive();
        QCoreApplication::processEvents();
        QCOMPARE(alerts(window()).size(), 1);
        QCOMPARE(alerts(window()).first()->message(), u"Must"_qs);
        QCOMPARE(m_server.requests("GET", "/countries/").size(), 0);
        QVERIFY(splash());
        QVERIFY(!dynamic_cast<SignInViewController *>(topOfSplashStack()));
    }

    void mandatoryUpdateWhoseStoreCannotOpenKeepsItsPrompt()
    {
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        answerStartUp(QJsonObject{{u"update"_qs, QJsonObject{{u"update_flag"_qs, 2}, {u"update_msg"_qs, u"Must"_qs}}}});
        // An opener that records the address and reports failure, as if no store could open.
        UIApplication::shared()->setURLOpener([this](const QUrl &url) {
            m_refusedUrls.append(url);
            return false;
        });
        launch();
        // Two taps, to show the prompt comes back each time the opener fails.
        for (int tap = 1; tap <= 2; ++tap) {
            QTRY_COMPARE(alerts(window()).size(), 1);
            UIAlertController *prompt = alerts(window()).first();
            QCOMPARE(prompt->message(), u"Must"_qs);
            QCOMPARE(buttonTitles(prompt), QStringList{u"Update"_qs});
            QVERIFY(prompt->triggerAction(u"Update"_qs));
            QCOMPARE(m_refusedUrls.size(), tap);
            // No store came up: the prompt is still there, never a bare splash.
            QCOMPARE(alerts(window()).size(), 1);
            // The prompt on screen after a tap is a new alert, not the one tapped.
            QVERIFY(alerts(window()).first() != prompt);
        }
        QCoreApplication::processEvents();
        // Lets queued work run before showing the countries were still never asked.
        QCOMPARE(m_server.requests("GET", "/countries/").size(), 0);
        QVERIFY(!dynamic_cast<SignInViewController *>(topOfSplashStack()));
    }

    // After Update the mandatory prompt is on screen again, whatever the
    // address opener does: opens the store, cannot start, or starts and then
    // fails (as xdg-open does when no handler takes the address).
    void mandatoryPromptComesBackWhateverTheOpenerDoes_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::newRow("opens") << u"opens"_qs;
        QTest::newRow("cannot-start") << u"cannot-start"_qs;
        QTest::newRow("starts-then-fails") << u"starts-then-fails"_qs;
    }

    void mandatoryPromptComesBackWhateverTheOpenerDoes()
    {
        QFETCH(QString, opener);
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        answerStartUp(QJsonObject{{u"update"_qs, QJsonObject{{u"update_flag"_qs, 2}, {u"update_msg"_qs, u"Must"_qs}}}});
        // How many times the opener was called; one tap must call it once.
        int asked = 0;
        // Declared outside the opener, so the process outlives the call and is waited on below.
        std::unique_ptr<QProcess> failing;
        UIApplication::shared()->setURLOpener([&](const QUrl &) {
            ++asked;
            if (opener == u"cannot-start")
                return false;
            if (opener == u"starts-then-fails") {
                failing = std::make_unique<QProcess>();
                // A shell that starts and exits with code 3, for the "starts-then-fails" row.
                failing->start(u"/bin/sh"_qs, {u"-c"_qs, u"exit 3"_qs});
                // Reports success once the process has started, though it then fails.
                return failing->waitForStarted();
            }
            return true;
        });
        launch();
        QTRY_COMPARE(alerts(window()).size(), 1);
        UIAlertController *prompt = alerts(window()).first();
        QVERIFY(prompt->triggerAction(u"Update"_qs));
        QCOMPARE(asked, 1);
        if (failing) {
            // Waited on, so its exit is in before the prompt is checked.
            QVERIFY(failing->waitForFinished());
            QCOMPARE(failing->exitCode(), 3);
        }
        QTRY_COMPARE(alerts(window()).size(), 1);
        // A new prompt replaces the tapped one in each row.
        QVERIFY(alerts(window()).first() != prompt);
        QCOMPARE(alerts(window()).first()->message(), u"Must"_qs);
        QCOMPARE(buttonTitles(alerts(window()).first()), QStringList{u"Update"_qs});

        // Coming back to the app changes nothing: one prompt, no way on.
        emit UIApplication::shared()->willResignActive();
        emit UIApplication::shared()->didBecomeActive();
        QCoreApplication::processEvents();
        QCOMPARE(alerts(window()).size(), 1);
        QCOMPARE(m_server.requests("GET", "/countries/").size(), 0);
        QVERIFY(!dynamic_cast<SignInViewController *>(topOfSplashStack()));
    }

    // A mandatory update that answers once the start has gone on past its
    // bound, while the countries (none kept) are still out: its prompt
    // shows over the splash, and the countries' answer then opens nothing.
    void lateMandatoryUpdateHoldsTheStartBeforeItHandsOver()
    {
        // A short deadline for answers the start can do without, so the start goes past the update
        // check while it is still held.
        NetworkService::setDispensableAnswerDeadline(0.2);
        // Restores the deadline to 0 even when a QVERIFY below returns early.
        const auto restored = qScopeGuard([] { NetworkService::setDispensableAnswerDeadline(0); });
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        m_server.on(
            "GET", "/appupdate/",
            success(QJsonObject{{u"update"_qs, QJsonObject{{u"update_flag"_qs, 2}, {u"update_msg"_qs, u"Must"_qs}}}})
                .heldBack());
        m_server.on("GET", "/countries/", success(countries()).heldBack());
        launch();
        // The countries request has reached the server and is held before the update's answer is
        // let through.
        QTRY_COMPARE(m_server.heldBackCount("GET", "/countries/"), 1);
        // Let through late, the mandatory update's answer still brings its prompt.
        QCOMPARE(m_server.release("GET", "/appupdate/"), 1);
        QTRY_COMPARE(alerts(window()).size(), 1);
        QCOMPARE(alerts(window()).first()->message(), u"Must"_qs);
        // The waiting indicator is gone while the prompt stands.
        QTRY_VERIFY(!ActivityIndicator::shared().isWaiting());

        // The countries' answer is taken in, but opens nothing.
        QCOMPARE(m_server.release("GET", "/countries/"), 1);
        QTRY_VERIFY(MVDataHandler::shared().appServiceCountry().has_value());
        // Delivers queued calls, so a screen opened from the answer would be on show before the
        // checks below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY(!splash()->isNextScreenOpened());
        // The splash is still on top: no Sign In behind the prompt.
        QCOMPARE(topOfSplashStack(), splash());
        QCOMPARE(alerts(window()).size(), 1);
    }

    void failedUpdateCheckCountsAsNoUpdate()
    {
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        // The check refused with a server failure: the start goes on without a prompt.
        m_server.on("GET", "/appupdate/", failure(500, u"Down"_qs, 500));
        m_server.on("GET", "/countries/", success(countries()));
        launch();
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        QVERIFY(alerts(window()).isEmpty());
    }

    // --- service countries ----------------------------------------------------

    void storedCountriesOpenAtOnceAndAreStillAsked()
    {
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        QJsonObject stored = countries();
        // An extra key marks the stored copy, so its replacement by the answer can be seen.
        stored.insert(u"extra"_qs, u"kept"_qs);
        Repository::device().saveObject(stored.toVariantMap(), Repository::DeviceSpecific::servicedCountry);
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        QJsonObject fresh{{u"count"_qs, 2},
                          {u"results"_qs, QJsonArray{QJsonObject{{u"code"_qs, u"OM"_qs}}, QJsonObject{{u"code"_qs, u"AE"_qs}}}}};
        // Held, so the screen opened from the stored copy is seen before the answer.
        m_server.on("GET", "/countries/", success(fresh).heldBack());
        launch();

        // The stored copy opens the next screen before the answer is in.
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        // The stored copy's single result is in memory when Sign In shows.
        QCOMPARE(MVDataHandler::shared().appServiceCountry()->results->size(), 1);
        QVERIFY(m_server.waitForRequests(2));
        // Exactly one request was held: the countries.
        QCOMPARE(m_server.release(), 1);
        // The answer then replaces both copies, and opens nothing more.
        QTRY_COMPARE(MVDataHandler::shared().appServiceCountry()->results->size(), 2);
        // The stored copy, extra key and all, is replaced by the answer as received.
        QCOMPARE(Repository::device().objectForKey(Repository::DeviceSpecific::servicedCountry).toMap(),
                 fresh.toVariantMap());
        // Still just the splash and Sign In: the fresh answer pushes no second screen.
        QCOMPARE(static_cast<UINavigationController *>(window()->rootViewController())->viewControllers().size(), 2);
    }

    void failedCountriesWithoutStoredCopyStay()
    {
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        // Refused once; the route added after the alert answers the next try.
        m_server.on("GET", "/countries/", failure(500, u"Countries unavailable"_qs, 9), 1);
        launch();
        QTRY_COMPARE(alerts(window()).size(), 1);
        QCOMPARE(alerts(window()).first()->message(), u"Countries unavailable"_qs);
        QVERIFY(!dynamic_cast<SignInViewController *>(topOfSplashStack()));

        // Back in the app: the start-up runs again.
        m_server.on("GET", "/countries/", success(countries()));
        // Coming back to the app reruns the start, so the countries are asked a second time.
        emit UIApplication::shared()->willEnterForeground();
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        QCOMPARE(m_server.requests("GET", "/countries/").size(), 2);
    }

    void failedCountriesWithStoredCopyAlertOverTheNextScreen()
    {
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        // A stored copy lets Sign In open at once; the refusal's message then shows over it.
        Repository::device().saveObject(countries().toVariantMap(), Repository::DeviceSpecific::servicedCountry);
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        m_server.on("GET", "/countries/", failure(500, u"Countries unavailable"_qs, 9));
        launch();
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        QTRY_COMPARE(alerts(window()).size(), 1);
        QCOMPARE(alerts(window()).first()->message(), u"Countries unavailable"_qs);
    }

    // --- signed in: the container and the routing -----------------------------

    void signedInStartOpensTheContainerAndReloadsTheInbox()
    {
        signIn();
        answerStartUp();
        answerSignedInScreens();
        launch();
        QTRY_VERIFY(container());
        SideMenuController *menu = container();
        // The container's main side is an app navigation stack holding only the inbox.
        auto *main = dynamic_cast<AppNavigationController *>(menu->mainViewController());
        QVERIFY(main);
        QCOMPARE(main->viewControllers().size(), 1);
        QVERIFY(dynamic_cast<MVInboxListViewController *>(main->viewControllers().first()));
        QVERIFY(dynamic_cast<LeftSlideMenuViewController *>(menu->leftViewController()));
        // The left side is half the window's width plus 50.
        QCOMPARE(menu->leftViewWidth(), window()->width() / 2.0 + 50);
        QCOMPARE(menu->contentViewScale(), 1.0);
        QVERIFY(menu->automaticallyAdjustsScrollViewInsets());

        // The hand-over posts one schedule notification, from the splash, with no user info.
        QCOMPARE(m_schedule.size(), 1);
        QVERIFY(qobject_cast<SplashViewController *>(m_schedule.first().object));
        QVERIFY(m_schedule.first().userInfo.isEmpty());
    }

    // Another window takes the keyboard during a signed-in start's wait and
    // gives it back, on the splash or over the inbox while its list is
    // still out. Nothing of the window had the keyboard, so the wait takes
    // it, and once the list is in the window holds it as without the detour:
    // the first Tab reaches Menu, not the In Progress segment (made first)
    // and the cards after it.
    void signedInStartGivenTheKeyboardBackTabsToMenuFirst_data()
    {
        // Where the keyboard is taken away and given back: nowhere, on the splash, or over the
        // inbox.
        QTest::addColumn<QString>("givenBack");
        QTest::newRow("not-taken") << QString();
        QTest::newRow("on-the-splash") << u"splash"_qs;
        QTest::newRow("over-the-inbox") << u"inbox"_qs;
    }

    void signedInStartGivenTheKeyboardBackTabsToMenuFirst()
    {
        QFETCH(QString, givenBack);
        signIn();
        m_server.on("POST", "/device/", success(QJsonObject{{u"device_id"_qs, u"DEV-1"_qs}}));
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        // Countries held and none stored, so the splash waits with its indicator.
        m_server.on("GET", "/countries/", success(countries()).heldBack());
        QStringList numbers;
        // 34 orders, more than one screen's worth of cards behind the segment.
        for (int i = 1; i <= 34; ++i)
            numbers << u"ZV-%1"_qs.arg(i);
        m_server.on("GET", "/orders/inprogress/", success(SceneTest::inProgressOrders(numbers, false)).heldBack());
        m_server.on("GET", "/orders/completed/", success(QJsonObject{{u"count"_qs, 0}, {u"results"_qs, QJsonArray()}}));
        launch();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        // Given back there, the keyboard lands on the wait.
        const auto landsOnTheWaitIfGivenBack = [&](const QString &where) {
            return givenBack != where
                || (takeKeyboardAwayAndBack(window())
                    && QApplication::focusWidget() == ActivityIndicator::shared().container());
        };

        // The splash's wait: the countries are held.
        QTRY_COMPARE(m_server.heldBackCount("GET", "/countries/"), 1);
        QVERIFY(ActivityIndicator::shared().isShown());
        QVERIFY(landsOnTheWaitIfGivenBack(u"splash"_qs));
        QCOMPARE(m_server.release("GET", "/countries/"), 1);
        // The hand-over's reload, then the inbox's own load, which holds the
        // wait (on a busy machine a further reload behind may come too).
        QTRY_VERIFY(m_server.heldBackCount("GET", "/orders/inprogress/") >= 2);
        QVERIFY(ActivityIndicator::shared().isShown());
        QVERIFY(landsOnTheWaitIfGivenBack(u"inbox"_qs));

        // Each let through as it comes, till the list shows and its wait is over.
        MVInboxListViewController *list = nullptr;
        // Each poll releases whatever is held, then reads the inbox; it passes only when all 34
        // rows show, no lock is held and nothing is pending.
        QTRY_VERIFY((m_server.release(), list = inbox(window()))
                    && list->ordersInProgressTableView()->numberOfRowsInSection(0) == 34
                    && ActivityIndicator::shared().lockCount() == 0 && noRequestPending());
        settle();
        // The window itself holds the keyboard once the wait is over, as with no detour.
        QCOMPARE(QApplication::focusWidget(), window());
        QTest::keyClick(window()->windowHandle(), Qt::Key_Tab);
        // The first Tab lands on the navigation bar's first left button, Menu, not on a segment or
        // a card.
        QCOMPARE(QApplication::focusWidget(), list->navigationController()->navigationBar()->leftButtons().value(0));
        QCOMPARE(QApplication::focusWidget()->accessibleName(), u"Menu"_qs);
    }

    void leftWidthIsHalfTheViewPlusFifty_data()
    {
        QTest::addColumn<qreal>("viewWidth");
        QTest::addColumn<qreal>("leftWidth");
        // Half the width plus 50: 320 / 2 + 50 = 210, and 375 / 2 + 50 = 237.5.
        QTest::newRow("320") << 320.0 << 210.0;
        QTest::newRow("375") << 375.0 << 237.5;
        QTest::newRow("414") << 414.0 << 257.0;
    }
    void leftWidthIsHalfTheViewPlusFifty()
    {
        QFETCH(qreal, viewWidth);
        QFETCH(qreal, leftWidth);
        // The width function and a container made at that width must agree.
        QCOMPARE(SideMenuContainer::leftWidthFor(viewWidth), leftWidth);
        std::unique_ptr<SideMenuController> made(SideMenuContainer::create(viewWidth));
        QCOMPARE(made->leftViewWidth(), leftWidth);
        QCOMPARE(made->contentViewScale(), SideMenuContainer::contentScale);
    }

    void pushWhileActiveReloadsTheInboxAgain()
    {
        signIn();
        answerStartUp();
        answerSignedInScreens();
        launch();
        QTRY_VERIFY(container());
        // One schedule notification from the hand-over.
        QCOMPARE(m_schedule.size(), 1);

        // The app must be active for the push to count as received while active.
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTRY_COMPARE(UIApplication::shared()->applicationState(), UIApplication::State::Active);
        m_delegate->didReceiveRemoteNotification(UIApplication::shared(), {{u"tracking_id"_qs, u"ZV9"_qs}});
        // The splash keeps routing after the container replaced its stack.
        QCOMPARE(m_schedule.size(), 2);
        QVERIFY(container());
    }

    void trackingLinkWhileSignedInOpensTheTimeline()
    {
        signIn();
        answerStartUp();
        answerSignedInScreens({u"ZV77"_qs});
        launch();
        QTRY_VERIFY(container());
        auto *main = static_cast<AppNavigationController *>(container()->mainViewController());

        // A browsing link to a tracking address, while signed in.
        QVERIFY(m_delegate->continueUserActivity(
            UIApplication::shared(),
            UserActivity{NSUserActivityTypeBrowsingWeb, QUrl(u"https://track.zuvel.example/track/ZV77"_qs)}, {}));
        // The timeline is pushed onto the inbox's stack, so the stack holds two.
        QTRY_COMPARE(main->viewControllers().size(), 2);
        QVERIFY(dynamic_cast<TrackingOrderTimelineViewController *>(main->topViewController()));
        // The link posts no schedule notification beyond the hand-over's one.
        QCOMPARE(m_schedule.size(), 1);
        // The timeline asks for the linked order's history.
        QTRY_COMPARE(m_server.requests("GET", "/track/ZV77/status/").size(), 1);
    }

    void linkBeforeTheChoiceOpensTheTimelineWithTheContainer()
    {
        signIn();
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        // The update check answers late, so the link arrives before the start has chosen where to
        // go.
        m_server.on("GET", "/appupdate/", success(noUpdate()).after(300));
        m_server.on("GET", "/countries/", success(countries()));
        answerSignedInScreens({u"ZV78"_qs});
        launch();
        QVERIFY(m_delegate->continueUserActivity(
            UIApplication::shared(),
            UserActivity{NSUserActivityTypeBrowsingWeb, QUrl(u"https://track.zuvel.example/track/ZV78"_qs)}, {}));
        // The container does not exist yet when the link comes in.
        QVERIFY(!container());
        QTRY_VERIFY(container());
        auto *main = static_cast<AppNavigationController *>(container()->mainViewController());
        QTRY_VERIFY(dynamic_cast<TrackingOrderTimelineViewController *>(main->topViewController()));
        // With a link waiting, the hand-over posts no schedule notification.
        QCOMPARE(m_schedule.size(), 0);
        QTRY_COMPARE(m_server.requests("GET", "/track/ZV78/status/").size(), 1);
    }

    void linkWithoutTokenShowsSignInOnce()
    {
        answerStartUp();
        launch();
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        const auto *navigation = static_cast<UINavigationController *>(window()->rootViewController());
        // Splash and Sign In.
        QCOMPARE(navigation->viewControllers().size(), 2);
        QVERIFY(m_delegate->continueUserActivity(
            UIApplication::shared(),
            UserActivity{NSUserActivityTypeBrowsingWeb, QUrl(u"https://track.zuvel.example/track/ZV1"_qs)}, {}));
        // A link while signed out pushes no second Sign In.
        QCOMPARE(navigation->viewControllers().size(), 2);
    }

    void linkDuringStartUpWithoutTokenShowsSignInOnce()
    {
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        // The link arrives while the update check is still delayed.
        m_server.on("GET", "/appupdate/", success(noUpdate()).after(300));
        m_server.on("GET", "/countries/", success(countries()));
        launch();
        QVERIFY(m_delegate->continueUserActivity(
            UIApplication::shared(),
            UserActivity{NSUserActivityTypeBrowsingWeb, QUrl(u"https://track.zuvel.example/track/ZV1"_qs)}, {}));
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        // Both start-up requests reach the server.
        QVERIFY(m_server.waitForRequests(2));
        // The countries are in before the stack is counted, so a late push from their answer would
        // show.
        QTRY_VERIFY(MVDataHandler::shared().appServiceCountry().has_value());
        // Only one Sign In, though both the link and the start asked for it.
        QCOMPARE(static_cast<UINavigationController *>(window()->rootViewController())->viewControllers().size(), 2);
    }

    void orderDetailsOpenTheLocationScreenForAPendingPush_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("fromPush");
        QTest::addColumn<bool>("opened");
        // An order keyed by its tracking number, the success answer of most rows.
        const ScriptedAnswer order = success(QJsonObject{{u"order"_qs, QJsonObject{{u"tracking_number"_qs, u"SO1"_qs}}}});
        QTest::newRow("order-from-push") << order << true << true;
        // A success with no order key still opens the screen.
        QTest::newRow("no-order-key-still-succeeds") << success(QJsonObject()) << true << true;
        QTest::newRow("not-from-push") << order << false << false;
        // A refusal opens nothing and shows no alert.
        QTest::newRow("failed") << failure(500, u"No such order"_qs, 404) << true << false;
    }
    void orderDetailsOpenTheLocationScreenForAPendingPush()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, fromPush);
        QFETCH(bool, opened);
        signIn();
        answerStartUp();
        answerSignedInScreens();
        m_server.on("GET", "/order/", answer);
        launch();
        // Guarded, since the container replaces the splash as root; the check below shows the
        // splash still exists.
        QPointer<SplashViewController> screen = splash();
        QTRY_VERIFY(container());
        auto *main = static_cast<AppNavigationController *>(container()->mainViewController());
        if (fromPush)
            m_delegate->setAppCommunicationModel(RemoteNotificationDeepLink(true, u"SO1"_qs, DeeplinkAction::schedule));

        QVERIFY(screen);
        // Asks for the order directly, as the splash does for a pending push.
        screen->output()->getOrderDetails(u"SO1"_qs);
        // The indicator shows at once and goes when the answer is in.
        QVERIFY(ActivityIndicator::shared().isShown());
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        // The order is asked for by its SO number as a query parameter.
        QCOMPARE(m_server.requests("GET", "/order/").first().queryItems().value(u"sonumber"_qs), u"SO1"_qs);
        if (opened)
            QTRY_VERIFY(dynamic_cast<ScheduleLocationSelectionViewController *>(main->topViewController()));
        // Two on the stack only where the location screen opened; otherwise the inbox alone.
        QCOMPARE(main->viewControllers().size(), opened ? 2 : 1);
        QVERIFY(alerts(window()).isEmpty());
    }

    // The push road: a push while the app is active leaves a pending
    // schedule from push; the order fetched for it opens the location screen
    // on the inbox's stack, and that screen holds the order.
    void pushedOrderReachesTheLocationScreen()
    {
        signIn();
        answerStartUp();
        answerSignedInScreens();
        const QJsonObject order{{u"tracking_number"_qs, u"ZV9"_qs},
                                {u"so_number"_qs, u"SO9"_qs},
                                {u"client_name"_qs, u"Muscat Books"_qs},
                                {u"delivery_address_line"_qs, u"Way 3021, Al Khuwair"_qs},
                                {u"is_schedulable"_qs, true}};
        // The order's fields come back under an "order" key.
        m_server.on("GET", "/order/", success(QJsonObject{{u"order"_qs, order}}));
        launch();
        QPointer<SplashViewController> screen = splash();
        QTRY_VERIFY(container());
        auto *main = static_cast<AppNavigationController *>(container()->mainViewController());

        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QTRY_COMPARE(UIApplication::shared()->applicationState(), UIApplication::State::Active);
        // A push while active leaves a pending navigation from the push, with the scheduling
        // action.
        m_delegate->didReceiveRemoteNotification(UIApplication::shared(), {{u"tracking_id"_qs, u"ZV9"_qs}});
        const RemoteNotificationDeepLink &pending = m_delegate->appCommunicationModel();
        QVERIFY(pending.isFromPush());
        QCOMPARE(pending.action(), std::optional(DeeplinkAction::schedule));

        QVERIFY(screen);
        // The order fetched for the pending push opens the location screen.
        screen->output()->getOrderDetails(u"SO9"_qs);
        QTRY_VERIFY(dynamic_cast<ScheduleLocationSelectionViewController *>(main->topViewController()));
        auto *location = static_cast<ScheduleLocationSelectionViewController *>(main->topViewController());
        const std::optional<Order> handed = location->router()->dataDestination()->scheduledOrder();
        QVERIFY(handed);
        // The screen holds the order as mapped from the JSON, down to its SO number.
        QCOMPARE(*handed, JsonMapper::fromJsonObject<Order>(order));
        QCOMPARE(handed->so_number, u"SO9"_qs);
    }

    void slideMenuOpensByDragOnlyOverTheInbox()
    {
        answerSignedInScreens();
        // The delegate, window and menu are made by hand, without a launch, so no start-up request
        // goes out.
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->setWindow(new UIWindow);
        UIApplication::shared()->setDelegate(m_delegate.get());
        auto *inboxStack = new AppNavigationController(ViewController::inboxListViewController());
        auto *menu = new SlideMenuViewController(inboxStack, ViewController::slideMenuViewController());
        window()->setRootViewController(menu);
        window()->makeKeyAndVisible();
        // The drag target holds while the inbox is on top of its stack.
        QVERIFY(menu->isTagetViewController());
        inboxStack->pushViewController(ViewController::trackingOrderTimelineViewController(), false);
        // With the timeline pushed over the inbox, the drag target no longer holds.
        QVERIFY(!menu->isTagetViewController());
    }

    // A start draws the launch screen before the launch runs; the splash
    // that replaces it must look the same, or the start would flicker.
    void launchScreenLooksLikeTheSplashAtItsStart()
    {
        answerStartUp();
        // The window shows the launch screen before any launch, as a start does.
        auto *window = new UIWindow;
        QPointer<LaunchScreen> screen = new LaunchScreen;
        window->showLaunchScreen(screen);
        QVERIFY(screen && screen->isVisible());
        QVERIFY(window->isVisible());
        // The launch screen's look, grabbed before the app takes over.
        const QImage launchLook = window->grab().toImage();

        launchApp(m_delegate, {}, window);
        QVERIFY(splash());
        QVERIFY(!screen || screen->isHidden());
        QCOMPARE(splash()->animationView()->currentFrame(), 0);
        // The splash at frame 0 draws the same pixels as the launch screen, so the switch shows no
        // change.
        QCOMPARE(window->grab().toImage(), launchLook);
        // The launch screen is deleted afterwards, so the guarded pointer goes null.
        QTRY_VERIFY(!screen);
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
    }

    // The logo the animation stands in for is read only if it is shown.
    void hiddenLogoIsNeverRead()
    {
        answerStartUp();
        launch();
        QVERIFY(splash()->logoImageView()->isHidden());
        // Hidden, the logo has never loaded its image.
        QVERIFY(splash()->logoImageView()->pixmap().isNull());
        splash()->logoImageView()->show();
        // Shown, it loads its image.
        QVERIFY(!splash()->logoImageView()->pixmap().isNull());
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
    }

    void leavingTheSplashPausesTheAnimation()
    {
        answerStartUp();
        launch();
        QTRY_VERIFY(splash() && splash()->animationView());
        QVERIFY(splash()->animationView()->isAnimationPlaying());
        QVERIFY(splash()->logoImageView()->isHidden());
        // The animation sits exactly where the hidden logo would.
        QCOMPARE(splash()->animationView()->geometry(), splash()->logoImageView()->geometry());
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        // Once Sign In covers the splash, the animation no longer plays.
        QVERIFY(!splash()->animationView()->isAnimationPlaying());
    }

    // The country answer comes while the inbox waits for its orders: the
    // indicator the inbox showed stays until the inbox's own answer.
    void countryAnswerLeavesOthersIndicatorAlone()
    {
        signIn();
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        // A stored copy lets the container open before the countries answer.
        Repository::device().saveObject(countries().toVariantMap(), Repository::DeviceSpecific::servicedCountry);
        QJsonObject fresh = countries();
        // The fresh answer differs in its count, so its arrival on disk shows.
        fresh.insert(u"count"_qs, 2);
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        m_server.on("GET", "/countries/", success(fresh).heldBack());
        const QJsonObject empty{{u"count"_qs, 0}, {u"results"_qs, QJsonArray()}};
        // The inbox's list is held, so its indicator stays up.
        m_server.on("GET", "/orders/inprogress/", success(empty).heldBack());
        launch();
        QTRY_VERIFY(container());
        QTRY_VERIFY(!m_server.requests("GET", "/orders/inprogress/").isEmpty());
        QVERIFY(ActivityIndicator::shared().isShown());
        // Still the stored copy before the countries' answer is let through.
        QCOMPARE(Repository::device().objectForKey(Repository::DeviceSpecific::servicedCountry).toMap(),
                 countries().toVariantMap());

        QTRY_COMPARE(m_server.heldBackCount("GET", "/countries/"), 1);
        QCOMPARE(m_server.release("GET", "/countries/"), 1);
        QTRY_COMPARE(Repository::device().objectForKey(Repository::DeviceSpecific::servicedCountry).toMap(),
                     fresh.toVariantMap());
        // The inbox's own list still waits for its answer and holds its
        // lock; the reload the hand-over asks for besides holds none.
        const int inboxRequests = int(m_server.requests("GET", "/orders/inprogress/").size());
        // One lock, the inbox's; the hand-over's reload holds none.
        QCOMPARE(ActivityIndicator::shared().lockCount(), 1);
        QVERIFY(ActivityIndicator::shared().isShown());
        QTRY_COMPARE(m_server.heldBackCount("GET", "/orders/inprogress/"), inboxRequests);
        // All list requests held are let through at once.
        QCOMPARE(m_server.release(), inboxRequests);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        // No lock is left behind once the inbox is answered.
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
    }

    void sessionExpiryPutsSignInBackAsRoot()
    {
        answerStartUp();
        launch();
        QTRY_VERIFY(dynamic_cast<SignInViewController *>(topOfSplashStack()));
        // A lock held as the session expires; the expiry must clear it.
        ActivityIndicator::shared().lockView();
        SessionExpiryHandler::sessionExpired();
        auto *navigation = dynamic_cast<AppNavigationController *>(window()->rootViewController());
        QVERIFY(navigation);
        // Sign In alone is the stack's root: the splash is gone.
        QCOMPARE(navigation->viewControllers().size(), 1);
        QVERIFY(dynamic_cast<SignInViewController *>(navigation->viewControllers().first()));
        // The indicator the lock held is hidden by the expiry.
        QVERIFY(!ActivityIndicator::shared().isShown());
    }
};

// Builds the application object and runs each private slot above as a test, with init and cleanup
// around each.
QTEST_MAIN(tst_Splash)
#include "tst_Splash.moc"
