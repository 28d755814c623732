/*
 * Tests how CalendarDay reads and writes year-month-day text. fromText takes a four-digit year
 * with a one- or two-digit month and day, and returns an empty optional for anything else:
 * impossible dates, extra padding, signs, spaces, time parts, other separators and non-ASCII
 * digits. text writes a zero-padded four-digit year and gives empty when the year does not fit,
 * while dayOfMonth pads the day to two digits. roundTrip ties the two together over two whole
 * years.
 */
#include "platform/foundation/CalendarDay.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_CalendarDay : public QObject
{
    Q_OBJECT
private slots:
    void fromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected"); // invalid: not a day

        QTest::newRow("padded") << u"2027-01-05"_s << QDate(2027, 1, 5);
        QTest::newRow("unpadded") << u"2027-1-5"_s << QDate(2027, 1, 5);
        QTest::newRow("unpadded-month") << u"2026-9-06"_s << QDate(2026, 9, 6);
        QTest::newRow("unpadded-day") << u"2027-01-5"_s << QDate(2027, 1, 5);
        QTest::newRow("last-of-year") << u"2026-12-31"_s << QDate(2026, 12, 31);
        QTest::newRow("leap-day") << u"2028-2-29"_s << QDate(2028, 2, 29);
        QTest::newRow("early-year") << u"0999-01-01"_s << QDate(999, 1, 1);

        // Each row from here expects an invalid QDate, which means fromText must refuse the text.
        // 2027 is a common year, so 29 February does not exist, and September has only 30 days.
        QTest::newRow("no-leap-day") << u"2027-02-29"_s << QDate();
        QTest::newRow("day-31-of-30") << u"2026-9-31"_s << QDate();
        QTest::newRow("month-0") << u"2027-00-05"_s << QDate();
        QTest::newRow("month-13") << u"2027-13-05"_s << QDate();
        QTest::newRow("day-0") << u"2027-01-00"_s << QDate();
        // QDate's calendar has no year 0, going from -1 straight to 1, so this text names no day.
        QTest::newRow("year-0") << u"0000-01-01"_s << QDate();
        // Month and day take at most two digits even when the value is in range, and the year
        // exactly four.
        QTest::newRow("three-digit-month") << u"2027-001-05"_s << QDate();
        QTest::newRow("three-digit-day") << u"2027-01-005"_s << QDate();
        QTest::newRow("short-year") << u"27-01-05"_s << QDate();
        QTest::newRow("five-digit-year") << u"20271-01-05"_s << QDate();
        QTest::newRow("sign") << u"+2027-01-05"_s << QDate();
        QTest::newRow("leading-space") << u" 2027-01-05"_s << QDate();
        QTest::newRow("trailing-space") << u"2027-01-05 "_s << QDate();
        QTest::newRow("with-time") << u"2027-01-05T00:00:00+0000"_s << QDate();
        QTest::newRow("slashes") << u"2027/01/05"_s << QDate();
        QTest::newRow("day-first") << u"05-01-2027"_s << QDate();
        QTest::newRow("missing-day") << u"2027-01-"_s << QDate();
        QTest::newRow("missing-part") << u"2027-01"_s << QDate();
        // Digits outside ASCII are refused, even though Unicode counts them as decimal digits.
        QTest::newRow("arabic-indic-digits") << u"\u0662\u0660\u0662\u0667-\u0660\u0661-\u0660\u0665"_s << QDate();
        QTest::newRow("fullwidth-digits") << u"\uFF12\uFF10\uFF12\uFF17-01-05"_s << QDate();
        QTest::newRow("empty") << QString() << QDate();
    }

    void fromText()
    {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        const std::optional<QDate> day = CalendarDay::fromText(text);
        // An invalid expected date requires an empty optional; the failure message shows the date
        // that was wrongly read.
        if (!expected.isValid()) {
            QVERIFY2(!day, qPrintable(day ? day->toString(Qt::ISODate) : QString()));
            return;
        }
        QVERIFY(day);
        QCOMPARE(*day, expected);
    }

    void text_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("dayOfMonth");
        QTest::newRow("padded") << QDate(2027, 1, 5) << u"2027-01-05"_s << u"05"_s;
        QTest::newRow("two-digits") << QDate(2026, 12, 31) << u"2026-12-31"_s << u"31"_s;
        QTest::newRow("early-year") << QDate(999, 3, 4) << u"0999-03-04"_s << u"04"_s;
        // Year 10000 needs five digits and -1 needs a sign, so text gives empty for both, yet
        // dayOfMonth still pads the day. Only an invalid QDate gives empty from both.
        QTest::newRow("beyond-four-digits") << QDate(10000, 1, 1) << QString() << u"01"_s;
        QTest::newRow("before-year-one") << QDate(-1, 1, 1) << QString() << u"01"_s;
        QTest::newRow("invalid") << QDate() << QString() << QString();
    }

    void text()
    {
        QFETCH(QDate, day);
        QFETCH(QString, expected);
        QFETCH(QString, dayOfMonth);
        QCOMPARE(CalendarDay::text(day), expected);
        QCOMPARE(CalendarDay::dayOfMonth(day), dayOfMonth);
    }

    // Every day of a common and a leap year reads back as itself.
    void roundTrip()
    {
        // 2027 is common and 2028 is leap, so the loop meets every month length, 29 February
        // included: 365 + 366 = 731 days, stepped one at a time.
        for (QDate day(2027, 1, 1); day <= QDate(2028, 12, 31); day = day.addDays(1)) {
            const std::optional<QDate> read = CalendarDay::fromText(CalendarDay::text(day));
            QVERIFY2(read && *read == day, qPrintable(day.toString(Qt::ISODate)));
        }
    }
};

QTEST_APPLESS_MAIN(tst_CalendarDay)
#include "tst_CalendarDay.moc"
