/*
 * Checks the AppDateFomatters patterns and the AppDateTimeFormatter conversions under a device
 * fixed to English (US) and UTC. Each case's raw pattern, its place in allCases and the reverse
 * lookup are checked against one table. formatDate reads a text with one pattern and writes it
 * with another, and gives an empty string on any mismatch. formatDateTime tries two input patterns
 * in turn. dateFromString and AppDate read texts into instants, and sortInprogressOrders orders by
 * delivery date. Rows that depend on the zone set a DeviceZone for that row alone, over the
 * defaults that initTestCase sets first.
 */
#include "kit/AppDateTimeFormatter.h"
#include "support/DeviceZone.h"

#include <QTest>
#include <QTimeZone>

class TestDates : public QObject
{
    Q_OBJECT
private slots:
    // These defaults hold for every row: expected texts such as "PM" and "March" rely on English
    // names, and UTC makes a date-only text read as midnight UTC in dateFromStringAndAppDate.
    void initTestCase()
    {
        // The "device": English (US), UTC.
        DateFormatter::setDefaultLocale(u"en_US"_qs);
        DateFormatter::setDefaultTimeZone(QTimeZone::utc());
    }

    // One row per case: the case, its index in allCases (0 to 11, in declared order) and the exact
    // pattern string it carries.
    void patternTable_data()
    {
        QTest::addColumn<AppDateFomatters>("format");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("pattern");
        using F = AppDateFomatters;
        QTest::newRow("timeLineHistoryIn") << F(F::timeLineHistoryIn) << 0 << u"yyyy-MM-dd'T'HH:mm:ssZ"_qs;
        QTest::newRow("timeLineHistoryOut") << F(F::timeLineHistoryOut) << 1 << u"dd MMM yyyy hh:mm a"_qs;
        QTest::newRow("timeSlotScheduleIn") << F(F::timeSlotScheduleIn) << 2 << u"H:mm:ss"_qs;
        QTest::newRow("alternateTimeSlotScheduleIn") << F(F::alternateTimeSlotScheduleIn) << 3 << u"H:mm"_qs;
        QTest::newRow("timeSlot12HrFormatOut") << F(F::timeSlot12HrFormatOut) << 4 << u"h"_qs;
        QTest::newRow("timeSlot24HrFormatOut") << F(F::timeSlot24HrFormatOut) << 5 << u"H"_qs;
        QTest::newRow("scheduleYearFormatIn") << F(F::scheduleYearFormatIn) << 6 << u"yyyy/MM/dd"_qs;
        QTest::newRow("scheduleYearFormatOut") << F(F::scheduleYearFormatOut) << 7 << u"MMMM yyyy"_qs;
        QTest::newRow("orderProgressDateFormatIn") << F(F::orderProgressDateFormatIn) << 8 << u"yyyy-MM-dd"_qs;
        QTest::newRow("orderProgressDateFormatOut") << F(F::orderProgressDateFormatOut) << 9 << u"dd-MM-yyyy"_qs;
        QTest::newRow("orderProgressTimeFormatOut") << F(F::orderProgressTimeFormatOut) << 10 << u"hh:mm a"_qs;
        QTest::newRow("orderDetailDateFormatOut") << F(F::orderDetailDateFormatOut) << 11 << u"dd MMMM yyyy"_qs;
    }
    void patternTable()
    {
        QFETCH(AppDateFomatters, format);
        QFETCH(int, position);
        QFETCH(QString, pattern);
        QCOMPARE(format.rawValue(), pattern);
        QCOMPARE(AppDateFomatters::allCases().indexOf(format), position);
        // The reverse lookup must give back the same case, so no two cases may share a pattern
        // string.
        QCOMPARE(*AppDateFomatters::fromRawValue(pattern), format);
    }

    void patterns()
    {
        // Pins the table above: a new case needs a new patternTable row and a new count here.
        QCOMPARE(AppDateFomatters::allCases().size(), 12);
        QCOMPARE(AppDateFomatters(AppDateFomatters::timeLineHistoryIn).rawValue(), u"yyyy-MM-dd'T'HH:mm:ssZ"_qs);
        QCOMPARE(AppDateFomatters(AppDateFomatters::timeLineHistoryOut).rawValue(), u"dd MMM yyyy hh:mm a"_qs);
        QCOMPARE(*AppDateFomatters::fromRawValue(u"hh:mm a"_qs), AppDateFomatters::orderProgressTimeFormatOut);
        // "HH:mm" matches no case ("H:mm" does), so the lookup compares strings exactly, not
        // patterns that read alike, and comes back empty.
        QVERIFY(!AppDateFomatters::fromRawValue(u"HH:mm"_qs));
    }

