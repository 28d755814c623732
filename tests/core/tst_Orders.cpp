/*
 * Checks how Orders and Order map to and from JSON, how the list, detail and cancel answers wrap
 * them, and how Orders derives deliveryDate. initTestCase sets the en_US_POSIX locale and the
 * Asia/Muscat zone. Tests that change the zone or locale through DateFormatter or DeviceZone
 * restore them or scope them to the test. fullOrder builds an answer with every text key set to
 * "v-" plus the key, a real scheduled date and both flags, and textFields lets a test compare all
 * sixteen text fields by index.
 */
#include "core/CancelOrder.h"
#include "core/GetOrderDetail.h"
#include "core/MVInboxOrderList.h"
#include "core/MyOrdersListCompleted.h"
#include "core/MyOrdersListInProgress.h"
#include "core/MyOrdersViewType.h"
#include "core/Order.h"
#include "core/Orders.h"
#include "platform/foundation/DateFormatter.h"
#include "support/DeviceZone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Sixteen text keys; with the two flags they make the eighteen keys an order is written with.
const QStringList kTextKeys = {
    u"tracking_number"_s, u"so_number"_s,      u"live_status"_s,           u"delivery_driver_name"_s,
    u"status_name"_s,     u"client_id"_s,      u"client_name"_s,           u"business_type"_s,
    u"order_type"_s,      u"delivery_scheduledate"_s, u"delivery_lat"_s,   u"delivery_lng"_s,
    u"delivery_address_line"_s, u"status_code"_s, u"delivery_timeslot"_s,  u"live_status_code"_s,
};

// Same order as kTextKeys, so element i is the field read from key i. It works for both Orders and
// Order because they share these field names.
template<typename T>
QStringList textFields(const T &o)
{
    return {o.tracking_number, o.so_number,     o.live_status,   o.delivery_driver_name, o.status_name,
            o.client_id,       o.client_name,   o.business_type, o.order_type,           o.delivery_scheduledate,
            o.delivery_lat,    o.delivery_lng,  o.delivery_address_line, o.status_code,  o.delivery_timeslot,
            o.live_status_code};
}

QJsonObject fullOrder(bool scheduled)
{
    QJsonObject o;
    for (const QString &key : kTextKeys)
        o.insert(key, QString(u"v-"_s + key));
    // Replaces the "v-" text so the date can be parsed into a real day.
    o.insert(u"delivery_scheduledate"_s, u"2017-05-20"_s);
    o.insert(u"delivery_isscheduled"_s, scheduled);
    o.insert(u"is_schedulable"_s, true);
    return o;
}

} // namespace

