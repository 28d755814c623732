#pragma once

#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <type_traits>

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
//   const auto shown = TimerBounds::look(700, [&] { return bar->isVisible(); },
//                                        [&] { view->scroll(); });  // starts the timer
//   QVERIFY(shown);
//   QVERIFY(shown->atEarliest);
//   QVERIFY(!shown->atLatest);
class TimerBounds
{
public:
    template <typename State>
    struct Looks
    {
        State atEarliest;
        State atLatest;
    };

    // What state() gives at the two looks, startTimer() having started the
    // timer looked at just after them; nullopt when the event loop never
    // came round to the second look.
    template <typename Read, typename Start>
    [[nodiscard]] static std::optional<Looks<std::invoke_result_t<Read>>> look(int intervalMs, Read state,
                                                                               Start startTimer)
    {
        TimerBounds bounds(intervalMs);
        Looks<std::invoke_result_t<Read>> seen{};
        bounds.start([&] { seen.atEarliest = state(); }, [&] { seen.atLatest = state(); });
        startTimer();
        if (!bounds.waitForLatest())
            return std::nullopt;
        return seen;
    }

    explicit TimerBounds(int intervalMs)
        : m_intervalMs(intervalMs)
    {
        for (QTimer *timer : {&m_earliest, &m_latest}) {
            timer->setSingleShot(true);
            timer->setTimerType(Qt::PreciseTimer);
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
    // at latestMs(). Call it just before the timer looked at starts; look()
    // does, where the test itself starts that timer.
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