    // Reading is strict: wrong separators, a day or month not in the calendar, or trailing text
    // all give an empty string, never partial output.
    void formatDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<AppDateFomatters>("in");
        QTest::addColumn<AppDateFomatters>("out");
        QTest::addColumn<QString>("expected");
        using F = AppDateFomatters;
        QTest::newRow("order-card-date") << u"2017-03-05"_qs << F(F::orderProgressDateFormatIn)
                                         << F(F::orderProgressDateFormatOut) << u"05-03-2017"_qs;
        QTest::newRow("empty") << QString() << F(F::orderProgressDateFormatIn) << F(F::orderProgressDateFormatOut)
                               << QString();
        QTest::newRow("other-separators") << u"05/03/2017"_qs << F(F::orderProgressDateFormatIn)
                                          << F(F::orderProgressDateFormatOut) << QString();
        QTest::newRow("no-such-day") << u"2017-02-30"_qs << F(F::orderProgressDateFormatIn)
                                     << F(F::orderProgressDateFormatOut) << QString();
        QTest::newRow("no-such-month") << u"2017-13-01"_qs << F(F::orderProgressDateFormatIn)
                                       << F(F::orderProgressDateFormatOut) << QString();
        QTest::newRow("trailing-text") << u"2017-03-05x"_qs << F(F::orderProgressDateFormatIn)
                                       << F(F::orderProgressDateFormatOut) << QString();
        QTest::newRow("timeline-12-hour-with-marker") << u"2017-03-05T14:20:30+0000"_qs << F(F::timeLineHistoryIn)
                                                      << F(F::timeLineHistoryOut) << u"05 Mar 2017 02:20 PM"_qs;
        // 18:20:30 at +0400 is 14:20:30 UTC, which the UTC device writes as 02:20 PM, the same as
        // the row above.
        QTest::newRow("timeline-offset") << u"2017-03-05T18:20:30+0400"_qs << F(F::timeLineHistoryIn)
                                         << F(F::timeLineHistoryOut) << u"05 Mar 2017 02:20 PM"_qs;
        QTest::newRow("date-strip-heading") << u"2017/03/05"_qs << F(F::scheduleYearFormatIn)
                                            << F(F::scheduleYearFormatOut) << u"March 2017"_qs;
        QTest::newRow("summary-date") << u"2017-03-05"_qs << F(F::orderProgressDateFormatIn)
                                      << F(F::orderDetailDateFormatOut) << u"05 March 2017"_qs;
        // An Out pattern can also read: "14" read with "H" is 14:00, which "hh:mm a" writes as
        // 02:00 PM.
        QTest::newRow("hour-only-to-clock") << u"14"_qs << F(F::timeSlot24HrFormatOut)
                                            << F(F::orderProgressTimeFormatOut) << u"02:00 PM"_qs;
    }
    void formatDate()
    {
        QFETCH(QString, text);
        QFETCH(AppDateFomatters, in);
        QFETCH(AppDateFomatters, out);
        QFETCH(QString, expected);
        QCOMPARE(AppDateTimeFormatter::shared().formatDate(text, in, out), expected);
    }

    // A date-only text is a day of the calendar, whatever the device's zone
    // does at its midnight, and its month and day may come unpadded: the
    // month heading, the card and the summary all write that same day.
    void dateOnlyTextIsADay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<AppDateFomatters>("in");
        QTest::addColumn<AppDateFomatters>("out");
        QTest::addColumn<QString>("expected");
        using F = AppDateFomatters;
        // One date-only text and the three texts it must give: month heading, card and summary.
        struct Day
        {
            const char *text;
            const char *heading;
            const char *card;
            const char *summary;
        };
        // Some texts come with unpadded month or day ("2027-1-5") and must still read with
        // "yyyy-MM-dd"; what is written is always padded ("05-01-2027").
        const Day days[] = {
            {"2026-09-06", "September 2026", "06-09-2026", "06 September 2026"},
            {"2027-03-28", "March 2027", "28-03-2027", "28 March 2027"},
            {"2027-03-14", "March 2027", "14-03-2027", "14 March 2027"},
            {"2027-1-5", "January 2027", "05-01-2027", "05 January 2027"},
            {"2027-01-5", "January 2027", "05-01-2027", "05 January 2027"},
            {"2026-9-06", "September 2026", "06-09-2026", "06 September 2026"},
        };
        // Every day in every zone gives the same three texts (4 zones × 6 days × 3 outputs = 72
        // rows), so a reading that moved the day through a zone's midnight would show as a wrong
        // day.
        for (const char *zone : {"UTC", "America/Santiago", "Asia/Beirut", "America/Havana"}) {
            for (const Day &day : days) {
                const QString text = QString::fromLatin1(day.text);
                // Row names carry zone, text and output, so each of the 72 is unique.
                QTest::addRow("%s %s heading", zone, day.text)
                    << QByteArray(zone) << text << F(F::orderProgressDateFormatIn) << F(F::scheduleYearFormatOut)
                    << QString::fromLatin1(day.heading);
                QTest::addRow("%s %s card", zone, day.text)
                    << QByteArray(zone) << text << F(F::orderProgressDateFormatIn) << F(F::orderProgressDateFormatOut)
                    << QString::fromLatin1(day.card);
                QTest::addRow("%s %s summary", zone, day.text)
                    << QByteArray(zone) << text << F(F::orderProgressDateFormatIn) << F(F::orderDetailDateFormatOut)
                    << QString::fromLatin1(day.summary);
            }
        }
        // The other date-only pattern reads days, not midnights, too.
        for (const DeviceZone::SkippedMidnight &skipped : DeviceZone::skippedMidnights) {
            // Dashes become slashes to fit scheduleYearFormatIn ("yyyy/MM/dd"); the heading is
            // picked by year alone, so every listed day must be in September 2026 or March 2027.
            const QString text = QString::fromLatin1(skipped.day).replace(u'-', u'/');
            const QString heading = QString::fromLatin1(skipped.day).startsWith(u"2026") ? u"September 2026"_qs
                                                                                          : u"March 2027"_qs;
            QTest::addRow("%s %s slashes", skipped.zone, skipped.day)
                << QByteArray(skipped.zone) << text << F(F::scheduleYearFormatIn) << F(F::scheduleYearFormatOut)
                << heading;
        }
        // Still strict: a day that is not in the calendar, or more than a day.
        QTest::newRow("Santiago no-such-day") << QByteArray("America/Santiago") << u"2026-9-31"_qs
                                              << F(F::orderProgressDateFormatIn) << F(F::orderDetailDateFormatOut)
                                              << QString();
        // A time after the date makes the text more than a day, and it is rejected.
        QTest::newRow("Santiago time-after-day") << QByteArray("America/Santiago") << u"2026-09-06 10:00"_qs
                                                 << F(F::orderProgressDateFormatIn) << F(F::orderDetailDateFormatOut)
                                                 << QString();
    }
    void dateOnlyTextIsADay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        QFETCH(AppDateFomatters, in);
        QFETCH(AppDateFomatters, out);
        QFETCH(QString, expected);
        // The zone holds for this row only, as long as this object lives.
        const DeviceZone device(zone);
        QCOMPARE(AppDateTimeFormatter::shared().formatDate(text, in, out), expected);
        // AppDate must agree with formatDate; it is compared only where a text is expected, since
        // an empty string is formatDate's failure result.
        const AppDate date(in, text);
        if (!expected.isEmpty())
            QCOMPARE(date.stringForDateToFormate(out), expected);
    }

    // The instant of a day is its first moment in the device's zone: one in
    // the morning where midnight is skipped.
    void dateOnlyTextStartsItsDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // Expected instants are written in UTC. On 2026-09-05 and 2026-09-06 alike the day starts
        // at 04:00 UTC in Santiago, because on the second day the first moment is one in the
        // morning, not midnight.
        QTest::newRow("UTC") << QByteArray("UTC") << u"2026-09-06"_qs
                             << QDateTime(QDate(2026, 9, 6), QTime(0, 0), QTimeZone::utc());
        QTest::newRow("Santiago") << QByteArray("America/Santiago") << u"2026-09-06"_qs
                                  << QDateTime(QDate(2026, 9, 6), QTime(4, 0), QTimeZone::utc());
        QTest::newRow("Santiago-day-before") << QByteArray("America/Santiago") << u"2026-09-05"_qs
                                             << QDateTime(QDate(2026, 9, 5), QTime(4, 0), QTimeZone::utc());
        QTest::newRow("Beirut") << QByteArray("Asia/Beirut") << u"2027-03-28"_qs
                                << QDateTime(QDate(2027, 3, 27), QTime(22, 0), QTimeZone::utc());
        QTest::newRow("Havana") << QByteArray("America/Havana") << u"2027-03-14"_qs
                                << QDateTime(QDate(2027, 3, 14), QTime(5, 0), QTimeZone::utc());
        QTest::newRow("Havana-unpadded") << QByteArray("America/Havana") << u"2027-3-14"_qs
                                         << QDateTime(QDate(2027, 3, 14), QTime(5, 0), QTimeZone::utc());
    }
    void dateOnlyTextStartsItsDay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const DeviceZone device(zone);
        const QDateTime read = AppDateTimeFormatter::shared().dateFromString(text, AppDateFomatters::orderProgressDateFormatIn);
        // Compared as milliseconds since the epoch, so only the instant counts, not the zone the
        // QDateTime carries.
        QCOMPARE(read.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QCOMPARE(AppDate(AppDateFomatters::orderProgressDateFormatIn, text).date.toMSecsSinceEpoch(),
                 expected.toMSecsSinceEpoch());
    }

    // formatDateTime tries "H:mm:ss" first, then "H:mm": "14:30" fails the first and reads with
    // the second. 09:00:00 and 21:00:00 both write "9" with "h". "nine" and "25:00" fail both and
    // give an empty string.
    void formatDateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<AppDateFomatters>("out");
        QTest::addColumn<QString>("expected");
        using F = AppDateFomatters;
        QTest::newRow("minutes-only-falls-back") << u"14:30"_qs << F(F::orderProgressTimeFormatOut) << u"02:30 PM"_qs;
        QTest::newRow("morning-hour") << u"09:00:00"_qs << F(F::timeSlot12HrFormatOut) << u"9"_qs;
        QTest::newRow("evening-hour") << u"21:00:00"_qs << F(F::timeSlot12HrFormatOut) << u"9"_qs;
        // The output may be an In pattern: 9:05:00 written with "H:mm" is "9:05".
        QTest::newRow("slot-time") << u"9:05:00"_qs << F(F::alternateTimeSlotScheduleIn) << u"9:05"_qs;
        QTest::newRow("neither") << u"nine"_qs << F(F::timeSlot12HrFormatOut) << QString();
        QTest::newRow("hour-out-of-range") << u"25:00"_qs << F(F::timeSlot12HrFormatOut) << QString();
    }
    void formatDateTime()
    {
        QFETCH(QString, text);
        QFETCH(AppDateFomatters, out);
        QFETCH(QString, expected);
        QCOMPARE(AppDateTimeFormatter::shared().formatDateTime(text, AppDateFomatters::timeSlotScheduleIn,
                                                               AppDateFomatters::alternateTimeSlotScheduleIn, out),
                 expected);
    }

    void dateFromStringAndAppDate()
    {
        auto &f = AppDateTimeFormatter::shared();
        // Under the UTC default, a date-only text reads as midnight UTC of that day.
        QCOMPARE(f.dateFromString(u"2017-03-05"_qs, AppDateFomatters::orderProgressDateFormatIn),
                 QDateTime(QDate(2017, 3, 5), QTime(0, 0), QTimeZone::utc()));
        const QDateTime before = QDateTime::currentDateTime();
        // An unreadable text does not give an invalid QDateTime but the current time; 5 seconds of
        // slack allow for the time between the two reads.
        const QDateTime fallback = f.dateFromString(u"garbage"_qs, AppDateFomatters::orderProgressDateFormatIn);
        QVERIFY(std::abs(fallback.secsTo(before)) < 5);

        const AppDate date(AppDateFomatters::orderProgressDateFormatIn, u"2017-03-05"_qs);
        // dateString keeps the text exactly as it was given.
        QCOMPARE(date.dateString, u"2017-03-05"_qs);
        QCOMPARE(date.stringForDateToFormate(AppDateFomatters::orderDetailDateFormatOut), u"05 March 2017"_qs);
        QCOMPARE(date.stringForDateToFormate(AppDateFomatters::orderProgressDateFormatOut), u"05-03-2017"_qs);
    }

    void sortInprogressOrders()
    {
        // Builds an order with only tracking_number and deliveryDate set, at midnight UTC on the
        // given day of March 2017.
        auto order = [](int day, const char *id) {
            Orders o;
            o.tracking_number = QString::fromLatin1(id);
            o.deliveryDate = QDateTime(QDate(2017, 3, day), QTime(0, 0), QTimeZone::utc());
            return o;
        };
        // Given out of order (5, 1, 3); the sorted copy is ascending by deliveryDate, and the
        // input keeps its order, as the check on its first element shows.
        const QList<Orders> input{order(5, "c"), order(1, "a"), order(3, "b")};
        const QList<Orders> sorted = AppDateTimeFormatter::shared().sortInprogressOrders(input);
        QCOMPARE(sorted.size(), 3);
        QCOMPARE(sorted.at(0).tracking_number, u"a"_qs);
        QCOMPARE(sorted.at(1).tracking_number, u"b"_qs);
        QCOMPARE(sorted.at(2).tracking_number, u"c"_qs);
        QCOMPARE(input.first().tracking_number, u"c"_qs);
        // An empty list sorts to an empty list.
        QVERIFY(AppDateTimeFormatter::shared().sortInprogressOrders({}).isEmpty());
    }
};

// No window is shown here, so no GUI application is started.
QTEST_GUILESS_MAIN(TestDates)
#include "tst_Dates.moc"
