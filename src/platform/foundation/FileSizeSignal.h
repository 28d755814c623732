#pragma once

// SIGXFSZ, which a write past the process's file-size limit (`ulimit -f`,
// limits.conf) raises. By default it ends the process, unlogged, before the
// writer can keep its changes; caught, the write fails with EFBIG ("File too
// large") instead, which every writer handles as it does a full disk.
//
// Caught by a handler that does nothing rather than ignored: an ignored
// signal stays ignored in every program the app starts (the browser, the
// mail program, the web engine's processes), a caught one is back to its
// default as the program starts, however it is started.
class FileSizeSignal
{
public:
    // Catches the signal from now on, unless whoever started the process
    // ignores it or the process has a handler of its own for it. From any
    // thread; the first call does it.
    static void ignore();

private:
    FileSizeSignal() = delete;
};
