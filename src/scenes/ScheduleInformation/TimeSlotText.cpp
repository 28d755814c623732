/*
 * Reads a slot's "start_end" text. The split gives the two times, and each time passes through the
 * shared date formatter, once for its dial hour and once for its label. A time in neither input
 * form becomes 0 or an empty label rather than an error.
 */
#include "scenes/ScheduleInformation/TimeSlotText.h"

#include "kit/AppDateTimeFormatter.h"

namespace TimeSlotText {

std::optional<FromAndEndTime> splitTimetoGetFromAndEndTime(const QString &originalTime)
{
    const qsizetype separator = originalTime.indexOf(u'_');
    if (separator < 0)
        return std::nullopt;
    const qsizetype next = originalTime.indexOf(u'_', separator + 1);
    // Example: "a_b_c" gives "a" and "b", the end stopping at the second "_"; "9:00_" gives an
    // empty end.
    return FromAndEndTime{originalTime.left(separator),
                          originalTime.mid(separator + 1, next < 0 ? -1 : next - separator - 1)};
}

int convert24hrsTo12Hrs(const QString &convertTime)
{
    const QString hour = AppDateTimeFormatter::shared().formatDateTime(
        convertTime, AppDateFomatters::timeSlotScheduleIn, AppDateFomatters::alternateTimeSlotScheduleIn,
        AppDateFomatters::timeSlot12HrFormatOut);
    if (hour.isEmpty())
        return 0;
    // The hour is written in the device's digits (Arabic-Indic on an Arabic
    // device), so read any decimal digits, not only ASCII ones.
    int value = 0;
    for (const QChar c : hour) {
        const int digit = c.digitValue();
        if (digit < 0 || c.category() != QChar::Number_DecimalDigit)
            return 0;
        value = value * 10 + digit;
        // Checking after each digit stops a long run of digits before it can overflow; anything
        // over 24 reads as 0.
        if (value > 24)
            return 0;
    }
    return value;
}

QString formatDisplayTime(const QString &convertTime)
{
    return AppDateTimeFormatter::shared().formatDateTime(convertTime, AppDateFomatters::timeSlotScheduleIn,
                                                         AppDateFomatters::alternateTimeSlotScheduleIn,
                                                         AppDateFomatters::alternateTimeSlotScheduleIn);
}

QString displayText(const FromAndEndTime &times)
{
    // A side that fails to read is left empty, giving for example "9:00-".
    return formatDisplayTime(times.fromTime) + u'-' + formatDisplayTime(times.endTime);
}

} // namespace TimeSlotText
