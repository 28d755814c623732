// A page screen of the side menu as a screen reader meets it, through Qt's
// accessibility bridge and an AT-SPI client reading the tree all the while:
// a page that ends or gives up leaves the keyboard where it was, or, when
// the keyboard was in the page, on the Menu button, and its error is said
// once; the page's boxes are where it is drawn after the content slid back
// from the open menu; a page not on screen neither shows nor has the
// focus, and one that ends there is not heard. Run through
// tests/support/with-screen-reader-session.

#include <QtTest>

#include <QAccessible>
#include <QApplication>

#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/SideMenuContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UIWindow.h"
#include "platform/webview/UIWebView.h"
#include "scenes/RemotePage/RemotePageHandOver.h"
#include "scenes/RemotePage/RemotePageViewController.h"
#include "support/AtspiClient.h"
#include "support/HeardEvents.h"
#include "support/LoopbackHttpServer.h"
#include "support/SceneTestEnvironment.h"
#include "support/WebPageRenderer.h"
#include "support/WebPageText.h"

using namespace Qt::StringLiterals;

namespace {

ScriptedAnswer html(const QByteArray &body)
{
    return ScriptedAnswer::raw(200, body, "text/html; charset=utf-8");
}

constexpr int kWindowWidth = 375;

// How a page ends in the tests below.
enum class Ending { RendererKilled, LoadTimesOut };

} // namespace

Q_DECLARE_METATYPE(Ending)

