#pragma once

#include <QTest>
#include <QTimer>

#include <functional>

// Whether what a timer ends comes within the interval it was given, told by
// order rather than by a stopwatch. Two looks, each from a precise timer
// (which never ends early) started just before the timer looked at: one at
// earliestMs(), before the soonest a coarse timer (Qt's default, which may
// end up to 5 % early) can end, where it must not have ended yet; one at
// latestMs(), half an interval after it should have ended, where it must
// have. Qt runs the timers that are due in the order of their times, so a
// busy machine that holds the event loop up delays all three alike and
// changes nothing of the outcome; an interval at a tenth of what it should
// be, or from 1.5 times it on, fails.
//
//   TimerBounds bounds(700);
//   bounds.start([&] { earlyShown = indicator->isVisible(); }, [&] { ... });
//   view->scroll();                       // starts the timer looked at
//   QVERIFY(bounds.waitForLatest());
class TimerBounds
{
public:
    explicit TimerBounds(int intervalMs)
        : m_intervalMs(intervalMs)
    {
        for (QTimer *look : {&m_earliest, &m_latest}) {
            look->setSingleShot(true);
            look->setTimerType(Qt::PreciseTimer);
        }
        m_earliest.setInterval(earliestMs());
        m_latest.setInterval(latestMs());
    }
    TimerBounds(const TimerBounds &) = delete;
    TimerBounds &operator=(const TimerBounds &) = delete;

    // 5 % early, and a few milliseconds more for the coarse timer's
    // rounding to whole milliseconds and for starting just after the look.
    [[nodiscard]] int earliestMs() const { return m_intervalMs - m_intervalMs / 20 - 10; }
    [[nodiscard]] int latestMs() const { return m_intervalMs + m_intervalMs / 2; }

    // Starts both looks: atEarliest runs at earliestMs() from now, atLatest
    // at latestMs(). Call it just before the timer looked at starts.
    void start(std::function<void()> atEarliest, std::function<void()> atLatest)
    {
        m_earliest.callOnTimeout(std::move(atEarliest));
        m_latest.callOnTimeout([this, atLatest = std::move(atLatest)] {
            atLatest();
            m_lookedLast = true;
        });
        m_earliest.start();
        m_latest.start();
    }

    // Runs the event loop until the second look ran.
    [[nodiscard]] bool waitForLatest()
    {
        return QTest::qWaitFor([this] { return m_lookedLast; }, latestMs() + 60000);
    }

private:
    int m_intervalMs;
    QTimer m_earliest;
    QTimer m_latest;
    bool m_lookedLast = false;
};
