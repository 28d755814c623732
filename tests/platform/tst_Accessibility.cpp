// What a screen reader finds in the platform's widgets, read through Qt's
// accessibility interfaces as the AT-SPI bridge reads them: names of
// controls without a visible text, table rows that can be pressed, the row
// the keyboard is on heard as the focused item, lists and alerts named,
// what lies under a modal layer or an open side menu, or beside a modal
// view, left out of reach,
// what is scrolled out of view not showing, choices that say which one is
// taken, read-only fields read as text, links in a text, and labels that
// show nothing left out.

#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/controls/UITextView.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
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
    static QStringList many()
    {
        QStringList titles;
        for (int i = 1; i <= 12; ++i)
            titles << QStringLiteral("Order %1").arg(i);
        return titles;
    }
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

// The children a screen reader is given, by name.
QStringList childNames(QAccessibleInterface *parent)
{
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i)
        names << parent->child(i)->text(QAccessible::Name);
    return names;
}

// Records the links a text hands to its delegate.
class LinkTaps : public UITextViewDelegate
{
public:
    QStringList urls;
    bool textViewShouldInteractWithURL(UITextView *, const QUrl &url, int, int) override
    {
        urls << url.toString();
        return false;
    }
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

    // Days of a strip: one is chosen, a screen reader hears which, and the
    // row lists them as they stand, though the chosen one is drawn on top.
    void choicesAreRadioButtonsReadInTheirOrder()
    {
        UIHorizontalScrollView row;
        row.resize(320, 60);
        QList<UIButton *> days;
        int taps = 0;
        for (int i = 0; i < 3; ++i) {
            auto *day = new UIButton;
            day->setGeometry(100 * i, 0, 100, 60);
            Accessibility::setChoice(day);
            day->setAccessibleName(QStringLiteral("Day %1").arg(i + 1));
            QObject::connect(day, &QPushButton::clicked, day, [&taps] { ++taps; });
            row.addSubview(day);
            days << day;
        }
        days.at(1)->setSelectedState(true);
        row.bringSubviewToFront(days.at(1));
        row.show();

        QCOMPARE(childNames(accessible(row.contentView())), (QStringList{u"Day 1"_qs, u"Day 2"_qs, u"Day 3"_qs}));
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface *day = accessible(days.at(i));
            QCOMPARE(day->role(), QAccessible::RadioButton);
            QVERIFY(day->state().checkable);
            QCOMPARE(bool(day->state().checked), i == 1);
        }

        // A press is a tap; the owner moves the choice.
        QAccessibleInterface *third = accessible(days.at(2));
        QVERIFY(third->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        third->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(taps, 1);
        days.at(1)->setSelectedState(false);
        days.at(2)->setSelectedState(true);
        QVERIFY(!accessible(days.at(1))->state().checked);
        QVERIFY(third->state().checked);

        // Marked after Qt made it an ordinary button: a choice all the same.
        auto *late = new UIButton;
        late->setText(u"Later"_qs);
        QCOMPARE(accessible(late)->role(), QAccessible::Button);
        Accessibility::setChoice(late);
        QCOMPARE(accessible(late)->role(), QAccessible::RadioButton);
        QCOMPARE(nameOf(late), u"Later"_qs);
        delete late;
    }

    // A field that takes no typing shows a value set elsewhere: it is read
    // as that text, and no screen reader offers to edit it.
    void readOnlyFieldIsText()
    {
        UITextField field;
        field.setPlaceholder(u"Search for a place"_qs);
        QCOMPARE(accessible(&field)->role(), QAccessible::EditableText);
        field.setReadOnly(true);
        QAccessibleInterface *shown = accessible(&field);
        QCOMPARE(shown->role(), QAccessible::StaticText);
        QVERIFY(shown->state().readOnly);
        QVERIFY(!shown->state().editable);
        QCOMPARE(shown->text(QAccessible::Name), u"Search for a place"_qs);  // what stands in for the text
        field.setText(u"Al Matar Street"_qs);
        QCOMPARE(shown->text(QAccessible::Name), u"Al Matar Street"_qs);
        QCOMPARE(shown->textInterface()->text(0, shown->textInterface()->characterCount()), u"Al Matar Street"_qs);

        field.setReadOnly(false);
        QCOMPARE(accessible(&field)->role(), QAccessible::EditableText);
    }

