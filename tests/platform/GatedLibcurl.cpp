// libcurl as a session opens it, but slow to open and telling who opened
// it: a library that needs libcurl itself (dlsym finds curl's functions
// through it), whose constructor writes the kernel's id of the thread
// that opened it to the descriptor named by ZUVEL_GATED_LIBCURL_TOLD, then
// waits until the one named by ZUVEL_GATED_LIBCURL_GATE can be read (20 s
// at most), as a library on a slow disk keeps its opener.
#include <curl/curl.h>

#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace {

int descriptor(const char *variable)
{
    const char *value = std::getenv(variable);
    return value ? std::atoi(value) : -1;
}

__attribute__((constructor)) void opening()
{
    const pid_t opener = ::gettid();
    if (const int told = descriptor("ZUVEL_GATED_LIBCURL_TOLD"); told >= 0)
        static_cast<void>(::write(told, &opener, sizeof opener));
    if (const int gate = descriptor("ZUVEL_GATED_LIBCURL_GATE"); gate >= 0) {
        pollfd open{gate, POLLIN, 0};
        static_cast<void>(::poll(&open, 1, 20'000));
    }
    // libcurl's own: the link to it is kept, whatever the linker drops.
    static_cast<void>(curl_version());
}

} // namespace
