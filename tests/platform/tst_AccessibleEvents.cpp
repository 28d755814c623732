// What the platform tells a screen reader as it happens, heard as Qt's
// accessibility bridge would hear it: the row the keyboard moves to in a
// list (after the list's own focus, so the row is the last word), an alert
// that has no button to take the keyboard, and an announcement. Qt passes these on only
// while its bridge is up: run through tests/support/with-screen-reader-session.

#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "support/HeardEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

class Orders : public UITableViewDataSource
{
public:
    int numberOfSections(UITableView *) override { return 1; }
    int numberOfRowsInSection(UITableView *, int) override { return 12; }
    UITableViewCell *cellForRowAt(UITableView *table, const IndexPath &path) override
    {
        UITableViewCell *cell = table->dequeueReusableCell(QStringLiteral("order"), path);
        cell->textLabel()->setText(QStringLiteral("Order %1").arg(path.row + 1));
        return cell;
    }
};

} // namespace

class tst_AccessibleEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        Accessibility::install();
    }

    void currentRowIsHeardAfterItsList()
    {
        HeardEvents heard;
        Orders orders;
        UITableView table;
        table.registerCellFactory(QStringLiteral("order"), [] {
            return new UITableViewCell(UITableViewCell::Style::Default, QStringLiteral("order"));
        });
        table.setDataSource(&orders);
        table.resize(320, 150);
        table.show();
        table.activateWindow();  // no window manager does it here
        QVERIFY(QTest::qWaitForWindowActive(&table));

        table.setFocus(Qt::TabFocusReason);
        UITableViewCell *first = table.cellForRowAt({0, 0});
        QTRY_COMPARE(heard.lastAbout(QAccessible::Focus), first);
        QCOMPARE(heard.lastName(QAccessible::Focus), u"Order 1"_qs);
        const QList<HeardEvents::Event> focus = heard.of(QAccessible::Focus);
        QVERIFY(std::any_of(focus.cbegin(), focus.cend() - 1,
                            [&table](const HeardEvents::Event &event) { return event.object == &table; }));

        heard.clear();
        QTest::keyClick(&table, Qt::Key_Down);
        UITableViewCell *second = table.cellForRowAt({0, 1});
        QCOMPARE(heard.lastAbout(QAccessible::Focus), second);
        QCOMPARE(heard.lastName(QAccessible::Focus), u"Order 2"_qs);
        QCOMPARE(heard.lastAbout(QAccessible::SelectionAdd), second);
        QCOMPARE(heard.lastAbout(QAccessible::SelectionRemove), first);

        // Past the rows in view: the row scrolled to is the one heard.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(&table, Qt::Key_Down);
        QCOMPARE(heard.lastAbout(QAccessible::Focus), table.cellForRowAt({0, 9}));
        QCOMPARE(heard.lastName(QAccessible::Focus), u"Order 10"_qs);
    }

    // Nothing in it takes the keyboard, so the alert itself is heard.
    void alertWithoutButtonsIsHeard()
    {
        HeardEvents heard;
        UIWindow window;
        auto *root = new UIViewController;
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *alert = new UIAlertController(u""_qs, u"Down for maintenance."_qs);
        root->present(alert, false);
        QTRY_COMPARE(heard.lastAbout(QAccessible::Focus), alert);
        QCOMPARE(heard.lastName(QAccessible::Focus), u"Down for maintenance."_qs);
    }

    // What changed away from the keyboard is read out at once, as a
    // notification of the window that shows nothing and takes nothing; the
    // keyboard stays where it is. The same words again are heard again.
    void announcementIsHeardAsANotification()
    {
        UIWindow window;
        auto *root = new UIViewController;
        auto *button = new QPushButton(u"Track"_qs, root);
        button->setGeometry(10, 10, 100, 40);
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), button);

        HeardEvents heard;
        const QString said = u"Al Matar Street. Sorry, we do not deliver to this place yet."_qs;
        Accessibility::announce(button, said);
        Accessibility::announce(button, said);
        const QList<HeardEvents::Event> shown = heard.of(QAccessible::ObjectShow);
        QCOMPARE(shown.size(), 2);
        for (const HeardEvents::Event &event : shown) {
            QCOMPARE(event.role, QAccessible::Notification);
            QCOMPARE(event.name, said);
            QCOMPARE(event.object.data(), shown.first().object.data());
        }
        auto *announcer = qobject_cast<QWidget *>(shown.first().object.data());
        QVERIFY(announcer);
        QCOMPARE(announcer->window(), &window);
        QVERIFY(!announcer->isVisible());
        QCOMPARE(announcer->focusPolicy(), Qt::NoFocus);
        QVERIFY(heard.of(QAccessible::Focus).isEmpty());
        QCOMPARE(QApplication::focusWidget(), button);
    }
};

QTEST_MAIN(tst_AccessibleEvents)
#include "tst_AccessibleEvents.moc"