class tst_RemotePageScreenReader : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
    UIWindow *m_window = nullptr;
    std::unique_ptr<AtspiClient> m_client;
    QPointer<SideMenuController> m_container;
    QPointer<UIViewController> m_orders;
    QPointer<UIViewController> m_support;
    QPointer<RemotePageViewController> m_page;

    // The signed-in container as the app builds it (the menu as wide and
    // the content as large as there), with the orders as its main screen
    // and the support page made, not shown.
    void buildContainer()
    {
        SideMenuController::setLeftViewWidth(SideMenuContainer::leftWidthFor(kWindowWidth));
        SideMenuController::setContentViewScale(SideMenuContainer::contentScale);
        m_orders = new AppNavigationController(new UIViewController);
        m_page = qobject_cast<RemotePageViewController *>(RemotePage::newScreen(RemoteStaticPage::support, nullptr));
        m_support = new AppNavigationController(m_page);
        m_container = new SideMenuController(m_orders, new UIViewController);
        m_window->setRootViewController(m_container);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    static QWidget *menuButtonOf(UIViewController *stack)
    {
        return stack ? stack->findChild<QWidget *>(u"ic_menu_white"_s) : nullptr;
    }

    QString shownText() const { return webPageText(m_page->aboutWebView()); }

    void press(Qt::Key key) { QTest::keyClick(m_window->windowHandle(), key); }

    // The main screen at rest where the menu, open or closed, puts it.
    bool mainRestsAt(int x) const
    {
        QWidget *main = m_container ? m_container->mainViewController() : nullptr;
        return main && main->mapTo(m_container, QPoint()).x() == x;
    }

    static QString said(const QString &error) { return localized(u"An error occured"_s) + u' ' + error; }

private slots:
    void initTestCase()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        QVERIFY(m_server.listen());
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(m_server.baseUrl()));
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_window = m_app->window();
        m_window->resize(kWindowWidth, 667);
        m_app->show();
        m_client = std::make_unique<AtspiClient>(QStringLiteral(PYTHON3_BINARY), QStringLiteral(ATSPI_WALKER_SCRIPT));
        QVERIFY2(m_client->start(), qPrintable(m_client->output()));
    }

    void cleanupTestCase()
    {
        m_client.reset();
        m_app.reset();
    }

    void init() { buildContainer(); }

    void cleanup()
    {
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
        m_server.reset();
        m_window->setRootViewController(new UIViewController);
        ActivityIndicator::shared().reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The page ends (its renderer killed, as the system's memory killer
    // would, or its load given up on) shown or loading: with the keyboard
    // on the Menu button nothing moves and nothing is heard of the focus;
    // with the keyboard in the page (on a link, or on the loader of a link
    // followed) the keyboard goes to the Menu button, and only named things
    // are heard taking it. Either way the error is said once, and its page
    // is a document named after it.
    void aPageThatEndsSaysSoOnceAndKeepsTheKeyboardInReach_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("keyboardInPage");
        QTest::addColumn<QString>("error");
        const QString stopped = u"The page stopped while it was being shown."_s;
        QTest::newRow("shown-keyboard-on-menu") << Ending::RendererKilled << false << false << stopped;
        QTest::newRow("loading-keyboard-on-menu") << Ending::RendererKilled << true << false << stopped;
        QTest::newRow("shown-keyboard-on-link") << Ending::RendererKilled << false << true << stopped;
        QTest::newRow("link-loading-keyboard-on-loader") << Ending::RendererKilled << true << true << stopped;
        QTest::newRow("link-load-times-out-keyboard-on-loader")
            << Ending::LoadTimesOut << true << true << u"The request timed out."_s;
    }
    void aPageThatEndsSaysSoOnceAndKeepsTheKeyboardInReach()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, loading);
        QFETCH(bool, keyboardInPage);
        QFETCH(QString, error);
        // A page loading is shown in part, its renderer at work, as a
        // slow server sends it.
        const bool pageLoads = loading && !keyboardInPage;
        QByteArray body = "<title>support</title><p>Write to us: <a href=\"next.html\" onfocus=\""
                          + onceDrawn("document.title = 'link'") + "\">next</a></p>";
        for (int i = 0; pageLoads && i < 100; ++i)
            body += "<p>More help, part " + QByteArray::number(i) + ".</p>\n";
        m_server.on("GET", "/static/en_support.html", pageLoads ? html(body).inParts(50, 500) : html(body));
        m_server.on("GET", "/static/next.html", ScriptedAnswer::silence());
        m_container->changeMainViewController(m_support, true);
        QWidget *menu = menuButtonOf(m_support);
        QVERIFY(menu);
        UIWebView *view = m_page->aboutWebView();
        if (pageLoads) {
            QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"support"_s, 20000);
            QVERIFY(view->isLoading());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"support"_s, 20000);
            QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        }
        QTRY_VERIFY(mainRestsAt(0));
        menu->setFocus(Qt::TabFocusReason);
        if (keyboardInPage) {
            press(Qt::Key_Tab);
            QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"link"_s, 20000);
            QVERIFY(view->isAncestorOf(QApplication::focusWidget()));
            if (loading) {
                press(Qt::Key_Return);
                QTRY_COMPARE_WITH_TIMEOUT(m_server.requests("GET", "/static/next.html").size(), 1, 20000);
                QTRY_VERIFY(ActivityIndicator::shared().isShown());
                QVERIFY(view->isAncestorOf(QApplication::focusWidget()));
            }
        }

        HeardEvents heard;
        if (ending == Ending::RendererKilled)
            QVERIFY(killWebPageRenderer(view));
        QTRY_COMPARE_WITH_TIMEOUT(shownText(), said(error), 30000);
        if (ending == Ending::RendererKilled) {
            QTRY_VERIFY_WITH_TIMEOUT(!ActivityIndicator::shared().isShown(), 10000);
            QVERIFY(!view->isLoading());
        }
        // What the client reads of the error page is read before the
        // checks below: nothing more is said of it. Its document is named
        // after the error.
        QVERIFY(QTest::qWaitFor(
            [this] {
                const QList<AtspiClient::Node> tree = m_client->tree();
                return std::any_of(tree.cbegin(), tree.cend(), [](const AtspiClient::Node &node) {
                    return node.role == u"document web"_s && node.is(u"showing"_s)
                           && node.name == localized(u"An error occured"_s);
                });
            },
            10000));

        QCOMPARE(QApplication::focusWidget(), menu);
        const QList<HeardEvents::Event> focus = heard.of(QAccessible::Focus);
        if (keyboardInPage) {
            QVERIFY(!focus.isEmpty());
            for (const HeardEvents::Event &event : focus) {
                QVERIFY2(event.object, "the focus was heard on something gone since");
                QVERIFY2(!event.name.isEmpty(),
                         qPrintable(u"the focus was heard on an unnamed %1"_s.arg(event.role)));
            }
            QCOMPARE(focus.constLast().object.data(), menu);
            QCOMPARE(focus.constLast().name, u"Menu"_s);
        } else {
            QVERIFY2(focus.isEmpty(), qPrintable(u"heard %1 moves of the focus"_s.arg(focus.size())));
        }
        QCOMPARE(heard.announcements(), QStringList{said(error)});
    }

    // The renderer of a page left for another screen ends: its error page
    // takes its place unseen, and nothing is said of it, nor does the
    // keyboard move.
    void aPageNotOnScreenThatEndsIsNotHeard()
    {
        m_server.on("GET", "/static/en_support.html", html("<title>support</title><p>Write to us.</p>"));
        m_container->changeMainViewController(m_support, true);
        UIWebView *view = m_page->aboutWebView();
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"support"_s, 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        m_container->changeMainViewController(m_orders, true);
        QTRY_VERIFY(mainRestsAt(0));
        QVERIFY(!view->isVisible());
        QWidget *menu = menuButtonOf(m_orders);
        QVERIFY(menu);
        menu->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), menu);

        HeardEvents heard;
        QVERIFY(killWebPageRenderer(view));
        QTRY_COMPARE_WITH_TIMEOUT(shownText(), said(u"The page stopped while it was being shown."_s), 30000);
        QVERIFY(!m_client->tree().isEmpty());
        QCOMPARE(QApplication::focusWidget(), menu);
        QVERIFY(heard.of(QAccessible::Focus).isEmpty());
        QCOMPARE(heard.announcements(), QStringList());
    }

    // Chosen from the menu, the page is made with the content where the open
    // menu puts it, then slides back: the page's boxes, as a screen reader
    // reads them, are where it is drawn.
    void aPageIsReadWhereItIsDrawn()
    {
        m_server.on("GET", "/static/en_support.html",
                    html("<title>support</title><h1>Support</h1><p>Write to us.</p>"));
        m_container->openLeft();
        QTRY_VERIFY(mainRestsAt(int(SideMenuContainer::leftWidthFor(kWindowWidth))));
        m_container->changeMainViewController(m_support, false);
        UIWebView *view = m_page->aboutWebView();
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"support"_s, 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        m_container->closeLeft();
        QTRY_VERIFY(mainRestsAt(0));

        const QRect drawn(view->mapToGlobal(QPoint()), view->size());
        const auto document = [this] {
            for (const AtspiClient::Node &node : m_client->tree()) {
                if (node.role == u"document web"_s && node.is(u"showing"_s))
                    return node.extents;
            }
            return QRect();
        };
        const auto near = [](const QRect &a, const QRect &b) {
            return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1
                   && std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
        };
        QRect read;
        QVERIFY2(QTest::qWaitFor([&] { return near(read = document(), drawn); }, 10000),
                 qPrintable(u"read at %1,%2 %3x%4, drawn at %5,%6 %7x%8"_s.arg(read.x())
                                .arg(read.y())
                                .arg(read.width())
                                .arg(read.height())
                                .arg(drawn.x())
                                .arg(drawn.y())
                                .arg(drawn.width())
                                .arg(drawn.height())));
    }

    // The support page, left for the orders, is neither read as showing nor
    // as having the focus: the Menu button the keyboard is on is the one
    // thing that has it.
    void aPageNotOnScreenNeitherShowsNorHasTheFocus()
    {
        m_server.on("GET", "/static/en_support.html",
                    html("<title>support</title><p>Write to us at any time.</p>"));
        m_container->changeMainViewController(m_support, true);
        QTRY_COMPARE_WITH_TIMEOUT(m_page->aboutWebView()->title(), u"support"_s, 20000);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        const auto showing = [](const QList<AtspiClient::Node> &tree, const QString &text) {
            return std::any_of(tree.cbegin(), tree.cend(), [&](const AtspiClient::Node &node) {
                return node.name.contains(text) && node.is(u"showing"_s);
            });
        };
        QVERIFY(QTest::qWaitFor([&] { return showing(m_client->tree(), u"Write to us"_s); }, 10000));

        m_container->changeMainViewController(m_orders, true);
        QTRY_VERIFY(mainRestsAt(0));
        QWidget *menu = menuButtonOf(m_orders);
        QVERIFY(menu);
        menu->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), menu);

        const QList<AtspiClient::Node> tree = m_client->tree();
        QVERIFY(!tree.isEmpty());
        QVERIFY(!showing(tree, u"Write to us"_s));
        QStringList focused;
        for (const AtspiClient::Node &node : tree) {
            if (node.role == u"document web"_s)
                QVERIFY2(!node.is(u"showing"_s), "a page not on screen is read as showing");
            if (node.is(u"focused"_s))
                focused << node.role + u' ' + node.name;
        }
        QCOMPARE(focused, QStringList{u"push button Menu"_s});
    }
};

QTEST_MAIN(tst_RemotePageScreenReader)
#include "tst_RemotePageScreenReader.moc"
