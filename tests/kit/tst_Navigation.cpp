/*
 * Checks the app's navigation stack and its helpers by putting a stack on a fresh test app's
 * window, alone, inside a side menu container or presented over another screen, then reading back
 * left bar items, gestures, title views, theme colours, the top screen and the network cookie and
 * cache state. Each test gets a new app delegate from init, and cleanup destroys it, so only
 * process-wide objects such as the appearance, the application and the shared network manager
 * outlive a test. Tests call show only after the stack is fully set up, because the left items are
 * decided when the stack appears.
 */
#include "support/SceneTestEnvironment.h"

#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/UIApplicationHelpers.h"
#include "platform/http/NetworkAccess.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIAppearance.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkDiskCache>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Registered so LeftNavigation values can fill a data column, which QTest::addColumn requires.
Q_DECLARE_METATYPE(LeftNavigation)

class Screen : public UIViewController
{
    Q_OBJECT
};

// Titles itself when it loads, as the app's screens do.
class TitledScreen : public UIViewController
{
    Q_OBJECT
public:
    // The title view exists only once the view loads, so it can be checked only after the window
    // is shown.
    void viewDidLoad() override { setNavigationTitle(this, u"My orders"_qs); }
};

class TestNavigation : public QObject
{
    Q_OBJECT
private slots:
    // A new delegate for each test, so no window, screen or stack carries over from the previous
    // one.
    void init() { m_app = std::make_unique<SceneTest::TestAppDelegate>(); }
    void cleanup()
    {
        // Destroying the delegate first tears down its window and screens; posted deferred
        // deletions are then run here, before the next init builds a new window.
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void menuStackGivesRootMenuAndDeeperScreensBack()
    {
        auto *root = new Screen;
        auto *nav = new AppNavigationController(root);
        m_app->window()->setRootViewController(nav);
        m_app->show();
        // A root in a stack of the default kind gets the menu image, not a back arrow.
        QCOMPARE(root->navigationItem()->leftBarButtonItem()->imageName(), u"ic_menu_white"_qs);

        auto *detail = new Screen;
        // This item is set before the push, so the check below shows that pushing replaces it with
        // an image-only back item.
        detail->navigationItem()->setLeftBarButtonItem(
            UIBarButtonItem::withTitle(u"Own"_qs, UIBarButtonItem::Style::Plain, {}));
        nav->pushViewController(detail, true);
        UIBarButtonItem *back = detail->navigationItem()->leftBarButtonItem();
        QCOMPARE(back->imageName(), u"ic_back"_qs);
        QVERIFY(back->title().isEmpty());
        // Triggering back pops the detail, leaving one screen, and the root still shows the menu
        // item.
        back->trigger();
        QCOMPARE(nav->viewControllers().size(), 1);
        QCOMPARE(root->navigationItem()->leftBarButtonItem()->imageName(), u"ic_menu_white"_qs);
    }

    // The root's left item comes from the stack's kind and replaces any item
    // the screen set for itself; "back" is refused on a root and leaves the
    // screen's own item.
    void rootLeftItemByKind_data()
    {
        QTest::addColumn<LeftNavigation>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("menu") << LeftNavigation::menu << u"menu"_qs;
        QTest::newRow("done") << LeftNavigation::done << u"done"_qs;
        QTest::newRow("back") << LeftNavigation::back << u"own"_qs;
    }
    void rootLeftItemByKind()
    {
        QFETCH(LeftNavigation, kind);
        QFETCH(QString, expected);
        // A root of kind back is a logical error: a release build logs "Logical Error" as
        // critical, which is ignored here so the row can pass, and a development build skips the
        // row.
        if (kind == LeftNavigation::back) {
#ifdef QT_NO_DEBUG
            QTest::ignoreMessage(QtCriticalMsg, "Logical Error");
#else
            QSKIP("a root of kind back halts a development build");
#endif
        }
        auto *root = new Screen;
        root->navigationItem()->setLeftBarButtonItem(
            UIBarButtonItem::withTitle(u"Own"_qs, UIBarButtonItem::Style::Plain, {}));
        auto *nav = new AppNavigationController(root);
        nav->setLeftNavigation(kind);
        m_app->window()->setRootViewController(nav);
        m_app->show();
        UIBarButtonItem *item = root->navigationItem()->leftBarButtonItem();
        QVERIFY(item);
        // Names the shown item in one of three words; when it is neither menu nor Done, its title
        // must still be the screen's own "Own", so "own" means the item was kept.
        QString shown = u"own"_qs;
        if (item->imageName() == u"ic_menu_white"_qs)
            shown = u"menu"_qs;
        else if (item->systemItem() == UIBarButtonItem::SystemItem::Done)
            shown = u"done"_qs;
        else
            QCOMPARE(item->title(), u"Own"_qs);
        QCOMPARE(shown, expected);
    }

    void rootInContainerSetsGestures()
    {
        auto *root = new Screen;
        auto *nav = new AppNavigationController(root);
        auto *container = new SideMenuController(nav, new Screen);
        // Gestures are removed before showing, so the checks below prove showing the root turns
        // left gestures back on while right ones stay off.
        container->removeLeftGestures();
        m_app->window()->setRootViewController(container);
        m_app->show();
        QVERIFY(container->leftGesturesEnabled());
        QVERIFY(!container->rightGesturesEnabled());
        // The root's menu item opens the container's left menu.
        root->navigationItem()->leftBarButtonItem()->trigger();
        QVERIFY(container->isLeftOpen());
    }

    void menuButtonTakesTheClickBesideATitledScreen()
    {
        auto *root = new TitledScreen;
        auto *nav = new AppNavigationController(root);
        auto *container = new SideMenuController(nav, new Screen);
        m_app->window()->setRootViewController(container);
        m_app->show();
        // Waits for exposure so widget sizes and positions below are real window geometry.
        QVERIFY(QTest::qWaitForWindowExposed(m_app->window()));

        // The title is sized from the window the screen is shown in.
        auto *title = qobject_cast<QLabel *>(root->navigationItem()->titleView());
        QVERIFY(title);
        // For example, a 400-pixel-wide window gives int(400 * 0.6) = 240; the cast truncates any
        // fraction.
        QCOMPARE(title->width(), int(m_app->window()->width() * 0.6));

        const QList<QToolButton *> buttons = nav->navigationBar()->leftButtons();
        QCOMPARE(buttons.size(), 1);
        QToolButton *menu = buttons.first();
        const QPoint inWindow = menu->mapTo(m_app->window(), menu->rect().center());
        // Clicks whatever widget the window finds at the menu button's centre, so the test fails
        // if the title label lies over the button and takes the click.
        QWidget *hit = m_app->window()->childAt(inWindow);
        QVERIFY(hit);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(m_app->window(), inWindow));
        QVERIFY(container->isLeftOpen());
    }

