#pragma once

// The process's memory as the memory benchmarks read it: the heap in use
// (glibc's count of allocated bytes, which is what a leak grows) and the
// resident size (which the allocator may keep after a free).

#include <QByteArray>
#include <QFile>
#include <QList>

#include <malloc.h>
#include <unistd.h>

struct ProcessMemory
{
    double heapBytes = 0;
    double residentBytes = 0;

    static ProcessMemory now()
    {
        ProcessMemory memory;
        const struct mallinfo2 info = mallinfo2();
        memory.heapBytes = double(info.uordblks + info.hblkhd);
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (statm.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = statm.readAll().split(' ');
            if (fields.size() > 1)
                memory.residentBytes = fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE));
        }
        return memory;
    }
    [[nodiscard]] double heapKiB() const { return heapBytes / 1024.0; }
    [[nodiscard]] double residentKiB() const { return residentBytes / 1024.0; }
    [[nodiscard]] double heapMiB() const { return heapBytes / (1024.0 * 1024.0); }
    [[nodiscard]] double residentMiB() const { return residentBytes / (1024.0 * 1024.0); }
};
