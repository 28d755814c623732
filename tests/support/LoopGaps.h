#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

// How long the calling thread waited for a processor while it could have
// run, in nanoseconds (the kernel's run-queue delay); nullopt where the
// kernel does not say.
inline std::optional<qint64> threadRunQueueWaitNs()
{
    const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    char text[128] = {};
    const ssize_t size = ::read(file, text, sizeof text - 1);
    ::close(file);
    // "<processor ns> <run-queue wait ns> <slices>"
    long long processor = 0;
    long long waited = 0;
    if (size <= 0 || std::sscanf(text, "%lld %lld", &processor, &waited) != 2)
        return std::nullopt;
    return qint64(waited);
}

// The gaps between the ticks of a 10 ms timer on the calling thread's event
// loop, from its making until stop(): the longest is the longest the loop
// did not answer. Each gap is also taken without the time the thread waited
// for a processor meanwhile: what a busy machine's scheduler adds, set
// apart from what held the thread itself (its own work, or a wait on a lock
// or a call), which is what a window answering within a frame or two is
// held to however busy the machine.
class LoopGaps
{
public:
    LoopGaps()
        : m_lastWait(threadRunQueueWaitNs())
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.callOnTimeout([this] { look(); });
        m_clock.start();
        m_tick.start(10);
    }
    Q_DISABLE_COPY_MOVE(LoopGaps)

    void stop()
    {
        if (!m_tick.isActive())
            return;
        m_tick.stop();
        look();
    }
    // The longest gap, in milliseconds.
    [[nodiscard]] qint64 longestMs() const { return m_longestNs / 1'000'000; }
    // The longest gap without the waits for a processor, in milliseconds;
    // nullopt where the kernel does not tell them.
    [[nodiscard]] std::optional<qint64> longestHeldMs() const
    {
        return m_lastWait ? std::optional<qint64>(m_longestHeldNs / 1'000'000) : std::nullopt;
    }

private:
    void look()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const std::optional<qint64> wait = threadRunQueueWaitNs();
        const qint64 gap = now - m_lastTick;
        m_longestNs = std::max(m_longestNs, gap);
        if (m_lastWait && wait)
            m_longestHeldNs = std::max(m_longestHeldNs, gap - (*wait - *m_lastWait));
        m_lastTick = now;
        m_lastWait = wait;
    }

    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    std::optional<qint64> m_lastWait;
    qint64 m_longestNs = 0;
    qint64 m_longestHeldNs = 0;
};
