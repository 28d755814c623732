#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QList>
#include <QTest>
#include <QTimer>

// A run of presses of one key as a person, xdotool or the platform's
// auto-repeat types it, played in real time.
namespace KeyRuns {

// One key event of a run: its delay after the one before, and whether the
// platform's auto-repeat sent it.
struct Step
{
    int after = 0;
    QEvent::Type type = QEvent::KeyPress;
    bool autoRepeat = false;
};

// presses presses spacing ms apart, each held for hold ms (xdotool's key
// --delay holds each for half its delay; xdotool key and a sleep hardly at
// all). With repeatDelay, one press held down instead, repeated by the
// platform after repeatDelay and then every spacing ms, a release and a
// press each time as X sends them, until it made presses; then let go.
inline QList<Step> run(int presses, int spacing, int hold, int repeatDelay = 0)
{
    QList<Step> steps;
    if (repeatDelay > 0) {
        steps << Step{0, QEvent::KeyPress, false};
        for (int i = 1; i < presses; ++i)
            steps << Step{i == 1 ? repeatDelay : spacing, QEvent::KeyRelease, true} << Step{0, QEvent::KeyPress, true};
        steps << Step{spacing, QEvent::KeyRelease, false};
        return steps;
    }
    for (int i = 0; i < presses; ++i)
        steps << Step{i == 0 ? 0 : spacing - hold, QEvent::KeyPress, false} << Step{hold, QEvent::KeyRelease, false};
    return steps;
}

// Sends the steps to target, each on a precise timer started as the one
// before it fired, and returns once all went; false if they took more than
// a minute. However busy the machine, a key due before a coarse timer of
// target that was started with a longer interval at the key before (a rest
// the keys are to hold off) is taken before that timer ends: Qt runs the
// timers that are due in the order of their times.
inline bool play(QObject *target, Qt::Key key, const QList<Step> &steps)
{
    if (steps.isEmpty())
        return true;
    qsizetype next = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, target, [&] {
        do {
            const Step &step = steps.at(next++);
            QKeyEvent event(step.type, key, Qt::NoModifier, QString(), step.autoRepeat);
            QCoreApplication::sendEvent(target, &event);
        } while (next < steps.size() && steps.at(next).after == 0);
        if (next < steps.size())
            timer.start(steps.at(next).after);
    });
    timer.start(steps.first().after);
    return QTest::qWaitFor([&] { return next == steps.size(); }, 60000);
}

} // namespace KeyRuns
