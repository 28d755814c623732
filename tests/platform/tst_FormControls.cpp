#include "platform/controls/UISwitch.h"
#include "platform/controls/UIToolbar.h"
#include "platform/ui/UIBarButtonItem.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The form controls of the sign-in and sign-up screens, on their own.
class TestFormControls : public QObject
{
    Q_OBJECT
private slots:
    void toolbarReleasesItemsItNoLongerShows()
    {
        UIToolbar bar;
        int nextTaps = 0;
        QPointer<UIBarButtonItem> kept = UIBarButtonItem::withTitle(QStringLiteral("Next"), UIBarButtonItem::Style::Done,
                                                                    [&nextTaps] { ++nextTaps; });
        QPointer<UIBarButtonItem> dropped =
            UIBarButtonItem::withTitle(QStringLiteral("Old"), UIBarButtonItem::Style::Plain, [] {});
        bar.setItems({dropped, nullptr, kept});
        QCOMPARE(bar.items().size(), 2);

        bar.setItems({nullptr, kept});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dropped);
        QVERIFY(kept);
        QCOMPARE(bar.items(), QList<UIBarButtonItem *>{kept.data()});
        bar.buttonFor(kept)->click();
        QCOMPARE(nextTaps, 1);
    }

    void switchReportsOnlyTheUsersFlips()
    {
        UISwitch control;
        QSignalSpy changed(&control, &UISwitch::valueChanged);
        control.setOn(true, true);
        QVERIFY(control.isOn());
        QCOMPARE(changed.size(), 0);
        control.click();
        QVERIFY(!control.isOn());
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_MAIN(TestFormControls)
#include "tst_FormControls.moc"
