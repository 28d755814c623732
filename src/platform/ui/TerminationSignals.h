#pragma once

class QCoreApplication;

// SIGTERM, SIGINT and SIGHUP (a session log-out, kill, Ctrl+C, a closed
// terminal) end the application through its normal quit, so that what
// quitting does still happens, the stores' last writes first of all.
//
// The handler only writes the signal's number to a pipe; the main thread
// reads it and quits. A second such signal while the first is being handled
// ends the process at once, by that signal. Coexists with the crash
// reporter, which handles other signals.
class TerminationSignals
{
public:
    // Catches the signals from now on; one that arrives before
    // quitOnSignal() is kept for it. false when they keep their default
    // action (no pipe could be made).
    static bool catchSignals();
    // From now on a caught signal quits app's event loop. Call it right
    // before exec(): a quit asked for before the event loop runs would be
    // lost, and a signal caught by then quits it as soon as it runs.
    static void quitOnSignal(QCoreApplication &app);

private:
    TerminationSignals() = delete;
};