    void labelsThatShowNothingAreLeftOut()
    {
        QWidget row;
        auto *layout = new QVBoxLayout(&row);
        auto *dot = new QLabel(&row);
        auto *title = new QLabel(u"Delivery Scheduled"_qs, &row);
        auto *address = new QLabel(&row);
        auto *icon = new QLabel(&row);
        icon->setPixmap(QPixmap(8, 8));
        auto *shape = new QWidget(&row);  // a coloured dot
        shape->setFixedSize(8, 8);
        auto *holder = new QWidget(&row);  // holds a button
        new QPushButton(u"Track"_qs, holder);
        for (QWidget *widget : {static_cast<QWidget *>(dot), static_cast<QWidget *>(title),
                                static_cast<QWidget *>(address), static_cast<QWidget *>(icon), shape, holder})
            layout->addWidget(widget);
        row.show();

        QAccessibleInterface *parent = accessible(&row);
        QCOMPARE(parent->childCount(), 3);
        QCOMPARE(parent->indexOfChild(accessible(title)), 0);
        QCOMPARE(parent->indexOfChild(accessible(icon)), 1);
        QCOMPARE(parent->indexOfChild(accessible(holder)), 2);
        QCOMPARE(parent->indexOfChild(accessible(dot)), -1);
        QCOMPARE(parent->indexOfChild(accessible(shape)), -1);
        QVERIFY(!reachable(parent).contains(address));

        // Given a text, it is there again.
        address->setText(u"<b>Way 3017</b>"_qs);
        QVERIFY(reachable(parent).contains(address));
        address->setText(u"<b></b>"_qs);
        QVERIFY(!reachable(parent).contains(address));
    }

    // A row that is one button and no text is named after the button.
    void rowOfOneButtonIsNamedByIt()
    {
        UITableViewCell cell;
        auto *track = new QPushButton(u"Tracking History"_qs, cell.contentView());
        cell.contentView()->layout()->addWidget(track);
        QCOMPARE(nameOf(&cell), u"Tracking History"_qs);
        // Texts of labels come first; the buttons of a card are controls of their own.
        auto *status = new QLabel(u"Delivery Scheduled"_qs, cell.contentView());
        cell.contentView()->layout()->addWidget(status);
        QCOMPARE(nameOf(&cell), u"Delivery Scheduled"_qs);
    }

    void clearButtonOfAFieldIsNamed()
    {
        UITextField field;
        field.setClearButtonEnabled(true);
        field.setText(u"opera"_qs);
        field.show();
        QAccessibleInterface *text = accessible(&field);
        QStringList buttons;
        for (int i = 0; i < text->childCount(); ++i) {
            if (text->child(i)->role() == QAccessible::Button)
                buttons << text->child(i)->text(QAccessible::Name);
        }
        QCOMPARE(buttons, QStringList{u"Clear text"_qs});
    }

