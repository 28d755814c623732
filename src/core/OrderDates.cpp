#include "core/OrderDates.h"

#include "platform/foundation/DateFormatter.h"

#include <QHash>

#include <optional>

QDateTime OrderDates::dateFromString(const QString &dateString)
{
    // One formatter, made on first use; it follows the device's time zone,
    // which tests may pin after it was made.
    static DateFormatter formatter = [] {
        DateFormatter made;
        made.setLocale(QStringLiteral("en_US_POSIX"));
        made.setDateFormat(QStringLiteral("yyyy-MM-dd"));
        return made;
    }();
    static quint64 generation = DateFormatter::defaultsGeneration();
    // A list answer repeats the same few days; parsing is a pure function of
    // the text while the defaults stay, so results are remembered.
    static QHash<QString, std::optional<QDateTime>> parsed;
    if (const quint64 now = DateFormatter::defaultsGeneration(); now != generation) {
        generation = now;
        formatter.setTimeZone(DateFormatter::defaultTimeZone());
        parsed.clear();
    }
    auto it = parsed.constFind(dateString);
    if (it == parsed.constEnd()) {
        if (parsed.size() >= 4096)
            parsed.clear();
        it = parsed.insert(dateString, formatter.date(dateString));
    }
    return it->value_or(QDateTime::currentDateTimeUtc());
}
