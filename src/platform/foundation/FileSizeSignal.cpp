#include "platform/foundation/FileSizeSignal.h"

#include <csignal>
#include <mutex>

namespace {

// The write that raised it fails with EFBIG all the same.
void onFileSize(int)
{
}

} // namespace

void FileSizeSignal::ignore()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current{};
        if (sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL
            || (current.sa_flags & SA_SIGINFO))
            return;
        struct sigaction caught{};
        caught.sa_handler = onFileSize;
        // Calls it interrupts on other threads carry on.
        caught.sa_flags = SA_RESTART;
        sigemptyset(&caught.sa_mask);
        sigaction(SIGXFSZ, &caught, nullptr);
    });
}
