#pragma once

#include <QString>

#include <optional>

// The readings of a slot's time text ("9:00:00_12:00:00", "13:00_16:30"):
// its two times, each time's hour on the 12-hour dial and its label form.
namespace TimeSlotText {

struct FromAndEndTime
{
    QString fromTime;
    QString endTime;
};

// The start and end of a slot text, the parts before and after its first
// "_"; none when the text has no "_" (such a slot has no span to show).
[[nodiscard]] std::optional<FromAndEndTime> splitTimetoGetFromAndEndTime(const QString &originalTime);

// The hour of a "H:mm:ss" or "H:mm" time on the 12-hour dial, 1 to 12; 0 when
// the time reads in neither form.
[[nodiscard]] int convert24hrsTo12Hrs(const QString &convertTime);

// A "H:mm:ss" or "H:mm" time as "H:mm" in the device's locale; "" when it
// reads in neither form.
[[nodiscard]] QString formatDisplayTime(const QString &convertTime);

// The slot's label: start, "-", end (for example 9:00-12:00).
[[nodiscard]] QString displayText(const FromAndEndTime &times);

} // namespace TimeSlotText
