// A message shown in place of a screen's content (a list's error or empty
// state) as a screen reader hears it, through Qt's accessibility bridge:
// once where it appears, or as its screen shows; the same words again, in
// place of the same content and still showing, only as the outcome of a
// wait or of a try; words an alert tells as they show, not again. Qt passes
// these on only while its bridge is up: run through
// tests/support/with-screen-reader-session.

#include "support/HeardEvents.h"
#include "support/SceneTestEnvironment.h"

#include "kit/ActivityIndicator.h"
#include "kit/ContentMessage.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

const QString kWait = QStringLiteral("Please wait");

// The queued turn in which a wait that ended hears its outcome, and a
// message hidden for good is known to be.
void letTheTurnEnd()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Two lists sharing one place, and the message over them.
class Screen : public UIViewController
{
public:
    Screen()
    {
        send = new QPushButton(QStringLiteral("Send"), this);
        send->setGeometry(10, 10, 100, 40);
        for (QWidget **list : {&first, &second}) {
            *list = new QWidget(this);
            (*list)->setGeometry(0, 60, 375, 500);
        }
        message = new QWidget(this);
        message->setGeometry(0, 60, 375, 500);
        label = new QLabel(message);
        label->setGeometry(10, 200, 355, 40);
        message->hide();
    }
    QPushButton *send;
    QWidget *first;
    QWidget *second;
    QWidget *message;
    QLabel *label;
};

} // namespace

class tst_ContentMessage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
    QPointer<Screen> m_screen;
    // What the screen stands on: hidden, the screen is not shown.
    QPointer<QWidget> m_holder;

