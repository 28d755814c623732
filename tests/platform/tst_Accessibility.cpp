// What a screen reader finds in the platform's widgets, read through Qt's
// accessibility interfaces as the AT-SPI bridge reads them: names of
// controls without a visible text, table rows that can be pressed, what
// lies under a modal layer or an open side menu left out of reach, choices
// that say which one is taken, read-only fields read as text, links in a
// text, and labels that show nothing left out.

#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/controls/UITextView.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationBar.h"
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
