// A first start whose service countries fail, none being kept, stops on the
// splash and says why: an alert, then, once it is answered, the same words
// under the launch animation with Try again, which has the keyboard and is
// heard there once. Escape leaves it there. Try again (Return, Space, a
// click or F5) asks again on the road a return to the app takes: a try that
// fails is told in place alone, heard as its outcome; one that is answered
// goes on to sign-in, and the words go. One table: each way the list fails
// (an error page, a captive portal's page, a refused connection, no
// network) against each way of trying. A start that goes on by itself (the
// network back, the return to the app after the failure was told in the
// active window) takes the words and the alert with it; the window's first
// activation is no return, and asks nothing again. Qt passes what is heard
// on only while its bridge is up: run through
// tests/support/with-screen-reader-session.

#include "RequestFailures.h"
#include "ShellTestSupport.h"

#include "kit/LoadFailureView.h"
#include "kit/MVButton.h"
#include "kit/StringHelpers.h"
#include "network/NetworkRequestConstants.h"
#include "platform/animation/LottieAnimationView.h"
#include "platform/ui/FocusRing.h"
#include "support/HeardEvents.h"

#include <QLabel>

using namespace Qt::StringLiterals;
using namespace ShellTest;
using RequestFailures::Failure;

namespace {

const QByteArray kCountries = "/countries/";
const QString kWait = u"Please wait"_s;

// How the list fails, and the words that tell it.
enum class Fails { Status500, NotJson, Refused, Offline };

QString wordsFor(Fails fails)
{
    switch (fails) {
    case Fails::Refused:
        return RequestFailures::wordsFor(RequestFailures::Words::Network);
    case Fails::Offline:
        return NetworkRequestConstants().NotInternetConnectionMSG();
    case Fails::Status500:
    case Fails::NotJson:
        break;
    }
    return RequestFailures::wordsFor(RequestFailures::Words::Server);
}

enum class Way { Return, Space, Click, F5 };

void tryAgainBy(Way way, MVButton *tryAgain)
{
    switch (way) {
    case Way::Return:
        QTest::keyClick(tryAgain, Qt::Key_Return);
        return;
    case Way::Space:
        QTest::keyClick(tryAgain, Qt::Key_Space);
        return;
    case Way::Click:
        QTest::mouseClick(tryAgain, Qt::LeftButton);
        return;
    case Way::F5:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        return;
    }
}

} // namespace

Q_DECLARE_METATYPE(Fails)
Q_DECLARE_METATYPE(Way)

