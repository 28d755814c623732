#include "kit/AppDateTimeFormatter.h"

#include <algorithm>

AppDateTimeFormatter &AppDateTimeFormatter::shared()
{
    static AppDateTimeFormatter instance;
    return instance;
}

AppDateTimeFormatter::AppDateTimeFormatter()
{
    m_serverFormatter.setLocale(QStringLiteral("en_US_POSIX"));
}

std::optional<QDateTime> AppDateTimeFormatter::parse(const QString &text, AppDateFomatters format)
{
    m_serverFormatter.setDateFormat(format.rawValue());
    return m_serverFormatter.date(text);
}

QString AppDateTimeFormatter::formatDate(const QString &dateString, AppDateFomatters formatIn,
                                         AppDateFomatters formatOut)
{
    const auto date = parse(dateString, formatIn);
    if (!date)
        return QString();
    return string(*date, formatOut);
}

QString AppDateTimeFormatter::formatDateTime(const QString &dateString, AppDateFomatters formatIn,
                                             AppDateFomatters alternateFormatIn, AppDateFomatters formatOut)
{
    if (const auto date = parse(dateString, formatIn))
        return string(*date, formatOut);
    if (const auto date = parse(dateString, alternateFormatIn))
        return string(*date, formatOut);
    return QString();
}

QString AppDateTimeFormatter::string(const QDateTime &forDate, AppDateFomatters inFormate)
{
    m_displayFormatter.setDateFormat(inFormate.rawValue());
    return m_displayFormatter.string(forDate);
}

QDateTime AppDateTimeFormatter::dateFromString(const QString &dateString, AppDateFomatters formateIn)
{
    if (const auto date = parse(dateString, formateIn))
        return *date;
    return QDateTime::currentDateTime();
}

QList<Orders> AppDateTimeFormatter::sortInprogressOrders(const QList<Orders> &orders)
{
    QList<Orders> sorted = orders;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Orders &a, const Orders &b) { return a.deliveryDate < b.deliveryDate; });
    return sorted;
}

AppDate::AppDate(AppDateFomatters formateString, const QString &dateStr)
    : inputFormateString(formateString)
    , dateString(dateStr)
    , date(AppDateTimeFormatter::shared().dateFromString(dateStr, formateString))
{
}

QString AppDate::stringForDateToFormate(AppDateFomatters outFormate) const
{
    return AppDateTimeFormatter::shared().string(date, outFormate);
}
