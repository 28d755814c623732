/*
 * Tests DateFormatter's reading and writing of instants and calendar days under a pattern, locale
 * and time zone. The defaults set in initTestCase apply to every formatter made afterwards, so
 * tests that never set a zone work in Muscat time (UTC+4). Reading must be strict: malformed text,
 * trailing text, an impossible day or empty text gives an empty optional, never a rolled-over
 * date. Each row's zone, locale and pattern are set on a fresh formatter. The last tests check
 * that setters affect only later calls and only the copy they are made on.
 */
#include "platform/foundation/DateFormatter.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_DateFormatter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // These set the process-wide defaults before any formatter exists. That is why
        // zoneChangeAppliesToLaterCalls shows 12:00 UTC as 16:00 and formatRoundTrip prints its
        // Muscat instant unchanged.
        DateFormatter::setDefaultLocale(u"en_US_POSIX"_s);
        DateFormatter::setDefaultTimeZone(QTimeZone("Asia/Muscat"));
    }

    void newFormattersTakeTheDefaults()
    {
        const DateFormatter f;
        QCOMPARE(f.locale(), u"en_US_POSIX"_s);
        QCOMPARE(f.timeZone(), QTimeZone("Asia/Muscat"));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("expected"); // invalid: no parse

        const QTimeZone muscat("Asia/Muscat");
        // Each row gives a pattern, a text and the formatter's zone. The expected instant is built
        // in the zone the text should resolve to.
        QTest::newRow("day-start-in-zone") << u"yyyy-MM-dd"_s << u"2017-05-20"_s << u"Asia/Muscat"_s
                                           << QDateTime(QDate(2017, 5, 20), QTime(0, 0), muscat);
        QTest::newRow("utc-zone") << u"yyyy-MM-dd"_s << u"2017-05-20"_s << u"UTC"_s
                                  << QDateTime(QDate(2017, 5, 20), QTime(0, 0), QTimeZone::utc());
        QTest::newRow("other-separators") << u"yyyy-MM-dd"_s << u"20/05/2017"_s << u"UTC"_s << QDateTime();
        QTest::newRow("empty") << u"yyyy-MM-dd"_s << QString() << u"UTC"_s << QDateTime();
        QTest::newRow("trailing-text") << u"yyyy-MM-dd"_s << u"2017-05-20T10:00"_s << u"UTC"_s << QDateTime();
        // Neither out-of-range row may roll over into a later date, for example month 13 into
        // January or the 30th of February into March.
        QTest::newRow("not-lenient-month-13") << u"yyyy-MM-dd"_s << u"2017-13-01"_s << u"UTC"_s << QDateTime();
        QTest::newRow("not-lenient-feb-30") << u"yyyy-MM-dd"_s << u"2017-02-30"_s << u"UTC"_s << QDateTime();
        QTest::newRow("month-name") << u"dd MMM yyyy"_s << u"03 Jan 2021"_s << u"UTC"_s
                                    << QDateTime(QDate(2021, 1, 3), QTime(0, 0), QTimeZone::utc());
        // The offset in the text overrides the formatter's UTC zone: 10:20:30 at +0400 is 06:20:30
        // UTC.
        QTest::newRow("offset-in-text") << u"yyyy-MM-dd'T'HH:mm:ssZ"_s << u"2021-01-03T10:20:30+0400"_s << u"UTC"_s
                                        << QDateTime(QDate(2021, 1, 3), QTime(6, 20, 30), QTimeZone::utc());
        // With no date fields in the pattern, the day falls to 1970-01-01, and PM adds twelve
        // hours, so 02:30 PM reads as 14:30.
        QTest::newRow("twelve-hour") << u"hh:mm a"_s << u"02:30 PM"_s << u"UTC"_s
                                     << QDateTime(QDate(1970, 1, 1), QTime(14, 30), QTimeZone::utc());
    }

    void parse()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QString, zone);
        QFETCH(QDateTime, expected);

        DateFormatter f;
        f.setTimeZone(QTimeZone(zone.toUtf8()));
        f.setDateFormat(pattern);
        const std::optional<QDateTime> parsed = f.date(text);
        // An invalid expected value marks a row that must not parse. On failure the message prints
        // whatever was wrongly parsed.
        if (!expected.isValid()) {
            QVERIFY2(!parsed, qPrintable(parsed ? parsed->toString(Qt::ISODate) : QString()));
            return;
        }
        QVERIFY(parsed);
        // Instants are compared as milliseconds since the epoch, so a result in another zone that
        // names the same moment still passes.
        QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    // A day is read and written in no time zone: a formatter whose zone
    // skips that day's midnight still has the day, where an instant fails.
    void calendarDays_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("day"); // invalid: no day
        QTest::newRow("utc") << u"UTC"_s << u"en_US"_s << u"dd MMMM yyyy"_s << u"06 September 2026"_s
                             << QDate(2026, 9, 6);
        QTest::newRow("santiago") << u"America/Santiago"_s << u"en_US"_s << u"dd MMMM yyyy"_s
                                  << u"06 September 2026"_s << QDate(2026, 9, 6);
        QTest::newRow("beirut") << u"Asia/Beirut"_s << u"en_US"_s << u"MMMM d, yyyy"_s << u"March 28, 2027"_s
                                << QDate(2027, 3, 28);
        QTest::newRow("havana-server-day") << u"America/Havana"_s << u"en_US_POSIX"_s << u"yyyy-MM-dd"_s
                                           << u"2027-03-14"_s << QDate(2027, 3, 14);
        QTest::newRow("far-east-of-utc") << u"Pacific/Kiritimati"_s << u"en_US"_s << u"dd-MM-yyyy"_s
                                         << u"31-12-2026"_s << QDate(2026, 12, 31);
        // The Thai locale writes the year in the Buddhist era, which is 543 years ahead: 2017 +
        // 543 = 2560.
        QTest::newRow("buddhist-calendar") << u"Asia/Muscat"_s << u"th_TH"_s << u"dd-MM-yyyy"_s << u"05-03-2560"_s
                                           << QDate(2017, 3, 5);
    }

    void calendarDays()
    {
        QFETCH(QString, zone);
        QFETCH(QString, locale);
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QDate, day);
        DateFormatter f;
        f.setTimeZone(QTimeZone(zone.toUtf8()));
        f.setLocale(locale);
        f.setDateFormat(pattern);
        // The day is formatted first and then read back, so each row checks both directions
        // against the same text.
        QCOMPARE(f.string(day), text);
        const std::optional<QDate> read = f.day(text);
        QVERIFY(read);
        QCOMPARE(*read, day);
    }

    void calendarDaysStayStrict_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no-such-day") << u"2026-02-30"_s;
        QTest::newRow("trailing-text") << u"2026-09-06 "_s;
        QTest::newRow("a-time-too") << u"2026-09-06T10:00"_s;
        QTest::newRow("empty") << QString();
    }

    void calendarDaysStayStrict()
    {
        QFETCH(QString, text);
        DateFormatter f;
        f.setTimeZone(QTimeZone("America/Santiago"));
        f.setDateFormat(u"yyyy-MM-dd"_s);
        // Each of these texts must give no day, even though a plain date prefix is present in two
        // of them. An invalid QDate formats to an empty string.
        QVERIFY(!f.day(text));
        QCOMPARE(f.string(QDate()), QString());
    }

    void formatRoundTrip()
    {
        DateFormatter f;
        f.setDateFormat(u"dd MMM yyyy, hh:mm a"_s);
        const QDateTime when(QDate(2021, 12, 31), QTime(23, 5), QTimeZone("Asia/Muscat"));
        QCOMPARE(f.string(when), u"31 Dec 2021, 11:05 PM"_s);
        // Reading the formatted text gives back the same instant, because the pattern keeps
        // minutes and the instant has zero seconds.
        QCOMPARE(f.date(f.string(when))->toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
        QCOMPARE(f.string(QDateTime()), QString());
    }

    void zoneChangeAppliesToLaterCalls()
    {
        DateFormatter f;
        f.setDateFormat(u"HH:mm"_s);
        const QDateTime when(QDate(2021, 1, 1), QTime(12, 0), QTimeZone::utc());
        // With the default Muscat zone, 12:00 UTC shows four hours later. After switching to UTC,
        // the same instant shows as 12:00.
        QCOMPARE(f.string(when), u"16:00"_s);
        f.setTimeZone(QTimeZone::utc());
        QCOMPARE(f.string(when), u"12:00"_s);
        // The zone stays UTC here, so any change in the output comes from the locale alone.
        f.setLocale(u"ar_OM"_s);
        QVERIFY(f.string(when) != u"12:00"_s); // Arabic-Indic digits
    }

    void copiesAreIndependent()
    {
        DateFormatter a;
        a.setDateFormat(u"yyyy"_s);
        // b starts as a copy of a. Changing b's pattern must leave a's pattern alone, so each
        // formats its own field of the same instant.
        DateFormatter b = a;
        b.setDateFormat(u"MM"_s);
        const QDateTime when(QDate(2021, 3, 1), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(a.string(when), u"2021"_s);
        QCOMPARE(b.string(when), u"03"_s);
    }
};

QTEST_APPLESS_MAIN(tst_DateFormatter)
#include "tst_DateFormatter.moc"
