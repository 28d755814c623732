#include "kit/AppDateTimeFormatter.h"

#include <QTest>
#include <QTimeZone>

// A device in another language, calendar and time zone still reads the
// server's texts; only what is shown follows the device.
class TestDatesDeviceLocale : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DateFormatter::setDefaultLocale(u"th_TH"_qs); // Buddhist calendar
        DateFormatter::setDefaultTimeZone(QTimeZone("Asia/Muscat"));
    }

    void serverTextsParseWhateverTheDevice()
    {
        auto &f = AppDateTimeFormatter::shared();
        const QDateTime day = f.dateFromString(u"2017-03-05"_qs, AppDateFomatters::orderProgressDateFormatIn);
        QCOMPARE(day, QDateTime(QDate(2017, 3, 5), QTime(0, 0), QTimeZone("Asia/Muscat")));
        const QString shown = f.formatDate(u"2017-03-05T10:00:00+0000"_qs, AppDateFomatters::timeLineHistoryIn,
                                           AppDateFomatters::orderProgressDateFormatOut);
        // The device's calendar shows year 2560.
        QCOMPARE(shown, u"05-03-2560"_qs);
        QVERIFY(!f.formatDateTime(u"14:30"_qs, AppDateFomatters::timeSlotScheduleIn,
                                  AppDateFomatters::alternateTimeSlotScheduleIn, AppDateFomatters::timeSlot12HrFormatOut)
                     .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDatesDeviceLocale)
#include "tst_DatesDeviceLocale.moc"
