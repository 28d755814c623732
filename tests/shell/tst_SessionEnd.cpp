#include "ShellTestSupport.h"

#include "kit/AppNavigationController.h"
#include "kit/CancelOrderCommentsView.h"
#include "kit/CustomAlertView.h"
#include "kit/SideMenuContainer.h"
#include "kit/UserInputView.h"
#include "platform/foundation/Bundle.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkService.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UIButton.h"
#include "platform/webview/UIWebView.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/Inbox/SegmentMenuView.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "support/PageStorageProbe.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace ShellTest;

namespace {

const QByteArray kCompleted = "/orders/completed/";

// How a session ends.
enum class Road { Menu, LogoutRequired, ExpiredAccess };

QJsonObject ordersData(const QStringList &trackingNumbers)
{
    QJsonArray orders;
    for (const QString &number : trackingNumbers) {
        orders.append(QJsonObject{{u"tracking_number"_qs, number}, {u"so_number"_qs, QString(u"SO-"_qs + number)},
                                  {u"status_name"_qs, u"Delivered"_qs}, {u"status_code"_qs, u"DLV"_qs},
                                  {u"delivery_isscheduled"_qs, true}});
    }
    return QJsonObject{{u"orders"_qs, orders}};
}

QStringList trackingNumbers(const QList<Orders> &orders)
{
    QStringList numbers;
    for (const Orders &order : orders)
        numbers << order.tracking_number;
    return numbers;
}

ScriptedAnswer page(const QByteArray &body)
{
    return ScriptedAnswer::raw(200, body, "text/html; charset=utf-8");
}

// The title of the page a side-menu item's screen shows.
QString pageTitle(UIViewController *itemScreen)
{
    const auto *view = itemScreen ? itemScreen->findChild<UIWebView *>() : nullptr;
    return view ? view->title() : QString();
}

} // namespace

Q_DECLARE_METATYPE(Road)

// A sign-out ends the session for good: what is still on its way for the
// signed-out account is neither stored nor shown, what it left on the window
// goes, and an expiry met by several requests signs out once.
class tst_SessionEnd : public QObject
{
    Q_OBJECT
private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QTemporaryDir m_pushFolder;
    std::unique_ptr<AppDelegate> m_delegate;

    UIWindow *window() const { return m_delegate->window(); }
    SideMenuController *container() const { return ShellTest::container(window()); }
    MVInboxListViewController *inbox() const { return ShellTest::inbox(window()); }
    LeftSlideMenuViewController *menu() const { return sideMenu(window()); }

    static void signInAs(const QString &accessToken)
    {
        TokenManager::storeToken(accessToken, TokenKey::authToken);
        Repository::device().saveObject(true, Repository::DeviceSpecific::appUsedOnce);
    }

