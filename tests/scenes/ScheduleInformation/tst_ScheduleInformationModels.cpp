// The time-slot and schedule answers as the mapper reads them, from a
// parsed object and from JSON text alike.

#include "scenes/ScheduleInformation/ScheduleInformationModels.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Both ways an answer reaches a model.
QList<TimeSlot::Response> readBothWays(const QByteArray &json)
{
    // Text that is not valid JSON, or not an object, gives an empty QJsonObject here. value_or
    // keeps the result at two entries even when the text path reads nothing, so every test checks
    // both paths.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const std::optional<TimeSlot::Response> fromText = JsonMapper::fromJsonText<TimeSlot::Response>(json);
    return {JsonMapper::fromJsonObject<TimeSlot::Response>(object), fromText.value_or(TimeSlot::Response{})};
}

} // namespace

// Plain mapping checks that need no application object.
class tst_ScheduleInformationModels : public QObject
{
    Q_OBJECT

private slots:
    // dayCount -1 means timeslots is absent. A null value and an object where the list should be
    // both read as absent, while [] reads as present and empty.
    void days_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("dayCount"); // -1: no list
        QTest::newRow("no-key") << QByteArray(R"({})") << -1;
        QTest::newRow("null") << QByteArray(R"({"timeslots": null})") << -1;
        QTest::newRow("not-a-list") << QByteArray(R"({"timeslots": {"date": "2017-06-15"}})") << -1;
        QTest::newRow("empty") << QByteArray(R"({"timeslots": []})") << 0;
        QTest::newRow("two") << QByteArray(R"({"timeslots": [{"date": "2017-06-16"}, {"date": "2017-06-15"}]})")
                             << 2;
    }

    void days()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, dayCount);
        // Both readings must agree. For example, the "empty" row gives has_value true and size 0,
        // and "null" gives has_value false.
        for (const TimeSlot::Response &response : readBothWays(json)) {
            QCOMPARE(response.timeslots.has_value(), dayCount >= 0);
            if (dayCount >= 0)
                QCOMPARE(response.timeslots->size(), dayCount);
        }
    }

    // The server's order is kept; a day lacks only what its keys lack.
    void dayFields()
    {
        // The days stay in the server's order (16th before 15th) and are not sorted. The third
        // day's numeric "day" reads as an empty string. Null slots and missing slots both read as
        // absent, while [] reads as present and empty.
        const QByteArray json = R"({"timeslots": [
            {"date": "2017-06-16", "day": "Fri", "slots": []},
            {"date": "2017-06-15"},
            {"day": 5, "slots": null}
        ]})";
        for (const TimeSlot::Response &response : readBothWays(json)) {
            const QList<Timeslots> &days = *response.timeslots;
            QCOMPARE(days.at(0).date, u"2017-06-16"_s);
            QCOMPARE(days.at(0).day, u"Fri"_s);
            QVERIFY(days.at(0).slots_ && days.at(0).slots_->isEmpty());
            QCOMPARE(days.at(1).date, u"2017-06-15"_s);
            QCOMPARE(days.at(1).day, QString());
            QVERIFY(!days.at(1).slots_);
            QCOMPARE(days.at(2).date, QString());
            QCOMPARE(days.at(2).day, QString());
            QVERIFY(!days.at(2).slots_);
        }
    }

    // The resource list is kept only when every entry is a number, and whole numbers read as
    // doubles (3 becomes 3.0). One text or null entry, or a value that is not a list, drops the
    // whole list, and a numeric timeslot_id reads as an empty string.
    void slotFields_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("timeslot");
        QTest::addColumn<QString>("id");
        QTest::addColumn<std::optional<QList<double>>>("resources");
        QTest::addColumn<bool>("schedulable");
        using Ids = std::optional<QList<double>>;
        QTest::newRow("whole-and-fraction") << QByteArray(R"({"timeslot": "9:00:00_12:00:00", "timeslot_id": "S1", "resource_ids": [3, 7.5]})")
                                            << u"9:00:00_12:00:00"_s << u"S1"_s << Ids(QList<double>{3.0, 7.5}) << true;
        QTest::newRow("empty-resources") << QByteArray(R"({"timeslot": "13:00_16:30", "timeslot_id": "S2", "resource_ids": []})")
                                         << u"13:00_16:30"_s << u"S2"_s << Ids(QList<double>{}) << true;
        // In these rows a slot can be scheduled only when its time text, its text id and its
        // resource list were all read; an empty resource list still counts.
        QTest::newRow("no-resources") << QByteArray(R"({"timeslot": "13:00_16:30", "timeslot_id": "S2"})")
                                      << u"13:00_16:30"_s << u"S2"_s << Ids() << false;
        QTest::newRow("resources-with-text") << QByteArray(R"({"timeslot_id": "S2", "resource_ids": [3, "4"]})")
                                             << QString() << u"S2"_s << Ids() << false;
        QTest::newRow("resources-with-null") << QByteArray(R"({"timeslot_id": "S2", "resource_ids": [3, null]})")
                                             << QString() << u"S2"_s << Ids() << false;
        QTest::newRow("resources-not-a-list") << QByteArray(R"({"timeslot_id": "S2", "resource_ids": 3})")
                                              << QString() << u"S2"_s << Ids() << false;
        QTest::newRow("id-a-number") << QByteArray(R"({"timeslot": "9:00_10:00", "timeslot_id": 12, "resource_ids": [1]})")
                                     << u"9:00_10:00"_s << QString() << Ids(QList<double>{1.0}) << false;
        QTest::newRow("nothing") << QByteArray(R"({})") << QString() << QString() << Ids() << false;
    }

    void slotFields()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QString, timeslot);
        QFETCH(QString, id);
        QFETCH(std::optional<QList<double>>, resources);
        QFETCH(bool, schedulable);
        // Wraps the row's slot in one day holding one slot, for example {"timeslots": [{"slots":
        // [{"timeslot_id": "S2"}]}]}.
        const QByteArray json = R"({"timeslots": [{"slots": [)" + slot + "]}]}";
        for (const TimeSlot::Response &response : readBothWays(json)) {
            // first() is taken without checks because every row builds exactly one day with one
            // slot.
            const Slots &read = response.timeslots->first().slots_->first();
            QCOMPARE(read.timeslot, timeslot);
            QCOMPARE(read.timeslot_id, id);
            QCOMPARE(read.resource_ids, resources);
            QCOMPARE(read.canBeScheduled(), schedulable);
        }
    }

    void scheduleAnswer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        // Only a string message is read; an array in its place reads as an empty QString.
        QTest::newRow("message") << QByteArray(R"({"message": "Scheduled"})") << u"Scheduled"_s;
        QTest::newRow("no-message") << QByteArray(R"({})") << QString();
        QTest::newRow("message-not-text") << QByteArray(R"({"message": ["Scheduled"]})") << QString();
    }

    void scheduleAnswer()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        // The object path and the text path must give the same message. The text result is
        // dereferenced directly because every row is valid JSON.
        QCOMPARE(JsonMapper::fromJsonObject<Schedule::Response>(QJsonDocument::fromJson(json).object()).message,
                 message);
        QCOMPARE(JsonMapper::fromJsonText<Schedule::Response>(json)->message, message);
    }
};

// APPLESS: mapping needs no application object, so none is created.
QTEST_APPLESS_MAIN(tst_ScheduleInformationModels)
#include "tst_ScheduleInformationModels.moc"
