#include "core/OrderDates.h"

#include "platform/foundation/DateFormatter.h"

QDateTime OrderDates::dateFromString(const QString &dateString)
{
    // One formatter, made on first use; it follows the device defaults, which
    // tests may pin after it was made.
    static DateFormatter formatter;
    const QTimeZone zone = DateFormatter::defaultTimeZone();
    if (formatter.timeZone() != zone)
        formatter.setTimeZone(zone);
    formatter.setLocale(DateFormatter::defaultLocale());
    formatter.setDateFormat(QStringLiteral("yyyy-MM-dd"));
    return formatter.date(dateString).value_or(QDateTime::currentDateTime());
}
