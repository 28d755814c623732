/*
 * Wraps an enumeration of the app's date patterns in a value type that converts to and from its
 * Value. It gives each case its pattern text and tells which patterns name a day alone. It can
 * also list every case or find one by its text, and a qHash overload lets it key Qt hash
 * containers.
 */
#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The date patterns (Unicode TR 35) of the server's texts and of the screens.
class AppDateFomatters
{
public:
    enum Value {
        timeLineHistoryIn,
        timeLineHistoryOut,
        timeSlotScheduleIn,
        alternateTimeSlotScheduleIn,
        timeSlot12HrFormatOut,
        timeSlot24HrFormatOut,
        scheduleYearFormatIn,
        scheduleYearFormatOut,
        orderProgressDateFormatIn,
        orderProgressDateFormatOut,
        orderProgressTimeFormatOut,
        orderDetailDateFormatOut,
    };

    constexpr AppDateFomatters(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] QString rawValue() const
    {
        switch (m_value) {
        case timeLineHistoryIn: return QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZ");
        // A 12-hour hour beside the AM/PM marker ("02:20 PM", not "14:20 PM").
        case timeLineHistoryOut: return QStringLiteral("dd MMM yyyy hh:mm a");
        case timeSlotScheduleIn: return QStringLiteral("H:mm:ss");
        case alternateTimeSlotScheduleIn: return QStringLiteral("H:mm");
        case timeSlot12HrFormatOut: return QStringLiteral("h");
        case timeSlot24HrFormatOut: return QStringLiteral("H");
        case scheduleYearFormatIn: return QStringLiteral("yyyy/MM/dd");
        case scheduleYearFormatOut: return QStringLiteral("MMMM yyyy");
        case orderProgressDateFormatIn: return QStringLiteral("yyyy-MM-dd");
        case orderProgressDateFormatOut: return QStringLiteral("dd-MM-yyyy");
        case orderProgressTimeFormatOut: return QStringLiteral("hh:mm a");
        case orderDetailDateFormatOut: return QStringLiteral("dd MMMM yyyy");
        }
        // The switch names every case, so this is reached only for a Value outside the
        // enumeration, such as one cast from an out-of-range int; it gives an empty pattern.
        return {};
    }

    // A pattern of the day alone, without hours, minutes or a zone: its
    // texts are days of the calendar, never instants.
    [[nodiscard]] bool isDateOnly() const
    {
        switch (m_value) {
        case scheduleYearFormatIn:
        case scheduleYearFormatOut:
        case orderProgressDateFormatIn:
        case orderProgressDateFormatOut:
        case orderDetailDateFormatOut:
            return true;
        default:
            return false;
        }
    }

    [[nodiscard]] static QList<AppDateFomatters> allCases()
    {
        QList<AppDateFomatters> all;
        // Relies on the cases being declared one after another from timeLineHistoryIn to
        // orderDetailDateFormatOut; a case added after the last one is left out unless this bound
        // moves with it.
        for (int i = timeLineHistoryIn; i <= orderDetailDateFormatOut; ++i)
            all.append(AppDateFomatters(Value(i)));
        return all;
    }

    [[nodiscard]] static std::optional<AppDateFomatters> fromRawValue(const QString &rawValue)
    {
        // Compares the text exactly and case-sensitively against each pattern in declaration
        // order; the twelve pattern texts all differ, so at most one case matches.
        for (const AppDateFomatters format : allCases()) {
            if (format.rawValue() == rawValue)
                return format;
        }
        return std::nullopt;
    }

private:
    Value m_value;
};

inline size_t qHash(AppDateFomatters value, size_t seed = 0)
{
    // Hashes the underlying integer, so equal cases always hash alike, as Qt's hash containers
    // need.
    return qHash(int(AppDateFomatters::Value(value)), seed);
}
