#include "platform/foundation/FileSizeSignal.h"

#include <csignal>
#include <mutex>

void FileSizeSignal::ignore()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current{};
        if (sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL
            || (current.sa_flags & SA_SIGINFO))
            return;
        struct sigaction ignored{};
        ignored.sa_handler = SIG_IGN;
        sigemptyset(&ignored.sa_mask);
        sigaction(SIGXFSZ, &ignored, nullptr);
    });
}
