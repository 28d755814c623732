/*
 * Checks how TimeSlotText reads a slot written as two times joined by an underscore. Each data row
 * is split into its start and end text, each half is turned into an hour on a 12-hour dial, and
 * the pair is rendered as a label. A text with no underscore, or a null text, gives no span at
 * all.
 */
#include "scenes/ScheduleInformation/TimeSlotText.h"

#include <QTest>

class TestTimeSlotText : public QObject
{
    Q_OBJECT
private slots:
    void readsASlotText_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("startHour");
        QTest::addColumn<int>("endHour");
        QTest::addColumn<QString>("label");
        // Both halves keep their seconds as written, but the label drops them; 9 and 12 are
        // already dial hours and pass through unchanged.
        QTest::newRow("seconds") << u"9:00:00_12:00:00"_qs << u"9:00:00"_qs << u"12:00:00"_qs << 9 << 12
                                 << u"9:00-12:00"_qs;
        QTest::newRow("minutes-only") << u"13:00_16:30"_qs << u"13:00"_qs << u"16:30"_qs << 1 << 4
                                      << u"13:00-16:30"_qs;
        // Hour 0 becomes 12 on the dial, and 12:30:00 also reads as 12.
        QTest::newRow("midnight-is-12") << u"0:00_12:30:00"_qs << u"0:00"_qs << u"12:30:00"_qs << 12 << 12
                                        << u"0:00-12:30"_qs;
        QTest::newRow("two-digit-hour") << u"09:15_23:45"_qs << u"09:15"_qs << u"23:45"_qs << 9 << 11
                                        << u"9:15-23:45"_qs;
        // An unreadable half still yields a span: its hour is 0 and its side of the label is
        // empty, so only the dash and the other time remain.
        QTest::newRow("unreadable-half") << u"noon_13:00"_qs << u"noon"_qs << u"13:00"_qs << 0 << 1
                                         << u"-13:00"_qs;
        // Only the first two parts are used; anything after a second underscore is dropped.
        QTest::newRow("third-part-ignored") << u"8:00_10:00_12:00"_qs << u"8:00"_qs << u"10:00"_qs << 8 << 10
                                            << u"8:00-10:00"_qs;
        // A lone underscore splits into two empty halves, which is still a span: both hours are 0
        // and the label is just the dash.
        QTest::newRow("empty-halves") << u"_"_qs << QString() << QString() << 0 << 0 << u"-"_qs;
    }

    void readsASlotText()
    {
        QFETCH(QString, slot);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, startHour);
        QFETCH(int, endHour);
        QFETCH(QString, label);
        const auto times = TimeSlotText::splitTimetoGetFromAndEndTime(slot);
        QVERIFY(times);
        QCOMPARE(times->fromTime, from);
        QCOMPARE(times->endTime, to);
        QCOMPARE(TimeSlotText::convert24hrsTo12Hrs(times->fromTime), startHour);
        QCOMPARE(TimeSlotText::convert24hrsTo12Hrs(times->endTime), endHour);
        QCOMPARE(TimeSlotText::displayText(*times), label);
    }

    void aTextWithoutSeparatorHasNoSpan()
    {
        // Only the underscore marks a span, so a single time has none.
        QVERIFY(!TimeSlotText::splitTimetoGetFromAndEndTime(u"9:00:00"_qs));
        QVERIFY(!TimeSlotText::splitTimetoGetFromAndEndTime(QString()));
    }
};

QTEST_GUILESS_MAIN(TestTimeSlotText)
#include "tst_TimeSlotText.moc"
