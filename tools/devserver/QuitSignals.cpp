/*
 * A signal handler writes one byte into one end of a socket pair, and a notifier on the other end
 * drains it on the event loop and quits the application, so the handler itself only calls write
 * and restores errno.
 */
#include "QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read on the event loop.
int pipeEnds[2] = {-1, -1};

void handle(int signal)
{
    // write can change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = char(signal);
    (void)!::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

} // namespace

void QuitSignals::install()
{
    // A second call returns here because the pair is already open; non-blocking means a full
    // buffer drops the byte rather than stalling the handler.
    if (pipeEnds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pipeEnds) != 0)
        return;
    auto *notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        // Reads until empty, so several queued signals still quit only once.
        while (::read(pipeEnds[1], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    for (const int signal : Signals) {
        struct sigaction current = {};
        // A query with no new action, to keep inherited ignores.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = handle;
        sigemptyset(&action.sa_mask);
        // Back to the default once caught: a second one ends the server at once.
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}
