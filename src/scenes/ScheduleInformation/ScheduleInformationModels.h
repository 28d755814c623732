#pragma once

#include "network/requests/ScheduleRequest.h"
#include "network/requests/TimeSlotRequest.h"
#include "platform/foundation/JsonMapper.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

// The time-slot and schedule answers. The two questions
// (TimeSlot::Request, Schedule::Request) live with their builders in the
// network layer. An absent key, a null or a value of another kind keeps a
// field's initial value; no list is sorted: days and slots keep the server's
// order.

// One offered slot of a day.
struct Slots
{
    // Start and end joined by "_", each "H:mm:ss" or "H:mm" (9:00:00_12:00:00).
    QString timeslot;
    QString timeslot_id;
    // Absent unless the answer gives a list of numbers only: a list with
    // anything else in it cannot be sent back as the slot's resources.
    std::optional<QList<double>> resource_ids;

    void mapping(JsonMap &map)
    {
        map.bind("timeslot", timeslot);
        map.bind("timeslot_id", timeslot_id);
        if (!map.isReading()) {
            map.bind("resource_ids", resource_ids);
            return;
        }
        const QJsonValue ids = map.lookup("resource_ids");
        if (!ids.isArray())
            return;
        QList<double> numbers;
        for (const QJsonValue &id : ids.toArray()) {
            if (!id.isDouble())
                return;
            numbers.append(id.toDouble());
        }
        resource_ids = std::move(numbers);
    }

    // What a schedule request needs of the slot: its id and its resources.
    [[nodiscard]] bool canBeScheduled() const { return !timeslot_id.isEmpty() && resource_ids.has_value(); }
};

// One offered day.
struct Timeslots
{
    QString date;   // "yyyy-MM-dd" (month and day may come unpadded); sent back as the scheduled date
    QString day;    // the day's label as the server words it ("Thu")
    // "slots"; the trailing underscore because Qt reserves the plain word.
    std::optional<QList<Slots>> slots_;

    void mapping(JsonMap &map)
    {
        map.bind("date", date);
        map.bind("day", day);
        map.bind("slots", slots_);
    }
};

namespace TimeSlot {

// The "data" object of the time-slot answer ("timeslot/").
struct Response
{
    std::optional<QList<Timeslots>> timeslots;

    void mapping(JsonMap &map) { map.bind("timeslots", timeslots); }
};

} // namespace TimeSlot

namespace Schedule {

// The "data" object of the schedule answer ("schedule/").
struct Response
{
    QString message;

    void mapping(JsonMap &map) { map.bind("message", message); }
};

} // namespace Schedule
