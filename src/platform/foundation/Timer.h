#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// A timer on the main run loop, as a screen schedules one for a wait: it runs
// its action once when the interval has passed (or after every interval when
// it repeats) until it is invalidated. A Timer made without scheduling is
// not valid and never fires. A timer belongs to its parent (the screen), so
// its action never runs for a screen that is gone.
class Timer final : public QObject
{
    Q_OBJECT
public:
    // Not scheduled: not valid, never fires.
    explicit Timer(QObject *parent = nullptr);
    ~Timer() override;

    // A new timer owned by parent, running from now.
    static Timer *scheduledTimer(double timeInterval, bool repeats, std::function<void()> block,
                                 QObject *parent);

    // Stops the timer for good; its action does not run again.
    void invalidate();
    // Scheduled and neither invalidated nor, when one-shot, fired.
    [[nodiscard]] bool isValid() const { return m_valid; }
    [[nodiscard]] double timeInterval() const { return m_timeInterval; }
    [[nodiscard]] bool repeats() const { return m_repeats; }

    // Runs the action now, as the end of the interval does; a one-shot timer
    // is invalid afterwards. Nothing happens for an invalid timer.
    void fire();

private:
    Q_DISABLE_COPY_MOVE(Timer)

    QTimer m_timer;
    std::function<void()> m_block;
    double m_timeInterval = 0.0;
    bool m_repeats = false;
    bool m_valid = false;
};