class tst_StartTriedAgain : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QTemporaryDir m_pushFolder;
    std::unique_ptr<AppDelegate> m_delegate;
    bool m_holdsTheList = false;

    UIWindow *window() const { return m_delegate->window(); }

    SplashViewController *splash() const
    {
        const auto *navigation = dynamic_cast<UINavigationController *>(window()->rootViewController());
        return navigation ? dynamic_cast<SplashViewController *>(navigation->viewControllers().value(0)) : nullptr;
    }

    bool signInShows() const
    {
        const auto *navigation = dynamic_cast<UINavigationController *>(window()->rootViewController());
        return navigation && dynamic_cast<SignInViewController *>(navigation->topViewController());
    }

    int countriesAsked() const { return int(m_server.requests("GET", kCountries).size()); }

    // Everything but the list answers; the list fails that way, the first
    // times times (a refusal and no network hold until lifted).
    void failTheList(Fails fails, int times)
    {
        answerAllButTheList();
        switch (fails) {
        case Fails::Status500:
            RequestFailures::script(m_server, "GET", kCountries, Failure::Status500, times);
            break;
        case Fails::NotJson:
            RequestFailures::script(m_server, "GET", kCountries, Failure::NotJson, times);
            break;
        case Fails::Refused:
            RequestFailures::script(m_server, "GET", kCountries, Failure::Refused);
            break;
        case Fails::Offline:
            Reachability::setStatusProvider([] { return Reachability::Status::NotReachable; });
            break;
        }
        m_server.on("GET", kCountries, success(countries()));
    }

    void answerAllButTheList()
    {
        m_server.on("POST", "/device/", success(QJsonObject{{u"device_id"_s, u"DEV-1"_s}}));
        m_server.on("GET", "/appupdate/", success(noUpdate()));
    }

    // The list fails once with an error page, which comes once the window
    // is active (stopOnTheSplash).
    void failTheListOnceInSight()
    {
        answerAllButTheList();
        m_server.on("GET", kCountries,
                    ScriptedAnswer::raw(500, "<html><h1>Internal Server Error</h1></html>", "text/html").heldBack(), 1);
        m_server.on("GET", kCountries, success(countries()));
        m_holdsTheList = true;
    }

    // What held the list back is lifted, as the server does once it has
    // failed it its times.
    void letTheListThrough(Fails fails)
    {
        if (fails == Fails::Refused)
            QVERIFY(m_server.listenAgain());
        if (fails == Fails::Offline)
            Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    }

    // Launched until the list failed and its alert shows in the active
    // window, as the user meets it. A list answer held back is let go once
    // the window is active: the failure is told with the app before the
    // user.
    LoadFailureView *stopOnTheSplash(const QString &told)
    {
        launchApp(m_delegate);
        [&] {
            if (!m_holdsTheList)
                return;
            QVERIFY(QTest::qWaitForWindowActive(window()));
            QTRY_COMPARE(m_server.heldBackCount("GET", kCountries), 1);
            QCOMPARE(m_server.release("GET", kCountries), 1);
        }();
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(!alerts(window()).isEmpty(), RequestFailures::kLongestMs);
            QVERIFY(QTest::qWaitForWindowActive(window()));
        }();
        if (QTest::currentTestFailed())
            return nullptr;
        settle();
        [&] {
            QCOMPARE(alerts(window()).size(), 1);
            QCOMPARE(alerts(window()).constFirst()->message(), told);
            QVERIFY(!signInShows());
        }();
        return QTest::currentTestFailed() ? nullptr : splash()->findChild<LoadFailureView *>();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        QVERIFY(isolatePaths(m_pushFolder));
        QVERIFY(start(m_server, m_documents));
    }

    void init()
    {
        resetState();
        m_holdsTheList = false;
        QVERIFY(m_server.listenAgain());
    }

    void cleanup()
    {
        for (UIAlertController *alert : alerts(window()))
            alert->dismiss(false);
        settle();
        closeApp(m_delegate, m_server);
        QVERIFY(m_server.listenAgain());
    }

    void failedStartIsTriedAgainFromTheSplash_data()
    {
        QTest::addColumn<Fails>("fails");
        QTest::addColumn<Way>("way");
        const QList<std::pair<const char *, Fails>> failures = {
            {"500", Fails::Status500},
            {"captive-portal", Fails::NotJson},
            {"refused", Fails::Refused},
            {"offline", Fails::Offline},
        };
        const QList<std::pair<const char *, Way>> ways = {
            {"return", Way::Return},
            {"space", Way::Space},
            {"click", Way::Click},
            {"f5", Way::F5},
        };
        for (const auto &[failureName, fails] : failures) {
            for (const auto &[wayName, way] : ways)
                QTest::addRow("%s-%s", failureName, wayName) << fails << way;
        }
    }

    void failedStartIsTriedAgainFromTheSplash()
    {
        QFETCH(Fails, fails);
        QFETCH(Way, way);
        const QString told = wordsFor(fails);
        // Neither a refused connection nor a request never sent reaches
        // the server to be counted.
        const bool counted = fails == Fails::Status500 || fails == Fails::NotJson;
        failTheList(fails, 2);

        HeardEvents heard;
        LoadFailureView *inPlace = stopOnTheSplash(told);
        QVERIFY(inPlace);
        MVButton *tryAgain = inPlace->tryAgainButton();
        // The words stand under the animation, which still plays.
        QVERIFY(inPlace->isVisible());
        QCOMPARE(inPlace->messageLabel()->text(), told);
        LottieAnimationView *animation = splash()->animationView();
        QVERIFY(animation->isVisible());
        QVERIFY(animation->isAnimationPlaying());
        QVERIFY(animation->geometry().bottom() < inPlace->geometry().top());
        QVERIFY(splash()->rect().contains(inPlace->geometry()));
        QCOMPARE(countriesAsked(), counted ? 1 : 0);
        // Heard with the alert, not as they show under it.
        QVERIFY(!heard.announcements().contains(told));
        QVERIFY(!heard.namesOf(QAccessible::Focus).contains(tryAgain->text()));

        // Answered, the alert leaves the keyboard on Try again, heard there
        // once, a button named so; the words are not read out again.
        heard.clear();
        QVERIFY(alerts(window()).constFirst()->triggerAction(u"Okay"_s));
        QTRY_VERIFY(alerts(window()).isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), tryAgain);
        QCOMPARE(tryAgain->text(), StringHelpers::localized(u"Try_Again_Button"_s));
        QTRY_COMPARE(heard.namesOf(QAccessible::Focus), QStringList{tryAgain->text()});
        QCOMPARE(heard.of(QAccessible::Focus).constFirst().role, QAccessible::Button);
        QVERIFY(!heard.announcements().contains(told));

        // Escape has nothing to back out of: the keyboard stays on Try
        // again and nothing is asked.
        QTest::keyClick(tryAgain, Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), tryAgain);
        QCOMPARE(countriesAsked(), counted ? 1 : 0);

        // A try that fails again: the list asked once more, the words stay
        // and are heard again as its outcome, with no alert; the keyboard
        // stays on Try again.
        heard.clear();
        tryAgainBy(way, tryAgain);
        QTRY_VERIFY_WITH_TIMEOUT(heard.announcements().contains(told), RequestFailures::kLongestMs);
        settle();
        QStringList said = heard.announcements();
        said.removeAll(kWait);  // read out when it lasted
        QCOMPARE(said, QStringList{told});
        QVERIFY(alerts(window()).isEmpty());
        QVERIFY(inPlace->isVisible());
        QCOMPARE(inPlace->messageLabel()->text(), told);
        QCOMPARE(QApplication::focusWidget(), tryAgain);
        QCOMPARE(countriesAsked(), counted ? 2 : 0);
        QVERIFY(!signInShows());

        // A try that is answered: the start goes on to sign-in, whose first
        // field has the keyboard, heard there once; the words go with no
        // word of their own.
        letTheListThrough(fails);
        heard.clear();
        tryAgainBy(way, tryAgain);
        QTRY_VERIFY_WITH_TIMEOUT(signInShows(), RequestFailures::kLongestMs);
        settle();
        QCOMPARE(countriesAsked(), counted ? 3 : 1);
        QVERIFY(inPlace->isHidden());
        QVERIFY(alerts(window()).isEmpty());
        QVERIFY(!heard.announcements().contains(told));
        QWidget *firstField = shownScreen<SignInViewController>(window())->findChild<QWidget *>(u"emailIdTextField"_s);
        QTRY_COMPARE(QApplication::focusWidget(), firstField);
        QTRY_VERIFY(!heard.of(QAccessible::Focus).isEmpty());
        const QList<HeardEvents::Event> landed = heard.of(QAccessible::Focus);
        QCOMPARE(landed.size(), 1);
        QCOMPARE(landed.constFirst().object.data(), firstField);
        QCOMPARE(landed.constFirst().role, QAccessible::EditableText);
    }

    // The alert answered with Escape, as its Okay: the keyboard is on Try
    // again, and Return on it goes on.
    void escapeAnswersTheAlertAndLeavesTryAgain()
    {
        const QString told = wordsFor(Fails::Status500);
        failTheList(Fails::Status500, 1);
        LoadFailureView *inPlace = stopOnTheSplash(told);
        QVERIFY(inPlace);
        QTRY_VERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(alerts(window()).isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), inPlace->tryAgainButton());
        QCOMPARE(window()->focusRing()->target(), inPlace->tryAgainButton());
        QTest::keyClick(inPlace->tryAgainButton(), Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), inPlace->tryAgainButton());
        QTest::keyClick(inPlace->tryAgainButton(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(signInShows(), RequestFailures::kLongestMs);
        QCOMPARE(countriesAsked(), 2);
    }

    // However small the window, the words and Try again show whole under
    // the animation, which shows whole too; the words on as many lines as
    // they take.
    void wordsAndTryAgainShowWholeUnderTheAnimation_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("as-it-opens") << QSize();
        QTest::newRow("smallest") << QSize(UIWindow::narrowestWidth, 320);
        QTest::newRow("wide") << QSize(1200, 800);
    }

    void wordsAndTryAgainShowWholeUnderTheAnimation()
    {
        QFETCH(QSize, size);
        failTheList(Fails::Refused, 1);
        LoadFailureView *inPlace = stopOnTheSplash(wordsFor(Fails::Refused));
        QVERIFY(inPlace);
        QVERIFY(alerts(window()).constFirst()->triggerAction(u"Okay"_s));
        QTRY_VERIFY(alerts(window()).isEmpty());
        if (size.isValid())
            window()->resize(size);
        QTRY_COMPARE(splash()->size(), window()->size());
        const auto placeOf = [this](const QWidget *widget) {
            return QRect(widget->mapTo(splash(), QPoint(0, 0)), widget->size());
        };
        const QRect animation = placeOf(splash()->animationView());
        const QRect words = placeOf(inPlace->messageLabel());
        const QRect button = placeOf(inPlace->tryAgainButton());
        for (const QRect &part : {animation, words, button})
            QVERIFY2(splash()->rect().contains(part), qPrintable(QDebug::toString(part)));
        QVERIFY(!animation.intersects(words));
        QVERIFY(!animation.intersects(button));
        QVERIFY(words.bottom() < button.top());
        QVERIFY(inPlace->messageLabel()->heightForWidth(words.width()) <= words.height());
        QCOMPARE(animation.size(), QSize(160, 160));
    }

    // A failure told before the window is active (a start offline fails
    // as the window is set up) is not asked again as the window becomes
    // active: that is the user coming to it, not back. Its alert stays,
    // and answered, leaves the keyboard on Try again, heard there once.
    void failureToldBeforeTheWindowIsActiveStaysAsItBecomesActive()
    {
        failTheList(Fails::Offline, 1);
        HeardEvents heard;
        LoadFailureView *inPlace = stopOnTheSplash(wordsFor(Fails::Offline));
        QVERIFY(inPlace);
        const QPointer<UIAlertController> told = alerts(window()).constFirst();
        emit UIApplication::shared()->didBecomeActive();
        settle();
        QCOMPARE(alerts(window()), QList<UIAlertController *>{told.data()});
        QVERIFY(!heard.namesOf(QAccessible::Focus).contains(inPlace->tryAgainButton()->text()));

        heard.clear();
        QVERIFY(told->triggerAction(u"Okay"_s));
        QTRY_COMPARE(QApplication::focusWidget(), inPlace->tryAgainButton());
        QTRY_COMPARE(heard.namesOf(QAccessible::Focus), QStringList{inPlace->tryAgainButton()->text()});
        QVERIFY(!signInShows());
    }

    // The start goes on by itself, the alert up or answered: the alert
    // and the words go, and it hands over.
    void startGoingOnByItselfTakesTheWords_data()
    {
        QTest::addColumn<bool>("networkBack");  // else back in the app
        QTest::addColumn<bool>("answered");
        QTest::newRow("network-back-alert-up") << true << false;
        QTest::newRow("network-back-alert-answered") << true << true;
        QTest::newRow("back-in-the-app-alert-up") << false << false;
        QTest::newRow("back-in-the-app-alert-answered") << false << true;
    }

    void startGoingOnByItselfTakesTheWords()
    {
        QFETCH(bool, networkBack);
        QFETCH(bool, answered);
        const Fails fails = networkBack ? Fails::Offline : Fails::Status500;
        // Back in the app is a try only for a failure told before the user.
        if (networkBack)
            failTheList(fails, 1);
        else
            failTheListOnceInSight();
        LoadFailureView *inPlace = stopOnTheSplash(wordsFor(fails));
        QVERIFY(inPlace);
        QVERIFY(inPlace->isVisible());
        if (answered) {
            QVERIFY(alerts(window()).constFirst()->triggerAction(u"Okay"_s));
            QTRY_COMPARE(QApplication::focusWidget(), inPlace->tryAgainButton());
        }

        letTheListThrough(fails);
        if (networkBack)
            emit Reachability::shared().reachabilityChanged();
        else
            emit UIApplication::shared()->willEnterForeground();
        QTRY_VERIFY_WITH_TIMEOUT(signInShows(), RequestFailures::kLongestMs);
        QTRY_VERIFY(alerts(window()).isEmpty());
        QVERIFY(inPlace->isHidden());
        QCOMPARE(countriesAsked(), networkBack ? 1 : 2);
    }
};

QTEST_MAIN(tst_StartTriedAgain)
#include "tst_StartTriedAgain.moc"
