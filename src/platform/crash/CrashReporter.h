#pragma once

#include <QString>

// Crash and usage reporting, started once at launch.
//
// Crash reporting: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) a short report — signal, time, process id, the program's path and
// build id, backtrace — is written to "crash-<epoch>-<pid>.txt" in the report
// folder, then the signal takes its default course. scripts/symbolize turns
// its frames into files and lines, from the build the build id names. The
// handler only uses async-signal-safe calls; everything it needs is prepared
// by start().
//
// Usage analytics: nothing is collected or sent from a desktop; the
// component is accepted so that the start-up keeps its shape.
class CrashReporter
{
public:
    enum Component { Crashes = 0x1, Analytics = 0x2 };

    // Starts the given components. Only the first call does anything; later
    // calls return false. An empty folder means "<app data>/crashes".
    static bool start(int components = Crashes | Analytics, const QString &reportFolder = QString());

    [[nodiscard]] static bool isStarted();
    [[nodiscard]] static QString reportFolder();

private:
    CrashReporter() = delete;
};
