/*
 * Tests AppSettingsView, a row that shows one app setting as an icon, a title and a switch, and
 * tells a delegate when the switch is flipped. Each test builds a shown row, fills it with setData
 * and checks the title, tag, switch state, accessible name and icon for each setting type. The
 * Recorder delegate then shows that setData never reaches the delegate while a click on the switch
 * does, once, with the new value. The last test destroys the delegate before the click, and the
 * row must then report none and only flip its switch.
 */
#include "platform/controls/UISwitch.h"
#include "platform/ui/ViewTags.h"
#include "scenes/Profile/AppSettingsView.h"

#include <QLabel>
#include <QTest>

#include <memory>

namespace {

// Being a QObject lets its destruction be seen; aFlipWithoutADelegateOnlyFlips expects the row's
// delegate to read null once it is gone.
struct Recorder : QObject, AppSettingsViewDelegate
{
    struct Call
    {
        UISwitch *settingSwitch;
        bool isOn;
        int tag;
    };
    QList<Call> calls;
    void didSelectAppSetting(UISwitch *settingSwitch) override
    {
        // State and tag are read at call time, so isOn records the value the switch already has
        // when the delegate is told.
        calls.append({settingSwitch, settingSwitch->isOn(), ViewTags::tag(settingSwitch)});
    }
};

// Given a size and shown so its children lay out and take clicks; the unique_ptr deletes it at the
// end of each test.
std::unique_ptr<AppSettingsView> makeRow()
{
    auto row = std::make_unique<AppSettingsView>();
    row->resize(375, 56);
    row->show();
    return row;
}

} // namespace

class tst_AppSettingsView : public QObject
{
    Q_OBJECT

private slots:
    void showsASetting_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("isEnable");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("tag");
        // SOUND is tagged 200 and NOTIFICATION 201; the title must also be the switch's accessible
        // name.
        QTest::newRow("sound-on") << int(AppSettingsType::SOUND) << true << u"Sound"_qs << 200;
        QTest::newRow("notification-off") << int(AppSettingsType::NOTIFICATION) << false << u"Notifications"_qs << 201;
    }
    void showsASetting()
    {
        QFETCH(int, type);
        QFETCH(bool, isEnable);
        QFETCH(QString, title);
        QFETCH(int, tag);
        auto row = makeRow();
        // Setting the opposite value first means the second call must actually change the switch,
        // not just leave it as it was.
        row->setData(AppSettingsType::Value(type), !isEnable);
        row->setData(AppSettingsType::Value(type), isEnable);
        QVERIFY2(!row->settingImage()->pixmap().isNull(), "the row icon is missing from the bundle");
        QCOMPARE(row->settingTitle()->text(), title);
        QCOMPARE(ViewTags::tag(row->settingSwitch()), tag);
        QCOMPARE(row->settingSwitch()->isOn(), isEnable);
        QCOMPARE(row->settingSwitch()->accessibleName(), title);
    }

    void theSecondSettingReplacesTheFirst()
    {
        auto row = makeRow();
        row->setData(AppSettingsType::SOUND, true);
        const QImage soundIcon = row->settingImage()->pixmap().toImage();
        row->setData(AppSettingsType::NOTIFICATION, false);
        QCOMPARE(row->settingTitle()->text(), u"Notifications"_qs);
        QCOMPARE(ViewTags::tag(row->settingSwitch()), 201);
        // The icon must change as well, compared as images pixel by pixel.
        QVERIFY(row->settingImage()->pixmap().toImage() != soundIcon);
        QVERIFY(!row->settingSwitch()->isOn());
    }

    void setDataNeverReachesTheDelegate()
    {
        auto row = makeRow();
        Recorder recorder;
        row->setDelegate(&recorder);
        row->setData(AppSettingsType::SOUND, true);
        row->setData(AppSettingsType::SOUND, false);
        row->setData(AppSettingsType::NOTIFICATION, true);
        // Processing events first means a delegate call queued for later would still be caught.
        QCoreApplication::processEvents();
        QVERIFY(recorder.calls.isEmpty());
    }

    void aFlipReachesTheDelegateOnceWithTheNewValue_data()
    {
        QTest::addColumn<bool>("startsOn");
        QTest::newRow("on-to-off") << true;
        QTest::newRow("off-to-on") << false;
    }
    void aFlipReachesTheDelegateOnceWithTheNewValue()
    {
        QFETCH(bool, startsOn);
        auto row = makeRow();
        Recorder recorder;
        row->setDelegate(&recorder);
        row->setData(AppSettingsType::NOTIFICATION, startsOn);
        // One click flips once: a single call carrying the row's own switch, tag 201 and the value
        // after the flip.
        QTest::mouseClick(row->settingSwitch(), Qt::LeftButton);
        QCOMPARE(recorder.calls.size(), 1);
        QCOMPARE(recorder.calls.first().settingSwitch, row->settingSwitch());
        QCOMPARE(recorder.calls.first().isOn, !startsOn);
        QCOMPARE(recorder.calls.first().tag, 201);
        QCOMPARE(row->settingSwitch()->isOn(), !startsOn);
    }

    void aFlipWithoutADelegateOnlyFlips()
    {
        auto row = makeRow();
        row->setData(AppSettingsType::SOUND, true);
        {
            Recorder gone;
            row->setDelegate(&gone);
        } // a delegate that went away is never called
        QTest::mouseClick(row->settingSwitch(), Qt::LeftButton);
        QVERIFY(!row->settingSwitch()->isOn());
        QCOMPARE(row->delegate(), nullptr);
    }
};

QTEST_MAIN(tst_AppSettingsView)
#include "tst_AppSettingsView.moc"
