#include "kit/AppDateTimeFormatter.h"
#include "scenes/ScheduleInformation/TimeSlotText.h"

#include <QTest>

// On a device whose locale writes its own digits (Arabic in Oman), the dial
// hours still come out right: the hour is written in those digits and read
// back from them.
class TestTimeSlotTextDeviceLocale : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DateFormatter::setDefaultLocale(u"ar_OM"_qs);
    }

    void dialHoursFromNativeDigits_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("hour");
        QTest::newRow("9") << u"9:00:00"_qs << 9;
        QTest::newRow("12") << u"12:00:00"_qs << 12;
        QTest::newRow("13-is-1") << u"13:00"_qs << 1;
        QTest::newRow("16-is-4") << u"16:30"_qs << 4;
        QTest::newRow("22-is-10") << u"22:00"_qs << 10;
    }

    void dialHoursFromNativeDigits()
    {
        QFETCH(QString, time);
        QFETCH(int, hour);
        const QString written = AppDateTimeFormatter::shared().formatDateTime(
            time, AppDateFomatters::timeSlotScheduleIn, AppDateFomatters::alternateTimeSlotScheduleIn,
            AppDateFomatters::timeSlot12HrFormatOut);
        QVERIFY2(!written.isEmpty() && written.at(0).unicode() >= 0x0660, qPrintable(written)); // not ASCII digits
        QCOMPARE(TimeSlotText::convert24hrsTo12Hrs(time), hour);
        QVERIFY(!TimeSlotText::formatDisplayTime(time).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTimeSlotTextDeviceLocale)
#include "tst_TimeSlotTextDeviceLocale.moc"
