// The activity indicator as a screen reader hears it, through Qt's
// accessibility bridge: a wait over the window is heard once (when it lasts,
// at the first key it turns away, or by its name when it takes the keyboard)
// and then its outcome, its end read out where a wait that was heard ends
// with nothing else heard; the loader over a page is named before it shows,
// and shown and named when it takes the keyboard, however soon its load
// ends, and keys it turns away then say it again now and then. Qt passes
// these on only while its bridge is up: run through
// tests/support/with-screen-reader-session.

#include "support/HeardEvents.h"
#include "support/SceneTestEnvironment.h"
#include "support/TimerBounds.h"

#include "kit/ActivityIndicator.h"
#include "kit/ActivityRingView.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

const QString kWait = QStringLiteral("Please wait");
const QString kOver = QStringLiteral("Done");

class Screen : public UIViewController
{
public:
    Screen()
    {
        menu = new QPushButton(QStringLiteral("Menu"), this);
        menu->setObjectName(QStringLiteral("menu"));
        menu->setGeometry(10, 10, 100, 40);
        send = new QPushButton(QStringLiteral("Send"), this);
        send->setObjectName(QStringLiteral("send"));
        send->setGeometry(10, 300, 100, 40);
    }
    QPushButton *menu;
    QPointer<QPushButton> send;
};

// The queued turn in which a wait that ended hears its outcome.
void letTheAnswerHaveItsTurn()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

} // namespace

class tst_IndicatorScreenReader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
    Screen *m_screen = nullptr;

    UIWindow *window() const { return m_app->window(); }

    // A page on the screen, as a web view shows one, with the keyboard on
    // its link; nullptr if the link did not take it.
    QWidget *pageWithTheKeyboard()
    {
        auto *page = new QWidget(m_screen);
        page->setGeometry(0, 60, 375, 600);
        auto *link = new QPushButton(u"Questions"_qs, page);
        link->setGeometry(10, 10, 200, 30);
        page->show();
        link->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([link] { return QApplication::focusWidget() == link; }) ? page : nullptr;
    }

