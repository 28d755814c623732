#pragma once

// Turns the event loop until done() holds or limitMs pass; false when they
// passed. Outside a running event loop, objects let go with deleteLater() go
// only when asked, so they are asked each turn.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <functional>

inline bool spinUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
