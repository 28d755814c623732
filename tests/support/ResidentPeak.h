#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#include <optional>

// The process's peak resident size (VmHWM) in MiB, 0 when it cannot be read.
inline double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Starts the peak resident size over from the present size, and says it.
inline std::optional<double> resetPeakResidentMiB()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return std::nullopt;
    clear.close();
    return peakResidentMiB();
}
