#pragma once

#include <QObject>
#include <QThreadPool>

// Runs slow work (password hashing, drawing map tiles) on a pool of threads,
// off the event loop, and hands each outcome to a continuation on the thread
// that owns this object. Work gets copies and touches no server state; continuations may.
class Workers : public QObject
{
    Q_DISABLE_COPY_MOVE(Workers)

public:
    Workers() = default;
    // Waits for running work; continuations not yet run are dropped with this object.
    ~Workers() override { m_pool.waitForDone(); }

    template<typename Work, typename Then>
    void run(Work work, Then then)
    {
        m_pool.start([this, work = std::move(work), then = std::move(then)]() mutable {
            auto outcome = work();
            QMetaObject::invokeMethod(
                this, [then = std::move(then), outcome = std::move(outcome)]() mutable { then(std::move(outcome)); }, Qt::QueuedConnection);
        });
    }

private:
    QThreadPool m_pool;
};
