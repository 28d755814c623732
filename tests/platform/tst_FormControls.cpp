/*
 * Tests UIToolbar and UISwitch outside any screen. The toolbar test checks that items missing from
 * a later setItems call are deleted once deferred deletions run, while a kept item stays and its
 * button still runs its action. The switch tests check that valueChanged fires only for a person's
 * flip, whether by mouse, space key or accessibility toggle. It fires once, after the new position
 * is already set. Positions set from code emit nothing, even when repeated.
 */
#include "platform/controls/UISwitch.h"
#include "platform/controls/UIToolbar.h"
#include "platform/ui/UIBarButtonItem.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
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
        // Three entries are given, but items() reports two, because the nullptr entry is not an
        // item.
        bar.setItems({dropped, nullptr, kept});
        QCOMPARE(bar.items().size(), 2);

        bar.setItems({nullptr, kept});
        // Runs the pending deleteLater calls now, so the QPointer to the dropped item becomes null
        // while the kept item survives.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dropped);
        QVERIFY(kept);
        QCOMPARE(bar.items(), QList<UIBarButtonItem *>{kept.data()});
        // The button for the kept item still runs that item's action, exactly once.
        bar.buttonFor(kept)->click();
        QCOMPARE(nextTaps, 1);
    }

    void switchReportsOnlyTheUsersFlips()
    {
        UISwitch control;
        QSignalSpy changed(&control, &UISwitch::valueChanged);
        // Setting the position from code, here with the second argument true, emits nothing. A
        // click flips the switch and emits once.
        control.setOn(true, true);
        QVERIFY(control.isOn());
        QCOMPARE(changed.size(), 0);
        control.click();
        QVERIFY(!control.isOn());
        QCOMPARE(changed.size(), 1);
    }

    // Whatever way a person flips the switch, it is their flip: once, with
    // the new position already set.
    void switchReportsEveryWayAPersonFlipsIt_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("startsOn");
        // Three ways times two starting positions gives six rows, named like "mouse-from-off".
        for (const bool on : {false, true}) {
            const char *position = on ? "-from-on" : "-from-off";
            for (const char *way : {"mouse", "space", "accessible-toggle"})
                QTest::newRow(qPrintable(QString::fromLatin1(way) + QString::fromLatin1(position)))
                    << QString::fromLatin1(way) << on;
        }
    }

    void switchReportsEveryWayAPersonFlipsIt()
    {
        QFETCH(QString, way);
        QFETCH(bool, startsOn);
        QWidget window;
        auto *control = new UISwitch(&window);
        // The switch is sized to its size hint, so the mouse click lands at its centre.
        control->setGeometry(QRect(QPoint(10, 10), control->sizeHint()));
        control->setOn(startsOn);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QList<bool> reported;
        // Records isOn at each emission, which proves the new position is set before the signal
        // fires.
        connect(control, &UISwitch::valueChanged, this, [&reported, control] { reported.append(control->isOn()); });
        if (way == u"mouse") {
            QTest::mouseClick(control, Qt::LeftButton);
        } else if (way == u"space") {
            control->setFocus(Qt::TabFocusReason);
            QVERIFY(control->hasFocus());
            QTest::keyClick(control, Qt::Key_Space);
        } else {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible);
            QAccessibleActionInterface *actions = accessible->actionInterface();
            QVERIFY(actions);
            const QString action = QAccessibleActionInterface::toggleAction();
            QVERIFY2(actions->actionNames().contains(action), qPrintable(actions->actionNames().join(u", ")));
            actions->doAction(action);
        }
        QTRY_COMPARE(reported, QList<bool>{!startsOn});
        QCOMPARE(control->isOn(), !startsOn);
        // A screen reader hears the new state.
        QCOMPARE(QAccessible::queryAccessibleInterface(control)->state().checked, !startsOn);

        // Code that sets the position is no flip, whatever the position.
        control->setOn(startsOn);
        control->setOn(startsOn);
        control->setOn(!startsOn, true);
        // Processing events lets any queued emission arrive before the count is checked, so the
        // count stays at the one real flip.
        QCoreApplication::processEvents();
        QCOMPARE(reported.size(), 1);
        QCOMPARE(control->isOn(), !startsOn);
    }
};

// QTEST_MAIN makes a QApplication for the shown widgets and the accessibility interface.
QTEST_MAIN(TestFormControls)
#include "tst_FormControls.moc"
