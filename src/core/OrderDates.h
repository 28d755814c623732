#pragma once

#include <QDateTime>
#include <QString>

// The shared parsing of an order's "yyyy-MM-dd" delivery day in the device's
// time zone. The text is the server's, so it is read in the Gregorian
// calendar whatever the device's locale (a Thai or Saudi locale would
// otherwise read 2017 as a Buddhist or Hijri year). Main thread only.
class OrderDates
{
public:
    // The start of that day; the current date and time when the text does
    // not parse.
    [[nodiscard]] static QDateTime dateFromString(const QString &dateString);
};
