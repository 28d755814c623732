#pragma once

// Order statistics of the benchmarks' samples.

#include <QList>

#include <algorithm>

namespace Statistics {

// The value at share p (0..1) of the sorted samples; 0 without samples.
inline double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size()))));
}

inline double median(const QList<double> &values)
{
    return percentile(values, 0.5);
}

} // namespace Statistics
