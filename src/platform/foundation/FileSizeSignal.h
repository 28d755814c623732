#pragma once

// SIGXFSZ, which a write past the process's file-size limit (`ulimit -f`,
// limits.conf) raises. By default it ends the process, unlogged, before the
// writer can keep its changes; ignored, the write fails with EFBIG ("File
// too large") instead, which every writer handles as it does a full disk.
class FileSizeSignal
{
public:
    // Ignores the signal from now on, unless the process has a handler of its
    // own for it. From any thread; the first call does it.
    static void ignore();

private:
    FileSizeSignal() = delete;
};
