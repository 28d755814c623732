/*
 * Reads and writes "yyyy-MM-dd" day texts digit by digit and hands back plain QDate values, so no
 * clock time or time zone enters.
 */
#include "platform/foundation/CalendarDay.h"

namespace {

// The ASCII digits at position, at least minDigits and at most maxDigits of
// them, as a number (position moves past them); -1 when there are fewer.
int readNumber(QStringView text, qsizetype &position, int minDigits, int maxDigits)
{
    int value = 0;
    int digits = 0;
    while (position < text.size() && digits < maxDigits) {
        const char16_t c = text[position].unicode();
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
        ++position;
        ++digits;
    }
    // Reading stops at a non-digit or after maxDigits, so "20270-01-01" yields year 2027 and then
    // fails on the '0' where a dash must follow.
    return digits >= minDigits ? value : -1;
}

bool readDash(QStringView text, qsizetype &position)
{
    if (position >= text.size() || text[position] != u'-')
        return false;
    ++position;
    return true;
}

QString padded(int number, int width)
{
    return QString::number(number).rightJustified(width, u'0');
}

} // namespace

std::optional<QDate> CalendarDay::fromText(QStringView text)
{
    qsizetype position = 0;
    const int year = readNumber(text, position, 4, 4);
    if (year < 0 || !readDash(text, position))
        return std::nullopt;
    const int month = readNumber(text, position, 1, 2);
    if (month < 0 || !readDash(text, position))
        return std::nullopt;
    const int day = readNumber(text, position, 1, 2);
    // Requiring the position to be at the end rejects trailing text, and QDate::isValid rejects
    // days that parse digit by digit but do not exist, such as 2027-02-30; "2027-1-5" passes as 5
    // January 2027.
    if (day < 0 || position != text.size() || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

QString CalendarDay::text(QDate day)
{
    // The padding only fits years 1 to 9999; for example, year 5 becomes "0005".
    if (!day.isValid() || day.year() < 1 || day.year() > 9999)
        return QString();
    return padded(day.year(), 4) + u'-' + padded(day.month(), 2) + u'-' + padded(day.day(), 2);
}

QString CalendarDay::dayOfMonth(QDate day)
{
    return day.isValid() ? padded(day.day(), 2) : QString();
}
