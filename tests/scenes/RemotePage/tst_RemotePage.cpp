#include <QtTest>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/http/NetworkAccess.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"
#include "platform/webview/UIWebView.h"
#include "kit/LeftMenuProtocol.h"
#include "scenes/RemotePage/RemotePageViewController.h"
#include "support/DesktopRecorder.h"
#include "support/LoopbackHttpServer.h"
#include "support/SceneTestEnvironment.h"
#include "support/WebPageRenderer.h"
#include "support/WebPageText.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

class RecordingMenu final : public QObject, public LeftMenuProtocol
{
public:
    void changeViewController(LeftMenu menu) override { chosen.append(menu); }
    QList<LeftMenu> chosen;
};

ScriptedAnswer html(const QByteArray &body)
{
    return ScriptedAnswer::raw(200, body, "text/html; charset=utf-8");
}

// Whether the loader shows at any moment within the next milliseconds.
bool loaderShowsWithin(int milliseconds)
{
    return QTest::qWaitFor([] { return ActivityIndicator::shared().isShown(); }, milliseconds);
}

} // namespace

class tst_RemotePage : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
    UIWindow *m_window = nullptr;

    // Shows a page for webType as the root of its own navigation stack.
    RemotePageViewController *showPage(std::optional<RemoteStaticPage> webType)
    {
        RemotePageViewController *page = ViewController::remotePageViewController();
        page->setWebType(webType);
        m_window->setRootViewController(new AppNavigationController(page));
        return page;
    }

    static QString shownText(RemotePageViewController *page) { return webPageText(page->aboutWebView()); }

    static QString focusName()
    {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : u"(none)"_s;
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window->windowHandle(), key, modifiers);
    }

    // A click where target is, on whatever the window has there.
    void clickOn(QWidget *target)
    {
        const QPoint at = target->mapTo(m_window, target->rect().center());
        QWidget *hit = m_window->childAt(at);
        QVERIFY(hit);
        QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(m_window, at));
    }

    // The loader shows over view and nowhere else.
    static bool loaderOverOnly(QWidget *view)
    {
        QWidget *overWindow = ActivityIndicator::shared().container();
        return ActivityIndicator::shared().layerOver(view) && !(overWindow && overWindow->parentWidget());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(m_server.baseUrl()));
        // The blocking indicator and alerts need the application's window.
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_app->show();
        m_window = m_app->window();
    }

    void cleanupTestCase() { m_app.reset(); }

    void cleanup()
    {
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
        m_server.reset();
        m_window->setRootViewController(new UIViewController);
        ActivityIndicator::shared().reset();
    }

    void loadsTheServersPage_data()
    {
        QTest::addColumn<int>("webType");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("titleKey");
        QTest::newRow("support") << int(RemoteStaticPage::support) << QByteArray("/static/en_support.html")
                                 << u"Support_Title"_s;
        QTest::newRow("about") << int(RemoteStaticPage::about) << QByteArray("/static/about.html")
                               << u"About_Title"_s;
    }

    void loadsTheServersPage()
    {
        QFETCH(int, webType);
        QFETCH(QByteArray, path);
        QFETCH(QString, titleKey);
        m_server.on("GET", path, html("<html><body><h1>Page body</h1></body></html>"));

        RemotePageViewController *page = showPage(RemoteStaticPage(RemoteStaticPage::Value(webType)));
        QVERIFY(page->navigationItem()->hidesBackButton());
        auto *title = qobject_cast<QLabel *>(page->navigationItem()->titleView());
        QVERIFY(title);
        QCOMPARE(title->text(), localized(titleKey));
        QVERIFY(ActivityIndicator::shared().isShown());

        QTRY_VERIFY_WITH_TIMEOUT(shownText(page).contains(u"Page body"_s), 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QCOMPARE(m_server.requestCount(), 1);
        const RecordedRequest &request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, path);
        QVERIFY(!request.hasHeader("Authorization"));
    }

    // Also those a page set: the next page's request carries none.
    void everyLoadClearsCookies()
    {
        QNetworkCookieJar *jar = NetworkAccess::shared()->cookieJar();
        QNetworkCookie cookie("session", "other-content");
        cookie.setDomain(u"example.org"_s);
        cookie.setPath(u"/"_s);
        QVERIFY(jar->insertCookie(cookie));
        ScriptedAnswer setsCookie = html("<p>About</p>");
        setsCookie.headers.append({QByteArray("Set-Cookie"), QByteArray("visited=yes; Path=/")});
        m_server.on("GET", "/static/about.html", setsCookie);
        m_server.on("GET", "/static/en_support.html", html("<p>Support</p>"));

        RemotePageViewController *about = showPage(RemoteStaticPage::about);
        QTRY_VERIFY_WITH_TIMEOUT(shownText(about).contains(u"About"_s), 20000);
        QVERIFY(NetworkAccess::shared()->cookieJar()->cookiesForUrl(QUrl(u"https://example.org/"_s)).isEmpty());
        QCOMPARE(NetworkAccess::shared()->cache(), nullptr);

        RemotePageViewController *support = showPage(RemoteStaticPage::support);
        QTRY_VERIFY_WITH_TIMEOUT(shownText(support).contains(u"Support"_s), 20000);
        const QList<RecordedRequest> sent = m_server.requests("GET", "/static/en_support.html");
        QCOMPARE(sent.size(), 1);
        QVERIFY2(!sent.first().hasHeader("Cookie"), sent.first().header("Cookie").value_or(QByteArray()).constData());
    }

    void failureShowsTheErrorPage_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::newRow("server-error") << ScriptedAnswer::raw(500, "<p>boom</p>", "text/html");
        QTest::newRow("dropped") << ScriptedAnswer::drop();
    }

    void failureShowsTheErrorPage()
    {
        QFETCH(ScriptedAnswer, answer);
        m_server.on("GET", "/static/en_support.html", answer);
        RemotePageViewController *page = showPage(RemoteStaticPage::support);
        QTRY_VERIFY_WITH_TIMEOUT(shownText(page).startsWith(localized(u"An error occured"_s) + u' '), 20000);
        QVERIFY(shownText(page).size() > localized(u"An error occured"_s).size() + 1);   // the failure's text
        QVERIFY(!shownText(page).contains(u"boom"_s));
        // The error page's document is named, as a screen reader meets it.
        QTRY_COMPARE_WITH_TIMEOUT(page->aboutWebView()->title(), localized(u"An error occured"_s), 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
    }

    // After the 10 s without progress, never before (counted from before the
    // screen starts its load), and not long after: the server keeps silent
    // 4 s more, counted from the request's coming, then sends the page,
    // which a time-out that late would see shown first. Both wait on this
    // thread's timers, which a busy machine delays alike, each in its turn.
    void timeOutShowsTheErrorPage()
    {
        m_server.on("GET", "/static/about.html", html("<p>About us</p>").after(14000));
        QElapsedTimer clock;
        clock.start();
        RemotePageViewController *page = showPage(RemoteStaticPage::about);
        QVERIFY(ActivityIndicator::shared().isShown());
        QString shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = shownText(page)).startsWith(localized(u"An error occured"_s))
                                     || shown.contains(u"About us"_s),
                                 25000);
        QVERIFY2(clock.elapsed() >= 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(shown.contains(u"timed out"_s), qPrintable(shown));
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
    }

    void withoutWebTypeNoTitleAndEmptyError()
    {
        RemotePageViewController *page = showPage(std::nullopt);
        QVERIFY(!page->navigationItem()->titleView());
        // The error page's text ends with the space before the (empty)
        // error text, which a reader does not see.
        QTRY_COMPARE_WITH_TIMEOUT(shownText(page), localized(u"An error occured"_s), 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(m_server.requestCount(), 0);
    }

    void errorPageEscapesTheText()
    {
        const QString html = RemotePageViewController::errorPageHtml(u"<script>alert(1)</script> & \"q\""_s);
        QVERIFY(html.contains(u"style=\"width: 100%; text-align: center; font-size: 13pt;\""_s));
        QVERIFY(!html.contains(u"100%%"_s));
        QVERIFY(!html.contains(u"<script>"_s));
        QVERIFY(html.contains(u"&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;"_s));
        QVERIFY(html.startsWith(u"<!doctype html><html><head><title>"_s + localized(u"An error occured"_s)
                                + u"</title></head><body><div style="_s));
        QVERIFY(html.endsWith(u"</div></body></html>"_s));
    }

    void errorTextIsShownAsText()
    {
        RemotePageViewController *page = showPage(std::nullopt);
        QTRY_VERIFY(!page->aboutWebView()->isLoading());
        page->failedToLoadWebPage(u"<b>Host</b> & <i>co</i>"_s);
        QTRY_COMPARE_WITH_TIMEOUT(shownText(page), localized(u"An error occured"_s) + u" <b>Host</b> & <i>co</i>"_s,
                                  20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
    }

    // From the keyboard, as the sign-up screen shows it: Tab goes from the
    // bar into the page, through its links (each names itself in the
    // page's title when it has the keyboard, and says "left" as it loses
    // it, so each step is seen done by the page) and back out to the bar;
    // Return follows a link in the same view, with the loader; Escape backs
    // out of the page as from any presented screen.
    void keyboardGoesThroughThePage()
    {
        m_server.on("GET", "/static/about.html",
                    html("<title>about</title><h1>About</h1><p><a href=\"faq.html\" onfocus=\"document.title = 'faq'\" "
                         "onblur=\"document.title = 'left'\">Questions</a> <a href=\"more.html\" "
                         "onfocus=\"document.title = 'more'\" onblur=\"document.title = 'left'\">More</a></p>"));
        // Held back until the loader it brings is seen.
        m_server.on("GET", "/static/faq.html",
                    html("<title>faq page</title><p>Answers <a href=\"about.html\">back</a></p>").heldBack());
        auto *root = new UIViewController;
        m_window->setRootViewController(root);
        RemotePageViewController *page = ViewController::remotePageViewController();
        page->setWebType(RemoteStaticPage::about);
        auto *navigation = new AppNavigationController(page);
        navigation->setLeftNavigation(LeftNavigation::done);
        root->present(navigation, false);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_COMPARE_WITH_TIMEOUT(page->aboutWebView()->title(), u"about"_s, 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());

        auto *done = navigation->findChild<QWidget *>(u"doneBarButton"_s);
        QVERIFY(done);
        done->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(page->aboutWebView()->title(), u"faq"_s, 20000);
        QVERIFY(page->aboutWebView()->isAncestorOf(QApplication::focusWidget()));
        press(Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(page->aboutWebView()->title(), u"more"_s, 20000);
        press(Qt::Key_Tab);
        QTRY_COMPARE(focusName(), u"doneBarButton"_s);
        QTRY_COMPARE_WITH_TIMEOUT(page->aboutWebView()->title(), u"left"_s, 20000);
        press(Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY(page->aboutWebView()->isAncestorOf(QApplication::focusWidget()));
        QTRY_COMPARE_WITH_TIMEOUT(page->aboutWebView()->title(), u"more"_s, 20000);
        press(Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(page->aboutWebView()->title(), u"faq"_s, 20000);

        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(ActivityIndicator::shared().isShown(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.heldBackCount(), 1, 20000);
        QCOMPARE(m_server.release(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(page->aboutWebView()->title(), u"faq page"_s, 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(m_server.requests("GET", "/static/faq.html").size(), 1);

        press(Qt::Key_Escape);
        QTRY_VERIFY(!root->presentedViewController());
    }

    void pageLoadsWhenFirstShownOnly()
    {
        // Made (as the side menu makes it) but not shown: nothing is fetched yet.
        RemotePageViewController *page = ViewController::remotePageViewController();
        page->setWebType(RemoteStaticPage::about);
        auto *navigation = new AppNavigationController(page);
        QVERIFY(page->isViewLoaded());
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(!ActivityIndicator::shared().isShown());

        m_server.on("GET", "/static/about.html", html("<p>About us</p>"));
        m_window->setRootViewController(navigation);
        QTRY_VERIFY_WITH_TIMEOUT(shownText(page).contains(u"About us"_s), 20000);
        m_window->setRootViewController(new UIViewController);
        QCOMPARE(m_server.requestCount(), 1);
    }

    // Leaving the screen while its page loads: the screen goes at once,
    // lets go of the loader, and nothing of its load is heard of again.
    void leavingMidLoadLetsThePageGo()
    {
        m_server.on("GET", "/static/about.html", ScriptedAnswer::silence());
        QPointer<RemotePageViewController> page = showPage(RemoteStaticPage::about);
        QPointer<UIWebView> view = page->aboutWebView();
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount() == 1, 20000);
        QVERIFY(view->isLoading());
        QVERIFY(ActivityIndicator::shared().isShown());

        m_window->setRootViewController(new UIViewController);
        QTRY_VERIFY(!page);
        QVERIFY(!view);
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);

        // The engine goes on serving the next page.
        m_server.reset();
        m_server.on("GET", "/static/en_support.html", html("<p>Support</p>"));
        RemotePageViewController *next = showPage(RemoteStaticPage::support);
        QTRY_VERIFY_WITH_TIMEOUT(shownText(next).contains(u"Support"_s), 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
    }

    // The support page's own mail address, followed from the keyboard, goes
    // to the desktop's mail program; a script of the page that goes to a
    // scheme the app refuses goes nowhere. Neither is a load of the page:
    // no loader, no time-out, the page stays as it was and the keyboard on
    // its link (which names itself in the title, and says "left" should it
    // lose the keyboard).
    void aRefusedLinkLeavesThePageAsItWas_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("opened");
        QTest::newRow("mail-link") << u"href=\"mailto:help@zuvel.example\""_s << QString()
                                   << u"mailto:help@zuvel.example"_s;
        QTest::newRow("script-to-app-scheme")
            << u"href=\"#\""_s
            << u"setTimeout(() => { location.href = 'zuvel://anything'; "
               "setTimeout(() => { document.title = 'went'; }, 500); }, 200);"_s
            << QString();
    }

    void aRefusedLinkLeavesThePageAsItWas()
    {
        QFETCH(QString, link);
        QFETCH(QString, script);
        QFETCH(QString, opened);
        DesktopRecorder desktop(QStringList{u"mailto"_s, u"zuvel"_s});
        m_server.on("GET", "/static/en_support.html",
                    html("<title>support</title><p>Write to us: <a onfocus=\""
                         + onceDrawn("document.title = 'link'; " + script.toUtf8())
                         + "\" onblur=\"document.title = 'left'\" " + link.toUtf8() + ">help</a></p>"));
        RemotePageViewController *page = showPage(RemoteStaticPage::support);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_COMPARE_WITH_TIMEOUT(page->aboutWebView()->title(), u"support"_s, 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());

        auto *menu = page->navigationController()->findChild<QWidget *>(u"ic_menu_white"_s);
        QVERIFY(menu);
        menu->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(page->aboutWebView()->title(), u"link"_s, 20000);
        QString settled = u"link"_s;
        if (script.isEmpty())
            press(Qt::Key_Return);
        else
            settled = u"went"_s;
        QTRY_COMPARE_WITH_TIMEOUT(page->aboutWebView()->title(), settled, 10000);
        if (!opened.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(desktop.opened, QList<QUrl>{QUrl(opened)}, 10000);

        QVERIFY(!loaderShowsWithin(2000));
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QVERIFY(!page->aboutWebView()->isLoading());
        QCOMPARE(shownText(page), u"Write to us: help"_s);
        QCOMPARE(page->aboutWebView()->title(), settled);
        QVERIFY(page->aboutWebView()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(desktop.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
        QCOMPARE(m_server.requestCount(), 1);
    }

    // While a page loads (here from a server that never answers) the
    // loader covers the page alone: Done, a click or Escape, closes a
    // page presented over sign-up, and the page's load stops with it at
    // once.
    void aPresentedPageClosesWhileItLoads_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("done") << false;
        QTest::newRow("escape") << true;
    }

    void aPresentedPageClosesWhileItLoads()
    {
        QFETCH(bool, byKey);
        m_server.on("GET", "/static/about.html", ScriptedAnswer::silence());
        auto *root = new UIViewController;
        m_window->setRootViewController(root);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QPointer<RemotePageViewController> page = ViewController::remotePageViewController();
        page->setWebType(RemoteStaticPage::about);
        auto *navigation = new AppNavigationController(page);
        navigation->setLeftNavigation(LeftNavigation::done);
        root->present(navigation, false);
        QPointer<UIWebView> view = page->aboutWebView();
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount() == 1, 20000);
        QVERIFY(view->isLoading());
        QVERIFY(loaderOverOnly(view));

        if (byKey) {
            press(Qt::Key_Escape);
        } else {
            auto *done = navigation->findChild<QWidget *>(u"doneBarButton"_s);
            QVERIFY(done);
            clickOn(done);
        }
        QTRY_VERIFY(!root->presentedViewController());
        QVERIFY(!view || !view->isLoading());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
    }

    // The side menu's page while it loads: the menu button opens the menu
    // (and Escape closes it); choosing another screen leaves the page, its
    // load stopped at once; coming back, the page loads again.
    void aSideMenuPageLetsTheMenuWorkWhileItLoads()
    {
        m_server.on("GET", "/static/en_support.html", ScriptedAnswer::silence(), 1);
        m_server.on("GET", "/static/en_support.html", html("<p>Support</p>"));
        RemotePageViewController *page = ViewController::remotePageViewController();
        page->setWebType(RemoteStaticPage::support);
        auto *support = new AppNavigationController(page);
        auto *container = new SideMenuController(support, new UIViewController);
        m_window->setRootViewController(container);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount() == 1, 20000);
        QVERIFY(page->aboutWebView()->isLoading());
        QVERIFY(loaderOverOnly(page->aboutWebView()));

        auto *menu = support->findChild<QWidget *>(u"ic_menu_white"_s);
        QVERIFY(menu);
        clickOn(menu);
        QTRY_VERIFY(container->isLeftOpen());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!container->isLeftOpen());

        container->changeMainViewController(new UIViewController, true);
        QVERIFY(!page->aboutWebView()->isLoading());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QVERIFY(!ActivityIndicator::shared().isShown());

        container->changeMainViewController(support, true);
        QTRY_VERIFY_WITH_TIMEOUT(shownText(page).contains(u"Support"_s), 20000);
        QCOMPARE(m_server.requests("GET", "/static/en_support.html").size(), 2);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
    }

    // A page whose renderer ends once it is shown (killed here as the
    // system's memory killer would) gives way to the error page; the
    // screen loads its page again when it is next shown.
    void aPageWhoseRendererEndsShowsTheErrorPageThenLoadsAgain()
    {
        m_server.on("GET", "/static/about.html", html("<p>About us</p>"));
        RemotePageViewController *page = showPage(RemoteStaticPage::about);
        QTRY_VERIFY_WITH_TIMEOUT(shownText(page).contains(u"About us"_s), 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());

        QSignalSpy failed(page->aboutWebView(), &UIWebView::didFailLoad);
        QVERIFY(killWebPageRenderer(page->aboutWebView()));
        QVERIFY(failed.wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(shownText(page),
                                  localized(u"An error occured"_s) + u" The page stopped while it was being shown."_s,
                                  20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);

        // Covered by another screen, then shown again.
        page->navigationController()->pushViewController(new UIViewController, false);
        page->navigationController()->popViewController(false);
        QTRY_VERIFY_WITH_TIMEOUT(shownText(page).contains(u"About us"_s), 20000);
        QCOMPARE(m_server.requests("GET", "/static/about.html").size(), 2);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
    }

    void backAsksTheMenuForTheOrders()
    {
        RecordingMenu menu;
        RemotePageViewController *page = ViewController::remotePageViewController();
        page->setDelegate(&menu);
        page->backButtonPressed();
        QCOMPARE(menu.chosen, QList<LeftMenu>{LeftMenu::main});
        delete page;
    }
};

QTEST_MAIN(tst_RemotePage)
#include "tst_RemotePage.moc"
