/*
 * Checks Timer from the outside: scheduledTimer gives a timer owned by a QObject that runs an
 * action after an interval, once or repeatedly. isValid reports whether it may still fire, and
 * invalidate or deleting the owner stops it. Each test counts firings in a captured int and lets
 * the event loop run through QTRY or qWait.
 */
#include "platform/foundation/Timer.h"
#include "support/TimerBounds.h"

#include <QPointer>
#include <QTest>

#include <memory>

class TestTimer : public QObject
{
    Q_OBJECT
private slots:
    void oneShotFiresOnceThenIsInvalid()
    {
        QObject owner;
        int fired = 0;
        Timer *timer = Timer::scheduledTimer(0.02, false, [&fired] { ++fired; }, &owner);
        QVERIFY(timer->isValid());
        QCOMPARE(timer->timeInterval(), 0.02);
        QTRY_COMPARE(fired, 1);
        QVERIFY(!timer->isValid());
        // Four more intervals pass with no second firing of a one-shot.
        QTest::qWait(80);
        QCOMPARE(fired, 1);
    }

    // The action runs once the interval has passed: not before it (Qt's
    // coarse timers may end 5 % early), nor long after it; for a repeating
    // timer, the first time.
    void firesAtItsInterval_data()
    {
        QTest::addColumn<bool>("repeats");
        QTest::newRow("one-shot") << false;
        QTest::newRow("repeating") << true;
    }
    void firesAtItsInterval()
    {
        QFETCH(bool, repeats);
        QObject owner;
        int fired = 0;
        // The expected results are no firing counted at the earliest bound and exactly one at the
        // latest; a repeating timer is checked on its first firing.
        const auto firings = TimerBounds::look(500, [&] { return fired; }, [&] {
            Timer::scheduledTimer(0.5, repeats, [&fired] { ++fired; }, &owner);
        });
        QVERIFY(firings);
        QCOMPARE(firings->atEarliest, 0);
        QCOMPARE(firings->atLatest, 1);
    }

    void repeatingFiresUntilInvalidated()
    {
        QObject owner;
        int fired = 0;
        Timer *timer = Timer::scheduledTimer(0.01, true, [&fired] { ++fired; }, &owner);
        // At a 10 ms interval, three firings come well within QTRY's polling time.
        QTRY_VERIFY(fired >= 3);
        QVERIFY(timer->isValid());
        timer->invalidate();
        // Any firing in the next six intervals would change the count from this snapshot.
        const int seen = fired;
        QTest::qWait(60);
        QCOMPARE(fired, seen);
    }

    void invalidatedBeforeTheEndNeverFires()
    {
        QObject owner;
        int fired = 0;
        Timer *timer = Timer::scheduledTimer(0.02, false, [&fired] { ++fired; }, &owner);
        timer->invalidate();
        // fire() on an invalidated timer must not run the action either.
        timer->fire();
        QTest::qWait(80);
        QCOMPARE(fired, 0);
        QVERIFY(!timer->isValid());
    }

    void unscheduledTimerIsInvalidAndInert()
    {
        // A default-constructed timer has no action, so fire and invalidate must do nothing.
        Timer timer;
        QVERIFY(!timer.isValid());
        timer.fire();
        timer.invalidate();
        QVERIFY(!timer.isValid());
    }

    void dyingOwnerTakesThePendingTimer()
    {
        auto owner = std::make_unique<QObject>();
        int fired = 0;
        // The QPointer goes null when the timer is deleted, which shows that the owner deletes the
        // timer along with itself.
        QPointer<Timer> timer = Timer::scheduledTimer(0.02, false, [&fired] { ++fired; }, owner.get());
        owner.reset();
        QVERIFY(timer.isNull());
        QTest::qWait(80);
        QCOMPARE(fired, 0);
    }

    void actionMayDeleteItsOwnTimer()
    {
        auto owner = std::make_unique<QObject>();
        int fired = 0;
        // With a zero interval the action runs on the next pass of the event loop, and it deletes
        // the owner and therefore the timer that is running it.
        Timer::scheduledTimer(0.0, false, [&] { ++fired; owner.reset(); }, owner.get());
        QTRY_COMPARE(fired, 1);
        QVERIFY(!owner);
    }
};

QTEST_GUILESS_MAIN(TestTimer)
#include "tst_Timer.moc"
