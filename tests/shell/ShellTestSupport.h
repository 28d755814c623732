#pragma once

// Shared set-up of the shell tests, which run the app's own delegate: the API
// base address points at a loopback server, the stores live in a temporary
// folder, the keychain is in memory, the network counts as reachable,
// location comes from a fake source and the desktop's store links are caught
// instead of opened. The answer envelopes are the scene tests' own.

#include <QApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "core/DeviceRepository.h"
#include "core/LocationManager.h"
#include "core/MVDataHandler.h"
#include "core/Order.h"
#include "core/Repository.h"
#include "core/SchedulingLocationDetails.h"
#include "core/TokenManager.h"
#include "core/UserCurrentCountryCode.h"
#include "core/UserRepository.h"
#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/CancelOrderCommentsView.h"
#include "network/RequestManager.h"
#include "network/SessionExpiryHandler.h"
#include "network/TokenAdapter.h"
#include "platform/foundation/CarrierInfo.h"
#include "platform/foundation/DeviceLocale.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/LocationProvider.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/ReverseGeocoder.h"
#include "platform/http/HttpSession.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWindow.h"
#include "scenes/Inbox/InProgressTableViewCell.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "shell/AppDelegate.h"
#include "shell/SplashViewController.h"
#include "support/LoopbackHttpServer.h"
#include "support/SceneTestEnvironment.h"

namespace ShellTest {

// A location source whose permission and positions the test decides.
class FakeLocationProvider final : public LocationProvider
{
public:
    AuthorizationStatus status = AuthorizationStatus::Denied;
    bool enabled = true;
    int starts = 0;
    int stops = 0;

