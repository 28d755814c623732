#pragma once

#include <sys/resource.h>

// While it lives, files this process writes cannot grow beyond a size, as
// under `ulimit -f`: a write past it raises SIGXFSZ, which ends the process
// unless the code under test has it ignored, and then fails with EFBIG
// ("File too large"), as on a full disk. Root is held to it as well, unlike
// permission bits. The limit is the whole process's, so keep it short.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    [[nodiscard]] bool isSet() const { return m_set; }

    // Files may grow again, as when space was freed.
    void lift()
    {
        if (!m_set)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        m_set = false;
    }

private:
    rlimit m_saved{};
    bool m_set = false;
};
