/*
 * Keeps what showed a page in a queue until the engine stops handing frames to its items, then
 * deletes each in order. settle() queues an object with the items frameReceivers() found and
 * watches them for queued calls, each of which restarts that entry's quiet time. While the event
 * loop turns, a timer sweeps the queue's front; flush() instead delivers the items' queued calls
 * itself and sweeps until the queue is empty, deleting unsettled entries once waitMs has passed.
 */
#include "platform/webview/engine/FrameSettler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWidget>
#include <QThread>
#include <QWebEnginePage>

Q_DECLARE_LOGGING_CATEGORY(lcEnginePage)

FrameSettler::FrameSettler(QObject *parent)
    : QObject(parent)
{
    // 500 / 5 = 100 ms, so an entry goes at most about 100 ms after it has settled.
    m_sweep.setInterval(kAfterFrameMs / 5);
    connect(&m_sweep, &QTimer::timeout, this, [this] { sweep(false); });
}

FrameSettler::~FrameSettler()
{
    flush(kWithoutFrameMs);
}

QList<QObject *> FrameSettler::frameReceivers(const QWidget *holder)
{
    // The engine shows each of a page's widgets (one per renderer view it
    // has made) in items of its own, the one drawn in being handed every
    // frame as a queued call.
    QList<QObject *> receivers;
    if (!holder)
        return receivers;
    for (QQuickWidget *drawn : holder->findChildren<QQuickWidget *>()) {
        QList<QQuickItem *> items;
        if (QQuickItem *root = drawn->rootObject())
            items.append(root);
        // Breadth first: every item under the root is a receiver, not the root alone.
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeFirst();
            receivers.append(item);
            items += item->childItems();
        }
    }
    return receivers;
}

void FrameSettler::settle(QObject *goner, const QList<QObject *> &frames, bool drawn)
{
    if (!goner)
        return;
    // sweep() stops at the first unsettled entry, so a later entry never goes before an earlier
    // one, however quiet it is.
    Goner &entry = m_goners.emplace_back();
    entry.object = goner;
    entry.drawn = drawn;
    for (QObject *frame : frames) {
        entry.frames.append(frame);
        frame->installEventFilter(this);
    }
    entry.quiet.start();
    if (!m_sweep.isActive())
        m_sweep.start();
}

bool FrameSettler::eventFilter(QObject *watched, QEvent *event)
{
    // A frame reaches its item as a queued call, seen here before the item runs it.
    if (event->type() == QEvent::MetaCall) {
        for (Goner &goner : m_goners) {
            if (goner.frames.contains(watched)) {
                goner.framed = true;
                goner.quiet.start();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

bool FrameSettler::settled(const Goner &goner) const
{
    if (!goner.drawn)
        return true;
    if (goner.framed)
        return goner.quiet.elapsed() >= kAfterFrameMs;
    // Hidden at 0 ms with no frame since, it settles at 4000 ms, or 1200 ms after flush() started
    // m_loopStopped, whichever comes first.
    return goner.quiet.elapsed() >= kWithoutFrameMs
        || (m_loopStopped.isValid() && m_loopStopped.elapsed() >= kQuitWithoutFrameMs);
}

void FrameSettler::sweep(bool waitingAnyway, Views views)
{
    while (!m_goners.empty()) {
        Goner &front = m_goners.front();
        const bool quiet = settled(front);
        // An object already deleted elsewhere leaves the queue, settled or not.
        if (front.object && !quiet && !waitingAnyway)
            break;
        if (front.object && !quiet)
            qCWarning(lcEnginePage) << "a page's widget went while the engine may still have been drawing it";
        for (const QPointer<QObject> &frame : std::as_const(front.frames)) {
            if (frame)
                frame->removeEventFilter(this);
        }
        const QPointer<QObject> object = front.object;
        m_goners.pop_front();
        // The widget itself is left in place; only the pages within it are deleted.
        if (views == Views::PagesOnly && object && object->isWidgetType()) {
            qDeleteAll(object->findChildren<QWebEnginePage *>());
            continue;
        }
        delete object.data();
    }
    // settle() starts the timer again for the next entry.
    if (m_goners.empty())
        m_sweep.stop();
}

void FrameSettler::deliverFrames()
{
    // The frames' queued calls, for eventFilter() to see.
    QList<QPointer<QObject>> frames;
    for (const Goner &goner : m_goners)
        frames += goner.frames;
    for (const QPointer<QObject> &frame : std::as_const(frames)) {
        // With the loop stopped, nothing else delivers these calls; sent here, they pass through
        // eventFilter() and restart their entries' quiet time.
        if (frame)
            QCoreApplication::sendPostedEvents(frame, QEvent::MetaCall);
    }
}

void FrameSettler::flush(int waitMs, Views views)
{
    QElapsedTimer waited;
    waited.start();
    // Lets settled() use kQuitWithoutFrameMs for entries that have had no frame.
    m_loopStopped.start();
    const qsizetype given = pending();
    bool framed = false;
    while (!m_goners.empty()) {
        deliverFrames();
        for (const Goner &goner : m_goners)
            framed = framed || (goner.drawn && goner.framed);
        // Once waitMs has passed, every entry left goes, unsettled ones with a warning.
        sweep(waited.elapsed() >= waitMs, views);
        if (!m_goners.empty())
            QThread::msleep(10);
    }
    // Timer sweeps after this are back to kWithoutFrameMs.
    m_loopStopped.invalidate();
    if (given)
        qCDebug(lcEnginePage) << "let go of" << given << "pages and views at the end in" << waited.elapsed() << "ms,"
                              << (framed ? "after their last frames" : "no frame having come");
}
