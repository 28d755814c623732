#include "core/OrderDates.h"

#include "platform/foundation/CalendarDay.h"
#include "platform/foundation/DateFormatter.h"

#include <QTimeZone>

#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr qint64 kMsecsPerDay = 24 * 60 * 60 * 1000;
constexpr qint64 kUnixEpochJulianDay = 2440588;

// The starts of days in one zone. Asking the zone for each day costs
// microseconds (tens of them where it has summer time), and a list answer
// may hold thousands of days. Between two of its transitions a zone keeps
// one offset, so a day whose midnight lies well inside such a stretch starts
// at local midnight minus that offset; the zone is asked only near a
// transition and once per stretch.
class DayStarts
{
public:
    explicit DayStarts(QTimeZone zone) : m_zone(std::move(zone)) {}

    [[nodiscard]] QDateTime startOf(QDate day)
    {
        const qint64 localMidnight = (day.toJulianDay() - kUnixEpochJulianDay) * kMsecsPerDay;
        if (const Stretch *stretch = stretchAround(localMidnight))
            return QDateTime::fromMSecsSinceEpoch(localMidnight - stretch->offset * 1000LL, Qt::OffsetFromUTC,
                                                  stretch->offset);
        // Near a transition, or the first day of a stretch: the zone decides.
        const QDateTime start = day.startOfDay(m_zone);
        if (!start.isValid())
            return start;
        learnStretchAt(start);
        const int offset = m_zone.offsetFromUtc(start);
        return QDateTime::fromMSecsSinceEpoch(start.toMSecsSinceEpoch(), Qt::OffsetFromUTC, offset);
    }

private:
    struct Stretch
    {
        qint64 from; // first instant with this offset (msecs since the epoch)
        qint64 to;   // first instant after it with another
        int offset;  // seconds east of UTC
    };

    // The stretch in which local midnight falls a day or more from either
    // end, so that midnight exists there once and nowhere else.
    [[nodiscard]] const Stretch *stretchAround(qint64 localMidnight)
    {
        const auto holds = [localMidnight](const Stretch &s) {
            const qint64 instant = localMidnight - s.offset * 1000LL;
            return instant - kMsecsPerDay >= s.from && instant + kMsecsPerDay < s.to;
        };
        if (m_last < m_stretches.size() && holds(m_stretches[m_last]))
            return &m_stretches[m_last];
        for (size_t i = 0; i < m_stretches.size(); ++i) {
            if (holds(m_stretches[i])) {
                m_last = i;
                return &m_stretches[i];
            }
        }
        return nullptr;
    }

    void learnStretchAt(const QDateTime &instant)
    {
        if (m_stretches.size() >= kMaxStretches)
            m_stretches.clear();
        const QTimeZone::OffsetData previous = m_zone.previousTransition(instant.addMSecs(1));
        const QTimeZone::OffsetData next = m_zone.nextTransition(instant);
        Stretch stretch{std::numeric_limits<qint64>::min() / 2, std::numeric_limits<qint64>::max() / 2,
                        m_zone.offsetFromUtc(instant)};
        if (previous.atUtc.isValid())
            stretch.from = previous.atUtc.toMSecsSinceEpoch();
        if (next.atUtc.isValid())
            stretch.to = next.atUtc.toMSecsSinceEpoch();
        m_stretches.push_back(stretch);
    }

    // Two a year where the zone has summer time: centuries of days.
    static constexpr size_t kMaxStretches = 512;
    QTimeZone m_zone;
    std::vector<Stretch> m_stretches;
    size_t m_last = 0;
};

} // namespace

QDateTime OrderDates::dateFromString(const QString &dateString)
{
    // The device's zone, which tests may pin after the first call.
    static quint64 generation = DateFormatter::defaultsGeneration();
    static std::optional<DayStarts> starts;
    if (const quint64 now = DateFormatter::defaultsGeneration(); now != generation || !starts) {
        generation = now;
        const QTimeZone zone = DateFormatter::defaultTimeZone();
        starts.emplace(zone.isValid() ? zone : QTimeZone::utc());
    }
    if (const std::optional<QDate> day = CalendarDay::fromText(dateString))
        return starts->startOf(*day); // invalid for a day the zone skipped whole
    return QDateTime::currentDateTimeUtc();
}
