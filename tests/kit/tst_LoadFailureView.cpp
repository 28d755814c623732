// The words of a failed load in place of a screen's content, and its ways to
// ask again: Try again and F5, which ask only while the button can be
// reached, never from under the alert that tells the failure, a wait, or a
// screen that is not on show. The first failure's alert gives the keyboard
// back to Try again; a failure that answers a try comes with no alert; the
// content is out of Tab's reach while the words stand in its place. What a
// screen reader hears reaches it only while Qt's bridge is up: run through
// tests/support/with-screen-reader-session.

#include "support/SceneTestEnvironment.h"
#include "support/HeardEvents.h"

#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/LoadFailureView.h"
#include "kit/MVButton.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kWords = u"The server could not be reached."_s;

// A screen with a list and the words that stand in its place.
class Screen : public UIViewController
{
public:
    Screen()
    {
        auto *layout = new QVBoxLayout(this);
        content = new QPushButton(u"First row"_s, this);
        inPlace = new LoadFailureView(this);
        layout->addWidget(content);
        layout->addWidget(inPlace);
        inPlace->setTryAgain([this] { ++tries; });
    }
    QPushButton *content;
    LoadFailureView *inPlace;
    int tries = 0;
};

} // namespace

class tst_LoadFailureView : public QObject
{
    Q_OBJECT

private:
    QPointer<AppNavigationController> m_navigation;
    QPointer<Screen> m_screen;

    static void pressF5() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5); }

private slots:
    void init()
    {
        SceneTest::resetState();
        m_screen = new Screen;
        m_navigation = new AppNavigationController(new UIViewController);
        SceneTest::window()->setRootViewController(m_navigation);
        m_navigation->pushViewController(m_screen, false);
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
    }

    void cleanup()
    {
        for (UIAlertController *alert : SceneTest::alerts())
            alert->dismiss(false);
        ActivityIndicator::shared().reset();
        SceneTest::window()->setRootViewController(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What stands between F5 and a try: "alert" the first failure's alert
    // still up, "wait" a wait over the window, "covered" another screen
    // pushed over this one, "content" the content that came.
    void f5TriesOnlyWhileTryAgainCanBeReached_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<int>("tries");
        QTest::newRow("nothing") << QString() << 1;
        QTest::newRow("alert") << u"alert"_s << 0;
        QTest::newRow("wait") << u"wait"_s << 0;
        QTest::newRow("covered") << u"covered"_s << 0;
        QTest::newRow("content") << u"content"_s << 0;
    }
    void f5TriesOnlyWhileTryAgainCanBeReached()
    {
        QFETCH(QString, between);
        QFETCH(int, tries);
        m_screen->inPlace->showFailure(kWords, m_screen->content, m_screen);
        QCOMPARE(SceneTest::alertMessages(), QStringList{kWords});
        if (between != u"alert")
            QVERIFY(SceneTest::alerts().constFirst()->triggerAction(u"Okay"_s));
        if (between == u"wait")
            ActivityIndicator::shared().lockView();
        if (between == u"covered")
            m_navigation->pushViewController(new UIViewController, false);
        if (between == u"content")
            m_screen->inPlace->contentShown();
        QTRY_VERIFY(QApplication::focusWidget());
        pressF5();
        QCOMPARE(m_screen->tries, tries);
        // Pressed again, once whatever stood between has gone.
        if (between == u"alert")
            QVERIFY(SceneTest::alerts().constFirst()->triggerAction(u"Okay"_s));
        if (between == u"wait")
            ActivityIndicator::shared().unlock();
        if (between == u"covered")
            m_navigation->popViewController(false);
        if (between != u"content") {
            QTRY_VERIFY(KeyboardAccess::canTakeFocus(m_screen->inPlace->tryAgainButton()));
            pressF5();
            QCOMPARE(m_screen->tries, tries + 1);
        }
    }

    // Told before its screen is on the window (a load that failed at once,
    // as the window was being set up): the alert waits for the screen, and
    // is heard first as it comes, not the keyboard on its way; answered, it
    // leaves the keyboard on Try again all the same, heard there once.
    void failureToldBeforeItsScreenShowsLeavesTheKeyboardOnTryAgain()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        SceneTest::window()->setRootViewController(nullptr);
        auto *early = new Screen;
        MVButton *tryAgain = early->inPlace->tryAgainButton();
        QPointer<UIAlertController> told = early->inPlace->showFailure(kWords, early->content, early);
        QVERIFY(told);
        QVERIFY(SceneTest::alerts().isEmpty());
        HeardEvents heard;
        SceneTest::window()->setRootViewController(new AppNavigationController(early));
        QTRY_COMPARE(SceneTest::alertMessages(), QStringList{kWords});
        QTRY_VERIFY(!heard.of(QAccessible::Focus).isEmpty());
        QCOMPARE(heard.of(QAccessible::Focus).constFirst().object.data(), told->buttons().value(0));
        QVERIFY(!heard.namesOf(QAccessible::Focus).contains(tryAgain->text()));

        heard.clear();
        QVERIFY(told->triggerAction(u"Okay"_s));
        QTRY_VERIFY(SceneTest::alerts().isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), tryAgain);
        QTRY_COMPARE(heard.namesOf(QAccessible::Focus), QStringList{tryAgain->text()});
    }

    // The first failure is told by an alert, which hands the keyboard to Try
    // again when answered; the failure of a try is told in place alone; the
    // content is hidden meanwhile and has the keyboard once it comes.
    void firstFailureAlertsAndATrysFailureDoesNot()
    {
        m_screen->content->setFocus(Qt::TabFocusReason);
        UIAlertController *told = m_screen->inPlace->showFailure(kWords, m_screen->content, m_screen);
        QVERIFY(m_screen->inPlace->isVisible());
        QCOMPARE(m_screen->inPlace->messageLabel()->text(), kWords);
        QVERIFY(!m_screen->content->isVisible());
        QCOMPARE(SceneTest::alertMessages(), QStringList{kWords});
        // Given, for a screen that goes on by itself to take back.
        QCOMPARE(told, SceneTest::alerts().constFirst());
        QVERIFY(SceneTest::alerts().constFirst()->triggerAction(u"Okay"_s));
        QTRY_COMPARE(QApplication::focusWidget(), m_screen->inPlace->tryAgainButton());
        QVERIFY(!KeyboardAccess::focusChain(m_screen).contains(m_screen->content));

        QTest::keyClick(m_screen->inPlace->tryAgainButton(), Qt::Key_Space);
        QCOMPARE(m_screen->tries, 1);
        QVERIFY(!m_screen->inPlace->showFailure(u"Still down"_s, m_screen->content, m_screen));
        QVERIFY(SceneTest::alerts().isEmpty());
        QCOMPARE(m_screen->inPlace->messageLabel()->text(), u"Still down"_s);
        QCOMPARE(QApplication::focusWidget(), m_screen->inPlace->tryAgainButton());

        QTest::keyClick(m_screen->inPlace->tryAgainButton(), Qt::Key_Space);
        QCOMPARE(m_screen->tries, 2);
        m_screen->inPlace->contentShown();
        QVERIFY(!m_screen->inPlace->isVisible());
        QVERIFY(m_screen->content->isVisible());
        QCOMPARE(QApplication::focusWidget(), m_screen->content);
    }
};

QTEST_MAIN(tst_LoadFailureView)
#include "tst_LoadFailureView.moc"