class tst_Orders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DateFormatter::setDefaultLocale(u"en_US_POSIX"_s);
        DateFormatter::setDefaultTimeZone(QTimeZone("Asia/Muscat"));
    }

    // Answers arrive as text; a parsed object takes the other reading path.
    void eighteenKeysAreRead_data()
    {
        QTest::addColumn<bool>("fromText");
        QTest::newRow("from-object") << false;
        QTest::newRow("from-text") << true;
    }

    void eighteenKeysAreRead()
    {
        QFETCH(bool, fromText);
        const QJsonObject json = fullOrder(true);
        const QByteArray text = QJsonDocument(json).toJson();
        // fromJsonText returns an optional; the dereference relies on this well-formed text
        // parsing.
        const Orders orders = fromText ? *JsonMapper::fromJsonText<Orders>(text) : JsonMapper::fromJsonObject<Orders>(json);
        const Order order = fromText ? *JsonMapper::fromJsonText<Order>(text) : JsonMapper::fromJsonObject<Order>(json);
        for (int i = 0; i < kTextKeys.size(); ++i) {
            QCOMPARE(textFields(orders).at(i), json.value(kTextKeys.at(i)).toString());
            QCOMPARE(textFields(order).at(i), json.value(kTextKeys.at(i)).toString());
        }
        QCOMPARE(orders.delivery_isscheduled, true);
        QCOMPARE(orders.is_schedulable, true);
        // Order keeps the flag as optional<bool>, while Orders keeps a plain bool.
        QCOMPARE(order.delivery_isscheduled, std::optional<bool>(true));
        QCOMPARE(order.is_schedulable, true);
    }

    void eighteenKeysAreWrittenAndNothingElse()
    {
        const Orders orders = JsonMapper::fromJsonObject<Orders>(fullOrder(true));
        const QJsonObject written = JsonMapper::toJsonObject(orders);
        // Sixteen texts plus two flags; the derived deliveryDate is not written.
        QCOMPARE(written.size(), 18);
        QCOMPARE(written, fullOrder(true));
        QVERIFY(!written.contains(u"deliveryDate"_s));
        QCOMPARE(JsonMapper::toJsonObject(JsonMapper::fromJsonObject<Order>(fullOrder(false))), fullOrder(false));
    }

    void defaultsOfAnEmptyObject()
    {
        const QDateTime before = QDateTime::currentDateTime();
        const Orders orders = JsonMapper::fromJsonObject<Orders>({});
        for (const QString &t : textFields(orders))
            QVERIFY(t.isEmpty());
        QVERIFY(!orders.delivery_isscheduled && !orders.is_schedulable);
        // With no schedule, deliveryDate falls back to the moment of mapping, so it lies between
        // before and now.
        QVERIFY(orders.deliveryDate >= before && orders.deliveryDate <= QDateTime::currentDateTime());
        const Order order = JsonMapper::fromJsonObject<Order>({});
        // A missing flag becomes a present false in Order rather than nullopt.
        QCOMPARE(order.delivery_isscheduled, std::optional<bool>(false)); // present and false
    }

    void ordersToOrderThroughJsonTextKeepsAllValues_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::newRow("full-scheduled") << fullOrder(true);
        QTest::newRow("full-not-scheduled") << fullOrder(false);
        QTest::newRow("all-defaults") << QJsonObject();
    }

    void ordersToOrderThroughJsonTextKeepsAllValues()
    {
        QFETCH(QJsonObject, json);
        const Orders orders = JsonMapper::fromJsonObject<Orders>(json);
        // Writing an Orders as text and reading it back as an Order must keep every field,
        // defaults included.
        const std::optional<Order> order = JsonMapper::fromJsonText<Order>(JsonMapper::toJsonText(orders));
        QVERIFY(order);
        QCOMPARE(textFields(*order), textFields(orders));
        // Orders' bool is wrapped so it can be compared with Order's optional flag.
        QCOMPARE(order->delivery_isscheduled, std::optional<bool>(orders.delivery_isscheduled));
        QCOMPARE(order->is_schedulable, orders.is_schedulable);
    }

    void deliveryDate_data()
    {
        QTest::addColumn<QJsonValue>("scheduled"); // undefined: key missing
        QTest::addColumn<QJsonValue>("date");
        QTest::addColumn<QDateTime>("expected");   // invalid: the moment of mapping

        // Local midnight at UTC+4, which is 20:00 UTC on 19 May.
        const QDateTime may20(QDate(2017, 5, 20), QTime(0, 0), QTimeZone("Asia/Muscat"));
        QTest::newRow("scheduled-parses") << QJsonValue(true) << QJsonValue(u"2017-05-20"_s) << may20;
        QTest::newRow("not-scheduled") << QJsonValue(false) << QJsonValue(u"2017-05-20"_s) << QDateTime();
        QTest::newRow("flag-missing") << QJsonValue(QJsonValue::Undefined) << QJsonValue(u"2017-05-20"_s) << QDateTime();
        // A flag given as text is not a bool, so the order counts as not scheduled.
        QTest::newRow("flag-as-text") << QJsonValue(u"true"_s) << QJsonValue(u"2017-05-20"_s) << QDateTime();
        QTest::newRow("other-format") << QJsonValue(true) << QJsonValue(u"20/05/2017"_s) << QDateTime();
        QTest::newRow("empty-date") << QJsonValue(true) << QJsonValue(u""_s) << QDateTime();
        QTest::newRow("date-missing") << QJsonValue(true) << QJsonValue(QJsonValue::Undefined) << QDateTime();
        // February 30 does not parse, so it falls back like a missing date.
        QTest::newRow("impossible-day") << QJsonValue(true) << QJsonValue(u"2017-02-30"_s) << QDateTime();
    }

    void deliveryDate()
    {
        QFETCH(QJsonValue, scheduled);
        QFETCH(QJsonValue, date);
        QFETCH(QDateTime, expected);
        QJsonObject json;
        if (!scheduled.isUndefined())
            json.insert(u"delivery_isscheduled"_s, scheduled);
        if (!date.isUndefined())
            json.insert(u"delivery_scheduledate"_s, date);
        const QDateTime before = QDateTime::currentDateTime();
        const Orders orders = JsonMapper::fromJsonObject<Orders>(json);
        const QDateTime after = QDateTime::currentDateTime();
        if (expected.isValid()) {
            // Comparing epoch milliseconds checks the instant, whatever zone the two values carry.
            QCOMPARE(orders.deliveryDate.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        } else {
            QVERIFY(orders.deliveryDate >= before);
            QVERIFY(orders.deliveryDate <= after);
        }
    }

    void deliveryDateFollowsTheDeviceZone()
    {
        // The zone is changed only around the mapping and restored before the comparison, so the
        // result shows the zone is read when the mapping runs.
        DateFormatter::setDefaultTimeZone(QTimeZone::utc());
        const Orders orders = JsonMapper::fromJsonObject<Orders>(fullOrder(true));
        DateFormatter::setDefaultTimeZone(QTimeZone("Asia/Muscat"));
        QCOMPARE(orders.deliveryDate.toMSecsSinceEpoch(),
                 QDateTime(QDate(2017, 5, 20), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    }

    // A scheduled day is that day, also where the zone skips its midnight
    // and when month or day come unpadded: it starts at the day's first
    // moment there, and sorts between the days before and after it.
    void deliveryDateInEveryZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QDateTime>("expected");
        // Expected values are UTC instants. In the Muscat-unpadded row, midnight on 5 January at
        // UTC+4 is 20:00 UTC on the 4th; in the skipped-midnight rows the day starts at its first
        // local moment that exists.
        const auto utc = [](int y, int m, int d, int h) { return QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc()); };
        QTest::newRow("UTC") << QByteArray("UTC") << u"2026-09-06"_s << utc(2026, 9, 6, 0);
        QTest::newRow("Santiago-skipped-midnight") << QByteArray("America/Santiago") << u"2026-09-06"_s
                                                   << utc(2026, 9, 6, 4);
        QTest::newRow("Santiago-day-before") << QByteArray("America/Santiago") << u"2026-09-05"_s << utc(2026, 9, 5, 4);
        QTest::newRow("Beirut-skipped-midnight") << QByteArray("Asia/Beirut") << u"2027-03-28"_s
                                                 << utc(2027, 3, 27, 22);
        QTest::newRow("Havana-skipped-midnight") << QByteArray("America/Havana") << u"2027-03-14"_s
                                                 << utc(2027, 3, 14, 5);
        QTest::newRow("UTC-unpadded") << QByteArray("UTC") << u"2027-1-5"_s << utc(2027, 1, 5, 0);
        QTest::newRow("Muscat-unpadded") << QByteArray("Asia/Muscat") << u"2027-1-5"_s << utc(2027, 1, 4, 20);
    }

    void deliveryDateInEveryZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, date);
        QFETCH(QDateTime, expected);
        // Kept for the whole test body, so the mapping below runs under this zone.
        const DeviceZone device(zone);
        QJsonObject json = fullOrder(true);
        json.insert(u"delivery_scheduledate"_s, date);
        const Orders orders = JsonMapper::fromJsonObject<Orders>(json);
        QCOMPARE(orders.deliveryDate.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    // A list holds many days: each starts where the zone says, read in
    // order or scattered, across summer-time changes, the zone's last
    // listed change and a day a zone skipped whole (Apia, 2011-12-30).
    void everyDayStartsWhereTheZoneSays_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<int>("days");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin") << QDate(2026, 1, 1) << 800;
        QTest::newRow("Berlin-far-future") << QByteArray("Europe/Berlin") << QDate(2036, 6, 1) << 1500;
        QTest::newRow("Santiago") << QByteArray("America/Santiago") << QDate(2026, 1, 1) << 800;
        QTest::newRow("Lord-Howe-half-hour") << QByteArray("Australia/Lord_Howe") << QDate(2026, 1, 1) << 800;
        QTest::newRow("Beirut") << QByteArray("Asia/Beirut") << QDate(2027, 1, 1) << 400;
        QTest::newRow("Apia-skipped-day") << QByteArray("Pacific/Apia") << QDate(2011, 6, 1) << 400;
        QTest::newRow("Muscat") << QByteArray("Asia/Muscat") << QDate(1990, 1, 1) << 20000;
    }

    void everyDayStartsWhereTheZoneSays()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, first);
        QFETCH(int, days);
        const DeviceZone device(zone);
        const QTimeZone tz(zone);
        // order starts as 0 to days-1 and is then shuffled by swapping each slot with slot i*7919
        // mod days. With at most 20000 days, the product stays well inside int.
        QList<int> order(days);
        for (int i = 0; i < days; ++i)
            order[i] = i;
        for (int i = 0; i < days; ++i) // a fixed scatter, then the same days again in order
            std::swap(order[i], order[(i * 7919) % days]);
        // Adding the reversed sequence maps every day a second time, after different neighbours.
        order += QList<int>(order.rbegin(), order.rend());
        QJsonObject json = fullOrder(true);
        for (const int i : order) {
            const QDate day = first.addDays(i);
            json.insert(u"delivery_scheduledate"_s, day.toString(Qt::ISODate));
            const QDateTime start = JsonMapper::fromJsonObject<Orders>(json).deliveryDate;
            // Qt's startOfDay in the same zone gives the expected first moment, including on days
            // whose midnight is skipped.
            const QDateTime expected = day.startOfDay(tz);
            // The instant is checked first, with the day printed on failure; the date and time
            // checks then confirm the local wall-clock reading matches too.
            QVERIFY2(start.toMSecsSinceEpoch() == expected.toMSecsSinceEpoch(), qPrintable(day.toString(Qt::ISODate)));
            QCOMPARE(start.date(), expected.date());
            QCOMPARE(start.time(), expected.time());
        }
    }

    // The day is the server's Gregorian day whatever calendar the device's
    // locale uses.
    void deliveryDateIgnoresTheDeviceCalendar_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("buddhist") << u"th_TH"_s;
        QTest::newRow("islamic-umalqura") << u"ar_SA"_s;
        QTest::newRow("persian") << u"fa_IR"_s;
        QTest::newRow("gregorian-arabic") << u"ar_OM"_s;
    }

    void deliveryDateIgnoresTheDeviceCalendar()
    {
        QFETCH(QString, locale);
        // The locale is restored before any comparison, so a failing check cannot leave a foreign
        // calendar in place for later tests.
        DateFormatter::setDefaultLocale(locale);
        const Orders may = JsonMapper::fromJsonObject<Orders>(fullOrder(true));
        QJsonObject json = fullOrder(true);
        // A second day late in the month shows the whole date is read in the Gregorian calendar,
        // not just one value that happens to agree.
        json.insert(u"delivery_scheduledate"_s, u"2017-05-30"_s);
        const Orders lateMay = JsonMapper::fromJsonObject<Orders>(json);
        DateFormatter::setDefaultLocale(u"en_US_POSIX"_s);
        QCOMPARE(may.deliveryDate.toMSecsSinceEpoch(),
                 QDateTime(QDate(2017, 5, 20), QTime(0, 0), QTimeZone("Asia/Muscat")).toMSecsSinceEpoch());
        QCOMPARE(lateMay.deliveryDate.toMSecsSinceEpoch(),
                 QDateTime(QDate(2017, 5, 30), QTime(0, 0), QTimeZone("Asia/Muscat")).toMSecsSinceEpoch());
    }

    void listAnswers()
    {
        // Only A is scheduled with a date; B lacks every other key and gets the defaults.
        const QByteArray text = R"({"orders":[{"tracking_number":"A","delivery_isscheduled":true,"delivery_scheduledate":"2017-05-21"},{"tracking_number":"B"}]})";
        const auto inProgress = JsonMapper::fromJsonText<MyOrdersListInProgress::Response>(text);
        QVERIFY(inProgress && inProgress->orders);
        QCOMPARE(inProgress->orders->size(), 2);
        QCOMPARE(inProgress->orders->at(0).tracking_number, u"A"_s);
        QCOMPARE(inProgress->orders->at(0).deliveryDate.date(), QDate(2017, 5, 21));
        QCOMPARE(inProgress->orders->at(1).tracking_number, u"B"_s);

        const auto completed = JsonMapper::fromJsonText<MyOrdersListCompleted::Response>(QByteArray(R"({"orders":[]})"));
        // An empty array gives a present, empty list.
        QVERIFY(completed->orders && completed->orders->isEmpty());
        // A missing orders key leaves the list nullopt, while a top-level array fails the whole
        // parse.
        QVERIFY(!JsonMapper::fromJsonText<MyOrdersListCompleted::Response>(QByteArray("{}"))->orders);
        QVERIFY(!JsonMapper::fromJsonText<MyOrdersListCompleted::Response>(QByteArray("[]")));
    }

    void detailAndCancelAnswers()
    {
        // An empty order object still yields an order, with its flag as a present false.
        const auto empty = JsonMapper::fromJsonText<GetOrderDetail::Response>(QByteArray(R"({"order":{}})"));
        QVERIFY(empty->order);
        QCOMPARE(empty->order->delivery_isscheduled, std::optional<bool>(false));
        // Without an order key, the optional order stays empty.
        QVERIFY(!JsonMapper::fromJsonText<GetOrderDetail::Response>(QByteArray("{}"))->order);
        const auto detail = JsonMapper::fromJsonText<GetOrderDetail::Response>(
            QByteArray(R"({"order":{"so_number":"SO-1","delivery_isscheduled":true}})"));
        QCOMPARE(detail->order->so_number, u"SO-1"_s);

        QCOMPARE(JsonMapper::fromJsonText<CancelOrder::Response>(QByteArray(R"({"message":"Done"})"))->message,
                 std::optional<QString>(u"Done"_s));
        // The message stays nullopt when the key is absent.
        QVERIFY(!JsonMapper::fromJsonText<CancelOrder::Response>(QByteArray("{}"))->message);
    }

    void storageKeysAndInboxList()
    {
        QCOMPARE(MyOrdersViewType(MyOrdersViewType::InProgress).storageKey().rawValue(), u"inProgressOrders"_s);
        QCOMPARE(MyOrdersViewType(MyOrdersViewType::Completed).storageKey().rawValue(), u"completedOrders"_s);
        const MVInboxOrderList none;
        QVERIFY(!none.notScheduledOrders && !none.scheduledOrders && !none.completedOrders);
        // The arguments go in the order not scheduled, scheduled, completed: an empty list is
        // present, and nullopt is absent.
        const MVInboxOrderList all(QList<Orders>{}, QList<Orders>{Orders{}}, std::nullopt);
        QCOMPARE(all.scheduledOrders->size(), 1);
        QVERIFY(all.notScheduledOrders && !all.completedOrders);
    }
};

QTEST_GUILESS_MAIN(tst_Orders)
#include "tst_Orders.moc"
