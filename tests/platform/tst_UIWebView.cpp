#include <QtTest>

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/webview/UIWebView.h"
#include "platform/webview/WebEngineLoader.h"
#include "platform/webview/WebPageBackend.h"
#include "support/DesktopRecorder.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTls.h"
#include "support/PageFrames.h"
#include "support/PageStorageProbe.h"
#include "support/StdoutCapture.h"
#include "support/WebPageRenderer.h"
#include "support/WebPageText.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

// How long a page may take to load or start: a renderer started on a busy
// machine (two cores beside a build) took past 20 s.
constexpr int pageWaitMs = 60000;

ScriptedAnswer html(const QByteArray &body)
{
    return ScriptedAnswer::raw(200, body, "text/html; charset=utf-8");
}

// An address on which nothing listens.
QUrl refusedAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(u"http://127.0.0.1:%1/page.html"_s.arg(port));
}

// How a page ends in the tests below.
enum class Ending { RendererEnds, LoadBound };

constexpr char kQuitChildVariable[] = "ZUVEL_TEST_WEBVIEW_QUIT_CHILD";

// The program the quit test starts: a view loading the address it is given
// from a server that never answers; "quit" on its input quits it. As the
// app's window, the view outlives the application object.
int quitChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    auto *view = new UIWebView;
    view->resize(375, 667);
    view->show();
    QObject::connect(view, &UIWebView::didStartLoad, [] { std::printf("started\n"); std::fflush(stdout); });
    view->loadRequest({QUrl(QString::fromLocal8Bit(argv[1])), URLRequest::CachePolicy::UseProtocolCachePolicy, 60});
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    return app.exec();
}

// A page that draws every frame.
constexpr char kDrawingPage[] =
    "<!doctype html><title>drawing</title><style>"
    "@keyframes spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }"
    "div { width: 120px; height: 120px; background: #36c; animation: spin 0.5s linear infinite; }"
    "</style><div></div>";

constexpr char kFramesChildVariable[] = "ZUVEL_TEST_WEBVIEW_FRAMES_CHILD";

// The program the frames test starts: the app's window, a view drawing a
// page, quits once the page has been drawn a few times and says on its
// output how long before going the item it was drawn in was handed its
// last frame ("quiet N", in ms; -1 when it did not go).
int framesChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    auto *view = new UIWebView;
    view->resize(375, 667);
    view->show();
    PageFrames frames;
    QObject::connect(view, &UIWebView::didFinishLoad, &app, [&] {
        auto *drawn = new QTimer(&app);
        QObject::connect(drawn, &QTimer::timeout, &app, [&] {
            frames.watch(view);
            if (frames.frames() >= 5)
                app.quit();
        });
        drawn->start(20);
    });
    view->loadHTMLString(QString::fromLatin1(kDrawingPage));
    const int code = app.exec();
    std::printf("watched %d quiet %lld\n", frames.watched(), static_cast<long long>(frames.shortestQuietBeforeGoing()));
    std::fflush(stdout);
    return code;
}

constexpr char kShowChildVariable[] = "ZUVEL_TEST_WEBVIEW_SHOW_CHILD";

// Where the engine would take its helper program and files from.
constexpr const char *kEngineFileVariables[] = {"QTWEBENGINEPROCESS_PATH", "QTWEBENGINE_RESOURCES_PATH",
                                                "QTWEBENGINE_LOCALES_PATH", "QTWEBENGINE_DICTIONARIES_PATH"};

// The program the engine-file tests start: a view, with the engine's
// plugin at the path it is given, loads the address it is given and says
// on its output what became of it ("shown" and the page's text, or
// "failed" and why, then "shown" and the text of the app's own page that
// follows), then where the engine was told its files are, and quits.
int showChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    WebEngineLoader::setPluginPathForTesting(QString::fromLocal8Bit(argv[2]));
    UIWebView view;
    view.resize(375, 667);
    view.show();
    const auto say = [](const QString &line) {
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
    };
    QObject::connect(&view, &UIWebView::didFinishLoad, &app, [&] {
        view.pageText(&app, [&](const QString &text) {
            say(u"shown "_s + text);
            for (const char *variable : kEngineFileVariables)
                say(u"engine file "_s + QLatin1String(variable) + u'=' + qEnvironmentVariable(variable));
            app.quit();
        });
    });
    QObject::connect(&view, &UIWebView::didFailLoad, &app, [&](const QString &description) {
        say(u"failed "_s + description);
        view.loadHTMLString(u"<p>The app's error page</p>"_s);
    });
    view.loadRequest({QUrl(QString::fromLocal8Bit(argv[1])), URLRequest::CachePolicy::UseProtocolCachePolicy, 60});
    return app.exec();
}

} // namespace

Q_DECLARE_METATYPE(Ending)

