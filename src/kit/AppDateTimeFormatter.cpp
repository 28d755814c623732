/*
 * Implements the shared formatter with two DateFormatter instances: one reads server texts with
 * its locale fixed at en_US_POSIX, the other writes texts for the screens. takeDefaults brings
 * both up to the device's current zone and locale before each use. Each call sets its pattern on a
 * formatter just before reading or writing, so the pattern is shared state that lasts only for
 * that call. Date-only patterns go through dayFromString and are written from a QDate; other
 * patterns go through parse and are written from a QDateTime. AppDate parses its text once, at
 * construction, through this same singleton.
 */
#include "kit/AppDateTimeFormatter.h"

#include "platform/foundation/CalendarDay.h"

#include <QTimeZone>

#include <algorithm>

AppDateTimeFormatter &AppDateTimeFormatter::shared()
{
    // A function-local static: built on the first call and shared by every later caller.
    static AppDateTimeFormatter instance;
    return instance;
}

AppDateTimeFormatter::AppDateTimeFormatter()
    : m_defaultsGeneration(DateFormatter::defaultsGeneration())
{
    m_serverFormatter.setLocale(QStringLiteral("en_US_POSIX"));
}

// The device's zone and locale as they are now (tests change them).
void AppDateTimeFormatter::takeDefaults()
{
    // Compares DateFormatter's generation counter with the one last seen. Zones and display locale
    // are reassigned only when the counter has moved, and the server formatter's en_US_POSIX
    // locale is never touched.
    const quint64 now = DateFormatter::defaultsGeneration();
    if (now == m_defaultsGeneration)
        return;
    m_defaultsGeneration = now;
    m_serverFormatter.setTimeZone(DateFormatter::defaultTimeZone());
    m_displayFormatter.setTimeZone(DateFormatter::defaultTimeZone());
    m_displayFormatter.setLocale(DateFormatter::defaultLocale());
}

std::optional<QDateTime> AppDateTimeFormatter::parse(const QString &text, AppDateFomatters format)
{
    takeDefaults();
    // The pattern is set on every call because dayFromString uses the same server formatter and
    // may have left a different pattern on it.
    m_serverFormatter.setDateFormat(format.rawValue());
    return m_serverFormatter.date(text);
}

std::optional<QDate> AppDateTimeFormatter::dayFromString(const QString &dateString, AppDateFomatters formateIn)
{
    // The server's days are read by the fixed-format reader, which also
    // takes "2027-1-5"; any other date-only pattern by ICU in no zone.
    if (formateIn == AppDateFomatters::orderProgressDateFormatIn)
        return CalendarDay::fromText(dateString);
    takeDefaults();
    m_serverFormatter.setDateFormat(formateIn.rawValue());
    return m_serverFormatter.day(dateString);
}

std::optional<QString> AppDateTimeFormatter::rewrite(const QString &text, AppDateFomatters formatIn,
                                                     AppDateFomatters formatOut)
{
    // Date-only input is read as a day, never as an instant. For example, "2027-01-05" read with
    // orderProgressDateFormatIn becomes QDate 2027-01-05, and written with
    // orderProgressDateFormatOut gives "05-01-2027".
    if (formatIn.isDateOnly()) {
        if (const auto day = dayFromString(text, formatIn))
            return string(*day, formatOut);
        return std::nullopt;
    }
    if (const auto date = parse(text, formatIn))
        return string(*date, formatOut);
    return std::nullopt;
}

QString AppDateTimeFormatter::formatDate(const QString &dateString, AppDateFomatters formatIn,
                                         AppDateFomatters formatOut)
{
    return rewrite(dateString, formatIn, formatOut).value_or(QString());
}

QString AppDateTimeFormatter::formatDateTime(const QString &dateString, AppDateFomatters formatIn,
                                             AppDateFomatters alternateFormatIn, AppDateFomatters formatOut)
{
    // The alternate pattern is tried only when the first does not read. For example, "9:30" fails
    // "H:mm:ss" and then reads with "H:mm".
    if (auto shown = rewrite(dateString, formatIn, formatOut))
        return *shown;
    return rewrite(dateString, alternateFormatIn, formatOut).value_or(QString());
}

QString AppDateTimeFormatter::string(const QDateTime &forDate, AppDateFomatters inFormate)
{
    takeDefaults();
    m_displayFormatter.setDateFormat(inFormate.rawValue());
    return m_displayFormatter.string(forDate);
}

QString AppDateTimeFormatter::string(QDate forDay, AppDateFomatters inFormate)
{
    takeDefaults();
    m_displayFormatter.setDateFormat(inFormate.rawValue());
    return m_displayFormatter.string(forDay);
}

QDateTime AppDateTimeFormatter::dateFromString(const QString &dateString, AppDateFomatters formateIn)
{
    takeDefaults();
    if (formateIn.isDateOnly()) {
        if (const auto day = dayFromString(dateString, formateIn)) {
            // When the server formatter's zone is not valid, UTC is used so startOfDay still has a
            // zone to work in.
            const QTimeZone zone = m_serverFormatter.timeZone();
            return day->startOfDay(zone.isValid() ? zone : QTimeZone::utc());
        }
        // A text that does not read gives the current moment, so callers cannot tell a failed
        // parse from "now".
        return QDateTime::currentDateTime();
    }
    if (const auto date = parse(dateString, formateIn))
        return *date;
    return QDateTime::currentDateTime();
}

QList<Orders> AppDateTimeFormatter::sortInprogressOrders(const QList<Orders> &orders)
{
    QList<Orders> sorted = orders;
    // stable_sort keeps records that share a deliveryDate in their input order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Orders &a, const Orders &b) { return a.deliveryDate < b.deliveryDate; });
    return sorted;
}

AppDate::AppDate(AppDateFomatters formateString, const QString &dateStr)
    : inputFormateString(formateString)
    , dateString(dateStr)
    , date(AppDateTimeFormatter::shared().dateFromString(dateStr, formateString))
{
    // date is filled for every pattern, but day only for date-only ones; stringForDateToFormate
    // prefers day, so such a text is written as its calendar day, with no zone shift.
    if (formateString.isDateOnly())
        day = AppDateTimeFormatter::shared().dayFromString(dateStr, formateString);
}

QString AppDate::stringForDateToFormate(AppDateFomatters outFormate) const
{
    if (day)
        return AppDateTimeFormatter::shared().string(*day, outFormate);
    return AppDateTimeFormatter::shared().string(date, outFormate);
}
