#pragma once

#include <QDateTime>
#include <QString>

// The shared parsing of an order's "yyyy-MM-dd" delivery day with the
// device's locale and time zone. Main thread only.
class OrderDates
{
public:
    // The start of that day; the current date and time when the text does
    // not parse.
    [[nodiscard]] static QDateTime dateFromString(const QString &dateString);
};