    // The links of a sentence: links to a screen reader, named by their
    // words, pressed as a tap; Tab goes through them in the order of the
    // text and Return taps the one it is on. The sentence itself is read as
    // text and takes no focus.
    void linksInATextAreReachableLinks()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *before = new QPushButton(u"Sign Up"_qs, &form);
        auto *terms = new UITextView(&form);
        auto *after = new QPushButton(u"Sign In"_qs, &form);
        layout->addWidget(before);
        layout->addWidget(terms);
        layout->addWidget(after);
        LinkTaps taps;
        terms->setDelegate(&taps);
        terms->setAttributedText({{u"By signing up you agree to our "_qs, QColor(), QString()},
                                  {u"Terms of Use"_qs, Qt::blue, u"https://example.com/terms"_qs},
                                  {u" and "_qs, QColor(), QString()},
                                  {u"Privacy Policy"_qs, Qt::blue, u"https://example.com/privacy"_qs}});
        form.resize(320, 200);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        QAccessibleInterface *sentence = accessible(terms);
        QCOMPARE(sentence->role(), QAccessible::StaticText);
        QCOMPARE(sentence->text(QAccessible::Name), u"By signing up you agree to our Terms of Use and Privacy Policy"_qs);
        QList<QAccessibleInterface *> links;
        QList<QAccessibleInterface *> pending{sentence};
        while (!pending.isEmpty()) {
            QAccessibleInterface *node = pending.takeFirst();
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface *child = node->child(i);
                if (child->role() == QAccessible::Link)
                    links << child;
                pending << child;
            }
        }
        QCOMPARE(links.size(), 2);
        QCOMPARE(links.at(0)->text(QAccessible::Name), u"Terms of Use"_qs);
        QCOMPARE(links.at(1)->text(QAccessible::Name), u"Privacy Policy"_qs);
        // Each lies over its words.
        for (QAccessibleInterface *link : links) {
            QVERIFY(!link->rect().isEmpty());
            QVERIFY(sentence->rect().contains(link->rect().center()));
        }
        QVERIFY(links.at(0)->rect().center() != links.at(1)->rect().center());
        links.at(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(taps.urls, QStringList{u"https://example.com/privacy"_qs});

        // The keyboard.
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(links.at(0)->state().focused);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(taps.urls.last(), u"https://example.com/terms"_qs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(links.at(1)->state().focused);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(taps.urls.last(), u"https://example.com/privacy"_qs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), after);
        QCOMPARE(taps.urls.size(), 3);
    }

    // Up and Down move the current row: to a screen reader it is the
    // focused item of the list, named by what it shows, and (in a list that
    // takes taps) the selected one, so what Return will open is said.
    void currentRowIsTheFocusedItem_data()
    {
        QTest::addColumn<bool>("taps");
        QTest::newRow("a-list-to-choose-from") << true;
        QTest::newRow("a-list-that-only-shows") << false;
    }

    void currentRowIsTheFocusedItem()
    {
        QFETCH(bool, taps);
        Rows rows;
        rows.titles = Rows::many();
        UITableView table;
        table.registerClass<TwoLabelCell>(QStringLiteral("row"));
        table.setDataSource(&rows);
        table.setDelegate(&rows);
        table.setAllowsSelection(taps);
        table.resize(320, 150);
        table.show();
        QVERIFY(QTest::qWaitForWindowActive(&table));

        table.setFocus(Qt::TabFocusReason);
        UITableViewCell *first = table.cellForRowAt({0, 0});
        QVERIFY(accessible(first)->state().focused);
        QCOMPARE(bool(accessible(first)->state().selected), taps);
        QCOMPARE(accessible(&table)->focusChild(), accessible(first));

        QTest::keyClick(&table, Qt::Key_Down);
        UITableViewCell *second = table.cellForRowAt({0, 1});
        QVERIFY(!accessible(first)->state().focused);
        QVERIFY(!accessible(first)->state().selected);
        QVERIFY(accessible(second)->state().focused);
        QCOMPARE(bool(accessible(second)->state().selected), taps);
        QCOMPARE(accessible(&table)->focusChild(), accessible(second));
        QCOMPARE(nameOf(second), u"Order 2, row 2"_qs);

        // Past the rows in view: the row scrolled to is the focused one.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(&table, Qt::Key_Down);
        UITableViewCell *tenth = table.cellForRowAt({0, 9});
        QVERIFY(tenth);
        QVERIFY(accessible(tenth)->state().focused);
        QCOMPARE(accessible(&table)->focusChild(), accessible(tenth));

        // With the keyboard elsewhere no row is focused; the current one stays chosen.
        table.clearFocus();
        QVERIFY(!accessible(tenth)->state().focused);
        QCOMPARE(bool(accessible(tenth)->state().selected), taps);
    }

    // A list is named after its screen's title, as it shows in the bar,
    // unless the screen names it.
    void listsAreNamedAfterTheirScreen()
    {
        auto *screen = new UIViewController;
        auto *table = new UITableView(screen);
        UINavigationController stack(screen);
        QCOMPARE(nameOf(table), QString());
        auto *title = new QLabel(u"Select Country"_qs);
        screen->navigationItem()->setTitleView(title);
        QCOMPARE(nameOf(table), u"Select Country"_qs);
        screen->setTitle(u"Countries"_qs);
        QCOMPARE(nameOf(table), u"Countries"_qs);
        table->setAccessibleName(u"Menu"_qs);
        QCOMPARE(nameOf(table), u"Menu"_qs);
    }

    // An alert is an alert a screen reader reads as it opens: named by its
    // title (its message when it has none), described by its message, with
    // the keyboard on one of its buttons.
    void alertsAreReadAsTheyOpen_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("buttons");
        QTest::addColumn<QString>("name");
        QTest::newRow("titled") << u"Slot full"_qs << u"Choose another slot."_qs << true << u"Slot full"_qs;
        QTest::newRow("empty-title") << u""_qs << u"Could not connect to the server."_qs << true
                                     << u"Could not connect to the server."_qs;
        QTest::newRow("no-title") << QString() << u"Are you sure you want to sign out?"_qs << true
                                  << u"Are you sure you want to sign out?"_qs;
        QTest::newRow("no-buttons") << u""_qs << u"Down for maintenance."_qs << false << u"Down for maintenance."_qs;
    }

    void alertsAreReadAsTheyOpen()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, buttons);
        QFETCH(QString, name);
        UIWindow window;
        auto *root = new ButtonScreen(QStringLiteral("Schedule"));
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *alert = new UIAlertController(title, message);
        if (buttons) {
            alert->addAction({u"Cancel"_qs, UIAlertAction::Style::Cancel, {}});
            alert->addAction({u"Okay"_qs, UIAlertAction::Style::Default, {}});
        }
        root->present(alert, false);
        QTRY_VERIFY(alert->isVisible());

        QAccessibleInterface *read = accessible(alert);
        QCOMPARE(read->role(), QAccessible::AlertMessage);
        QCOMPARE(read->text(QAccessible::Name), name);
        QCOMPARE(read->text(QAccessible::Description), message);
        QVERIFY(read->state().modal);
        QVERIFY(reachable(accessible(&window)).contains(alert));

        if (!buttons)
            return;
        // The keyboard is on its preferred button: entering the alert, a
        // screen reader reads it before the button.
        QTRY_COMPARE(QApplication::focusWidget(), alert->preferredFocusWidget());
        QAccessibleInterface *holder = accessible(QApplication::focusWidget())->parent();
        while (holder && holder->role() != QAccessible::AlertMessage)
            holder = holder->parent();
        QCOMPARE(holder, read);
    }

    // What is scrolled or slid wholly out of its holders does not show to a
    // screen reader, whatever kind of element it is; what shows in part does.
    void outOfViewIsNotShowing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("contentX");   // the scrolled content in a 200-wide view of a 300-wide window
        QTest::addColumn<int>("itemX");      // an 80-wide item in the content
        QTest::addColumn<bool>("offscreen");
        const QStringList kinds{u"button"_qs, u"choice"_qs, u"push-button"_qs, u"label"_qs,
                                u"holder"_qs, u"row"_qs,    u"read-only-field"_qs};
        struct Place
        {
            const char *tag;
            int contentX;
            int itemX;
            bool offscreen;
        };
        const Place places[] = {{"in-view", 0, 10, false},
                                {"in-part", 0, 150, false},
                                {"beyond-the-view-within-the-window", 0, 210, true},
                                {"scrolled-past", -400, 100, true},
                                {"scrolled-to", -400, 450, false}};
        for (const QString &kind : kinds) {
            for (const Place &place : places) {
                QTest::addRow("%s-%s", qPrintable(kind), place.tag)
                    << kind << place.contentX << place.itemX << place.offscreen;
            }
        }
    }

    void outOfViewIsNotShowing()
    {
        QFETCH(QString, kind);
        QFETCH(int, contentX);
        QFETCH(int, itemX);
        QFETCH(bool, offscreen);
        QWidget window;
        window.resize(300, 100);
        auto *view = new QWidget(&window);
        view->setGeometry(0, 0, 200, 100);
        auto *content = new QWidget(view);
        content->setGeometry(contentX, 0, 1000, 100);
        QWidget *item = nullptr;
        if (kind == u"button" || kind == u"choice") {
            auto *button = new UIButton(content);
            button->setTitle(u"Mon 12"_qs);
            if (kind == u"choice")
                Accessibility::setChoice(button);
            item = button;
        } else if (kind == u"push-button") {
            item = new QPushButton(u"Track"_qs, content);
        } else if (kind == u"label") {
            item = new QLabel(u"ZV10000001"_qs, content);
        } else if (kind == u"holder") {
            item = new QWidget(content);
            new QPushButton(u"Cancel"_qs, item);
        } else if (kind == u"row") {
            item = new UITableViewCell(content);
        } else {
            auto *field = new UITextField(content);
            field->setText(u"Al Matar Street"_qs);
            field->setReadOnly(true);
            item = field;
        }
        item->setGeometry(itemX, 10, 80, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QAccessible::State state = accessible(item)->state();
        QVERIFY(!state.invisible);
        QCOMPARE(bool(state.offscreen), offscreen);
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
        window.setWindowTitle(u"Zuvel"_qs);
        QCOMPARE(top->text(QAccessible::Name), u"Zuvel"_qs);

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

    // A view made modal leaves what it lies beside in its parent out of
    // reach, also what comes after it, while it is not hidden; the view
    // and its parent stay in reach.
    void aModalViewLeavesItsSiblingsOutOfReach()
    {
        UIWindow window;
        auto *root = new ButtonScreen(QStringLiteral("Back"));
        auto *page = new QWidget(root);
        page->setGeometry(0, 60, 375, 500);
        auto *link = new QPushButton(QStringLiteral("Questions"), page);
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *modal = new QWidget(page);
        modal->setGeometry(page->rect());
        modal->setAccessibleName(QStringLiteral("Loading"));
        Accessibility::setViewIsModal(modal, true);
        QAccessibleInterface *top = accessible(&window);
        QVERIFY(reachable(top).contains(link));

        modal->show();
        auto *later = new QPushButton(QStringLiteral("Answers"), page);
        later->show();
        QVERIFY(!reachable(top).contains(link));
        QVERIFY(!reachable(top).contains(later));
        QVERIFY(reachable(top).contains(modal));
        QVERIFY(reachable(top).contains(page));
        QVERIFY(reachable(top).contains(root->button));
        QVERIFY(Accessibility::elementsHidden(later));
        QVERIFY(!Accessibility::elementsHidden(modal));

        modal->hide();
        QVERIFY(reachable(top).contains(link));
        modal->show();
        Accessibility::setViewIsModal(modal, false);
        QVERIFY(reachable(top).contains(link));
        QVERIFY(reachable(top).contains(later));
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