// The web view on its engine: what it loads, what it reports, what a page
// may do.
class tst_UIWebView : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;

    // Time enough for a renderer to start on a busy machine (two cores
    // beside a build took past 10 s); a test of the timeout gives its own.
    URLRequest request(const QByteArray &path, double timeout = 60.0) const
    {
        return {QUrl(m_server.baseUrl() + QString::fromLatin1(path.mid(1))),
                URLRequest::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData, timeout};
    }

    // A shown view, with the keyboard.
    static std::unique_ptr<UIWebView> shownView()
    {
        auto view = std::make_unique<UIWebView>();
        view->resize(375, 667);
        view->show();
        view->activateWindow();
        return view;
    }

    // Starts the view's engine with a page of the app's own: a load from
    // then on starts in the call, its timers with it.
    static bool startEngine(UIWebView *view)
    {
        QSignalSpy finished(view, &UIWebView::didFinishLoad);
        view->loadHTMLString(u"<p>Ready</p>"_s);
        return finished.wait(pageWaitMs);
    }

    // The page's text once it holds expected.
    static bool shows(UIWebView *view, const QString &expected) { return webPageText(view).contains(expected); }

    // The widget in the view that takes the keyboard for the page.
    static QWidget *pageWidget(UIWebView *view)
    {
        for (QWidget *child : view->findChildren<QWidget *>()) {
            if ((child->focusPolicy() & Qt::TabFocus) && !child->focusProxy() && child->isVisible())
                return child;
        }
        return nullptr;
    }

    // The first element of role on the accessible tree under from, as a
    // screen reader would walk it; nullptr while there is none.
    static QAccessibleInterface *accessibleOf(QWidget *from, QAccessible::Role role)
    {
        QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(from)};
        while (!pending.isEmpty()) {
            QAccessibleInterface *node = pending.takeFirst();
            if (!node)
                continue;
            if (node->role() == role)
                return node;
            for (int i = 0; i < node->childCount(); ++i)
                pending.append(node->child(i));
        }
        return nullptr;
    }
    static QAccessibleInterface *accessibleHeading(UIWebView *view) { return accessibleOf(view, QAccessible::Heading); }

    // A window with a button above a view, as a page screen has its bar
    // above its page, both within a holder that can be moved or hidden;
    // the view shows a page of its own where a load fails, as the page
    // screen does.
    struct Screen
    {
        QWidget window;
        QWidget *holder = nullptr;
        QPushButton *button = nullptr;
        UIWebView *view = nullptr;

        Screen()
        {
            window.resize(500, 760);
            holder = new QWidget(&window);
            holder->setGeometry(0, 0, 375, 667);
            auto *layout = new QVBoxLayout(holder);
            layout->setContentsMargins(0, 0, 0, 0);
            button = new QPushButton(u"Back"_s, holder);
            view = new UIWebView(holder);
            layout->addWidget(button);
            layout->addWidget(view, 1);
            QObject::connect(view, &UIWebView::didFailLoad, view,
                             [this] { view->loadHTMLString(u"<p>The app's error page</p>"_s); });
            window.show();
            window.activateWindow();
        }
    };

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void cleanup()
    {
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
        m_server.reset();
    }

    // First: this process has not started its engine yet.
    void withoutItsEngineTheViewSaysWhy()
    {
        WebEngineLoader::setPluginPathForTesting(u"/nonexistent/libzuvel_webengine.so"_s);
        auto view = shownView();
        QSignalSpy started(view.get(), &UIWebView::didStartLoad);
        QSignalSpy failed(view.get(), &UIWebView::didFailLoad);
        view->loadRequest(request("/page.html"));
        QVERIFY(failed.wait());
        QCOMPARE(started.size(), 1);
        QCOMPARE(failed.first().first().toString(), u"The page cannot be shown: its web engine could not be started."_s);

        // The app's own page (the error page) still shows its text.
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        view->loadHTMLString(u"<div>An error occured &amp; more</div>"_s);
        QVERIFY(finished.wait());
        QCOMPARE(webPageText(view.get()), u"An error occured & more"_s);
        QCOMPARE(m_server.requestCount(), 0);
        WebEngineLoader::setPluginPathForTesting(QString());
    }

    void engineArguments_data()
    {
        QTest::addColumn<bool>("root");
        QTest::addColumn<QStringList>("arguments");
        const QStringList always{u"--disable-gpu"_s, u"--enable-features=OverlayScrollbar"_s, u"--log-level=3"_s};
        QTest::newRow("user") << false << always;
        QTest::newRow("root") << true << (always + QStringList{u"--no-sandbox"_s});
    }
    void engineArguments()
    {
        QFETCH(bool, root);
        QFETCH(QStringList, arguments);
        QCOMPARE(WebEngineLoader::engineArguments(root), arguments);
    }

    void pageIsShownAsWritten()
    {
        m_server.on("GET", "/page.html",
                    html("<!doctype html><title>About Zuvel</title><h1>About</h1>"
                         "<p>We bring your parcels to your door.</p><p><a href=\"more.html\">More</a></p>"));
        auto view = shownView();
        QSignalSpy started(view.get(), &UIWebView::didStartLoad);
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        QSignalSpy failed(view.get(), &UIWebView::didFailLoad);
        view->loadRequest(request("/page.html"));
        QCOMPARE(started.size(), 0);   // callbacks come after the call returns
        QVERIFY(view->isLoading());
        QVERIFY(finished.wait(pageWaitMs));
        QCOMPARE(started.size(), 1);
        QCOMPARE(failed.size(), 0);
        QVERIFY(!view->isLoading());
        QCOMPARE(webPageText(view.get()), u"About\n\nWe bring your parcels to your door.\n\nMore"_s);
        QCOMPARE(view->title(), u"About Zuvel"_s);
        QCOMPARE(view->currentUrl(), request("/page.html").url);

        // The page itself, nothing besides (no site icon), from the server
        // rather than any cache.
        QCOMPARE(m_server.requestCount(), 1);
        const RecordedRequest &sent = m_server.requests().first();
        QCOMPARE(sent.header("Cache-Control"), std::optional<QByteArray>("no-cache"));
        QCOMPARE(sent.header("Pragma"), std::optional<QByteArray>("no-cache"));
    }

    // A page over an authority the app adds to the system's (a deployer's
    // own) is shown, and the app's output says so once, in its own words:
    // nothing of the engine's own refusal before the app took the
    // certificate, however often the engine meets it (a new profile, as
    // after signing out, asks again).
    void aPageOverTheAppsOwnAuthorityIsSaidOnce()
    {
        const TrustedLoopbackCertificate trust;
        LoopbackHttpServer secure;
        secure.encryptWith(loopbackServerTls());
        QVERIFY(secure.listen());
        secure.on("GET", "/owned.html", html("<title>Owned</title><p>Over our own authority</p>"));
        LogCapture log;
        StdoutCapture engineOutput(STDERR_FILENO);
        QVERIFY(engineOutput.isCapturing());
        for (int load = 0; load < 2; ++load) {
            auto view = shownView();
            QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
            view->loadRequest({QUrl(secure.baseUrl() + u"owned.html"_s),
                               URLRequest::CachePolicy::ReloadIgnoringLocalAndRemoteCacheData, 60.0});
            QVERIFY2(finished.wait(pageWaitMs), qPrintable(log.text()));
            QTRY_VERIFY(shows(view.get(), u"Over our own authority"_s));
            WebEngineLoader::startedEngine()->discardAllWebData();
        }
        QCOMPARE(secure.requestCount(), 2);
        const QString written = QString::fromLocal8Bit(engineOutput.text());
        // Chromium's lines begin "[pid:thread:date/time.micro:LEVEL:file(line)]".
        const QStringList engineLines =
            written.split(u'\n').filter(QRegularExpression(QStringLiteral("^\\[\\d+:\\d+:")));
        QVERIFY2(engineLines.isEmpty(), qPrintable(written));
        QVERIFY2(!written.contains(u"CertVerifyProc") && !written.contains(u"handshake failed"), qPrintable(written));
        const QStringList said = log.text().split(u'\n').filter(u"authority");
        QCOMPARE(said.size(), 1);
        QCOMPARE(said.first(), u"zuvel.platform.webview.engine: pages of 127.0.0.1 are signed by an authority the app "
                               "trusts beyond the system's: taken, as the app's other requests take them"_s);
        LOOPBACK_VERIFY_NO_UNEXPECTED(secure);
    }

    // A screen reader started after the page was shown still hears it:
    // the page's accessible tree is built when accessibility comes on, and
    // not before.
    void aScreenReaderComingLaterHearsThePage()
    {
        m_server.on("GET", "/page.html", html("<title>Later</title><h1>Heard later</h1><p>Words</p>"));
        auto view = shownView();
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        view->loadRequest(request("/page.html"));
        QVERIFY(finished.wait(pageWaitMs));
        QTRY_VERIFY(shows(view.get(), u"Words"_s));
        QVERIFY(!QAccessible::isActive());
        QTest::qWait(300);
        QVERIFY(!accessibleHeading(view.get()));

        QAccessible::setActive(true);
        const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
        QTRY_VERIFY_WITH_TIMEOUT(accessibleHeading(view.get()), 10000);
        QCOMPARE(accessibleHeading(view.get())->text(QAccessible::Name), u"Heard later"_s);
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("description");
        ScriptedAnswer attachment = html("<p>a file</p>");
        attachment.headers.append({QByteArray("Content-Disposition"), QByteArray("attachment; filename=page.html")});
        QTest::newRow("server-error") << QByteArray("/page.html") << ScriptedAnswer::raw(500, "<p>boom</p>", "text/html")
                                      << u"The server answered with status 500."_s;
        QTest::newRow("not-found") << QByteArray("/page.html") << ScriptedAnswer::raw(404, "<p>none</p>", "text/html")
                                   << u"The server answered with status 404."_s;
        QTest::newRow("dropped") << QByteArray("/page.html") << ScriptedAnswer::drop()
                                 << u"The network connection was lost."_s;
        QTest::newRow("a-download") << QByteArray("/page.pdf") << ScriptedAnswer::raw(200, "%PDF-1.4", "application/pdf")
                                    << u"This content cannot be shown."_s;
        QTest::newRow("an-attachment") << QByteArray("/page.html") << attachment << u"This content cannot be shown."_s;
        QTest::newRow("refused") << QByteArray() << ScriptedAnswer() << u"Could not connect to the server."_s;
        QTest::newRow("local-file") << QByteArray("file") << ScriptedAnswer() << u"The address is not supported."_s;
    }
    void failuresAreReported()
    {
        QFETCH(QByteArray, path);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, description);
        URLRequest load = request(path);
        if (path.isEmpty())
            load.url = refusedAddress();
        else if (path == "file")
            load.url = QUrl(u"file:///etc/hostname"_s);
        else
            m_server.on("GET", path, answer);
        auto view = shownView();
        QSignalSpy started(view.get(), &UIWebView::didStartLoad);
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        QSignalSpy failed(view.get(), &UIWebView::didFailLoad);
        view->loadRequest(load);
        QVERIFY(failed.wait(20000));
        QCOMPARE(failed.first().first().toString(), description);
        QCOMPARE(started.size(), 1);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!view->isLoading());
    }

    // Not before its time (its timer is a precise one): counted from the
    // call, in which a view whose engine runs starts the load and its
    // timers. Nor long after it: the server keeps silent 40 % past the
    // time-out, counted from a later moment (the request's coming), then
    // sends the page, which a time-out that late would see shown first.
    // Both wait on this thread's timers, which a busy machine delays alike,
    // each in its turn.
    void aSilentServerTimesOut()
    {
        m_server.on("GET", "/slow.html", html("<p>Too late</p>").after(2800));
        auto view = shownView();
        QVERIFY(startEngine(view.get()));
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        QSignalSpy failed(view.get(), &UIWebView::didFailLoad);
        QElapsedTimer clock;
        clock.start();
        view->loadRequest(request("/slow.html", 2.0));
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !finished.isEmpty(), 20000);
        QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(finished.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), u"The request timed out."_s);
        QVERIFY(!view->isLoading());
    }

    void newerLoadReplacesTheOlderSilently()
    {
        m_server.on("GET", "/slow.html", html("<p>slow</p>").after(500));
        m_server.on("GET", "/fast.html", html("<p>fast</p>"));
        auto view = shownView();
        QSignalSpy started(view.get(), &UIWebView::didStartLoad);
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        QSignalSpy failed(view.get(), &UIWebView::didFailLoad);
        view->loadRequest(request("/slow.html"));
        QVERIFY(started.wait(pageWaitMs));
        view->loadRequest(request("/fast.html"));
        QVERIFY(finished.wait(pageWaitMs));
        QTRY_VERIFY(shows(view.get(), u"fast"_s));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(failed.size(), 0);
        QVERIFY(started.size() <= 2);
        QVERIFY(!view->isLoading());
    }

    void htmlStringsReportStartAndFinish()
    {
        auto view = shownView();
        QSignalSpy started(view.get(), &UIWebView::didStartLoad);
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        view->loadHTMLString(u"<p>Local &amp; fine</p>"_s);
        QCOMPARE(started.size(), 0);
        QVERIFY(finished.wait(pageWaitMs));
        QCOMPARE(started.size(), 1);
        QCOMPARE(webPageText(view.get()), u"Local & fine"_s);
        QCOMPARE(m_server.requestCount(), 0);
    }

    // Links, from the keyboard: http(s) in the same view, mailto: and tel:
    // to the desktop, anything else nowhere. A second link, to a page of
    // the server, follows each so that what the first did is done by then.
    // Each link names itself in the page's title when it has the keyboard;
    // tabbing into the page gives it to the first.
    void linksFollowTheRule_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened");   // a path of the server, or what the desktop gets; "" for nothing
        QTest::newRow("page") << u"href=\"first.html\""_s << u"/first.html"_s;
        QTest::newRow("page-in-a-new-window") << u"href=\"first.html\" target=\"_blank\""_s << u"/first.html"_s;
        QTest::newRow("mail") << u"href=\"mailto:help@zuvel.example\""_s << u"mailto:help@zuvel.example"_s;
        QTest::newRow("phone") << u"href=\"tel:+96824000000\""_s << u"tel:+96824000000"_s;
        QTest::newRow("local-file") << u"href=\"file:///etc/hostname\""_s << QString();
        QTest::newRow("app-scheme") << u"href=\"zuvel://anything\""_s << QString();
    }
    void linksFollowTheRule()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        DesktopRecorder desktop(QStringList{u"mailto"_s, u"tel"_s, u"zuvel"_s, u"file"_s});
        m_server.on("GET", "/links.html",
                    html("<title>links</title><p><a onfocus=\"" + onceDrawn("document.title = 'first'") + "\" "
                         + link.toUtf8() + ">go</a> <a onfocus=\"" + onceDrawn("document.title = 'last'")
                         + "\" href=\"last.html\">then</a></p>"));
        m_server.on("GET", "/first.html", html("<p>First page</p>"));
        m_server.on("GET", "/last.html", html("<p>Last page</p>"));
        auto view = shownView();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        view->loadRequest(request("/links.html"));
        QVERIFY(finished.wait(pageWaitMs));

        QTRY_VERIFY(pageWidget(view.get()));
        QWidget *page = pageWidget(view.get());
        page->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"first"_s, 20000);
        QTest::keyClick(page, Qt::Key_Return);
        if (opened.startsWith(u'/')) {
            QTRY_VERIFY_WITH_TIMEOUT(shows(view.get(), u"First page"_s), 20000);
            QCOMPARE(view->currentUrl().path(), opened);
            QTRY_COMPARE(finished.size(), 2);
            return;
        }
        QTest::keyClick(page, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"last"_s, 20000);
        QTest::keyClick(page, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shows(view.get(), u"Last page"_s), 20000);
        QCOMPARE(m_server.requests("GET", "/first.html").size(), 0);
        QCOMPARE(desktop.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    }

    // A link handed to the desktop or refused, and a page's script that
    // goes to another scheme (which the engine refuses itself), are no
    // load: nothing starts (a load says so as its time-outs start), nothing
    // fails, and the page stays as it was with the keyboard on its link.
    // The link names itself in the title when it has the keyboard (and says
    // "left" should it lose it); a link is followed with Return, a script
    // goes when its link has the keyboard and says "went" half a second
    // later.
    void refusedNavigationsAreNoLoad_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("opened");    // what the desktop gets, else ""
        QTest::addColumn<QString>("ignored");   // the scheme the view ignores, else ""
        const QString going =
            u"setTimeout(() => { location.href = '%1'; setTimeout(() => { document.title = 'went'; }, 500); }, 200);"_s;
        QTest::newRow("mail") << u"href=\"mailto:help@zuvel.example\""_s << QString()
                              << u"mailto:help@zuvel.example"_s << QString();
        QTest::newRow("phone") << u"href=\"tel:+96824000000\""_s << QString() << u"tel:+96824000000"_s << QString();
        QTest::newRow("app-scheme") << u"href=\"zuvel://anything\""_s << QString() << QString() << u"zuvel"_s;
        QTest::newRow("script-to-mail") << u"href=\"#\""_s << going.arg(u"mailto:help@zuvel.example"_s) << QString()
                                        << QString();
        QTest::newRow("script-to-app-scheme") << u"href=\"#\""_s << going.arg(u"zuvel://anything"_s) << QString()
                                              << QString();
    }
    void refusedNavigationsAreNoLoad()
    {
        QFETCH(QString, link);
        QFETCH(QString, script);
        QFETCH(QString, opened);
        QFETCH(QString, ignored);
        DesktopRecorder desktop(QStringList{u"mailto"_s, u"tel"_s, u"zuvel"_s});
        m_server.on("GET", "/contact.html",
                    html("<title>contact</title><p>Write to us: <a onfocus=\""
                         + onceDrawn("document.title = 'link'; " + script.toUtf8())
                         + "\" onblur=\"document.title = 'left'\" " + link.toUtf8() + ">help</a></p>"));
        auto view = shownView();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        view->loadRequest(request("/contact.html"));
        QVERIFY(finished.wait(pageWaitMs));
        QTRY_VERIFY(pageWidget(view.get()));
        QWidget *page = pageWidget(view.get());

        QSignalSpy started(view.get(), &UIWebView::didStartLoad);
        QSignalSpy failed(view.get(), &UIWebView::didFailLoad);
        LogCapture log(u"zuvel.platform.webview.info=true"_s);
        page->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"link"_s, 20000);
        QString settled = u"link"_s;
        if (script.isEmpty())
            QTest::keyClick(page, Qt::Key_Return);
        else
            settled = u"went"_s;
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), settled, 10000);
        if (!opened.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(desktop.opened, QList<QUrl>{QUrl(opened)}, 10000);
        if (!ignored.isEmpty()) {
            const QString refusal = u"ignored a link with the scheme \"%1\""_s.arg(ignored);
            QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(refusal), 10000);
        }
        QVERIFY(!failed.wait(3000));
        QCOMPARE(started.size(), 0);
        QVERIFY(!view->isLoading());
        QCOMPARE(desktop.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
        QCOMPARE(webPageText(view.get()), u"Write to us: help"_s);
        QCOMPARE(view->title(), settled);
        QVERIFY(view->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(m_server.requestCount(), 1);
    }

    // A server that sends a page a little at a time, each part well
    // within the time-out without progress, is given up on when the whole
    // load has taken its bound: not before, nor long after (both counted
    // as above), while the page still lacks its last part, which comes
    // 40 % past the bound, counted from the request's coming.
    void aTricklingServerIsGivenUpOn()
    {
        QByteArray body = "<title>slow</title>";
        for (int i = 0; i < 200; ++i)
            body += "<p>Paragraph " + QByteArray::number(i) + " of a page that comes slowly.</p>\n";
        m_server.on("GET", "/trickle.html", html(body).inParts(24, 300));
        auto view = shownView();
        QVERIFY(startEngine(view.get()));
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        QSignalSpy failed(view.get(), &UIWebView::didFailLoad);
        URLRequest load = request("/trickle.html", 60.0);
        load.resourceTimeoutInterval = 5.0;
        QElapsedTimer clock;
        clock.start();
        view->loadRequest(load);
        // The whole page would take 6.9 s.
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !finished.isEmpty(), 20000);
        QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(finished.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), u"The request timed out."_s);
        QVERIFY(!view->isLoading());
    }

    // A page whose renderer ends (killed, or out of memory) after it was
    // shown is reported as a failed load; the view loads the next page in
    // a new renderer.
    void aRendererThatEndsIsReported()
    {
        m_server.on("GET", "/page.html", html("<title>page</title><p>Shown</p>"));
        auto view = shownView();
        QSignalSpy started(view.get(), &UIWebView::didStartLoad);
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        QSignalSpy failed(view.get(), &UIWebView::didFailLoad);
        view->loadRequest(request("/page.html"));
        QVERIFY(finished.wait(pageWaitMs));
        QTRY_VERIFY(shows(view.get(), u"Shown"_s));
        const qint64 renderer = webPageRendererPid(view.get());
        QVERIFY(renderer > 0);

        QVERIFY(killWebPageRenderer(view.get()));
        QVERIFY(failed.wait(20000));
        QCOMPARE(failed.first().first().toString(), u"The page stopped while it was being shown."_s);
        QCOMPARE(started.size(), 2);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!view->isLoading());

        view->loadRequest(request("/page.html"));
        QVERIFY(finished.wait(pageWaitMs));
        QTRY_VERIFY(shows(view.get(), u"Shown"_s));
        QVERIFY(webPageRendererPid(view.get()) != renderer);
        QCOMPARE(failed.size(), 1);
    }

    // A page that ends (its renderer killed, as the system's memory killer
    // would, or its load given up at its bound) takes no keyboard from
    // beside it, where it stays put, and lets the keyboard it had go to the
    // first control around it; the view's delegate shows a page of its own
    // meanwhile, the keyboard staying out of it.
    void aPageThatEndsTakesNoKeyboardAndGivesUpItsOwn_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("keyboardInPage");
        QTest::newRow("renderer-ends-keyboard-beside") << Ending::RendererEnds << false;
        QTest::newRow("renderer-ends-keyboard-in-page") << Ending::RendererEnds << true;
        QTest::newRow("load-bound-keyboard-beside") << Ending::LoadBound << false;
        QTest::newRow("load-bound-keyboard-in-page") << Ending::LoadBound << true;
    }
    void aPageThatEndsTakesNoKeyboardAndGivesUpItsOwn()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, keyboardInPage);
        m_server.on("GET", "/page.html", html("<title>page</title><p><a href=\"next.html\">Next</a></p>"));
        QByteArray body = "<title>slow</title>";
        for (int i = 0; i < 100; ++i)
            body += "<p>Paragraph " + QByteArray::number(i) + " of a page that comes slowly.</p>\n";
        m_server.on("GET", "/trickle.html", html(body).inParts(60, 300));
        Screen screen;
        QVERIFY(QTest::qWaitForWindowActive(&screen.window));
        UIWebView *view = screen.view;
        QSignalSpy finished(view, &UIWebView::didFinishLoad);
        QSignalSpy failed(view, &UIWebView::didFailLoad);
        view->loadRequest(request("/page.html"));
        QVERIFY(finished.wait(pageWaitMs));
        QTRY_VERIFY(pageWidget(view));
        QWidget *holding = keyboardInPage ? pageWidget(view) : screen.button;
        holding->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), holding);
        if (ending == Ending::LoadBound) {
            URLRequest load = request("/trickle.html", 60.0);
            load.resourceTimeoutInterval = 8.0;
            view->loadRequest(load);
            QTRY_VERIFY_WITH_TIMEOUT(view->title() == u"slow"_s, 20000);
        }
        QCOMPARE(view->isAncestorOf(QApplication::focusWidget()), keyboardInPage);

        QList<QWidget *> focused;
        const QMetaObject::Connection moves = connect(qApp, &QApplication::focusChanged, this,
                                                      [&focused](QWidget *, QWidget *now) { focused << now; });
        const auto noMoreMoves = qScopeGuard([&moves] { disconnect(moves); });
        if (ending == Ending::RendererEnds)
            QVERIFY(killWebPageRenderer(view));
        QVERIFY(failed.wait(20000));
        QCOMPARE(failed.first().first().toString(), ending == Ending::RendererEnds
                                                        ? u"The page stopped while it was being shown."_s
                                                        : u"The request timed out."_s);
        QTRY_VERIFY_WITH_TIMEOUT(shows(view, u"The app's error page"_s), 20000);
        QCOMPARE(QApplication::focusWidget(), screen.button);
        QCOMPARE(focused, keyboardInPage ? QList<QWidget *>{screen.button} : QList<QWidget *>());
    }

    // The engine is told where its page is drawn whenever the widgets
    // around its view move it within the window (a side menu sliding the
    // content back), not only when the view is resized: the page's boxes
    // are read where it is.
    void aPageIsReadWhereItIsDrawnAfterItsHoldersMove()
    {
        m_server.on("GET", "/page.html", html("<title>placed</title><h1>Placed</h1><p>Where it is drawn.</p>"));
        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QSignalSpy finished(screen.view, &UIWebView::didFinishLoad);
        screen.view->loadRequest(request("/page.html"));
        QVERIFY(finished.wait(pageWaitMs));
        QAccessible::setActive(true);
        const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
        QTRY_VERIFY_WITH_TIMEOUT(accessibleHeading(screen.view), 10000);
        const auto document = [&screen] {
            QAccessibleInterface *page = accessibleOf(screen.view, QAccessible::WebDocument);
            return page ? page->rect() : QRect();
        };
        const auto drawn = [&screen] { return QRect(screen.view->mapToGlobal(QPoint()), screen.view->size()); };
        QTRY_COMPARE_WITH_TIMEOUT(document(), drawn(), 10000);

        const QSize size = screen.view->size();
        for (const QPoint to : {QPoint(125, 0), QPoint(40, 60), QPoint(0, 0)}) {
            screen.holder->move(to);
            QCOMPARE(screen.view->size(), size);
            QTRY_COMPARE_WITH_TIMEOUT(document(), drawn(), 10000);
        }
    }

    // A page whose view is not shown is out of a screen reader's reach, as
    // the engine says a page is showing, and has the focus when nothing in
    // it has, whether it is shown or not; shown again, it is back.
    void aPageNotShownIsOutOfAScreenReadersReach()
    {
        m_server.on("GET", "/page.html", html("<title>reach</title><h1>Within reach</h1>"));
        Screen screen;
        QVERIFY(QTest::qWaitForWindowExposed(&screen.window));
        QSignalSpy finished(screen.view, &UIWebView::didFinishLoad);
        screen.view->loadRequest(request("/page.html"));
        QVERIFY(finished.wait(pageWaitMs));
        QAccessible::setActive(true);
        const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
        QTRY_VERIFY_WITH_TIMEOUT(accessibleOf(&screen.window, QAccessible::Heading), 10000);

        screen.holder->hide();
        QVERIFY(!accessibleOf(&screen.window, QAccessible::WebDocument));
        screen.holder->show();
        QTRY_VERIFY_WITH_TIMEOUT(accessibleOf(&screen.window, QAccessible::Heading), 10000);
        QCOMPARE(accessibleOf(&screen.window, QAccessible::Heading)->text(QAccessible::Name), u"Within reach"_s);
    }

    // What a page's script asks for is refused and nothing holds the view:
    // each script writes the answer it got as the page's title.
    void pagesGetNoPermissionWindowOrDialog_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("title");
        QTest::newRow("location") << u"navigator.geolocation.getCurrentPosition(() => answer('granted'), "
                                     "() => answer('refused'));"_s
                                  << u"refused"_s;
        QTest::newRow("notifications") << u"Notification.requestPermission().then(answer);"_s << u"denied"_s;
        QTest::newRow("pop-up") << u"answer(window.open('other.html') ? 'opened' : 'none');"_s << u"none"_s;
        QTest::newRow("alert") << u"alert('Hello'); answer('went on');"_s << u"went on"_s;
        QTest::newRow("confirm") << u"answer(confirm('Sure?') ? 'yes' : 'no');"_s << u"no"_s;
        QTest::newRow("prompt") << u"answer(prompt('Name?', 'x') === null ? 'none' : 'typed');"_s << u"none"_s;
    }
    void pagesGetNoPermissionWindowOrDialog()
    {
        QFETCH(QString, script);
        QFETCH(QString, title);
        m_server.on("GET", "/asks.html",
                    html("<title>asking</title><p>Asks</p><script>function answer(a) { document.title = a; }\n"
                         + script.toUtf8() + "</script>"));
        auto view = shownView();
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        view->loadRequest(request("/asks.html"));
        QVERIFY(finished.wait(pageWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), title, 20000);
    }

    // A page's own menu (here for a link, from the keyboard) keeps copying
    // and leaves out what would lead out of the app's page: back, forward,
    // reload, saving, the source, a new window.
    void theMenuOffersCopyingOnly()
    {
        m_server.on("GET", "/menu.html",
                    html("<title>menu</title><p><a href=\"next.html\" onfocus=\""
                         + onceDrawn("document.title = 'link'") + "\">A link</a></p>"));
        auto view = shownView();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        view->loadRequest(request("/menu.html"));
        QVERIFY(finished.wait(pageWaitMs));
        QTRY_VERIFY(pageWidget(view.get()));
        QWidget *page = pageWidget(view.get());
        page->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"link"_s, 20000);

        const auto shownMenu = [] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible())
                    return menu;
            }
            return static_cast<QMenu *>(nullptr);
        };
        QTest::keyClick(page, Qt::Key_Menu);
        QTRY_VERIFY_WITH_TIMEOUT(shownMenu(), 20000);
        QStringList offered;
        for (QAction *action : shownMenu()->actions()) {
            if (!action->isSeparator())
                offered << action->text().remove(u'&');
        }
        shownMenu()->close();
        QVERIFY2(offered.contains(u"Copy link address"_s), qPrintable(offered.join(u", ")));
        for (const QString &away : {u"Back"_s, u"Forward"_s, u"Reload"_s, u"Save page"_s, u"View page source"_s,
                                    u"Open link in new window"_s, u"Open link in new tab"_s, u"Save link"_s}) {
            QVERIFY2(!offered.contains(away), qPrintable(offered.join(u", ")));
        }
    }

    // All that pages keep goes at once, for every page: the same page,
    // another one, one that comes later. Before, a second page of the same
    // origin finds all of it (session storage is its page's own).
    void discardingWebDataLeavesPagesNothing()
    {
        m_server.on("GET", "/kept/keep.html", html(PageStorageProbe::kKeepingPage));
        m_server.on("GET", "/kept/find.html", html(PageStorageProbe::kFindingPage));
        m_server.on("GET", "/kept/worker.js",
                    ScriptedAnswer::raw(200, "self.addEventListener('install', () => self.skipWaiting());",
                                        "text/javascript"));
        // Answered only as the test ends: the engine sends a load again
        // when its connection closes under it, and may not yet have heard
        // that the load's page went.
        m_server.on("GET", "/kept/slow.html", html("<title>Late</title>").heldBack());
        auto keeping = shownView();
        auto other = shownView();
        const auto finds = [this](UIWebView *view) {
            QSignalSpy finished(view, &UIWebView::didFinishLoad);
            view->loadRequest(request("/kept/find.html"));
            if (!finished.wait(pageWaitMs))
                return u"(not loaded)"_s;
            if (!QTest::qWaitFor([view] { return view->title().startsWith(u"found: "_s); }, 20000))
                return QString(u"(not found: "_s + view->title() + u')');
            return view->title().mid(7);
        };
        const auto cookiesSent = [this] {
            const QList<RecordedRequest> sent = m_server.requests("GET", "/kept/find.html");
            return sent.isEmpty() ? QByteArray("(none sent)") : sent.last().header("Cookie").value_or(QByteArray());
        };

        keeping->loadRequest(request("/kept/keep.html"));
        QTRY_COMPARE_WITH_TIMEOUT(keeping->title(), u"written"_s, 30000);
        QCOMPARE(finds(keeping.get()), u"local session cookie indexeddb cache worker"_s);
        QCOMPARE(cookiesSent(), QByteArray("kept=yes"));
        QCOMPARE(finds(other.get()), u"local cookie indexeddb cache worker"_s);

        // A load under way when its page goes fails.
        auto loading = shownView();
        QSignalSpy started(loading.get(), &UIWebView::didStartLoad);
        QSignalSpy failed(loading.get(), &UIWebView::didFailLoad);
        loading->loadRequest(request("/kept/slow.html", 60.0));
        QVERIFY(started.wait(pageWaitMs));
        QTRY_COMPARE(m_server.requests("GET", "/kept/slow.html").size(), 1);

        LogCapture log;
        UIWebView::discardAllWebData();
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.first().first().toString(), u"This content cannot be shown."_s);
        QVERIFY(!loading->isLoading());

        QCOMPARE(finds(keeping.get()), u"none"_s);
        QCOMPARE(cookiesSent(), QByteArray());
        QCOMPARE(finds(other.get()), u"none"_s);
        auto later = shownView();
        QCOMPARE(finds(later.get()), u"none"_s);
        // The pages went before their profile.
        QVERIFY2(!log.text().contains(u"still not deleted"_s), qPrintable(log.text()));
        m_server.release();
    }

    // A page that asks for one dialog after another as fast as they are
    // answered: one line for the first, one with the count of the rest
    // when the page goes.
    void aPagesDialogsAreLoggedOnceThenCounted_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("alert") << u"alert('Again')"_s;
        QTest::newRow("confirm") << u"confirm('Again?')"_s;
        QTest::newRow("prompt") << u"prompt('Again?', 'x')"_s;
        QTest::newRow("all-three") << u"window[['alert', 'confirm', 'prompt'][i % 3]]('Again')"_s;
    }
    void aPagesDialogsAreLoggedOnceThenCounted()
    {
        QFETCH(QString, dialog);
        m_server.on("GET", "/dialogs.html",
                    html("<title>asking</title><p>Asks</p><script>for (let i = 0; i < 300; ++i) { " + dialog.toUtf8()
                         + "; }\ndocument.title = 'asked';</script>"));
        LogCapture log;
        const auto dialogLines = [&log] {
            QStringList lines;
            for (const QString &line : log.text().split(u'\n')) {
                if (line.startsWith(u"zuvel.platform.webview.engine: "_s) && line.contains(u"not shown"_s))
                    lines << line;
            }
            return lines;
        };
        auto view = shownView();
        view->loadRequest(request("/dialogs.html"));
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"asked"_s, 60000);
        QCOMPARE(dialogLines().size(), 1);
        // The page goes a moment after its view, once it is drawn no more.
        view.reset();
        QTRY_COMPARE_WITH_TIMEOUT(dialogLines().size(), 2, 10000);
        const QStringList lines = dialogLines();
        QVERIFY2(lines.last().contains(u" 299 further dialogs"_s), qPrintable(lines.last()));
    }

    // The engine's helper program and files are the installed ones,
    // whatever the environment says: a wrapper named as the helper program
    // never runs, and paths that hold nothing change nothing.
    void theEngineRunsFromItsInstall_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("helper-program") << QByteArray("QTWEBENGINEPROCESS_PATH");
        QTest::newRow("resources") << QByteArray("QTWEBENGINE_RESOURCES_PATH");
        QTest::newRow("locales") << QByteArray("QTWEBENGINE_LOCALES_PATH");
        QTest::newRow("dictionaries") << QByteArray("QTWEBENGINE_DICTIONARIES_PATH");
    }
    void theEngineRunsFromItsInstall()
    {
        QFETCH(QByteArray, variable);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Records that it ran, then runs the real helper without its sandbox.
        const QString wrapper = folder.filePath(u"QtWebEngineProcess"_s);
        const QString ran = folder.filePath(u"ran"_s);
        {
            QFile script(wrapper);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\ntouch '" + QFile::encodeName(ran) + "'\nexec '"
                         + QFile::encodeName(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath))
                         + "/QtWebEngineProcess' \"$@\" --no-sandbox\n");
            script.close();
            QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser));
        }
        const QString named = variable == "QTWEBENGINEPROCESS_PATH" ? wrapper : folder.filePath(u"nothing"_s);
        m_server.on("GET", "/installed.html", html("<title>Installed</title><p>Shown from the install</p>"));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kShowChildVariable), u"1"_s);
        environment.insert(QString::fromLatin1(variable), named);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {request("/installed.html").url.toString(), WebEngineLoader::pluginPath()});
        QVERIFY(child.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 60000);
        const QString said = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(said.contains(u"shown Shown from the install\n"_s), qPrintable(said + errors));
        QVERIFY2(!QFile::exists(ran), "the helper program named by the environment ran");
        // Nothing of the folder named was looked at, as the engine would say.
        QVERIFY2(!said.contains(folder.path()), qPrintable(said));
        QVERIFY2(!errors.contains(folder.path()), qPrintable(errors));
        QVERIFY2(said.contains(u"engine file QTWEBENGINEPROCESS_PATH="_s
                               + QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)),
                 qPrintable(said));
    }

    // Without its helper program installed, the engine is not started: the
    // app says so in one line and shows its own page instead.
    void withoutItsHelperProgramTheAppShowsItsOwnPage()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A copy of this program under a Qt installed elsewhere, as a
        // qt.conf beside it says, but for a helper program, which is nowhere.
        const QString program = folder.filePath(u"tst_platform_UIWebView"_s);
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        {
            const std::pair<const char *, QLibraryInfo::LibraryPath> kept[] = {
                {"Prefix", QLibraryInfo::PrefixPath},         {"Libraries", QLibraryInfo::LibrariesPath},
                {"Plugins", QLibraryInfo::PluginsPath},       {"QmlImports", QLibraryInfo::QmlImportsPath},
                {"ArchData", QLibraryInfo::ArchDataPath},     {"Data", QLibraryInfo::DataPath},
                {"Translations", QLibraryInfo::TranslationsPath},
            };
            QFile conf(folder.filePath(u"qt.conf"_s));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("[Paths]\n");
            for (const auto &[key, path] : kept)
                conf.write(QByteArray(key) + '=' + QFile::encodeName(QLibraryInfo::path(path)) + '\n');
            const QByteArray nowhere = QFile::encodeName(folder.filePath(u"nowhere"_s));
            conf.write("LibraryExecutables=" + nowhere + "\nBinaries=" + nowhere + '\n');
        }
        m_server.on("GET", "/installed.html", html("<title>Installed</title><p>Shown from the install</p>"));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kShowChildVariable), u"1"_s);
        environment.insert(u"QT_MESSAGE_PATTERN"_s, u"%{category}: %{message}"_s);
        child.setProcessEnvironment(environment);
        child.start(program, {request("/installed.html").url.toString(), WebEngineLoader::pluginPath()});
        QVERIFY(child.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 60000);
        const QString said = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(said.startsWith(u"failed The page cannot be shown: its web engine could not be started.\n"
                                 "shown The app's error page\n"_s),
                 qPrintable(said + errors));
        QStringList why;
        for (const QString &line : errors.split(u'\n')) {
            if (line.contains(u"engine"_s) && !line.contains(u"load failed"_s))
                why << line;
        }
        QCOMPARE(why.size(), 1);
        QVERIFY2(why.first().startsWith(u"zuvel.platform.webview: the web engine could not be started"_s),
                 qPrintable(errors));
        QVERIFY2(why.first().contains(u"QtWebEngineProcess"_s), qPrintable(errors));
        QCOMPARE(m_server.requestCount(), 0);
    }

    // Quitting with a page that would load for a minute: the process ends
    // at once, and cleanly (the page before the engine's profile).
    void quittingDoesNotWaitForAPage()
    {
        m_server.on("GET", "/never.html", ScriptedAnswer::silence());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kQuitChildVariable), u"1"_s);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {request("/never.html").url.toString()});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requests("GET", "/never.html").size() == 1, 30000);
        QByteArray said;
        QTRY_VERIFY((said += child.readAllStandardOutput()).contains("started"));

        child.write("quit\n");
        // The page would hold it for a minute.
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 10000);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(!errors.contains("still not deleted"), errors.constData());
    }

    // A page goes only once the engine has stopped drawing it, however it
    // goes: the items it was drawn in (the engine ends the process when
    // one goes as it is handed a frame) go a while after their last frame,
    // though the page drew every frame until it went; and they do go.
    void aPageGoesOnlyOnceItsFramesHaveSettled_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("its-screen-goes") << u"view"_s;
        QTest::newRow("web-data-discarded") << u"discard"_s;
        QTest::newRow("the-application-quits") << u"quit"_s;
    }
    void aPageGoesOnlyOnceItsFramesHaveSettled()
    {
        QFETCH(QString, way);
        // While the page draws, its item is handed a frame every 16 ms: an
        // item deleted with its page goes within a frame of its last.
        constexpr qint64 kSettled = 250;
        if (way == u"quit"_s) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kFramesChildVariable), u"1"_s);
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), QStringList());
            QVERIFY(child.waitForStarted());
            QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 60000);
            const QByteArray said = child.readAllStandardOutput();
            const QByteArray errors = child.readAllStandardError();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     QByteArray(said + errors).constData());
            const QList<QByteArray> words = said.simplified().split(' ');
            QVERIFY2(words.size() == 4 && words.at(1).toInt() > 0, said.constData());
            QVERIFY2(words.at(3).toLongLong() >= kSettled, said.constData());
            return;
        }
        auto view = shownView();
        QSignalSpy finished(view.get(), &UIWebView::didFinishLoad);
        view->loadHTMLString(QString::fromLatin1(kDrawingPage));
        QVERIFY(finished.wait(pageWaitMs));
        PageFrames frames;
        frames.watch(view.get());
        QVERIFY(frames.watched() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(frames.frames() >= 5, 20000);

        if (way == u"view"_s)
            view.reset();
        else
            UIWebView::discardAllWebData();
        QTRY_VERIFY_WITH_TIMEOUT(frames.drawnGone(), 20000);
        QVERIFY2(frames.shortestQuietBeforeGoing() >= kSettled,
                 qPrintable(QString::number(frames.shortestQuietBeforeGoing())));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kQuitChildVariable))
        return quitChild(argc, argv);
    if (qEnvironmentVariableIsSet(kFramesChildVariable))
        return framesChild(argc, argv);
    if (qEnvironmentVariableIsSet(kShowChildVariable))
        return showChild(argc, argv);
    QApplication app(argc, argv);
    tst_UIWebView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UIWebView.moc"
