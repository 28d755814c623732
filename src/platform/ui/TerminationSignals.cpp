#include "platform/ui/TerminationSignals.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTermination, "zuvel.platform.application")

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_caught{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from a signal handler");

// Async-signal-safe only.
void onSignal(int signal)
{
    if (g_caught.exchange(true)) {
        // Asked twice: the quit may be what hangs. Blocked while this
        // handler runs, the signal ends the process as it returns.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    const int savedErrno = errno;
    const char number = char(signal);
    // A full pipe already holds a signal for the main thread.
    if (::write(g_pipe[1], &number, 1) < 0) {
    }
    errno = savedErrno;
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

} // namespace

bool TerminationSignals::catchSignals()
{
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcTermination) << "a log-out or kill ends the app without saving:" << std::strerror(errno);
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction action{};
    action.sa_handler = onSignal;
    // Calls interrupted on other threads carry on.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : handledSignals)
        sigaction(signal, &action, nullptr);
    return true;
}

void TerminationSignals::quitOnSignal(QCoreApplication &app)
{
    if (g_pipe[0] < 0 && !catchSignals())
        return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char number = 0;
        int signal = 0;
        while (::read(g_pipe[0], &number, 1) == 1)
            signal = number;
        if (!signal)
            return;
        notifier->setEnabled(false);
        qCInfo(lcTermination) << "quitting on" << signalName(signal);
        // Closes the windows as any quit does; the event loop ends even if
        // one of them would stay open.
        QCoreApplication::quit();
        QCoreApplication::exit(0);
    });
}