    // Launches the app as main does, signed in, up to the inbox shown in
    // the side-menu container with its in-progress list loaded.
    void launchSignedIn()
    {
        signInAs(u"ACCESS-1"_qs);
        m_server.on("POST", "/device/", success(QJsonObject{{u"device_id"_qs, u"DEV-1"_qs}}));
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        m_server.on("GET", "/countries/", success(countries()));
        m_server.on("GET", "/orders/inprogress/", success(ordersData({})));
        launchApp(m_delegate);
        QTRY_VERIFY(inbox());
        QTRY_VERIFY(noRequestPending());
        QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0);
    }

    void openCompleted()
    {
        QTest::mouseClick(inbox()->segmentMenuView()->deliveredButton(), Qt::LeftButton);
        QVERIFY(inbox()->isOrderCompletedLoaded());
    }

    // The server refuses the access again after a successful refresh: the
    // expired-access road of the request execution.
    void refuseAccess()
    {
        m_server.on("GET", "/profile/", failure(401, u"Expired"_qs, 1005));
        m_server.on("POST", "/login/refresh/",
                    success(tokenPair(u"A2"_qs, u"R2"_qs)));
    }

    static void sendProfileRequest(int *callbacks = nullptr)
    {
        NetworkService().execute(AuthApiRequestBuilder::getUserProfile(
            [callbacks](const std::optional<QJsonObject> &, const AppErrorPtr &) {
                if (callbacks)
                    ++*callbacks;
            }));
    }

    void signOut(Road road)
    {
        switch (road) {
        case Road::Menu: {
            QVERIFY(menu());
            menu()->changeViewController(LeftMenu::signout);
            QTRY_COMPARE(alerts(window()).size(), 1);
            QVERIFY(alerts(window()).first()->triggerAction(localized(u"Ok_Button"_qs)));
            break;
        }
        case Road::LogoutRequired:
            NotificationCenter::defaultCenter().post(u"LogoutRequired"_qs);
            break;
        case Road::ExpiredAccess:
            refuseAccess();
            sendProfileRequest();
            QTRY_VERIFY(!TokenManager::token(TokenKey::authToken));
            break;
        }
        QVERIFY(!TokenManager::token(TokenKey::authToken));
    }

    // The sign-in screen the road leads to is on screen.
    void verifySignInShown(Road road)
    {
        if (road == Road::ExpiredAccess) {
            const auto *navigation = dynamic_cast<UINavigationController *>(window()->rootViewController());
            QVERIFY(navigation);
            QVERIFY(dynamic_cast<SignInViewController *>(navigation->viewControllers().value(0)));
        } else {
            QVERIFY(container());
            const auto *navigation = dynamic_cast<UINavigationController *>(container()->mainViewController());
            QVERIFY(navigation);
            QVERIFY(dynamic_cast<SignInViewController *>(navigation->viewControllers().value(0)));
        }
    }

    // What the alerts on the window say, title and message.
    QStringList toldOnSignIn() const
    {
        QStringList said;
        for (UIAlertController *alert : alerts(window()))
            said << alert->alertTitle() + u": "_qs + alert->message();
        return said;
    }
    // Why a sign-out nobody asked for ended the session, as the sign-in
    // screen says it; nothing for one the person asked for.
    static QStringList told(Road road)
    {
        if (road == Road::Menu)
            return {};
        return {AppDelegate::sessionEndedTitle() + u": "_qs
                + AppDelegate::sessionEndedMessage(SentChanges::Fate::None)};
    }

    static void addRoads()
    {
        QTest::addColumn<Road>("road");
        QTest::newRow("menu") << Road::Menu;
        QTest::newRow("logout-required") << Road::LogoutRequired;
        QTest::newRow("expired-access") << Road::ExpiredAccess;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(isolatePaths(m_pushFolder));
        QVERIFY(start(m_server, m_documents));
    }
    void init()
    {
        resetState();
        Repository::device().saveObject(u"DEV-1"_qs, Repository::DeviceSpecific::deviceId);
        // The pages' service worker. The engine lets a profile that was let
        // go at a sign-out end in its own time: a worker a page of an
        // earlier test registered may still ask for its script meanwhile.
        m_server.on("GET", "/static/worker.js",
                    ScriptedAnswer::raw(200, "self.addEventListener('install', () => self.skipWaiting());",
                                        "text/javascript"));
    }
    void cleanup()
    {
        QTRY_VERIFY(noRequestPending());
        closeApp(m_delegate, m_server);
    }

    void lateAnswerOfASignedOutAccountIsDropped_data() { addRoads(); }
    void lateAnswerOfASignedOutAccountIsDropped()
    {
        QFETCH(Road, road);
        launchSignedIn();
        m_server.on("GET", kCompleted, success(ordersData({u"FIRST-1"_qs, u"FIRST-2"_qs})).heldBack(), 1);
        openCompleted();
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        QVERIFY(!noRequestPending());

        signOut(road);
        verifySignInShown(road);
        m_server.release();
        QTRY_VERIFY(noRequestPending());
        QCoreApplication::processEvents();
        QVERIFY(!Repository::user().objectForKey(Repository::UserSpecific::completedOrders).isValid());
        QVERIFY(!ActivityIndicator::shared().isShown());
        QTRY_COMPARE(toldOnSignIn(), told(road));
        for (UIAlertController *alert : alerts(window()))
            QVERIFY(alert->triggerAction(u"Okay"_qs));
        QTRY_VERIFY(alerts(window()).isEmpty());

        // The next account opens Completed: nothing of the first one shows,
        // not even before its own answer.
        signInAs(u"ACCESS-2"_qs);
        m_server.on("GET", kCompleted, success(ordersData({u"SECOND-1"_qs})).after(300));
        QVERIFY(SideMenuContainer::install(window()->width()));
        QTRY_VERIFY(inbox());
        QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0);
        openCompleted();
        QVERIFY(inbox()->completedOrders().isEmpty());
        QTRY_COMPARE(trackingNumbers(inbox()->completedOrders()), QStringList{u"SECOND-1"_qs});
        const QList<RecordedRequest> completed = m_server.requests("GET", kCompleted);
        QCOMPARE(completed.size(), 2);
        QCOMPARE(completed.last().header("Authorization").value_or(QByteArray()), QByteArray("QVX ACCESS-2"));
    }

    void signOutTakesDownWhatTheSessionLeft_data()
    {
        QTest::addColumn<Road>("road");
        QTest::newRow("logout-required") << Road::LogoutRequired;
        QTest::newRow("expired-access") << Road::ExpiredAccess;
    }
    void signOutTakesDownWhatTheSessionLeft()
    {
        QFETCH(Road, road);
        launchSignedIn();
        // A screen presented over the inbox with an alert that tells
        // something on it, both text overlays and the blocking indicator.
        QPointer<UIViewController> presented = new UIViewController;
        container()->present(presented, false);
        QCOMPARE(window()->presentedViewControllers().size(), 1);
        CustomAlertView::sharedInstance().showAlertView(u"Left over"_qs);
        QCOMPARE(alerts(window()).size(), 1);
        QPointer<QWidget> cancelReason = new CancelOrderCommentsView(window()->rect());
        window()->addSubview(cancelReason);
        QPointer<QWidget> notes = new UserInputView(window()->rect());
        window()->addSubview(notes);
        ActivityIndicator::shared().lockView();

        signOut(road);
        // The alert that tells something is read to its end first: it
        // stays, the wait goes, and nothing else of the account shows.
        QVERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QCOMPARE(alerts(window()).size(), 1);
        UIAlertController *leftOver = alerts(window()).constFirst();
        QCOMPARE(leftOver->message(), u"Left over"_qs);
        QVERIFY(leftOver->isVisible());
        QVERIFY(!window()->rootViewController()->isVisible());
        QVERIFY(presented && !presented->isVisible());
        QVERIFY(cancelReason && !cancelReason->isVisible());
        QVERIFY(notes && !notes->isVisible());
        QVERIFY(leftOver->triggerAction(u"Okay"_qs));
        // Then the rest goes, and sign-in shows.
        QTRY_VERIFY(!window()->isWaitingForAlerts());
        verifySignInShown(road);
        QVERIFY(window()->rootViewController()->isVisible());
        QTRY_VERIFY(!presented);
        QTRY_VERIFY(!cancelReason);
        QTRY_VERIFY(!notes);
        QVERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QVERIFY(window()->subviews().isEmpty());
        // Only what the sign-out itself shows is left: why, once it has
        // had its turn.
        QTRY_COMPARE(toldOnSignIn(), told(road));
        QCOMPARE(window()->presentedViewControllers().size(), told(road).size());
    }

    // What the signed-out account's pages kept (storage, databases, caches,
    // service workers) is not there for the next account's pages; until
    // then a second page of the same origin finds it.
    void signOutDropsWhatPagesKept_data() { addRoads(); }
    void signOutDropsWhatPagesKept()
    {
        QFETCH(Road, road);
        launchSignedIn();
        m_server.on("GET", "/static/en_support.html", page(PageStorageProbe::kKeepingPage));
        m_server.on("GET", "/static/about.html", page(PageStorageProbe::kFindingPage));
        menu()->changeViewController(LeftMenu::support);
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(menu()->supportViewController()), u"written"_qs, 30000);
        menu()->changeViewController(LeftMenu::about);
        // Session storage is the support page's own, and the cookie may be
        // gone already: every load of a page clears the cookies.
        QTRY_VERIFY_WITH_TIMEOUT(pageTitle(menu()->aboutViewController()).startsWith(u"found: "_qs), 30000);
        const QStringList found = pageTitle(menu()->aboutViewController()).mid(7).split(u' ');
        for (const QString &kind : {u"local"_qs, u"indexeddb"_qs, u"cache"_qs, u"worker"_qs})
            QVERIFY2(found.contains(kind), qPrintable(found.join(u' ')));

        signOut(road);
        verifySignInShown(road);
        QTRY_VERIFY(noRequestPending());

        signInAs(u"ACCESS-2"_qs);
        QVERIFY(SideMenuContainer::install(window()->width()));
        QTRY_VERIFY(inbox());
        QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0);
        menu()->changeViewController(LeftMenu::about);
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(menu()->aboutViewController()), u"found: none"_qs, 30000);
        QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0);
    }

    void oneExpiryOneReaction_data()
    {
        QTest::addColumn<bool>("refreshRefused");
        // The side menu signs out on "LogoutRequired"; the expired answers
        // that follow change nothing more.
        QTest::newRow("refresh-refused") << true;
        // Refused again after a refresh: the request execution signs out.
        QTest::newRow("refused-after-refresh") << false;
    }
    void oneExpiryOneReaction()
    {
        QFETCH(bool, refreshRefused);
        launchSignedIn();
        m_server.on("GET", "/profile/", failure(401, u"Expired"_qs, 1005));
        // The refresh is answered once all three refusals are out.
        if (refreshRefused)
            m_server.on("POST", "/login/refresh/", failure(401, u"Refused"_qs, 1005).heldBack());
        else
            m_server.on("POST", "/login/refresh/",
                        success(tokenPair(u"A2"_qs, u"R2"_qs)).heldBack());
        QSignalSpy roots(window(), &UIWindow::rootViewControllerChanged);
        int logoutsSeen = 0;
        NotificationCenter::defaultCenter().addObserver(u"LogoutRequired"_qs, this,
                                                        [&logoutsSeen](const Notification &) { ++logoutsSeen; });
        QPointer<SideMenuController> signedInContainer = container();
        int callbacks = 0;
        for (int i = 0; i < 3; ++i)
            sendProfileRequest(&callbacks);
        QTRY_VERIFY(m_server.requests("GET", "/profile/").size() >= 3);
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        m_server.release();
        QTRY_VERIFY(!TokenManager::token(TokenKey::authToken));
        QTRY_VERIFY(noRequestPending());
        QCoreApplication::processEvents();
        NotificationCenter::defaultCenter().removeObserver(this);

        QCOMPARE(m_server.requests("POST", "/login/refresh/").size(), 1);
        QCOMPARE(callbacks, 0);
        // Told once either way.
        QTRY_COMPARE(toldOnSignIn(), told(Road::ExpiredAccess));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(toldOnSignIn(), told(Road::ExpiredAccess));
        if (refreshRefused) {
            QCOMPARE(logoutsSeen, 1);
            QCOMPARE(roots.size(), 0);
            QCOMPARE(container(), signedInContainer.data());
        } else {
            QCOMPARE(logoutsSeen, 0);
            QCOMPARE(roots.size(), 1);
        }
        verifySignInShown(refreshRefused ? Road::LogoutRequired : Road::ExpiredAccess);
    }
};

QTEST_MAIN(tst_SessionEnd)
#include "tst_SessionEnd.moc"
