// What a screen reader finds in the platform's widgets, read through Qt's
// accessibility interfaces as the AT-SPI bridge reads them: names of
// controls without a visible text, table rows that can be pressed, and what
// lies under a modal layer or an open side menu left out of reach.

#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject *object)
{
    return accessible(object)->text(QAccessible::Name);
}

// What a screen reader reaches from the top: every interface below root
// that does not report itself invisible.
QList<QObject *> reachable(QAccessibleInterface *root)
{
    QList<QObject *> found;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child || child->state().invisible)
            continue;
        found << child->object() << reachable(child);
    }
    return found;
}

// A row showing a title and a detail, as the menu's and the inbox's rows do.
class TwoLabelCell : public UITableViewCell
{
    Q_OBJECT
public:
    TwoLabelCell()
    {
        m_title = new QLabel(contentView());
        m_detail = new QLabel(contentView());
        m_hidden = new QLabel(QStringLiteral("never shown"), contentView());
        m_hidden->hide();
        contentView()->layout()->addWidget(m_title);
        contentView()->layout()->addWidget(m_detail);
    }
    void set(const QString &title, const QString &detail)
    {
        m_title->setText(title);
        m_detail->setText(detail);
    }

private:
    QLabel *m_title;
    QLabel *m_detail;
    QLabel *m_hidden;
};

class Rows : public UITableViewDataSource, public UITableViewDelegate
{
public:
    QStringList titles{QStringLiteral("My Orders"), QStringLiteral("Profile"), QStringLiteral("Sign Out")};
    QList<IndexPath> selected;

    int numberOfSections(UITableView *) override { return 1; }
    int numberOfRowsInSection(UITableView *, int) override { return int(titles.size()); }
    UITableViewCell *cellForRowAt(UITableView *table, const IndexPath &path) override
    {
        auto *cell = qobject_cast<TwoLabelCell *>(table->dequeueReusableCell(QStringLiteral("row"), path));
        cell->set(titles.at(path.row), QStringLiteral("<b>row %1</b>").arg(path.row + 1));
        return cell;
    }
    void didSelectRowAt(UITableView *, const IndexPath &path) override { selected << path; }
};

// A screen with one button, to be covered.
class ButtonScreen : public UIViewController
{
    Q_OBJECT
public:
    explicit ButtonScreen(const QString &title)
    {
        auto *layout = new QVBoxLayout(this);
        button = new QPushButton(title, this);
        layout->addWidget(button);
    }
    QPushButton *button;
};

} // namespace

