#pragma once

#include <QString>
#include <cstdio>

// The server's console: one line at a time on stdout, flushed at once so a
// parent process (or a person) sees it immediately.
namespace Console {

inline void line(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace Console
