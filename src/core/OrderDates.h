#pragma once

#include <QDateTime>
#include <QString>

// The shared reading of an order's "yyyy-MM-dd" delivery day. The text is a
// day of the Gregorian calendar whatever the device's locale (a Thai or
// Saudi locale would otherwise read 2017 as a Buddhist or Hijri year), read
// by CalendarDay; the instant is that day's first moment in the device's
// time zone, which is one in the morning where the zone skips midnight. The
// result carries the zone's offset at that instant (its local date and time
// are the device's), not the zone itself: sorting is what it is for, and a
// zone-held date time costs a zone look-up each.
// Main thread only.
class OrderDates
{
public:
    // The start of that day; the current date and time when the text does
    // not read as a day.
    [[nodiscard]] static QDateTime dateFromString(const QString &dateString);
};
