// What the platform tells a screen reader as it happens, heard as Qt's
// accessibility bridge would hear it: the row the keyboard moves to in a
// list (after the list's own focus, so the row is the last word), and an
// alert that has no button to take the keyboard. Qt passes these on only
// while its bridge is up: run through tests/support/with-screen-reader-session.

#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <algorithm>

namespace {

// Every update while it lives, with the name of what gained the focus or
// the selection at that moment. One at a time.
class Heard
{
public:
    struct Event
    {
        QAccessible::Event type;
        QPointer<QObject> object;
        QString name;
    };

    Heard()
    {
        s_current = this;
        m_previous = QAccessible::installUpdateHandler(&Heard::hear);
    }
    ~Heard()
    {
        QAccessible::installUpdateHandler(m_previous);
        s_current = nullptr;
    }
    Q_DISABLE_COPY_MOVE(Heard)

    [[nodiscard]] QList<Event> of(QAccessible::Event type) const
    {
        QList<Event> found;
        for (const Event &event : m_events) {
            if (event.type == type)
                found.append(event);
        }
        return found;
    }
    [[nodiscard]] QObject *lastAbout(QAccessible::Event type) const
    {
        const QList<Event> found = of(type);
        return found.isEmpty() ? nullptr : found.constLast().object.data();
    }
    [[nodiscard]] QString lastName(QAccessible::Event type) const
    {
        const QList<Event> found = of(type);
        return found.isEmpty() ? QString() : found.constLast().name;
    }
    void clear() { m_events.clear(); }

private:
    static void hear(QAccessibleEvent *event)
    {
        if (!s_current)
            return;
        QString name;
        switch (event->type()) {
        case QAccessible::Focus:
        case QAccessible::SelectionAdd:
        case QAccessible::SelectionRemove:
            if (QAccessibleInterface *accessible = event->accessibleInterface())
                name = accessible->text(QAccessible::Name);
            break;
        default:
            break;
        }
        s_current->m_events.append({event->type(), event->object(), name});
    }

    static inline Heard *s_current = nullptr;
    QAccessible::UpdateHandler m_previous = nullptr;
    QList<Event> m_events;
};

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
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "run through tests/support/with-screen-reader-session");
        // Asking makes the bridge, which is up once it has joined the accessibility bus.
        (void)QAccessible::isActive();
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
        Accessibility::install();
    }

    void currentRowIsHeardAfterItsList()
    {
        Heard heard;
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
        const QList<Heard::Event> focus = heard.of(QAccessible::Focus);
        QVERIFY(std::any_of(focus.cbegin(), focus.cend() - 1,
                            [&table](const Heard::Event &event) { return event.object == &table; }));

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
        Heard heard;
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
};

QTEST_MAIN(tst_AccessibleEvents)
#include "tst_AccessibleEvents.moc"