private slots:
    void initTestCase() { QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session"); }

    void init()
    {
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        auto *root = new UIViewController;
        m_holder = new QWidget(root);
        m_holder->setGeometry(0, 0, 375, 667);
        m_screen = new Screen;
        m_screen->setParent(m_holder);
        m_screen->setGeometry(0, 0, 375, 667);
        m_app->window()->setRootViewController(root);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
        m_screen->send->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), m_screen->send);
    }

    void cleanup()
    {
        ActivityIndicator::shared().reset();
        letTheTurnEnd();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Steps, in order: "show:<words>:<first|second>" shows the words in
    // place of a list; "told:..." shows them as an alert tells them too;
    // "outcome:..." as the outcome of a try; "hide" hides the message; "turn" lets the turn end;
    // "screen-off" and "screen-on" hide and show the screen it is on;
    // "wait" starts a wait over the window, "key" types a key it turns
    // away (so it is read out), "answer" ends it.
    void wordsInPlaceOfContentAreHeardWhereTheyAppear_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("shown") << QStringList{u"show:Busy:first"_qs} << QStringList{u"Busy"_qs};
        QTest::newRow("shown-again-as-they-were")
            << QStringList{u"show:Busy:first"_qs, u"turn"_qs, u"show:Busy:first"_qs} << QStringList{u"Busy"_qs};
        QTest::newRow("other-words") << QStringList{u"show:Busy:first"_qs, u"turn"_qs, u"show:Down:first"_qs}
                                     << QStringList{u"Busy"_qs, u"Down"_qs};
        QTest::newRow("in-place-of-the-other-list")
            << QStringList{u"show:Busy:first"_qs, u"turn"_qs, u"show:Busy:second"_qs}
            << QStringList{u"Busy"_qs, u"Busy"_qs};
        QTest::newRow("hidden-and-shown-again-in-one-go")
            << QStringList{u"show:Busy:first"_qs, u"turn"_qs, u"hide"_qs, u"show:Busy:first"_qs, u"turn"_qs}
            << QStringList{u"Busy"_qs};
        QTest::newRow("hidden-for-a-while")
            << QStringList{u"show:Busy:first"_qs, u"hide"_qs, u"turn"_qs, u"show:Busy:first"_qs}
            << QStringList{u"Busy"_qs, u"Busy"_qs};
        QTest::newRow("the-outcome-of-a-wait")
            << QStringList{u"show:Busy:first"_qs, u"turn"_qs, u"wait"_qs, u"answer"_qs, u"show:Busy:first"_qs,
                           u"turn"_qs}
            << QStringList{u"Busy"_qs, u"Busy"_qs};
        QTest::newRow("the-outcome-of-a-wait-heard")
            << QStringList{u"show:Busy:first"_qs, u"turn"_qs, u"wait"_qs, u"key"_qs, u"answer"_qs,
                           u"show:Busy:first"_qs, u"turn"_qs}
            << QStringList{u"Busy"_qs, kWait, u"Busy"_qs};
        QTest::newRow("shown-while-its-screen-is-not")
            << QStringList{u"screen-off"_qs, u"show:Busy:first"_qs, u"turn"_qs, u"screen-on"_qs}
            << QStringList{u"Busy"_qs};
        QTest::newRow("hidden-before-its-screen-shows")
            << QStringList{u"screen-off"_qs, u"show:Busy:first"_qs, u"hide"_qs, u"screen-on"_qs} << QStringList();
        QTest::newRow("its-screen-shows-again")
            << QStringList{u"show:Busy:first"_qs, u"screen-off"_qs, u"turn"_qs, u"screen-on"_qs}
            << QStringList{u"Busy"_qs};
        QTest::newRow("shown-again-while-its-screen-is-not")
            << QStringList{u"show:Busy:first"_qs, u"screen-off"_qs, u"show:Busy:first"_qs, u"screen-on"_qs}
            << QStringList{u"Busy"_qs};
        QTest::newRow("told-with-them") << QStringList{u"told:Busy:first"_qs, u"turn"_qs} << QStringList();
        QTest::newRow("told-then-shown-again-as-they-were")
            << QStringList{u"told:Busy:first"_qs, u"turn"_qs, u"show:Busy:first"_qs} << QStringList();
        QTest::newRow("told-then-the-outcome-of-a-wait")
            << QStringList{u"told:Busy:first"_qs, u"turn"_qs, u"wait"_qs, u"answer"_qs, u"show:Busy:first"_qs,
                           u"turn"_qs}
            << QStringList{u"Busy"_qs};
        QTest::newRow("told-while-its-screen-is-not")
            << QStringList{u"screen-off"_qs, u"told:Busy:first"_qs, u"turn"_qs, u"screen-on"_qs} << QStringList();
        QTest::newRow("the-outcome-of-a-try")
            << QStringList{u"show:Busy:first"_qs, u"turn"_qs, u"outcome:Busy:first"_qs} << QStringList{u"Busy"_qs, u"Busy"_qs};
        QTest::newRow("the-outcome-of-a-try-told-before")
            << QStringList{u"told:Busy:first"_qs, u"turn"_qs, u"outcome:Busy:first"_qs} << QStringList{u"Busy"_qs};
        QTest::newRow("the-outcome-of-a-try-while-its-screen-is-not")
            << QStringList{u"show:Busy:first"_qs, u"turn"_qs, u"screen-off"_qs, u"outcome:Busy:first"_qs,
                           u"screen-on"_qs}
            << QStringList{u"Busy"_qs, u"Busy"_qs};
    }
    void wordsInPlaceOfContentAreHeardWhereTheyAppear()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, said);
        HeardEvents heard;
        for (const QString &step : std::as_const(steps)) {
            if (step.startsWith(u"show:"_qs) || step.startsWith(u"told:"_qs) || step.startsWith(u"outcome:"_qs)) {
                const QStringList parts = step.split(u':');
                QWidget *list = parts.at(2) == u"first"_qs ? m_screen->first : m_screen->second;
                const ContentMessage::Heard heard = parts.at(0) == u"told"_qs ? ContentMessage::Heard::Already
                    : parts.at(0) == u"outcome"_qs                            ? ContentMessage::Heard::AsAnOutcome
                                                                              : ContentMessage::Heard::AsTheyShow;
                ContentMessage::show(m_screen->message, m_screen->label, parts.at(1), list, heard);
                QCOMPARE(m_screen->label->text(), parts.at(1));
                QVERIFY(!m_screen->message->isHidden());
            } else if (step == u"hide"_qs) {
                m_screen->message->hide();
            } else if (step == u"turn"_qs) {
                letTheTurnEnd();
            } else if (step == u"screen-off"_qs) {
                m_holder->hide();
            } else if (step == u"screen-on"_qs) {
                m_holder->show();
            } else if (step == u"wait"_qs) {
                ActivityIndicator::shared().lockView();
                letTheTurnEnd();
            } else if (step == u"key"_qs) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            } else if (step == u"answer"_qs) {
                ActivityIndicator::shared().unlock();
            } else {
                QFAIL(qPrintable(u"no such step: "_qs + step));
            }
        }
        QCOMPARE(heard.announcements(), said);
    }
};

QTEST_MAIN(tst_ContentMessage)
#include "tst_ContentMessage.moc"