    void doneStackClosesWithDoneItem()
    {
        auto *presenter = new Screen;
        m_app->window()->setRootViewController(presenter);
        m_app->show();
        auto *page = new Screen;
        // A guarded pointer, so the stack's deletion after closing shows up as null; QTRY_VERIFY
        // waits for it.
        QPointer<AppNavigationController> nav = new AppNavigationController(page);
        nav->setLeftNavigation(LeftNavigation::done);
        presenter->present(nav, true);
        UIBarButtonItem *done = page->navigationItem()->leftBarButtonItem();
        QCOMPARE(done->systemItem(), UIBarButtonItem::SystemItem::Done);
        done->trigger();
        QVERIFY(!presenter->presentedViewController());
        QTRY_VERIFY(nav.isNull());
    }

    void configuredModuleKeepsItsCloseItem()
    {
        auto *presenter = new Screen;
        m_app->window()->setRootViewController(presenter);
        m_app->show();
        auto *search = new Screen;
        // Sized so the title width is known: 320 * 0.6 = 192, checked below.
        search->resize(320, 480);
        auto *nav = new AppNavigationController(search);
        // The module's configuration gives a white Stop item as the only left item and a "Search
        // Address" title with a 20-pixel font.
        nav->configureForModule(NavigationModule::googlePlaceSearch);
        presenter->present(nav, true);
        const QList<UIBarButtonItem *> items = search->navigationItem()->leftBarButtonItems();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->systemItem(), UIBarButtonItem::SystemItem::Stop);
        QCOMPARE(items.first()->tintColor(), QColor(Qt::white));
        auto *title = qobject_cast<QLabel *>(search->navigationItem()->titleView());
        QVERIFY(title);
        QCOMPARE(title->text(), u"Search Address"_qs);
        QCOMPARE(title->width(), 192);
        QCOMPARE(title->font().pixelSize(), 20);
        // The Stop item dismisses the stack it closes.
        items.first()->trigger();
        QVERIFY(!presenter->presentedViewController());
    }

    // A screen's own item marked as a kept close item stays on a root of
    // any kind in place of the menu button or Done.
    void keptCloseItemStaysOnTheRoot_data()
    {
        QTest::addColumn<LeftNavigation>("kind");
        QTest::newRow("menu") << LeftNavigation::menu;
        QTest::newRow("done") << LeftNavigation::done;
    }
    void keptCloseItemStaysOnTheRoot()
    {
        QFETCH(LeftNavigation, kind);
        auto *root = new Screen;
        auto *close = UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Stop, {});
        // An item is kept only after keepAsCloseItem marks it; a null pointer is never reported as
        // kept.
        QVERIFY(!AppNavigationController::isKeptCloseItem(close));
        AppNavigationController::keepAsCloseItem(close);
        QVERIFY(AppNavigationController::isKeptCloseItem(close));
        QVERIFY(!AppNavigationController::isKeptCloseItem(nullptr));
        root->navigationItem()->setLeftBarButtonItems({close});
        auto *nav = new AppNavigationController(root);
        nav->setLeftNavigation(kind);
        m_app->window()->setRootViewController(nav);
        m_app->show();
        const QList<UIBarButtonItem *> items = root->navigationItem()->leftBarButtonItems();
        // Neither the menu item nor Done is added beside the kept item; it stays as the only left
        // item.
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first(), close);
    }

    void barsTakeTheTheme()
    {
        auto *nav = new AppNavigationController(new Screen);
        m_app->window()->setRootViewController(nav);
        m_app->show();
        // Showing a stack applies the app theme to navigation bars process-wide: theme tint, white
        // titles, opaque bars and light status bar content.
        QCOMPARE(UIAppearance::instance()->navigationBarTintColor(), AppColors::appThemeColor());
        QCOMPARE(UIAppearance::instance()->navigationBarTitleColor(), QColor(Qt::white));
        QVERIFY(!UIAppearance::instance()->isNavigationBarTranslucent());
        QCOMPARE(UIApplication::shared()->statusBarStyle(), UIApplication::StatusBarStyle::LightContent);
    }

    void navigationTitleIsSixTenthsOfTheView()
    {
        Screen screen;
        screen.resize(320, 400);
        setNavigationTitle(&screen, u"Orders"_qs);
        auto *label = qobject_cast<QLabel *>(screen.navigationItem()->titleView());
        QVERIFY(label);
        // 320 * 0.6 = 192 wide, at a height of 44, centred; needs no window, only the screen's own
        // size.
        QCOMPARE(label->size(), QSize(192, 44));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
    }

    void topViewControllerRules()
    {
        // An explicit null start gives no top screen.
        QVERIFY(!UIApplicationHelpers::topViewController(nullptr));
        auto *inbox = new Screen;
        auto *nav = new AppNavigationController(inbox);
        auto *container = new SideMenuController(nav, new Screen);
        m_app->window()->setRootViewController(container);
        m_app->show();
        // With no argument the search starts from the key window and passes through the container
        // and the stack to the stack's top screen.
        QCOMPARE(UIApplicationHelpers::topViewController(), inbox);

        auto *search = new Screen;
        inbox->present(new AppNavigationController(search), true);
        // A stack presented over a screen gives its own top screen.
        QCOMPARE(UIApplicationHelpers::topViewController(), search);

        auto *alert = new UIAlertController(u""_qs, u"m"_qs);
        search->present(alert, false);
        // An alert presented over the search screen is itself the top, being a view controller.
        QCOMPARE(UIApplicationHelpers::topViewController(), alert);
    }

    void noKeyWindowGivesNoTopScreen()
    {
        // Without a delegate there is no key window, so the search has nowhere to start; the later
        // cleanup reset on an empty pointer does nothing.
        m_app.reset();
        QVERIFY(!UIApplicationHelpers::topViewController());
    }

    void versionTexts()
    {
        // The version must match the one compiled into the test through ZUVEL_TEST_VERSION.
        QCOMPARE(UIApplicationHelpers::applicationVersion(), QStringLiteral(ZUVEL_TEST_VERSION));
        QVERIFY(UIApplicationHelpers::applicationBuild().size() >= 0);
    }

    void clearWebCacheEmptiesCookiesAndCache()
    {
        QTemporaryDir dir;
        QNetworkAccessManager *manager = NetworkAccess::shared();
        auto *cache = new QNetworkDiskCache;
        cache->setCacheDirectory(dir.path());
        // The manager takes ownership of the cache, which writes into a temporary directory
        // removed at the end of the test.
        manager->setCache(cache);
        const QUrl url(u"http://127.0.0.1/"_qs);
        // One cookie for a local address, confirmed present, so the emptiness after clearing is
        // not trivially true.
        manager->cookieJar()->setCookiesFromUrl({QNetworkCookie("a", "1")}, url);
        QCOMPARE(manager->cookieJar()->cookiesForUrl(url).size(), 1);
        // Clearing both drops the manager's cache and removes the cookies stored for the address.
        UIApplicationHelpers::clearWebCache();
        QVERIFY(!manager->cache());
        QVERIFY(manager->cookieJar()->cookiesForUrl(url).isEmpty());
    }

private:
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
};

QTEST_MAIN(TestNavigation)
#include "tst_Navigation.moc"
