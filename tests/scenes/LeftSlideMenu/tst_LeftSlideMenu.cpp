/*
 * Tests the left slide menu inside a SideMenuController, with a loopback HTTP server standing in
 * for the API. Each test first stores sign-in tokens and builds a container with an orders
 * navigation stack as main and the menu on the left. It then taps menu rows, drives alerts, posts
 * notifications or sends keys. Finally it checks which main controller is installed, whether the
 * menu is open, what the server was asked, and what the token store and repository still hold.
 * initTestCase points app data at a temporary directory and the API at the server. cleanup
 * collects requests the server did not expect, resets the server, dismisses alerts, replaces the
 * window root and resets the shared activity indicator, so every test starts from the same state.
 */
#include <QtTest>

#include <QAccessible>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>

#include "core/MVDataHandler.h"
#include "core/Repository.h"
#include "core/TokenManager.h"
#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIWindow.h"
#include "scenes/LeftSlideMenu/LeftMenuTableViewCell.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"
#include "scenes/RemotePage/RemotePageViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "kit/SideMenuContainer.h"
#include "support/LoopbackHttpServer.h"
#include "support/SceneTestEnvironment.h"
#include "support/WebPageText.h"

using namespace Qt::StringLiterals;

namespace {

// Pixels in rect of image close to white: what a row's white title paints.
int whitePixels(const QImage &image, const QRect &rect)
{
    // Counts pixels whose red, green and blue are all above 230, so (240, 240, 240) counts and
    // (240, 240, 200) does not. The rect is clipped to the image first, so a cell reaching past
    // the grab reads no pixel outside it.
    int count = 0;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 230 && c.green() > 230 && c.blue() > 230 ? 1 : 0;
        }
    }
    return count;
}

// The innermost screen a container's main view controller shows.
UIViewController *rootOf(UIViewController *main)
{
    // Returns the first controller of a navigation stack. It returns null when main is not a
    // UINavigationController or its stack is empty, because QList::value(0) yields a null pointer
    // there.
    auto *navigation = qobject_cast<UINavigationController *>(main);
    return navigation ? navigation->viewControllers().value(0) : nullptr;
}

} // namespace

// Registers ScriptedAnswer with the meta-type system so it can be a QTest data column in the
// data-driven tests.
Q_DECLARE_METATYPE(ScriptedAnswer)

class tst_LeftSlideMenu : public QObject
{
    Q_OBJECT

private:
    // Temporary directory used as XDG_DATA_HOME, so stored data goes into it rather than the real
    // user directory.
    QTemporaryDir m_data;
    LoopbackHttpServer m_server;
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
    UIWindow *m_window = nullptr;
    // QPointer members clear themselves if their controller is destroyed, so later reads see null
    // rather than a freed object.
    QPointer<SideMenuController> m_container;
    QPointer<LeftSlideMenuViewController> m_menu;
    QPointer<UIViewController> m_orders;

    // The container as a signed-in start builds it: the orders as main, the
    // menu on the left.
    void buildContainer()
    {
        // The menu is given the orders stack as its main before the container exists; choosing My
        // orders later installs exactly this stack again.
        m_menu = ViewController::slideMenuViewController();
        m_orders = new AppNavigationController(new UIViewController);
        m_menu->setMainViewController(m_orders);
        m_container = new SideMenuController(m_orders, m_menu);
        m_window->setRootViewController(m_container);
        // Loads the menu's view at once so table() can find the table by object name before the
        // menu is ever opened.
        m_menu->loadViewIfNeeded();
    }

    // A device id is stored as well as the user data, so verifySignedOut can show that signing out
    // keeps it while the tokens and e-mail go.
    static void signIn()
    {
        TokenManager::storeToken(u"access-token"_s, TokenKey::authToken);
        TokenManager::storeToken(u"refresh-token"_s, TokenKey::refreshToken);
        Repository::user().saveObject(u"someone@example.org"_s, Repository::UserSpecific::email);
        Repository::device().saveObject(u"device-1"_s, Repository::DeviceSpecific::deviceId);
    }