    AuthorizationStatus authorizationStatus() const override { return status; }
    bool locationServicesEnabled() const override { return enabled; }
    void requestWhenInUseAuthorization() override {}
    void setDesiredAccuracyBest() override {}
    void startUpdatingLocation() override { ++starts; }
    void stopUpdatingLocation() override { ++stops; }
};

inline FakeLocationProvider *&fakeLocation()
{
    static FakeLocationProvider *provider = nullptr;
    return provider;
}

// A geocoder that answers with the code the test sets (nullopt: error).
struct FakeGeocoding
{
    std::optional<std::optional<QString>> answer;  // outer nullopt: error
    int lookups = 0;
};

inline FakeGeocoding &fakeGeocoding()
{
    static FakeGeocoding geocoding;
    return geocoding;
}

class FakeReverseGeocoder final : public ReverseGeocoder
{
public:
    void reverseGeocode(const QGeoCoordinate &, Completion completion) override
    {
        ++fakeGeocoding().lookups;
        const auto answer = fakeGeocoding().answer;
        QMetaObject::invokeMethod(
            qApp,
            [completion = std::move(completion), answer] {
                if (!answer) {
                    completion({}, PlatformError{QStringLiteral("kCLErrorDomain"), 2, QStringLiteral("network")});
                    return;
                }
                Placemark place;
                place.isoCountryCode = *answer;
                completion({place}, std::nullopt);
            },
            Qt::QueuedConnection);
    }
};

// Catches the store links the splash opens.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

inline UrlCatcher &urlCatcher()
{
    static UrlCatcher catcher;
    return catcher;
}

// Once, from initTestCase, first: standard paths in test mode and the push
// token file in pushFolder, never the user's own.
inline bool isolatePaths(const QTemporaryDir &pushFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    if (!pushFolder.isValid())
        return false;
    RemoteNotificationCenter::current().setTokenFilePath(pushFolder.filePath(QStringLiteral("token")));
    return true;
}

// Once, from initTestCase, before anything reads the base address.
inline bool start(LoopbackHttpServer &server, QTemporaryDir &documents)
{
    if (!server.listen() || !documents.isValid())
        return false;
    DocumentsFolder::setOverridePath(documents.path());
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    CarrierInfo::setSubscriberIsoCountryCode(std::nullopt);
    DeviceLocale::setCountryCodeOverride(std::optional<QString>(QStringLiteral("AE")));
    LocationManager::setProviderFactory([] {
        fakeLocation() = new FakeLocationProvider;
        return fakeLocation();
    });
    ReverseGeocoder::setFactory([] { return std::make_unique<FakeReverseGeocoder>(); });
    QDesktopServices::setUrlHandler(QStringLiteral("appstream"), &urlCatcher(), "open");
    // The application object follows the window's activation from here on.
    UIApplication::shared()->finishLaunching({});
    (void)LocationManager::shared();
    return Zuvel_Keys::setApiBaseUrlForTesting(server.baseUrl());
}

// Signed out, first launch: nothing stored, location denied.
inline void resetState()
{
    TokenManager::clearData();
    Repository::user().clearUserData();
    for (auto key : {Repository::DeviceSpecific::deviceId, Repository::DeviceSpecific::servicedCountry,
                     Repository::DeviceSpecific::appUsedOnce, Repository::DeviceSpecific::deviceToken,
                     Repository::DeviceSpecific::email})
        Repository::device().removeObjectForKey(key);
    MVDataHandler::shared().setAppServiceCountry(std::nullopt);
    setUserCurrentCountryCode(QString());
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    fakeLocation()->status = LocationProvider::AuthorizationStatus::Denied;
    fakeLocation()->enabled = true;
    fakeGeocoding() = {};
    urlCatcher().opened.clear();
    ActivityIndicator::shared().reset();
}

// Every screen and window a test made goes away; splash screens that outlived
// their window stop observing.
inline void releaseScreens()
{
    UIApplication::shared()->setDelegate(nullptr);
    UIApplication::shared()->setKeyWindow(nullptr);
    // Windows first: what their screens own that has no parent (a screen
    // kept for the next visit, a cell that only measures) goes with them.
    QList<QPointer<QWidget>> widgets;
    for (QWidget *widget : QApplication::topLevelWidgets())
        widgets.append(widget);
    std::stable_partition(widgets.begin(), widgets.end(),
                          [](const QPointer<QWidget> &widget) { return qobject_cast<UIWindow *>(widget.data()); });
    for (const QPointer<QWidget> &widget : std::as_const(widgets))
        delete widget.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Launches the app as main does: its own delegate, made the application's,
// with window (a new one unless given).
inline AppDelegate *launchApp(std::unique_ptr<AppDelegate> &delegate, const QVariantMap &options = {},
                              UIWindow *window = nullptr)
{
    delegate = std::make_unique<AppDelegate>();
    delegate->setWindow(window ? window : new UIWindow);
    UIApplication::shared()->setDelegate(delegate.get());
    delegate->didFinishLaunchingWithOptions(UIApplication::shared(), options);
    return delegate.get();
}

// The screen of type T that shows in window, if any.
template<typename T>
T *shownScreen(UIWindow *window)
{
    const QList<T *> found = window->findChildren<T *>();
    for (T *candidate : found) {
        if (candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

// Every request sent so far answered, and no token refresh under way.
inline bool noRequestPending()
{
    return RequestManager::sharedInstance().manager().pendingRequestCount() == 0
        && !RequestManager::sharedInstance().tokenAdapter().isRefreshing();
}

// Every request sent so far answered, the waits over; a wait that ended
// hears its outcome in the next turn, which is had here too.
inline void settle()
{
    QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0);
    QTRY_VERIFY(noRequestPending());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// From cleanup: the screens and the delegate gone, and the server's script
// with them; a request it did not expect fails the test.
inline void closeApp(std::unique_ptr<AppDelegate> &delegate, LoopbackHttpServer &server)
{
    releaseScreens();
    delegate.reset();
    const QStringList unexpected = server.unexpectedRequests();
    server.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
}

using SceneTest::success;

inline ScriptedAnswer failure(int status, const QString &message, int code)
{
    // The server sends its code as text.
    return SceneTest::failure(status, message, QString::number(code));
}

// The tokens a sign-in answers with.
inline QJsonObject tokenSet()
{
    return QJsonObject{{QStringLiteral("token"), QStringLiteral("tok")},
                       {QStringLiteral("access_token"), QStringLiteral("ACCESS-1")},
                       {QStringLiteral("id_token"), QStringLiteral("ID-1")},
                       {QStringLiteral("refresh_token"), QStringLiteral("REFRESH-1")}};
}

// Signed in on an earlier run: the pair ACCESS-1 and REFRESH-1 kept, the
// app used before.
inline void storeSignIn()
{
    TokenManager::storeToken(QStringLiteral("ACCESS-1"), TokenKey::authToken);
    TokenManager::storeToken(QStringLiteral("REFRESH-1"), TokenKey::refreshToken);
    Repository::device().saveObject(true, Repository::DeviceSpecific::appUsedOnce);
}

// The tokens a refresh answers with.
inline QJsonObject tokenPair(const QString &access, const QString &refresh)
{
    return QJsonObject{{QStringLiteral("access_token"), access}, {QStringLiteral("refresh_token"), refresh}};
}

inline QJsonObject countries()
{
    return QJsonObject{
        {QStringLiteral("count"), 1},
        {QStringLiteral("results"),
         QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("OM")},
                                {QStringLiteral("name"), QStringLiteral("Oman")},
                                {QStringLiteral("is_serviceable"), true}}}},
    };
}

// An order to schedule and the point chosen for it, as the location screen
// hands them on to the time-slot screen.
inline Order orderToSchedule()
{
    Order order;
    order.tracking_number = QStringLiteral("ZV-7001");
    order.so_number = QStringLiteral("SO-7001");
    order.client_id = QStringLiteral("7");
    order.client_name = QStringLiteral("Acme Stores");
    order.business_type = QStringLiteral("B2C");
    return order;
}

inline SchedulingLocationDetails deliveryPoint()
{
    SchedulingLocationDetails point;
    point.lat = QStringLiteral("23.6012");
    point.lng = QStringLiteral("58.5461");
    point.geofence_code = QStringLiteral("MCT-01");
    point.addressLine = QStringLiteral("12 Harbour Road, Muttrah");
    point.comments = QStringLiteral("Blue gate");
    return point;
}

// The days and slots offered for it: two days of one slot each.
inline QJsonObject timeSlotsOffered()
{
    const QJsonArray offered{QJsonObject{{QStringLiteral("timeslot"), QStringLiteral("09:00:00_12:00:00")},
                                         {QStringLiteral("timeslot_id"), QStringLiteral("S1")},
                                         {QStringLiteral("resource_ids"), QJsonArray{3}}}};
    const auto day = [&offered](const char *date, const char *name) {
        return QJsonObject{{QStringLiteral("date"), QString::fromLatin1(date)},
                           {QStringLiteral("day"), QString::fromLatin1(name)},
                           {QStringLiteral("slots"), offered}};
    };
    return QJsonObject{{QStringLiteral("timeslots"), QJsonArray{day("2030-05-02", "Thu"), day("2030-05-03", "Fri")}}};
}

inline QJsonObject noUpdate()
{
    return QJsonObject{{QStringLiteral("update"), QJsonObject{{QStringLiteral("update_flag"), 1},
                                                              {QStringLiteral("update_msg"), QStringLiteral("")}}}};
}

// The side-menu container at the window's root, while it is there.
inline SideMenuController *container(UIWindow *window)
{
    return dynamic_cast<SideMenuController *>(window->rootViewController());
}

// The side menu of the container, while it is there.
inline LeftSlideMenuViewController *sideMenu(UIWindow *window)
{
    SideMenuController *menu = container(window);
    return menu ? qobject_cast<LeftSlideMenuViewController *>(menu->leftViewController()) : nullptr;
}

// The inbox at the bottom of the container's main stack.
inline MVInboxListViewController *inbox(UIWindow *window)
{
    SideMenuController *menu = container(window);
    const auto *navigation = menu ? dynamic_cast<UINavigationController *>(menu->mainViewController()) : nullptr;
    return navigation ? dynamic_cast<MVInboxListViewController *>(navigation->viewControllers().value(0)) : nullptr;
}

// The alerts on screen, bottom first.
inline QList<UIAlertController *> alerts(UIWindow *window)
{
    return UIAlertController::presentedAlerts(window);
}

// The cancel's reason overlay over the window, while it is there.
inline CancelOrderCommentsView *reasonOverlay(UIWindow *window)
{
    for (QWidget *view : window->subviews()) {
        if (auto *overlay = qobject_cast<CancelOrderCommentsView *>(view))
            return overlay;
    }
    return nullptr;
}

// The inbox's card of an order in progress, laid out.
inline InProgressTableViewCell *inProgressCard(UIWindow *window, int row)
{
    UITableView *table = inbox(window)->ordersInProgressTableView();
    table->layoutIfNeeded();
    return qobject_cast<InProgressTableViewCell *>(table->cellForRowAt({0, row}));
}

// The orders the inbox lists in progress, if it shows.
inline QStringList listedInProgress(UIWindow *window)
{
    QStringList numbers;
    MVInboxListViewController *shown = inbox(window);
    if (!shown)
        return numbers;
    for (const QList<Orders> &orders : {shown->notScheduledOrders(), shown->scheduledOrders()}) {
        for (const Orders &order : orders)
            numbers.append(order.tracking_number);
    }
    return numbers;
}

// The orders in progress as the orders store keeps them.
inline QStringList storedInProgress()
{
    QStringList numbers;
    const std::optional<JsonData> kept = Repository::user().jsonDataForKey(Repository::UserSpecific::inProgressOrders);
    if (!kept)
        return numbers;
    for (const QJsonValue &order : kept->toObject().value(QStringLiteral("orders")).toArray())
        numbers.append(order.toObject().value(QStringLiteral("tracking_number")).toString());
    return numbers;
}

// Whether object is ancestor or lies within it.
inline bool isIn(const QObject *object, const QObject *ancestor)
{
    for (; object; object = object->parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

// The app as main starts it, its start answered, the window active with the
// keyboard in use: up to the sign-in screen or, signed in, the inbox with
// its list of orders in progress. Routes the test scripted before come
// first.
inline void launchTo(std::unique_ptr<AppDelegate> &delegate, LoopbackHttpServer &server, bool signedIn,
                     const QStringList &inProgress = {})
{
    server.on("POST", "/device/", success(QJsonObject{{QStringLiteral("device_id"), QStringLiteral("DEV-1")}}));
    server.on("GET", "/appupdate/", success(noUpdate()));
    server.on("GET", "/countries/", success(countries()));
    server.on("POST", "/devicetoken/", success(QJsonObject{{QStringLiteral("message"), QStringLiteral("ok")}}));
    if (signedIn) {
        storeSignIn();
        // The pair is refreshed at launch, once: a test's own routes for
        // the refreshes that follow answer those.
        server.on("POST", "/login/refresh/", success(tokenPair(QStringLiteral("ACCESS-1"), QStringLiteral("REFRESH-1"))), 1);
        server.on("GET", "/orders/inprogress/", success(SceneTest::inProgressOrders(inProgress, false)));
    }
    UIWindow *window = launchApp(delegate)->window();
    QVERIFY(QTest::qWaitForWindowActive(window));
    if (signedIn) {
        QTRY_VERIFY(inbox(window));
        QTRY_VERIFY(!inbox(window)->ordersInProgressTableView()->visibleCells().isEmpty() || inProgress.isEmpty());
    } else {
        QTRY_VERIFY(shownScreen<SignInViewController>(window));
    }
    settle();
    window->setKeyboardInUse(true);
}

} // namespace ShellTest
