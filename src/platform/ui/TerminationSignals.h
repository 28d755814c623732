#pragma once

#include <chrono>

class QCoreApplication;

// SIGTERM, SIGINT and SIGHUP (a session log-out, kill, Ctrl+C, a closed
// terminal) end the application through its normal quit, so that what
// quitting does still happens, the stores' last writes first of all.
//
// The handler only writes the signal's number to a pipe; the main thread
// reads it and quits. The system often sends several at once: signals that
// come within burstWindow of the first are that one request to quit. One
// that comes later, while the quit still runs, is a person asking again
// (the quit may be what hangs): it ends the process at once, by that
// signal. Coexists with the crash reporter, which handles other signals.
class TerminationSignals
{
public:
    // A closed terminal's shell passes its hang-up on to the app, and as the
    // shell ends the kernel hangs up the app's process group again: 0.1 to
    // 15 ms apart (the latter at a load of 28 on 8 cores). A log-out sends
    // SIGTERM and SIGHUP together. A person asks again on seeing the first
    // ask do nothing, which takes longer than a reaction time, about a
    // quarter of a second. 200 ms holds the slowest burst seen ten times
    // over and still ends an app that hangs at a person's second press.
    static constexpr std::chrono::milliseconds burstWindow{200};

    // Catches the signals from now on; one that arrives before
    // quitOnSignal() is kept for it. A signal the process was started
    // ignoring (nohup ignores SIGHUP) stays ignored. false when they keep
    // their default action (no pipe could be made).
    static bool catchSignals();
    // From now on a caught signal quits app's event loop. Call it right
    // before exec(): a quit asked for before the event loop runs would be
    // lost, and a signal caught by then quits it as soon as it runs.
    static void quitOnSignal(QCoreApplication &app);

private:
    TerminationSignals() = delete;
};