    // Null until the menu's view is loaded, because the table is found among the menu's children
    // by object name.
    UITableView *table() const { return m_menu->findChild<UITableView *>(u"menuTableView"_s); }

    // Opens the menu first, as a person would. Row 0 is the 200-high header, so the item with raw
    // value n sits at row n + 1.
    void choose(LeftMenu item)
    {
        m_container->openLeft();
        table()->tapRowAt({0, rawValue(item) + 1});
    }

    // Signed out means: both tokens and the e-mail removed, the device id kept, and the
    // container's main replaced by the menu's sign-in stack whose root is a SignInViewController.
    void verifySignedOut()
    {
        QVERIFY(!TokenManager::token(TokenKey::authToken));
        QVERIFY(!TokenManager::token(TokenKey::refreshToken));
        QVERIFY(!Repository::user().objectForKey(Repository::UserSpecific::email).isValid());
        QCOMPARE(Repository::device().objectForKey(Repository::DeviceSpecific::deviceId).toString(), u"device-1"_s);
        QVERIFY(m_menu->signInController());
        QCOMPARE(m_container->mainViewController(), m_menu->signInController());
        QVERIFY(dynamic_cast<SignInViewController *>(rootOf(m_menu->signInController())));
    }

    // After a sign-out the menu does not open again, whatever asks for it.
    void verifyMenuStaysClosed()
    {
        // Polled because the menu may still be closing when the sign-out completes.
        QTRY_VERIFY(!m_container->isLeftOpen());
        QVERIFY(m_container->isLeftMenuLocked());
        m_container->toggleLeft();   // what the menu button does
        QVERIFY(!m_container->isLeftOpen());
        m_container->openLeft();
        QVERIFY(!m_container->isLeftOpen());
        // Even re-adding the edge gestures, as a stack's root appearing does, must leave them
        // disabled and the edge area hidden.
        m_container->addLeftGestures();   // what a stack does when it shows its root
        QVERIFY(!m_container->leftGesturesEnabled());
        const QWidget *edge = m_container->findChild<QWidget *>(u"menuEdgeArea"_s);
        QVERIFY(!edge || !edge->isVisible());
        QVERIFY(!table()->isVisibleTo(m_menu));
    }

private slots:
    // XDG_DATA_HOME and the API base URL are set before the app delegate is created, so everything
    // it builds uses the temporary directory and the loopback server.
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        QVERIFY(m_server.listen());
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(m_server.baseUrl()));
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_window = m_app->window();
        m_app->show();
    }

    // Destroys the app delegate and its window; m_window is cleared so no later code uses the gone
    // window.
    void cleanupTestCase()
    {
        m_app.reset();
        m_window = nullptr;
    }

    void init()
    {
        // The profile screen asks for the profile when it first shows.
        m_server.on("GET", "/profile/",
                    SceneTest::success(QJsonObject{{u"first_name"_s, u"Someone"_s}, {u"email"_s, u"someone@example.org"_s}}));
        // Tokens are stored before the container is built, so the menu starts in the signed-in
        // state.
        signIn();
        buildContainer();
    }

    void cleanup()
    {
        // Unexpected requests are read before reset, which clears the server's state. The QVERIFY2
        // comes last because a failing check returns from the function, and every other step must
        // still run.
        const QStringList unexpected = m_server.unexpectedRequests();
        m_server.reset();
        for (UIAlertController *alert : UIAlertController::presentedAlerts(m_window))
            alert->dismiss(false);
        // A fresh plain root replaces the container, so the next test's buildContainer starts on
        // an empty window.
        m_window->setRootViewController(new UIViewController);
        ActivityIndicator::shared().reset();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    }

    // Expects one section of six rows: a 200-high header and five 44-high item rows labelled in
    // menu order, with My orders as the initial last selection.
    void rowsAndHeights()
    {
        UITableView *menuTable = table();
        QVERIFY(menuTable);
        QCOMPARE(menuTable->numberOfSections(), 1);
        QCOMPARE(menuTable->numberOfRowsInSection(0), 6);
        QCOMPARE(menuTable->rectForRowAt({0, 0}).height(), 200);
        const QStringList keys{u"My_Orders"_s, u"Profile_Title"_s, u"Support_Title"_s, u"About_Title"_s,
                               u"Signout_Title"_s};
        // The window is made tall and the menu opened and laid out before any cell is fetched, so
        // each item row can hand back a LeftMenuTableViewCell.
        m_window->resize(375, 900);
        m_container->openLeft();
        QTRY_VERIFY(menuTable->isVisible());
        menuTable->layoutIfNeeded();
        for (int row = 1; row <= 5; ++row) {
            QCOMPARE(menuTable->rectForRowAt({0, row}).height(), 44);
            auto *cell = qobject_cast<LeftMenuTableViewCell *>(menuTable->cellForRowAt({0, row}));
            QVERIFY2(cell, qPrintable(u"row %1"_s.arg(row)));
            QCOMPARE(cell->menuLabel()->text(), localized(keys.at(row - 1)));
        }
        QCOMPARE(m_menu->lastSelectedMenu(), LeftMenu::main);
    }

    // As after a verified sign-in: the container the app builds swapped in
    // over a root on screen with the cross-dissolve, the menu never shown
    // before the menu button opens it.
    void itemsShowAfterTheRootSwap()
    {
        // The container built by SideMenuContainer asks for the in-progress orders; an empty
        // successful answer satisfies it without an unexpected request.
        const QJsonObject noOrders{{u"count"_s, 0}, {u"results"_s, QJsonArray()}};
        m_server.on("GET", "/orders/inprogress/",
                    ScriptedAnswer::json(200, QJsonObject{{u"status"_s, u"success"_s}, {u"data"_s, noOrders}}));
        m_window->resize(375, 667);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY(m_container->isVisible());

        // Replaces the test-built container with the one the app builds, sized for the window
        // width, and re-points the members at it.
        SideMenuController *container = SideMenuContainer::create(m_window->width());
        m_window->setRootViewController(container, UIWindow::RootTransition::CrossDissolve);
        m_container = container;
        m_menu = qobject_cast<LeftSlideMenuViewController *>(container->leftViewController());
        QVERIFY(m_menu);
        // The cross-dissolve overlay is gone once the transition has finished; only then is the
        // new container alone on screen.
        QTRY_VERIFY(!m_window->findChild<QWidget *>(u"__crossDissolve"_s));
        QTRY_VERIFY(m_server.requestCount() > 0);
        QVERIFY(TokenManager::token(TokenKey::authToken));

        container->toggleLeft();   // what the menu button does
        QTRY_VERIFY(container->isLeftOpen());
        UITableView *menuTable = table();
        QVERIFY(menuTable);
        QTRY_VERIFY(menuTable->isVisible());
        // Fully open: the main screen has moved the whole menu width aside.
        QTRY_COMPARE(container->mainViewController()->mapTo(container, QPoint()).x(),
                     int(SideMenuContainer::leftWidthFor(375)));

        const QStringList keys{u"My_Orders"_s, u"Profile_Title"_s, u"Support_Title"_s, u"About_Title"_s,
                               u"Signout_Title"_s};
        // One grab of the menu serves every row. Each cell must lie inside the menu, have the
        // expected height and paint more than 20 near-white pixels, which shows its white title or
        // header content was drawn.
        const QImage shot = m_menu->grab().toImage();
        for (int row = 0; row <= 5; ++row) {
            const QString name = u"row %1"_s.arg(row);
            UITableViewCell *cell = menuTable->cellForRowAt({0, row});
            QVERIFY2(cell, qPrintable(name));
            QVERIFY2(cell->isVisible(), qPrintable(name));
            const QRect inMenu(cell->mapTo(m_menu, QPoint()), cell->size());
            QVERIFY2(m_menu->rect().contains(inMenu), qPrintable(name));
            QCOMPARE(inMenu.height(), row == 0 ? 200 : 44);
            QVERIFY2(whitePixels(shot, inMenu) > 20, qPrintable(name));
            if (row > 0) {
                auto *item = qobject_cast<LeftMenuTableViewCell *>(cell);
                QVERIFY2(item, qPrintable(name));
                QCOMPARE(item->menuLabel()->text(), localized(keys.at(row - 1)));
                QVERIFY2(item->menuLabel()->isVisible(), qPrintable(name));
            }
        }
    }

    void itemsInstallTheirScreen_data()
    {
        QTest::addColumn<int>("item");
        QTest::newRow("profile") << rawValue(LeftMenu::profile);
        QTest::newRow("support") << rawValue(LeftMenu::support);
        QTest::newRow("about") << rawValue(LeftMenu::about);
    }

    void itemsInstallTheirScreen()
    {
        QFETCH(int, item);
        // The data rows hold raw values, so the enum is rebuilt here; every row names an existing
        // item, so the optional is dereferenced directly.
        const LeftMenu menu = *leftMenuFromRawValue(item);
        // Both static pages are stubbed because choosing support or about makes its page screen
        // request its HTML.
        m_server.on("GET", "/static/en_support.html", ScriptedAnswer::raw(200, "<p>Support</p>", "text/html"));
        m_server.on("GET", "/static/about.html", ScriptedAnswer::raw(200, "<p>About</p>", "text/html"));
        // The expected controller is taken from the menu itself, so the check is identity: the
        // menu installs its own kept instance, not a new one.
        UIViewController *expected = menu == LeftMenu::profile   ? m_menu->profileViewController()
                                     : menu == LeftMenu::support ? m_menu->supportViewController()
                                                                 : m_menu->aboutViewController();
        QVERIFY(expected);
        for (int round = 0; round < 2; ++round) {   // the same screen again, and the menu closes each time
            choose(menu);
            QCOMPARE(m_container->mainViewController(), expected);
            QTRY_VERIFY(!m_container->isLeftOpen());
            QCOMPARE(m_menu->lastSelectedMenu(), menu);
        }
        // Choosing My orders brings back the same orders stack, and any activity indicator shown
        // by a page load goes away.
        choose(LeftMenu::main);
        QCOMPARE(m_container->mainViewController(), m_orders.data());
        QTRY_VERIFY(!m_container->isLeftOpen());
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
    }

    void pagesAreFetchedOnceEach()
    {
        m_server.on("GET", "/static/en_support.html", ScriptedAnswer::raw(200, "<p>Support</p>", "text/html"));
        m_server.on("GET", "/static/about.html", ScriptedAnswer::raw(200, "<p>About</p>", "text/html"));
        QTest::qWait(50);
        // Building the container with an empty orders stack must not have sent any request.
        QCOMPARE(m_server.requestCount(), 0);   // nothing behind the orders
        choose(LeftMenu::support);
        auto *support = qobject_cast<RemotePageViewController *>(rootOf(m_menu->supportViewController()));
        QVERIFY(support);
        // The support page reports back to the menu, which acts as its delegate.
        QCOMPARE(support->delegate(), static_cast<LeftMenuProtocol *>(m_menu.data()));
        QTRY_VERIFY_WITH_TIMEOUT(webPageText(support->aboutWebView()).contains(u"Support"_s), 20000);
        // Going to the orders, back to support and then to about adds only the about fetch; the
        // total of 2 means support was not fetched again.
        choose(LeftMenu::main);
        choose(LeftMenu::support);
        choose(LeftMenu::about);
        QTRY_COMPARE(m_server.requestCount(), 2);
        // The short wait lets a late duplicate request arrive before the per-path counts are
        // taken.
        QTest::qWait(50);
        QCOMPARE(m_server.requests("GET", "/static/en_support.html").size(), 1);
        QCOMPARE(m_server.requests("GET", "/static/about.html").size(), 1);
    }

    // Choosing the page on show again is how a person tries again: a page
    // showing its error page is asked for again and shown; one shown whole,
    // or still on its way, stays as it is. The menu closes each time.
    void choosingAPageAgainTriesAgainAfterItsErrorPage_data()
    {
        QTest::addColumn<ScriptedAnswer>("first");
        QTest::addColumn<int>("requests");
        // A 500 shows the error page, and choosing the page again asks once more, giving 2
        // requests. A page shown whole, or one whose answer never comes, stays at 1 request.
        QTest::newRow("error-page") << ScriptedAnswer::raw(500, "<p>boom</p>", "text/html") << 2;
        QTest::newRow("page-shown") << ScriptedAnswer::raw(200, "<p>Support</p>", "text/html") << 1;
        QTest::newRow("page-loading") << ScriptedAnswer::silence() << 1;
    }
    void choosingAPageAgainTriesAgainAfterItsErrorPage()
    {
        QFETCH(ScriptedAnswer, first);
        QFETCH(int, requests);
        // The first scripted answer is registered for one use, ahead of a lasting 200 answer, so
        // any second request gets the real page.
        m_server.on("GET", "/static/en_support.html", first, 1);
        m_server.on("GET", "/static/en_support.html", ScriptedAnswer::raw(200, "<p>Support</p>", "text/html"));
        choose(LeftMenu::support);
        auto *support = qobject_cast<RemotePageViewController *>(rootOf(m_menu->supportViewController()));
        QVERIFY(support);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(), 1, 20000);
        if (requests == 2)
            QTRY_VERIFY_WITH_TIMEOUT(webPageText(support->aboutWebView()).startsWith(localized(u"An error occured"_s)),
                                     20000);
        else if (!first.neverAnswer)
            QTRY_COMPARE_WITH_TIMEOUT(webPageText(support->aboutWebView()), u"Support"_s, 20000);
        QTRY_VERIFY(!m_container->isLeftOpen());
        // The activity indicator is still up only in the silent case, where the first load never
        // finishes.
        const bool loading = ActivityIndicator::shared().isShown();
        QCOMPARE(loading, bool(first.neverAnswer));

        choose(LeftMenu::support);
        // A load starts as the page is chosen, or none does.
        QCOMPARE(support->holdsLoader(), requests == 2 || loading);
        QCOMPARE(m_container->mainViewController(), m_menu->supportViewController());
        QTRY_VERIFY(!m_container->isLeftOpen());
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(), requests, 20000);
        if (!first.neverAnswer)
            QTRY_COMPARE_WITH_TIMEOUT(webPageText(support->aboutWebView()), u"Support"_s, 20000);
        QCOMPARE(m_server.requestCount(), requests);
        // The web view is still loading only when the first answer never came; otherwise it has
        // finished the page it shows.
        QCOMPARE(support->aboutWebView()->isLoading(), loading);
    }

    // A page left for the orders while a link followed in it loads was not
    // shown whole: chosen again, it loads its own page again, with the
    // loader, and shows it whole. The link's page is not asked for again.
    void aPageLeftWhileItsLinkLoadsLoadsAgainWhenChosenAgain_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("support") << rawValue(LeftMenu::support) << QByteArray("/static/en_support.html");
        QTest::newRow("about") << rawValue(LeftMenu::about) << QByteArray("/static/about.html");
    }
    void aPageLeftWhileItsLinkLoadsLoadsAgainWhenChosenAgain()
    {
        QFETCH(int, item);
        QFETCH(QByteArray, path);
        const LeftMenu menu = *leftMenuFromRawValue(item);
        // The page carries a link whose onfocus handler changes the document title to "link",
        // which lets the test see when keyboard focus reaches the link.
        m_server.on("GET", path,
                    ScriptedAnswer::raw(200,
                                        "<title>page</title><p>Help: <a href=\"next.html\" onfocus=\""
                                            + onceDrawn("document.title = 'link'") + "\">next</a></p>",
                                        "text/html"));
        // The link's target never answers, so following the link leaves a load pending while the
        // page is left.
        m_server.on("GET", "/static/next.html", ScriptedAnswer::silence());
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        choose(menu);
        UIViewController *main = m_container->mainViewController();
        auto *page = qobject_cast<RemotePageViewController *>(rootOf(main));
        QVERIFY(page);
        UIWebView *view = page->aboutWebView();
        QTRY_VERIFY(!m_container->isLeftOpen());
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"page"_s, 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());

        // Return on the page's link, from the keyboard.
        QWidget *menuButton = main->findChild<QWidget *>(u"ic_menu_white"_s);
        QVERIFY(menuButton);
        menuButton->setFocus(Qt::TabFocusReason);
        // From the menu button, Tab moves focus into the web view onto its link, and Return
        // follows the link.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"link"_s, 20000);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requests("GET", "/static/next.html").size(), 1, 20000);
        QTRY_VERIFY(view->isLoading());
        QVERIFY(page->holdsLoader());

        // Leaving for the orders stops the pending load and releases every activity-indicator
        // lock, so the lock count is 0.
        choose(LeftMenu::main);
        QCOMPARE(m_container->mainViewController(), m_orders.data());
        QVERIFY(!view->isLoading());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);

        // Choosing the item again reinstalls the same page controller, which holds the loader
        // again and requests its own page a second time.
        choose(menu);
        QCOMPARE(m_container->mainViewController(), main);
        QVERIFY(page->holdsLoader());
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requests("GET", path).size(), 2, 20000);
        // The view shows what came of the page it was left with until the
        // page loaded again takes its place.
        QTRY_VERIFY_WITH_TIMEOUT(!page->holdsLoader() && !view->isLoading(), 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(webPageText(view), u"Help: next"_s);
        QCOMPARE(view->title(), u"page"_s);
        QCOMPARE(m_server.requests("GET", "/static/next.html").size(), 1);
    }

    void mainWhenLastChosenOnlyCloses()
    {
        m_server.on("GET", "/static/about.html", ScriptedAnswer::raw(200, "<p>About</p>", "text/html"));
        // Installed from outside: the menu still believes the orders are shown.
        m_container->changeMainViewController(m_menu->aboutViewController(), false);
        QTRY_COMPARE(m_server.requestCount(), 1);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        // lastSelectedMenu is still main, so choosing My orders only closes the menu; the about
        // screen installed from outside stays as main.
        choose(LeftMenu::main);
        QCOMPARE(m_container->mainViewController(), m_menu->aboutViewController());
        QTRY_VERIFY(!m_container->isLeftOpen());
        QCOMPARE(m_menu->lastSelectedMenu(), LeftMenu::main);
    }

    // The menu is the only way to the profile, the pages and signing out:
    // opened from the keyboard, a screen reader finds its list named and
    // each row the arrows reach focused and chosen.
    void rowsAreHeardFromTheKeyboard()
    {
        m_window->resize(375, 667);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_orders->setFocus(Qt::TabFocusReason);
        m_container->openLeft();
        UITableView *menuTable = table();
        // Opening the menu moves keyboard focus to the table, so the arrow keys act on it.
        QTRY_COMPARE(QApplication::focusWidget(), menuTable);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(menuTable);
        // The list's accessible name is the localized Menu_Title.
        QCOMPARE(list->text(QAccessible::Name), localized(u"Menu_Title"_s));

        const QStringList keys{u"My_Orders"_s, u"Profile_Title"_s, u"Support_Title"_s, u"About_Title"_s,
                               u"Signout_Title"_s};
        for (int row = 1; row <= 5; ++row) {
            // Focus starts on the header, so the first Down reaches row 1. Each later Down moves
            // one row, and that row's cell must be the list's focused, selected child with its
            // item's name.
            QTest::keyClick(menuTable, Qt::Key_Down);
            QAccessibleInterface *item = QAccessible::queryAccessibleInterface(menuTable->cellForRowAt({0, row}));
            QCOMPARE(list->focusChild(), item);
            QCOMPARE(item->text(QAccessible::Name), localized(keys.at(row - 1)));
            QVERIFY(item->state().focused);
            QVERIFY(item->state().selected);
        }
    }

    void headerRowDoesNothing()
    {
        m_container->openLeft();
        // A tap on the header row neither changes the main screen nor raises an alert, and the
        // last selection stays My orders.
        table()->tapRowAt({0, 0});
        QCOMPARE(m_container->mainViewController(), m_orders.data());
        QVERIFY(UIAlertController::presentedAlerts(m_window).isEmpty());
        QCOMPARE(m_menu->lastSelectedMenu(), LeftMenu::main);
    }

    void signOutAsksFirst()
    {
        choose(LeftMenu::signout);
        QTRY_COMPARE(UIAlertController::presentedAlerts(m_window).size(), 1);
        UIAlertController *alert = UIAlertController::presentedAlerts(m_window).first();
        // The alert title is an empty string but not a null one.
        QVERIFY(!alert->alertTitle().isNull());
        QCOMPARE(alert->alertTitle(), QString(u""_s));
        QCOMPARE(alert->message(), localized(u"LOG_OUT_MESSGAE"_s));
        QCOMPARE(alert->actions().size(), 2);
        QCOMPARE(alert->actions().at(0).title, localized(u"Ok_Button"_s));
        QCOMPARE(alert->actions().at(0).style, UIAlertAction::Style::Default);
        QCOMPARE(alert->actions().at(1).title, localized(u"Cancel_Button"_s));
        QCOMPARE(alert->actions().at(1).style, UIAlertAction::Style::Cancel);
        QCOMPARE(m_menu->lastSelectedMenu(), LeftMenu::signout);
        QTRY_VERIFY(!m_container->isLeftOpen());

        // Confirming with Ok signs out at once, and the menu then refuses to open from every
        // route.
        QVERIFY(alert->triggerAction(localized(u"Ok_Button"_s)));
        verifySignedOut();
        verifyMenuStaysClosed();
        QTRY_VERIFY(UIAlertController::presentedAlerts(m_window).isEmpty());
    }

    void cancelledSignOutChangesNothing()
    {
        choose(LeftMenu::signout);
        QTRY_COMPARE(UIAlertController::presentedAlerts(m_window).size(), 1);
        // Cancel leaves the tokens, the stored e-mail and the orders screen untouched.
        QVERIFY(UIAlertController::presentedAlerts(m_window).first()->triggerAction(localized(u"Cancel_Button"_s)));
        QTRY_VERIFY(UIAlertController::presentedAlerts(m_window).isEmpty());
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(u"access-token"_s));
        QCOMPARE(Repository::user().objectForKey(Repository::UserSpecific::email).toString(),
                 u"someone@example.org"_s);
        QCOMPARE(m_container->mainViewController(), m_orders.data());
        // lastSelectedMenu is signout now: My orders installs the orders again.
        m_container->changeMainViewController(m_menu->profileViewController(), false);
        choose(LeftMenu::main);
        QCOMPARE(m_container->mainViewController(), m_orders.data());
        m_container->openLeft();
        QTRY_VERIFY(m_container->isLeftOpen());   // the menu still works
    }

    void logoutRequiredSignsOutWithoutAsking()
    {
        // The notification signs out without an alert and leaves lastSelectedMenu at profile, the
        // item chosen before it.
        choose(LeftMenu::profile);
        NotificationCenter::defaultCenter().post(u"LogoutRequired"_s);
        verifySignedOut();
        QVERIFY(UIAlertController::presentedAlerts(m_window).isEmpty());
        QCOMPARE(m_menu->lastSelectedMenu(), LeftMenu::profile);
        verifyMenuStaysClosed();
    }

    void logoutRequiredIsHeardRightAfterTheBuild()
    {
        // Built but not yet shown, the menu's view not loaded: it must listen anyway.
        m_menu = ViewController::slideMenuViewController();
        m_orders = new AppNavigationController(new UIViewController);
        m_menu->setMainViewController(m_orders);
        m_container = new SideMenuController(m_orders, m_menu);
        // The notification is posted while the menu's view is still unloaded, before the container
        // is put on the window.
        QVERIFY(!m_menu->isViewLoaded());
        NotificationCenter::defaultCenter().post(u"LogoutRequired"_s);
        verifySignedOut();
        m_window->setRootViewController(m_container);
        // The container is checked only after its main screen has fully appeared, so
        // appearance-driven code has already run.
        QTRY_COMPARE(m_container->mainViewController()->appearance(), UIViewController::Appearance::Appeared);
        verifyMenuStaysClosed();
    }
};

QTEST_MAIN(tst_LeftSlideMenu)
#include "tst_LeftSlideMenu.moc"