class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Accessibility::install(); }

    void barButtonsWithoutTitleAreNamed()
    {
        UINavigationBar bar;
        UINavigationItem item;
        auto *image = UIBarButtonItem::withImage(QStringLiteral("ic_back"), UIBarButtonItem::Style::Plain, [] {}, &item);
        image->setAccessibilityLabel(QStringLiteral("Back"));
        auto *stop = UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Stop, [] {}, &item);
        item.setLeftBarButtonItem(image);
        item.setRightBarButtonItem(stop);
        bar.setItem(&item, false, {});

        QCOMPARE(bar.leftButtons().size(), 1);
        QToolButton *left = bar.leftButtons().constFirst();
        QVERIFY(left->text().isEmpty());
        QCOMPARE(nameOf(left), QStringLiteral("Back"));
        QCOMPARE(accessible(left)->role(), QAccessible::Button);
        QVERIFY(accessible(left)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QCOMPARE(nameOf(bar.rightButton()), QStringLiteral("Close"));

        // The bar's own back button is named without its arrow.
        UINavigationItem plain;
        bar.setItem(&plain, true, [] {});
        QCOMPARE(nameOf(bar.leftButtons().constFirst()), QStringLiteral("Back"));
    }

    void menuButtonIsNamed()
    {
        UIViewController screen;
        SideMenuController::addLeftBarButtonWithImage(&screen, QStringLiteral("ic_menu_white"));
        UINavigationBar bar;
        bar.setItem(screen.navigationItem(), false, {});
        QCOMPARE(nameOf(bar.leftButtons().constFirst()), QStringLiteral("Menu"));
    }

    void fieldIsNamedByItsPlaceholderUnlessNamed()
    {
        UITextField field;
        field.setPlaceholder(QStringLiteral("E-mail"));
        QCOMPARE(nameOf(&field), QStringLiteral("E-mail"));
        field.setPlaceholder(QStringLiteral("Work e-mail"));
        QCOMPARE(nameOf(&field), QStringLiteral("Work e-mail"));

        UITextField named;
        named.setAccessibleName(QStringLiteral("Reason"));
        named.setPlaceholder(QStringLiteral("Why?"));
        QCOMPARE(nameOf(&named), QStringLiteral("Reason"));
    }

    void rowsArePressableListItems()
    {
        Rows rows;
        UITableView table;
        table.registerClass<TwoLabelCell>(QStringLiteral("row"));
        table.setDataSource(&rows);
        table.setDelegate(&rows);
        table.resize(320, 400);
        table.show();
        table.reloadData();

        QCOMPARE(accessible(&table)->role(), QAccessible::List);
        UITableViewCell *profile = table.cellForRowAt(IndexPath{0, 1});
        QVERIFY(profile);
        QAccessibleInterface *row = accessible(profile);
        QCOMPARE(row->role(), QAccessible::ListItem);
        // Named after what it shows, rich text read as text, hidden labels left out.
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Profile, row 2"));
        QVERIFY(row->state().selectable);
        QVERIFY(!row->state().invisible);
        QVERIFY(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

        // A press is a tap: the row is selected and the delegate told.
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(rows.selected, QList<IndexPath>{(IndexPath{0, 1})});
        QVERIFY(profile->isSelected());
        QVERIFY(row->state().selected);

        // A name the screen gives wins.
        profile->setAccessibleName(QStringLiteral("Your profile"));
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Your profile"));
        profile->setAccessibleName(QString());

        // A cell back in the pool shows no row: not showing, nothing to press.
        rows.titles.removeLast();
        table.reloadData();
        UITableViewCell *signOut = nullptr;
        for (UITableViewCell *cell : table.viewport()->findChildren<UITableViewCell *>()) {
            if (!table.indexPathForCell(cell))
                signOut = cell;
        }
        QVERIFY(signOut);
        QVERIFY(accessible(signOut)->state().invisible);
        QVERIFY(!accessible(signOut)->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        accessible(signOut)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(rows.selected.size(), 1);

        // A table that takes no taps offers no press.
        table.setAllowsSelection(false);
        QVERIFY(!row->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QVERIFY(!row->state().selectable);
    }

    void layersUnderTheTopOneAreOutOfReach()
    {
        UIWindow window;
        auto *root = new ButtonScreen(QStringLiteral("Track"));
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *top = accessible(&window);
        QVERIFY(reachable(top).contains(root->button));
        QVERIFY(!accessible(root)->state().invisible);

        // A presented screen covers the root.
        auto *presented = new ButtonScreen(QStringLiteral("Ok"));
        root->present(presented, false);
        QTRY_VERIFY(presented->isVisible());
        QVERIFY(!reachable(top).contains(root->button));
        QVERIFY(reachable(top).contains(presented->button));
        QVERIFY(accessible(root)->state().invisible);
        QVERIFY(accessible(root)->state().offscreen);
        QCOMPARE(top->indexOfChild(accessible(root)), -1);

        // A full-window overlay covers both; hiding it gives the screen back.
        auto *overlay = new QWidget;
        overlay->setGeometry(window.rect());
        auto *dismiss = new QPushButton(QStringLiteral("Dismiss"), overlay);
        window.addSubview(overlay);
        overlay->show();
        QVERIFY(reachable(top).contains(dismiss));
        QVERIFY(!reachable(top).contains(presented->button));
        QVERIFY(accessible(presented)->state().invisible);
        overlay->hide();
        QVERIFY(reachable(top).contains(presented->button));
        QVERIFY(!accessible(presented)->state().invisible);

        presented->dismiss(false);
        QTRY_VERIFY(reachable(top).contains(root->button));
        QVERIFY(!accessible(root)->state().invisible);
    }

    void openSideMenuHidesTheMainScreen()
    {
        UIWindow window;
        auto *main = new ButtonScreen(QStringLiteral("Track"));
        auto *menu = new ButtonScreen(QStringLiteral("Sign Out"));
        auto *container = new SideMenuController(main, menu);
        window.setRootViewController(container);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *top = accessible(&window);
        QVERIFY(reachable(top).contains(main->button));
        QVERIFY(!reachable(top).contains(menu->button));  // closed: not shown at all

        container->openLeft();
        QTRY_VERIFY(menu->button->isVisible());
        QVERIFY(reachable(top).contains(menu->button));
        QVERIFY(!reachable(top).contains(main->button));
        QVERIFY(accessible(main)->state().invisible);

        // Another main screen under the open menu is hidden too, and the one
        // it replaces is no longer marked.
        auto *other = new ButtonScreen(QStringLiteral("About"));
        container->changeMainViewController(other, false);
        QVERIFY(accessible(other)->state().invisible);
        QVERIFY(!Accessibility::elementsHidden(main));

        // The dimmed main screen is a button that closes the menu, as a tap on it does.
        auto *closer = container->findChild<QWidget *>(QStringLiteral("menuCloseArea"));
        QVERIFY(reachable(top).contains(closer));
        QAccessibleInterface *close = accessible(closer);
        QCOMPARE(close->role(), QAccessible::Button);
        QCOMPARE(close->text(QAccessible::Name), QStringLiteral("Close menu"));
        close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!container->isLeftOpen());
        QTRY_VERIFY(reachable(top).contains(other->button));
        QVERIFY(!accessible(other)->state().invisible);
        QVERIFY(!reachable(top).contains(closer));
    }
};

QTEST_MAIN(tst_Accessibility)
#include "tst_Accessibility.moc"
