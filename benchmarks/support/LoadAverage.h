#pragma once

// The machine's load over the last minute, as the benchmarks print it with
// their figures; "?" where the system does not tell.

#include <QString>

#include <cstdlib>

inline QString loadAverage()
{
    double load[3] = {};
    if (getloadavg(load, 3) < 1)
        return QStringLiteral("?");
    return QString::number(load[0], 'f', 1);
}