private slots:
    void initTestCase() { QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session"); }

    void init()
    {
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_screen = new Screen;
        window()->setRootViewController(m_screen);
        m_app->show();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        m_screen->send->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), m_screen->send.data());
        window()->setKeyboardInUse(true);
    }

    void cleanup()
    {
        ActivityIndicator::shared().reset();
        letTheAnswerHaveItsTurn();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A wait that lasts is read out once, however long it lasts, and its
    // end too when nothing else follows it; the keyboard never moves.
    void aLastingWaitIsHeardOnceAndItsEnd()
    {
        HeardEvents heard;
        QElapsedTimer waited;
        waited.start();
        ActivityIndicator::shared().lockView();
        QTRY_COMPARE_WITH_TIMEOUT(heard.announcements(), QStringList{kWait}, 10000);
        // Not before it has lasted (a coarse timer may fire 5 % early).
        QVERIFY(waited.elapsed() >= 950);
        QVERIFY(!QTest::qWaitFor([&heard] { return heard.announcements().size() > 1; }, 1500));

        ActivityIndicator::shared().unlock();
        QTRY_COMPARE(heard.announcements(), (QStringList{kWait, kOver}));
        QVERIFY(heard.of(QAccessible::Focus).isEmpty());
        QCOMPARE(QApplication::focusWidget(), m_screen->send.data());
    }

    // A wait is read out once it has lasted its second: not before 95 % of
    // it (a coarse timer's earliest), and by half a second after it; its
    // end then follows once it ends. So is one whose screen shows it itself
    // (the splash's), without the card.
    void aWaitIsReadOutAtItsSecond_data()
    {
        QTest::addColumn<bool>("unseen");
        QTest::newRow("with-its-card") << false;
        QTest::newRow("shown-by-its-screen") << true;
    }
    void aWaitIsReadOutAtItsSecond()
    {
        QFETCH(bool, unseen);
        HeardEvents heard;
        const auto said = TimerBounds::look(1000, [&heard] { return heard.announcements(); }, [unseen] {
            if (unseen)
                ActivityIndicator::shared().lockViewUnseen();
            else
                ActivityIndicator::shared().lockView();
        });
        QVERIFY(said);
        QCOMPARE(said->atEarliest, QStringList());
        QCOMPARE(said->atLatest, QStringList{kWait});
        if (unseen)
            ActivityIndicator::shared().unlockUnseen();
        else
            ActivityIndicator::shared().unlock();
        letTheAnswerHaveItsTurn();
        QCOMPARE(heard.announcements(), (QStringList{kWait, kOver}));
        QCOMPARE(QApplication::focusWidget(), m_screen->send.data());
    }

    // An answer that comes before the wait has lasted 95 % of its second (a
    // coarse timer's earliest) ends a wait nothing was said of, its end
    // included. The answer comes on a precise timer, which is never early,
    // and timers fire in the order they are due however late a busy
    // machine runs them.
    void aWaitAnsweredWithinItsSecondIsNotHeard()
    {
        HeardEvents heard;
        ActivityIndicator::shared().lockView();
        QTimer::singleShot(900, Qt::PreciseTimer, [] { ActivityIndicator::shared().unlock(); });
        QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, 10000);
        letTheAnswerHaveItsTurn();
        QCOMPARE(heard.announcements(), QStringList());
        QCOMPARE(QApplication::focusWidget(), m_screen->send.data());
    }

    // What follows a wait is its outcome: the keyboard moving (an alert, a
    // new screen), or an announcement, whether it comes as the answer hides
    // the wait or while the wait still shows (a screen pushed before its
    // answer came). The end of the wait is read out only where the wait
    // was heard (here at a key it turned away) and nothing else is; a short
    // wait with no outcome is not heard at all. A control that had the
    // keyboard and went with the answer (a list reloaded) leaves it on a
    // named control, which is heard.
    void theOutcomeOfAWaitIsHeard_data()
    {
        QTest::addColumn<bool>("waitHeard");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("whileItShows");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QString>("focused");
        QTest::newRow("nothing-else") << false << u"none"_qs << false << QStringList() << u"Send"_qs;
        QTest::newRow("an-alert") << false << u"alert"_qs << false << QStringList() << u"Okay"_qs;
        QTest::newRow("a-new-screen") << false << u"screen"_qs << false << QStringList() << u"Menu"_qs;
        QTest::newRow("an-announcement") << false << u"announcement"_qs << false << QStringList{u"Saved"_qs}
                                         << u"Send"_qs;
        QTest::newRow("the-control-goes") << false << u"control-goes"_qs << false << QStringList() << u"Menu"_qs;
        QTest::newRow("heard-nothing-else") << true << u"none"_qs << false << QStringList{kWait, kOver}
                                            << u"Send"_qs;
        QTest::newRow("heard-an-alert") << true << u"alert"_qs << false << QStringList{kWait} << u"Okay"_qs;
        QTest::newRow("heard-a-new-screen") << true << u"screen"_qs << false << QStringList{kWait} << u"Menu"_qs;
        QTest::newRow("heard-an-announcement") << true << u"announcement"_qs << false
                                               << QStringList{kWait, u"Saved"_qs} << u"Send"_qs;
        QTest::newRow("heard-the-control-goes") << true << u"control-goes"_qs << false << QStringList{kWait}
                                                << u"Menu"_qs;
        QTest::newRow("heard-a-screen-pushed-while-it-shows") << true << u"pushed"_qs << true << QStringList{kWait}
                                                              << u"Menu"_qs;
        QTest::newRow("heard-an-announcement-while-it-shows") << true << u"announcement"_qs << true
                                                              << QStringList{kWait, u"Saved"_qs} << u"Send"_qs;
    }
    void theOutcomeOfAWaitIsHeard()
    {
        QFETCH(bool, waitHeard);
        QFETCH(QString, outcome);
        QFETCH(bool, whileItShows);
        QFETCH(QStringList, said);
        QFETCH(QString, focused);
        QPointer<UINavigationController> stack;
        if (outcome == u"pushed"_qs) {
            // The screen with the keyboard on a stack, as the inbox is.
            m_screen = new Screen;
            stack = new UINavigationController(m_screen);
            window()->setRootViewController(stack);
            m_screen->send->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), m_screen->send.data());
        }
        HeardEvents heard;
        ActivityIndicator::shared().lockView();
        letTheAnswerHaveItsTurn();
        if (waitHeard) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(heard.announcements(), QStringList{kWait});
        }
        const auto outcomeComes = [this, &outcome, &stack] {
            if (outcome == u"pushed"_qs) {
                stack->pushViewController(new Screen, false);
            } else if (outcome == u"alert"_qs) {
                auto *alert = new UIAlertController(QString(), u"Slot full"_qs);
                alert->addAction({u"Okay"_qs, UIAlertAction::Style::Cancel, {}});
                m_screen->present(alert, true);
            } else if (outcome == u"screen"_qs) {
                window()->setRootViewController(new Screen);
            } else if (outcome == u"announcement"_qs) {
                Accessibility::announce(m_screen, u"Saved"_qs);
            } else if (outcome == u"control-goes"_qs) {
                delete m_screen->send;
            }
        };
        if (whileItShows) {
            outcomeComes();
            QTRY_COMPARE(focusedName(), focused);
            letTheAnswerHaveItsTurn();
        }
        // The answer: the request that locked unlocks first thing.
        ActivityIndicator::shared().unlock();
        if (!whileItShows)
            outcomeComes();
        letTheAnswerHaveItsTurn();
        QTRY_COMPARE(focusedName(), focused);
        QCOMPARE(heard.announcements(), said);
        if (outcome != u"none"_qs && outcome != u"announcement"_qs)
            QCOMPARE(heard.lastName(QAccessible::Focus), focused);
    }

    // An answer that asks again at once (a cancel, then its list) keeps the
    // wait up: one wait, read out once, its end once.
    void anAnswerThatAsksAgainIsTheSameWait()
    {
        HeardEvents heard;
        ActivityIndicator &indicator = ActivityIndicator::shared();
        indicator.lockView();
        indicator.unlock();
        indicator.lockView();
        letTheAnswerHaveItsTurn();
        QVERIFY(heard.announcements().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(heard.announcements(), QStringList{kWait}, 10000);
        indicator.unlock();
        QTRY_COMPARE(heard.announcements(), (QStringList{kWait, kOver}));
    }

    // Keys typed during a wait go nowhere, and say why: the first at once,
    // then at most once in two seconds, however many come, and again at
    // the first key once two seconds have gone by. A modifier alone types
    // nothing and says nothing.
    void keysTurnedAwaySayTheWait()
    {
        HeardEvents heard;
        ActivityIndicator::shared().lockView();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Shift);
        QVERIFY(heard.announcements().isEmpty());
        // Started before the key that is heard, so that it counts no less
        // than the two seconds the indicator counts from it; and after it,
        // so that it counts no more.
        QElapsedTimer since;
        since.start();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QElapsedTimer after;
        after.start();
        QCOMPARE(heard.announcements(), QStringList{kWait});
        QTest::keyClicks(QApplication::focusWidget(), u"abc"_qs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(heard.announcements(), QStringList{kWait});
        // Past the time a lasting wait is read out: it was, already.
        QVERIFY(!QTest::qWaitFor([&heard] { return heard.announcements().size() > 1; }, 1500));
        // Keys keep coming: said again once two seconds have gone by, not
        // before, and at the first key after them: no key pressed when the
        // indicator had counted two seconds goes unanswered.
        qint64 lastUnansweredAt = -1;
        const auto pressTab = [&] {
            const qint64 at = after.elapsed();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (heard.announcements().size() < 2)
                lastUnansweredAt = at;
            return heard.announcements().size() == 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(pressTab(), 10000);
        QVERIFY(since.elapsed() >= 2000);
        QVERIFY2(lastUnansweredAt < 2000, qPrintable(u"a key at %1 ms went unanswered"_qs.arg(lastUnansweredAt)));
        QCOMPARE(heard.announcements(), (QStringList{kWait, kWait}));
        QCOMPARE(QApplication::focusWidget(), m_screen->send.data());
        QVERIFY(heard.of(QAccessible::Focus).isEmpty());
    }

    // Short waits one after another, each turning a key away (F5 pressed
    // again and again, each press after an answer asking again), meet one
    // burst of keys: one try. The first key says the wait and its wait ends
    // in "Done"; keys say nothing more within two seconds of the words,
    // and the waits they met end unheard; the first key two seconds on
    // says it again, and its wait ends in "Done".
    void aBurstOfKeysOverShortWaitsIsOneTry()
    {
        HeardEvents heard;
        QElapsedTimer since;
        const auto shortWait = [&heard, &since] {
            ActivityIndicator::shared().lockView();
            letTheAnswerHaveItsTurn();
            if (!since.isValid())
                since.start();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ActivityIndicator::shared().unlock();
            letTheAnswerHaveItsTurn();
            return heard.announcements().size() > 2;
        };
        for (int i = 0; i < 5; ++i)
            shortWait();
        if (since.elapsed() < 2000)
            QCOMPARE(heard.announcements(), (QStringList{kWait, kOver}));
        QTRY_VERIFY_WITH_TIMEOUT(shortWait(), 10000);
        QVERIFY(since.elapsed() >= 2000);
        QCOMPARE(heard.announcements(), (QStringList{kWait, kOver, kWait, kOver}));
        QCOMPARE(QApplication::focusWidget(), m_screen->send.data());
    }

    // The key that starts a wait (Return in a field that sends its form) is
    // on its way up from the field to the window as the wait begins: it is
    // not a key the wait turned away, and a wait that ends within its
    // second is not heard at all.
    void theKeyThatStartsAWaitIsNotTurnedAway()
    {
        auto *field = new QLineEdit(m_screen);
        field->setGeometry(10, 200, 200, 30);
        field->show();
        bool started = false;
        connect(field, &QLineEdit::returnPressed, field, [&started] {
            started = true;
            ActivityIndicator::shared().lockView();
            QTimer::singleShot(900, Qt::PreciseTimer, [] { ActivityIndicator::shared().unlock(); });
        });
        field->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field);

        HeardEvents heard;
        // By way of the accessibility bus, so the key lands a moment later.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(started);
        QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, 10000);
        letTheAnswerHaveItsTurn();
        QCOMPARE(heard.announcements(), QStringList());
        QCOMPARE(QApplication::focusWidget(), field);
        delete field;
    }

    // The control with the keyboard goes during the wait (an overlay that
    // closed as its request went out): the wait takes the keyboard and is
    // heard by its name, role and state, and not read out again; when it
    // ends, the keyboard is heard on the control it was on before.
    void aWaitThatTakesTheKeyboardIsHeardByItsName()
    {
        auto *overlay = new QWidget;
        overlay->setGeometry(window()->rect());
        auto *confirm = new QPushButton(u"Confirm"_qs, overlay);
        confirm->setGeometry(10, 400, 100, 40);
        window()->addSubview(overlay);
        confirm->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), confirm);

        HeardEvents heard;
        ActivityIndicator::shared().lockView();
        overlay->hide();
        overlay->setParent(nullptr);
        overlay->deleteLater();
        QWidget *layer = ActivityIndicator::shared().container();
        QCOMPARE(heard.lastAbout(QAccessible::Focus), layer);
        const HeardEvents::Event focus = heard.of(QAccessible::Focus).constLast();
        QCOMPARE(focus.name, kWait);
        QCOMPARE(focus.role, QAccessible::ProgressBar);
        QVERIFY(focus.state.busy);
        QVERIFY(focus.state.focused);
        QVERIFY(!focus.state.invisible);
        QVERIFY(!focus.state.offscreen);
        QVERIFY(!QTest::qWaitFor([&heard] { return !heard.announcements().isEmpty(); }, 1500));

        ActivityIndicator::shared().unlock();
        QCOMPARE(heard.lastAbout(QAccessible::Focus), m_screen->send.data());
        QCOMPARE(heard.lastName(QAccessible::Focus), u"Send"_qs);
        letTheAnswerHaveItsTurn();
        QVERIFY(heard.announcements().isEmpty());
    }

    // The loader over a page, with the keyboard in the page: a screen
    // reader learns what it is as it shows (named, a progress bar), then
    // hears it take the keyboard, shown; never an unnamed element, also
    // when its load ends at once; the keyboard then goes back.
    void loaderIsNamedAsItShowsAndTakesTheKeyboard_data()
    {
        QTest::addColumn<bool>("endsAtOnce");
        QTest::newRow("a-quick-link") << true;
        QTest::newRow("a-load-that-lasts") << false;
    }
    void loaderIsNamedAsItShowsAndTakesTheKeyboard()
    {
        QFETCH(bool, endsAtOnce);
        QWidget *page = pageWithTheKeyboard();
        QVERIFY(page);
        QWidget *link = QApplication::focusWidget();

        HeardEvents heard;
        ActivityIndicator::shared().lockView(page);
        QWidget *layer = ActivityIndicator::shared().layerOver(page);
        QVERIFY(layer);
        if (!endsAtOnce) {
            // Drawn a while, its ring growing.
            auto *ring = layer->findChild<ActivityRingView *>();
            QVERIFY(ring);
            const qreal start = ring->scale();
            QTRY_VERIFY(ring->scale() > start);
        }
        ActivityIndicator::shared().unlock(page);

        // Before it shows it is in no one's reach: from its showing on, it
        // is all it is.
        const QList<HeardEvents::Event> all = heard.about(layer);
        const auto shown = std::find_if(all.cbegin(), all.cend(), [](const HeardEvents::Event &event) {
            return event.type == QAccessible::ObjectShow;
        });
        QVERIFY(shown != all.cend());
        const QList<HeardEvents::Event> events(shown, all.cend());
        QVERIFY(std::none_of(all.cbegin(), shown,
                             [](const HeardEvents::Event &event) { return event.type == QAccessible::Focus; }));
        qsizetype focusAt = -1;
        for (qsizetype i = 0; i < events.size(); ++i) {
            const HeardEvents::Event &event = events.at(i);
            if (event.type == QAccessible::ObjectShow || event.type == QAccessible::Focus
                || event.type == QAccessible::NameChanged) {
                QCOMPARE(event.name, u"Loading"_qs);
                QCOMPARE(event.role, QAccessible::ProgressBar);
                QVERIFY(!event.state.invisible);
                QVERIFY(!event.state.offscreen);
            }
            if (event.type == QAccessible::Focus && focusAt < 0)
                focusAt = i;
        }
        QVERIFY(focusAt > 0);
        QVERIFY(events.at(focusAt).state.focused);
        QVERIFY(events.at(focusAt).state.focusable);
        QCOMPARE(heard.lastAbout(QAccessible::Focus), link);
    }

    // Keys that the loader over a page turns away while it holds the
    // keyboard say "Loading" again, as keys during a wait over the window
    // say theirs: not within two seconds of its name heard as it took the
    // keyboard, however many come, then at once; a burst of keys is one
    // try, a key after a pause is answered. A modifier alone says nothing;
    // Tab takes the keyboard on, out of the page, and says nothing.
    void keysTheLoaderTurnsAwaySayItAgain()
    {
        QWidget *page = pageWithTheKeyboard();
        QVERIFY(page);

        HeardEvents heard;
        // Started before the loader takes the keyboard, so that it counts
        // no less than the two seconds the loader counts from then.
        QElapsedTimer since;
        since.start();
        ActivityIndicator::shared().lockView(page);
        QWidget *layer = ActivityIndicator::shared().layerOver(page);
        QVERIFY(layer);
        QCOMPARE(QApplication::focusWidget(), layer);
        QTest::keyClick(layer, Qt::Key_Return);
        QTest::keyClicks(layer, u"ab"_qs);
        QTest::keyClick(layer, Qt::Key_Shift);
        QVERIFY(heard.announcements().isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT((QTest::keyClick(layer, Qt::Key_Return), !heard.announcements().isEmpty()), 10000);
        QVERIFY2(since.elapsed() >= 2000, qPrintable(QString::number(since.elapsed())));
        QCOMPARE(heard.announcements(), QStringList{u"Loading"_qs});
        // Started after it was said, so that it counts no more than the
        // loader does.
        QElapsedTimer said;
        said.start();
        QTest::keyClicks(layer, u"abc"_qs);
        QCOMPARE(heard.announcements(), QStringList{u"Loading"_qs});

        // A pause past the two seconds, and a margin: the next key is
        // answered at once.
        QVERIFY(QTest::qWaitFor([&said] { return said.elapsed() >= 2500; }, 10000));
        QTest::keyClick(layer, Qt::Key_Shift);
        QCOMPARE(heard.announcements().size(), 1);
        QTest::keyClick(layer, Qt::Key_A);
        QCOMPARE(heard.announcements(), (QStringList{u"Loading"_qs, u"Loading"_qs}));
        QCOMPARE(QApplication::focusWidget(), layer);

        QTest::keyClick(layer, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != layer);
        QVERIFY(!page->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(heard.announcements().size(), 2);
        ActivityIndicator::shared().unlock(page);
    }
};

QTEST_MAIN(tst_IndicatorScreenReader)
#include "tst_IndicatorScreenReader.moc"
