#include "core/OrderDates.h"

#include "platform/foundation/CalendarDay.h"
#include "platform/foundation/DateFormatter.h"

#include <QHash>
#include <QTimeZone>

#include <optional>

QDateTime OrderDates::dateFromString(const QString &dateString)
{
    // The device's zone, which tests may pin after the first call.
    static quint64 generation = DateFormatter::defaultsGeneration();
    static QTimeZone zone = DateFormatter::defaultTimeZone();
    // A list answer repeats the same few days, and finding a day's start in
    // a zone is the costly part; results are remembered while the zone stays.
    static QHash<QString, std::optional<QDateTime>> started;
    if (const quint64 now = DateFormatter::defaultsGeneration(); now != generation) {
        generation = now;
        zone = DateFormatter::defaultTimeZone();
        started.clear();
    }
    auto it = started.constFind(dateString);
    if (it == started.constEnd()) {
        if (started.size() >= 4096)
            started.clear();
        std::optional<QDateTime> start;
        if (const std::optional<QDate> day = CalendarDay::fromText(dateString))
            start = day->startOfDay(zone.isValid() ? zone : QTimeZone::utc());
        it = started.insert(dateString, start);
    }
    return it->value_or(QDateTime::currentDateTimeUtc());
}
