#pragma once

#include <QtGlobal>

#include <ctime>

// The processor time of the calling thread in nanoseconds: what a piece of
// work cost, however busy the machine is with other work.
inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
