#include "platform/ui/TerminationSignals.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTermination, "zuvel.platform.application")

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

constexpr std::int64_t burstWindowNs =
    std::chrono::duration_cast<std::chrono::nanoseconds>(TerminationSignals::burstWindow).count();

int g_pipe[2] = {-1, -1};
// When the first signal came, on the monotonic clock in nanoseconds; -1
// before it.
std::atomic<std::int64_t> g_firstAt{-1};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "used from a signal handler");

std::int64_t monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Async-signal-safe only.
void onSignal(int signal)
{
    const int savedErrno = errno;
    const std::int64_t now = monotonicNow();
    std::int64_t first = -1;
    if (g_firstAt.compare_exchange_strong(first, now)) {
        const char number = char(signal);
        // A full pipe already holds a signal for the main thread.
        if (::write(g_pipe[1], &number, 1) < 0) {
        }
    } else if (now - first >= burstWindowNs) {
        // Asked again: the quit may be what hangs. Blocked while this
        // handler runs, the signal ends the process as it returns.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
    // Otherwise one of the burst that asked to quit: the quit is under way.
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
    for (const int signal : handledSignals) {
        // One ignored from the start stays ignored, as whoever started the
        // app asked (nohup, a script's background job).
        struct sigaction current{};
        if (sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO)
            && current.sa_handler == SIG_IGN) {
            qCInfo(lcTermination) << signalName(signal) << "was ignored at the start and stays ignored";
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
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
