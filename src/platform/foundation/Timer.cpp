#include "platform/foundation/Timer.h"

#include <algorithm>
#include <cmath>
#include <limits>

Timer::Timer(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &Timer::fire);
}

Timer::~Timer() = default;

Timer *Timer::scheduledTimer(double timeInterval, bool repeats, std::function<void()> block, QObject *parent)
{
    auto *timer = new Timer(parent);
    timer->m_block = std::move(block);
    timer->m_timeInterval = timeInterval;
    timer->m_repeats = repeats;
    timer->m_valid = true;
    // A negative or NaN interval counts as none, as an immediate firing.
    const double milliseconds = std::isfinite(timeInterval) ? std::max(0.0, timeInterval * 1000.0) : 0.0;
    timer->m_timer.setSingleShot(!repeats);
    timer->m_timer.start(int(std::min(milliseconds, double(std::numeric_limits<int>::max()))));
    return timer;
}

void Timer::invalidate()
{
    m_valid = false;
    m_timer.stop();
    m_block = nullptr;
}

void Timer::fire()
{
    if (!m_valid)
        return;
    // The action may invalidate or even delete the timer: keep what it needs.
    std::function<void()> block = m_block;
    if (!m_repeats)
        invalidate();
    if (block)
        block();
}
