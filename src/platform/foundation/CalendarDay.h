#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

// A date-only text of the server ("yyyy-MM-dd") names a day of the
// Gregorian calendar, not an instant. It is read and written here without
// any time zone, so a day whose midnight the device's zone skips (clocks
// that jump from 23:59:59 to 01:00) is still that day. Month and day may
// come without their leading zero ("2027-1-5"); the year has four digits.
// A fixed-format reader, no locale or ICU involved: any thread.
class CalendarDay
{
public:
    // The day the whole text names; nullopt for anything else (other
    // separators or digits, spaces, a time after it, a day the calendar
    // does not have).
    [[nodiscard]] static std::optional<QDate> fromText(QStringView text);
    // The day as the server writes days, "yyyy-MM-dd"; "" for an invalid
    // day or one outside the years 1 to 9999.
    [[nodiscard]] static QString text(QDate day);
    // The day of the month in two digits ("05"), as the date strip shows it.
    [[nodiscard]] static QString dayOfMonth(QDate day);
};
