// Full keyboard access through the platform's own widgets, in a window, with
// key events only: Tab in reading order, the bar's buttons, Escape and Return,
// controls scrolled into view, the focus ring, and where the keyboard lands
// when another window gives it back.

#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/controls/UIScrollView.h"
#include "platform/controls/UISwitch.h"
#include "platform/controls/UITextView.h"
#include "platform/kits/floatinglabel/FloatingLabelTextField.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextFieldDelegate.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewLayer.h"
#include "support/KeyboardDetour.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A button with a name, at a place.
UIButton *button(QWidget *parent, const QString &name, const QRect &frame)
{
    auto *made = new UIButton(parent);
    made->setObjectName(name);
    made->setTitle(name);
    made->setGeometry(frame);
    return made;
}

// Rows of one button each; a tap is recorded.
class ButtonRows : public UITableViewDataSource, public UITableViewDelegate
{
public:
    int rows = 12;
    int height = 60;
    QList<int> tapped;

    int numberOfSections(UITableView *) override { return 1; }
    int numberOfRowsInSection(UITableView *, int) override { return rows; }
    UITableViewCell *cellForRowAt(UITableView *table, const IndexPath &path) override
    {
        UITableViewCell *cell = table->dequeueReusableCell(u"row"_s, path);
        auto *action = cell->findChild<UIButton *>();
        if (!action) {
            action = new UIButton(cell->contentView());
            cell->contentView()->layout()->addWidget(action);
        }
        action->setObjectName(u"rowButton%1"_s.arg(path.row));
        action->setTitle(u"Row %1"_s.arg(path.row));
        return cell;
    }
    qreal heightForRowAt(UITableView *, const IndexPath &) override { return height; }
    void didSelectRowAt(UITableView *, const IndexPath &path) override { tapped << path.row; }
};

// Rows showing a text each, a tap recorded.
class TextRows : public UITableViewDataSource, public UITableViewDelegate
{
public:
    int rows = 3;
    QList<int> tapped;

    int numberOfSections(UITableView *) override { return 1; }
    int numberOfRowsInSection(UITableView *, int) override { return rows; }
    UITableViewCell *cellForRowAt(UITableView *table, const IndexPath &path) override
    {
        UITableViewCell *cell = table->dequeueReusableCell(u"row"_s, path);
        cell->textLabel()->setText(u"Row %1"_s.arg(path.row));
        return cell;
    }
    void didSelectRowAt(UITableView *, const IndexPath &path) override { tapped << path.row; }
};

// Return gives up the keyboard, as the screens' last fields do.
class ResigningOnReturn : public UITextFieldDelegate
{
public:
    bool textFieldShouldReturn(UITextField *field) override
    {
        field->resignFirstResponder();
        return true;
    }
};

// A wait over the window, as the kit's: it holds the keyboard when nothing
// else may, and passes none on with Tab, also as it hides.
class WaitLayer : public QWidget
{
public:
    explicit WaitLayer(const QRect &frame)
    {
        setObjectName(u"wait"_s);
        setGeometry(frame);
        UIWindow::setWaitLayer(this);
        KeyboardAccess::setHoldsKeyboard(this);
    }

protected:
    bool focusNextPrevChild(bool) override { return true; }
};

UITextField *field(QWidget *parent, const QString &name, const QRect &frame)
{
    auto *made = new UITextField(parent);
    made->setObjectName(name);
    made->setGeometry(frame);
    return made;
}

QRect frameInWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// What of widget shows: every holder and the window cut it.
QRect shownPart(const QWidget *widget)
{
    QRect shown = frameInWindow(widget);
    for (const QWidget *holder = widget->parentWidget(); holder; holder = holder->parentWidget())
        shown &= frameInWindow(holder);
    return shown;
}

} // namespace

class tst_KeyboardAccess : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<UIWindow> m_window;
    // Outlives the window, whose fields end editing as it goes.
    ResigningOnReturn m_resigning;

    void showWindow(UIViewController *root)
    {
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // A key as the window system delivers it: to whatever has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window->windowHandle(), key, modifiers);
    }

    static QString focusName()
    {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : u"(none)"_s;
    }

    // The names Tab visits from the start of the layer, count presses.
    QStringList tabThrough(int count, Qt::Key key = Qt::Key_Tab)
    {
        QStringList visited;
        for (int i = 0; i < count; ++i) {
            press(key);
            visited << focusName();
        }
        return visited;
    }

private slots:
    void init() { m_window = std::make_unique<UIWindow>(); }

    void cleanup()
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void tabFollowsReadingOrder_data()
    {
        QTest::addColumn<QList<QRect>>("frames");     // in the order the widgets are made
        QTest::addColumn<QStringList>("order");       // names "w<index>" in reading order
        QTest::newRow("made-bottom-first") << QList<QRect>{{10, 300, 100, 30}, {10, 10, 100, 30}, {10, 150, 100, 30}}
                                           << QStringList{u"w1"_s, u"w2"_s, u"w0"_s};
        // A field and a smaller button beside it, its top a little lower.
        QTest::newRow("side-by-side") << QList<QRect>{{200, 16, 80, 30}, {10, 10, 180, 44}, {10, 80, 100, 30}}
                                      << QStringList{u"w1"_s, u"w0"_s, u"w2"_s};
        // Cards: two buttons side by side per card, the cards made out of order.
        QTest::newRow("cards") << QList<QRect>{{10, 200, 100, 30}, {120, 200, 100, 30}, {120, 100, 100, 30},
                                               {10, 100, 100, 30}}
                               << QStringList{u"w3"_s, u"w2"_s, u"w0"_s, u"w1"_s};
        // A button over the top of a large control (a search bar over a map).
        QTest::newRow("over-a-large-control") << QList<QRect>{{0, 0, 375, 500}, {16, 16, 300, 40}, {300, 420, 40, 40}}
                                              << QStringList{u"w0"_s, u"w1"_s, u"w2"_s};
    }

    void tabFollowsReadingOrder()
    {
        QFETCH(QList<QRect>, frames);
        QFETCH(QStringList, order);
        auto *root = new UIViewController;
        for (int i = 0; i < frames.size(); ++i)
            button(root, u"w%1"_s.arg(i), frames.at(i));
        showWindow(root);
        // No control has the keyboard at first; Tab goes round, Shift-Tab back.
        QCOMPARE(QApplication::focusWidget(), m_window.get());
        QCOMPARE(tabThrough(int(order.size())), order);
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), order.constFirst());
        QStringList backwards = order;
        std::reverse(backwards.begin(), backwards.end());
        QCOMPARE(tabThrough(int(order.size()), Qt::Key_Backtab), backwards);
    }

    // The bar's buttons are controls like any other: Tab reaches them, Space
    // presses them, and the keyboard goes where the press leads.
    void barButtonsAreReachedByTab()
    {
        auto *first = new UIViewController;
        first->setObjectName(u"first"_s);
        button(first, u"open"_s, {10, 10, 100, 30});
        bool menuPressed = false;
        first->navigationItem()->setLeftBarButtonItem(
            UIBarButtonItem::withTitle(u"Menu"_s, UIBarButtonItem::Style::Plain, [&] { menuPressed = true; }));
        first->navigationItem()->setRightBarButtonItem(
            UIBarButtonItem::withTitle(u"Edit"_s, UIBarButtonItem::Style::Plain, [] {}));
        auto *navigation = new UINavigationController(first);
        showWindow(navigation);
        UINavigationBar *bar = navigation->navigationBar();

        // The bar reads first, left to right, then the screen.
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar->leftButtons().constFirst());
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar->rightButton());
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), u"open"_s);
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar->leftButtons().constFirst());
        press(Qt::Key_Space);
        QVERIFY(menuPressed);

        // Push from the screen, go back with the Back button from the keyboard.
        auto *second = new UIViewController;
        second->setObjectName(u"second"_s);
        button(second, u"inside"_s, {10, 10, 100, 30});
        m_window->findChild<UIButton *>(u"open"_s)->setFocus(Qt::TabFocusReason);
        navigation->pushViewController(second, false);
        // A new screen starts on its first control: the bar's Back button.
        QVERIFY(bar->backButton());
        QCOMPARE(QApplication::focusWidget(), bar->backButton());
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), u"inside"_s);
        press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), bar->backButton());
        press(Qt::Key_Space);
        QCOMPARE(navigation->topViewController(), first);
        // Back where the keyboard was before the push.
        QCOMPARE(focusName(), u"open"_s);
    }

    void escapeBacksOutOfTheTopLayer_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::newRow("alert-with-cancel") << u"cancel ran, alert gone"_s;
        QTest::newRow("alert-with-one-action") << u"okay ran, alert gone"_s;
        QTest::newRow("alert-without-actions") << u"alert stays"_s;
        QTest::newRow("full-window-overlay") << u"overlay refused"_s;
        QTest::newRow("presented-stack-with-close") << u"dismissed"_s;
        QTest::newRow("pushed-screen") << u"popped"_s;
        QTest::newRow("stack-without-bar") << u"stays"_s;
        QTest::newRow("open-side-menu") << u"menu closed"_s;
        QTest::newRow("root-screen") << u"stays"_s;
    }

    void escapeBacksOutOfTheTopLayer()
    {
        QFETCH(QString, expected);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        auto *root = new UIViewController;
        root->setObjectName(u"root"_s);
        button(root, u"below"_s, {10, 60, 100, 30});
        auto *navigation = new UINavigationController(root);
        QString outcome;

        if (tag == u"open-side-menu") {
            auto *menu = new UIViewController;
            button(menu, u"menuItem"_s, {10, 60, 100, 30});
            auto *container = new SideMenuController(navigation, menu);
            showWindow(container);
            press(Qt::Key_Tab);
            QCOMPARE(focusName(), u"below"_s);
            container->openLeft();
            QCOMPARE(focusName(), u"menuItem"_s);
            press(Qt::Key_Escape);
            outcome = container->isLeftOpen() ? u"menu open"_s : u"menu closed"_s;
            QCOMPARE(outcome, expected);
            QCOMPARE(focusName(), u"below"_s);
            return;
        }
        showWindow(navigation);
        m_window->findChild<UIButton *>(u"below"_s)->setFocus(Qt::TabFocusReason);

        if (tag.startsWith(u"alert")) {
            auto *alert = new UIAlertController(QString(), u"Message"_s);
            if (tag == u"alert-with-cancel") {
                alert->addAction({u"Go"_s, UIAlertAction::Style::Default, [&](const UIAlertAction &) { outcome = u"go ran"_s; }});
                alert->addAction({u"Stop"_s, UIAlertAction::Style::Cancel, [&](const UIAlertAction &) { outcome = u"cancel ran"_s; }});
            } else if (tag == u"alert-with-one-action") {
                alert->addAction({u"Okay"_s, UIAlertAction::Style::Default, [&](const UIAlertAction &) { outcome = u"okay ran"_s; }});
            }
            root->present(alert, false);
            press(Qt::Key_Escape);
            const bool shown = !UIAlertController::presentedAlerts(m_window.get()).isEmpty();
            outcome = shown ? u"alert stays"_s : outcome + u", alert gone"_s;
            QCOMPARE(navigation->topViewController(), root);
        } else if (tag == u"full-window-overlay") {
            auto *overlay = new QWidget;
            overlay->setGeometry(m_window->rect());
            auto *field = new QLineEdit(overlay);
            field->setGeometry(10, 300, 200, 30);
            KeyboardAccess::setEscapeAction(overlay, [&] { outcome = u"overlay refused"_s; });
            m_window->addSubview(overlay);
            field->setFocus();
            press(Qt::Key_Escape);
        } else if (tag == u"presented-stack-with-close") {
            // A search whose field takes the keyboard as it is shown.
            auto *search = new UIViewController;
            auto *field = new UITextField(search);
            field->setGeometry(10, 10, 200, 30);
            field->becomeFirstResponder();
            search->navigationItem()->setLeftBarButtonItem(
                UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Stop, [search] { search->dismiss(false); }));
            root->present(new UINavigationController(search), false);
            QCOMPARE(QApplication::focusWidget(), field);
            press(Qt::Key_Escape);
            outcome = root->presentedViewController() ? u"still presented"_s : u"dismissed"_s;
            QCOMPARE(focusName(), u"below"_s);
        } else if (tag == u"pushed-screen" || tag == u"stack-without-bar") {
            auto *next = new UIViewController;
            button(next, u"next"_s, {10, 60, 100, 30});
            navigation->pushViewController(next, false);
            navigation->setNavigationBarHidden(tag == u"stack-without-bar");
            m_window->findChild<UIButton *>(u"next"_s)->setFocus(Qt::TabFocusReason);
            press(Qt::Key_Escape);
            outcome = navigation->topViewController() == root ? u"popped"_s : u"stays"_s;
        } else if (tag == u"root-screen") {
            press(Qt::Key_Escape);
            outcome = navigation->topViewController() == root && m_window->rootViewController() == navigation
                ? u"stays"_s
                : u"moved"_s;
        }
        QCOMPARE(outcome, expected);
    }

    void returnAnswersAnAlert_data()
    {
        QTest::addColumn<QStringList>("actions");     // "<title>:<style>" with d(efault), c(ancel), x (destructive)
        QTest::addColumn<int>("tabs");                // Tab presses before Return
        QTest::addColumn<QString>("answer");
        QTest::newRow("default-and-cancel") << QStringList{u"No:c"_s, u"Yes:d"_s} << 0 << u"Yes"_s;
        QTest::newRow("only-okay-cancel") << QStringList{u"Okay:c"_s} << 0 << u"Okay"_s;
        QTest::newRow("focused-button-answers") << QStringList{u"No:c"_s, u"Yes:d"_s} << 1 << u"No"_s;
        // Without a default action the keyboard starts on the first button:
        // here the cancel one, never the destructive one.
        QTest::newRow("no-default-the-first-button") << QStringList{u"Keep:c"_s, u"Delete:x"_s} << 0 << u"Keep"_s;
    }

    void returnAnswersAnAlert()
    {
        QFETCH(QStringList, actions);
        QFETCH(int, tabs);
        QFETCH(QString, answer);
        auto *root = new UIViewController;
        showWindow(root);
        auto *alert = new UIAlertController(QString(), u"Message"_s);
        QString answered;
        for (const QString &action : actions) {
            const QString title = action.section(u':', 0, 0);
            const QChar style = action.section(u':', 1, 1).at(0);
            alert->addAction({title,
                              style == u'c'   ? UIAlertAction::Style::Cancel
                              : style == u'x' ? UIAlertAction::Style::Destructive
                                              : UIAlertAction::Style::Default,
                              [&answered, title](const UIAlertAction &) { answered = title; }});
        }
        root->present(alert, false);
        if (tabs == 0 && alert->preferredActionIndex() >= 0)
            QCOMPARE(QApplication::focusWidget(), alert->preferredFocusWidget());
        for (int i = 0; i < tabs; ++i)
            press(Qt::Key_Tab);
        press(Qt::Key_Return);
        QCOMPARE(answered, answer);
        QCOMPARE(UIAlertController::presentedAlerts(m_window.get()).isEmpty(), !answer.isEmpty());
    }

    void focusedControlIsScrolledIntoView_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("form") << u"form"_s;
        QTest::newRow("table-rows") << u"table"_s;
        QTest::newRow("sideways-row") << u"row"_s;
    }

    // Tab through every control of a holder far larger than the window:
    // each one is in view when it has the keyboard.
    void focusedControlIsScrolledIntoView()
    {
        QFETCH(QString, holder);
        auto *root = new UIViewController;
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        ButtonRows rows;
        QWidget *scrolling = nullptr;
        int controls = 0;
        if (holder == u"form") {
            auto *form = new UIScrollView(root);
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            for (int i = 0; i < 15; ++i) {
                auto *made = button(content, u"field%1"_s.arg(i), {});
                made->setFixedHeight(60);
                column->addWidget(made);
            }
            form->setWidget(content);
            form->setWidgetResizable(true);
            scrolling = form->viewport();
            controls = 15;
            layout->addWidget(form);
        } else if (holder == u"table") {
            auto *table = new UITableView(root);
            table->registerClass<UITableViewCell>(u"row"_s);
            table->setDataSource(&rows);
            table->setDelegate(&rows);
            table->setFocusPolicy(Qt::NoFocus);
            scrolling = table->viewport();
            controls = rows.rows;
            layout->addWidget(table);
        } else {
            auto *row = new UIHorizontalScrollView(root);
            row->setFixedHeight(80);
            for (int i = 0; i < 10; ++i) {
                auto *face = button(nullptr, u"face%1"_s.arg(i), {10 + i * 110, 10, 100, 60});
                row->addSubview(face);
            }
            row->setContentSize(QSizeF(10 + 10 * 110, 80));
            scrolling = row;
            controls = 10;
            layout->addWidget(row);
            layout->addStretch(1);
        }
        m_window->resize(375, 400);
        showWindow(root);
        for (int i = 0; i < controls; ++i) {
            press(Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            const QRect frame = frameInWindow(focus);
            QVERIFY2(frameInWindow(scrolling).contains(frame) && m_window->rect().contains(frame),
                     qPrintable(u"%1 at %2,%3 %4x%5"_s.arg(focus->objectName()).arg(frame.x()).arg(frame.y())
                                    .arg(frame.width()).arg(frame.height())));
            QCOMPARE(shownPart(focus), frame);
        }
        // Every control was reached, in order.
        QVERIFY2(focusName().endsWith(QString::number(controls - 1)), qPrintable(focusName()));
    }

    void focusRingGoesRoundTheFocusedControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("button") << u"button"_s;
        QTest::newRow("filled-round-button") << u"filled"_s;
        QTest::newRow("bar-button") << u"bar"_s;
        QTest::newRow("switch") << u"switch"_s;
        QTest::newRow("table-row") << u"table"_s;
    }

    void focusRingGoesRoundTheFocusedControl()
    {
        QFETCH(QString, control);
        auto *root = new UIViewController;
        root->setAutoFillBackground(true);
        QPalette palette = root->palette();
        palette.setColor(QPalette::Window, Qt::white);
        root->setPalette(palette);
        ButtonRows rows;
        rows.rows = 3;
        QWidget *expected = nullptr;
        if (control == u"button") {
            expected = button(root, u"plain"_s, {40, 60, 120, 40});
        } else if (control == u"filled") {
            UIButton *filled = button(root, u"filled"_s, {40, 60, 200, 44});
            ViewLayer *layer = ViewLayer::of(filled);
            layer->setBackgroundColor(QColor(0xF2, 0x8C, 0x28));
            layer->setCornerRadius(22);
            expected = filled;
        } else if (control == u"switch") {
            auto *toggle = new UISwitch(root);
            toggle->setObjectName(u"toggle"_s);
            toggle->setGeometry(40, 60, 51, 31);
            expected = toggle;
        } else if (control == u"table") {
            auto *table = new UITableView(root);
            table->setObjectName(u"table"_s);
            table->registerClass<UITableViewCell>(u"row"_s);
            table->setDataSource(&rows);
            table->setDelegate(&rows);
            table->setGeometry(0, 40, 375, 300);
        } else {
            root->navigationItem()->setLeftBarButtonItem(
                UIBarButtonItem::withTitle(u"Edit"_s, UIBarButtonItem::Style::Plain, [] {}));
        }
        auto *navigation = new UINavigationController(root);
        showWindow(navigation);
        if (control == u"bar")
            expected = navigation->navigationBar()->leftButtons().constFirst();

        // Given the keyboard from code, the control has no ring until the
        // keyboard is used.
        QWidget *first = expected ? expected : m_window->findChild<UITableView *>();
        first->setFocus(Qt::OtherFocusReason);
        QVERIFY(!m_window->focusRing()->target());
        if (control == u"table") {
            press(Qt::Key_Down);
            auto *table = m_window->findChild<UITableView *>(u"table"_s);
            QCOMPARE(table->currentRow(), IndexPath(0, 1));
            expected = table->currentCell();
        }
        QVERIFY(expected);
        press(Qt::Key_Shift);
        FocusRing *ring = m_window->focusRing();
        QCOMPARE(ring->target(), expected);
        const QRect frame = frameInWindow(expected);
        const int reach = FocusRing::reach;
        // Round the control, cut short where its holders end (a row as wide as its table).
        QRect clip = m_window->rect();
        for (const QWidget *holder = expected->parentWidget(); holder && holder != m_window.get(); holder = holder->parentWidget())
            clip &= frameInWindow(holder);
        QCOMPARE(ring->ringRect(), frame.adjusted(-reach, -reach, reach, reach) & clip);

        // Drawn: the ring's dark line on all four sides, off the control.
        const QImage shot = m_window->grab().toImage();
        const int dark = 1;
        const auto isRing = [&shot](const QPoint &point) {
            const QColor color = shot.pixelColor(point);
            return color.value() < 80;
        };
        const QRect outer = ring->ringRect();
        for (const QPoint &point : {QPoint(outer.center().x(), outer.top() + dark), QPoint(outer.center().x(), outer.bottom() - dark),
                                    QPoint(outer.left() + dark, outer.center().y()), QPoint(outer.right() - dark, outer.center().y())})
            QVERIFY2(isRing(point), qPrintable(u"no ring at %1,%2"_s.arg(point.x()).arg(point.y())));
        QVERIFY(!isRing(frame.center()));

        // A click puts the pointer in use: the ring goes, and comes back with a key.
        QTest::mouseClick(root, Qt::LeftButton, {}, QPoint(5, root->height() - 5));
        QVERIFY(!ring->target());
        press(Qt::Key_Shift);
        QCOMPARE(ring->target(), expected);
    }

    void textFieldsShowTheRing_data()
    {
        QTest::addColumn<QString>("frame");     // what draws the field's frame
        QTest::addColumn<QString>("ringed");    // what the ring goes round
        QTest::newRow("field-with-its-own-frame") << u"field"_s << u"field"_s;
        QTest::newRow("frameless-field-in-a-bordered-row") << u"row"_s << u"row"_s;
        // The row holds another control: the ring says which of the two.
        QTest::newRow("row-with-a-button-beside") << u"row+button"_s << u"field"_s;
    }

    // A field holding text wears the same border as the field being typed
    // into; the ring tells which one has the keyboard.
    void textFieldsShowTheRing()
    {
        QFETCH(QString, frame);
        QFETCH(QString, ringed);
        auto *root = new UIViewController;
        UITextField *filled = field(root, u"filled"_s, {10, 10, 300, 40});
        filled->setText(u"demo@zuvel.test"_s);
        ViewLayer::of(filled)->setBorderWidth(1.5);
        auto *row = new QWidget(root);
        row->setObjectName(u"row"_s);
        row->setGeometry(10, 80, 300, 44);
        UITextField *typed = field(frame == u"field" ? root : row, u"field"_s,
                                   frame == u"field" ? QRect(10, 80, 300, 44) : QRect(8, 4, 200, 36));
        (frame == u"field" ? ViewLayer::of(typed) : ViewLayer::of(row))->setBorderWidth(1.5);
        if (frame == u"row+button")
            button(row, u"beside"_s, {220, 4, 72, 36});
        showWindow(root);
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), filled);
        QCOMPARE(m_window->focusRing()->target(), filled);
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), typed);
        QWidget *expected = m_window->findChild<QWidget *>(ringed);
        QCOMPARE(m_window->focusRing()->target(), expected);
        const int reach = FocusRing::reach;
        QRect clip = m_window->rect();
        for (const QWidget *holder = expected->parentWidget(); holder && holder != m_window.get(); holder = holder->parentWidget())
            clip &= frameInWindow(holder);
        QCOMPARE(m_window->focusRing()->ringRect(), frameInWindow(expected).adjusted(-reach, -reach, reach, reach) & clip);
        // The filled field it left shows no ring.
        QVERIFY(!m_window->focusRing()->geometry().intersects(frameInWindow(filled)));
    }

    void linkRingCoversNoWordBesideIt_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");   // the link's words take
        QTest::newRow("one-line") << 340 << 1;
        QTest::newRow("wrapped") << 0 << 2;   // as narrow as wraps the link
    }

    // A link in running text: the ring goes along the link's own edge (each
    // line's, when it wraps) and leaves every pixel around it as it was.
    void linkRingCoversNoWordBesideIt()
    {
        QFETCH(int, width);
        QFETCH(int, lines);
        auto *root = new UIViewController;
        root->setAutoFillBackground(true);
        QPalette palette = root->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::Base, Qt::white);
        root->setPalette(palette);
        auto *text = new UITextView(root);
        text->setFrameShape(QFrame::NoFrame);
        const QString before = u"By signing up you agree to our "_s;
        text->setAttributedText({{before, {}, {}},
                                 {u"Terms of Use"_s, {}, u"https://example.test/terms"_s},
                                 {u" and our rules."_s, {}, {}}});
        if (width == 0) {
            // Wide enough for what comes before and the link's first word.
            const QFontMetrics metrics(text->font());
            width = metrics.horizontalAdvance(before + u"Terms "_s) + 2 * int(text->document()->documentMargin()) + 4;
        }
        text->setGeometry(10, 40, width, 80);
        showWindow(root);
        const QImage shown = m_window->grab().toImage();
        press(Qt::Key_Tab);
        QWidget *link = QApplication::focusWidget();
        QVERIFY(link && text->linkAreas().contains(link));
        QCOMPARE(m_window->focusRing()->target(), link);
        const QRect area = frameInWindow(link);
        QCOMPARE(m_window->focusRing()->ringRect(), area);
        const QRegion words = (link->mask().isEmpty() ? QRegion(link->rect()) : link->mask()).translated(area.topLeft());
        QCOMPARE(words.rectCount(), lines);
        const QImage ringed = m_window->grab().toImage();
        int changed = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (!words.contains(QPoint(x, y)) && shown.pixel(x, y) != ringed.pixel(x, y))
                    ++changed;
            }
        }
        QCOMPARE(changed, 0);
        // Drawn: a dark line along the edge of each line of the link.
        for (const QRect &line : words) {
            QVERIFY(ringed.pixelColor(line.center().x(), line.top()).value() < 80);
            QVERIFY(ringed.pixelColor(line.left(), line.center().y()).value() < 80);
        }
    }

    // A link that wraps reads where its first line starts: after the link
    // before it on that line, though its second line starts further left.
    void wrappedLinkReadsFromItsFirstLine()
    {
        auto *root = new UIViewController;
        auto *text = new UITextView(root);
        text->setFrameShape(QFrame::NoFrame);
        const QString before = u"You agree to our "_s;
        text->setAttributedText({{before, {}, {}},
                                 {u"Terms"_s, {}, u"https://example.test/terms"_s},
                                 {u" and "_s, {}, {}},
                                 {u"Privacy Policy"_s, {}, u"https://example.test/privacy"_s}});
        const QFontMetrics metrics(text->font());
        const int width = metrics.horizontalAdvance(before + u"Terms and Privacy "_s)
                          + 2 * int(text->document()->documentMargin()) + 4;
        text->setGeometry(10, 40, width, 80);
        showWindow(root);
        const QList<QWidget *> links = text->linkAreas();
        QCOMPARE(links.size(), 2);
        QVERIFY(!links.at(1)->mask().isEmpty());
        QVERIFY(links.at(1)->x() < links.at(0)->x());
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), links.at(0));
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), links.at(1));
    }

    void returnInTheLastFieldGoesToTheMainButton_data()
    {
        QTest::addColumn<QString>("main");       // the main button: named, disabled or none
        QTest::addColumn<QString>("resigned");   // where the keyboard is after Return
        QTest::addColumn<QString>("next");       // after Tab
        QTest::addColumn<QString>("previous");   // after Return again and Shift-Tab
        QTest::newRow("named") << u"named"_s << u"save"_s << u"other"_s << u"second"_s;
        // No control takes it: the window holds it, and Tab goes on from
        // the field, not from the top.
        QTest::newRow("named-but-disabled") << u"disabled"_s << u"window"_s << u"other"_s << u"first"_s;
        QTest::newRow("none-named") << u"none"_s << u"window"_s << u"save"_s << u"first"_s;
    }

    void returnInTheLastFieldGoesToTheMainButton()
    {
        QFETCH(QString, main);
        QFETCH(QString, resigned);
        QFETCH(QString, next);
        QFETCH(QString, previous);
        auto *root = new UIViewController;
        root->setObjectName(u"screen"_s);
        button(root, u"top"_s, {10, 10, 100, 30});
        UITextField *first = field(root, u"first"_s, {10, 60, 300, 40});
        UITextField *second = field(root, u"second"_s, {10, 120, 300, 40});
        first->setDelegate(&m_resigning);
        second->setDelegate(&m_resigning);
        UIButton *save = button(root, u"save"_s, {10, 180, 300, 44});
        button(root, u"other"_s, {10, 240, 300, 44});
        if (main != u"none")
            KeyboardAccess::setMainButton(root, save);
        save->setEnabled(main != u"disabled");
        int presses = 0;
        QObject::connect(save, &QAbstractButton::clicked, [&presses] { ++presses; });
        showWindow(root);
        second->setFocus(Qt::TabFocusReason);
        QVERIFY(second->isFirstResponder());

        const auto where = [this] {
            QWidget *focus = QApplication::focusWidget();
            return focus == m_window.get() ? u"window"_s : focusName();
        };
        press(Qt::Key_Return);
        QVERIFY(!second->isFirstResponder());
        QCOMPARE(where(), resigned);
        QCOMPARE(presses, 0);
        press(Qt::Key_Tab);
        QCOMPARE(where(), next);
        // And back: the keyboard is never nowhere, and Shift-Tab goes back
        // from the field too.
        second->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        QVERIFY(QApplication::focusWidget());
        press(Qt::Key_Backtab);
        QCOMPARE(where(), previous);
        QCOMPARE(presses, 0);
    }

    // Filled from code only (a picker's answer): no stop for Tab, no focus
    // from a click; the control that fills it is the stop.
    void fieldsFilledFromCodeAreNoStop()
    {
        auto *root = new UIViewController;
        UITextField *code = field(root, u"code"_s, {10, 10, 64, 40});
        code->setReadOnly(true);
        button(root, u"picker"_s, {80, 10, 40, 40});
        field(root, u"phone"_s, {130, 10, 200, 40});
        showWindow(root);
        QCOMPARE(tabThrough(3), (QStringList{u"picker"_s, u"phone"_s, u"picker"_s}));
        QTest::mouseClick(code, Qt::LeftButton);
        QCOMPARE(focusName(), u"picker"_s);
        // Made editable again, it is a field like any other.
        code->setReadOnly(false);
        QCOMPARE(tabThrough(3), (QStringList{u"phone"_s, u"code"_s, u"picker"_s}));
    }

    // A list headed by its search field: the field, then the rows.
    void listComesAfterItsHeader()
    {
        auto *root = new UIViewController;
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        TextRows rows;
        auto *table = new UITableView(root);
        table->setObjectName(u"table"_s);
        table->registerClass<UITableViewCell>(u"row"_s);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        UITextField *search = field(nullptr, u"search"_s, {0, 0, 375, 44});
        search->setFixedHeight(44);
        table->setTableHeaderView(search);
        layout->addWidget(table);
        showWindow(root);
        QCOMPARE(tabThrough(2), (QStringList{u"search"_s, u"table"_s}));
        QCOMPARE(tabThrough(1, Qt::Key_Backtab), QStringList{u"search"_s});
    }

    // A search field and its results, the field above the list or heading
    // it: Down goes into the results on the first row, Up from there back
    // to the field, and Return in the field picks the first row; typed text
    // is left as it was, and the ring shows where the keyboard is.
    void searchFieldLeadsIntoItsResults_data()
    {
        QTest::addColumn<QString>("field"); // "above" the list, or "heading" it
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("current"); // the list's current row; -1: none
        QTest::addColumn<QList<int>>("tapped");
        const QList<int> none;
        for (const QString &field : {u"above"_s, u"heading"_s}) {
            const auto row = [&field](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(field + u'-' + QLatin1String(name)));
            };
            row("down") << field << u"op"_s << 3 << QList<int>{Qt::Key_Down} << u"table"_s << 0 << none;
            row("down-down") << field << u"op"_s << 3 << QList<int>{Qt::Key_Down, Qt::Key_Down} << u"table"_s << 1
                             << none;
            row("down-up") << field << u"op"_s << 3 << QList<int>{Qt::Key_Down, Qt::Key_Up} << u"search"_s << 0 << none;
            row("down-down-up") << field << u"op"_s << 3 << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}
                                << u"table"_s << 0 << none;
            row("down-down-up-up") << field << u"op"_s << 3
                                   << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up} << u"search"_s << 0
                                   << none;
            row("tab-up") << field << u"op"_s << 3 << QList<int>{Qt::Key_Tab, Qt::Key_Up} << u"search"_s << 0 << none;
            row("down-nothing-typed") << field << QString() << 3 << QList<int>{Qt::Key_Down} << u"table"_s << 0 << none;
            row("down-no-rows") << field << u"op"_s << 0 << QList<int>{Qt::Key_Down} << u"search"_s << -1 << none;
            row("return") << field << u"op"_s << 3 << QList<int>{Qt::Key_Return} << u"table"_s << 0 << QList<int>{0};
            row("enter") << field << u"op"_s << 3 << QList<int>{Qt::Key_Enter} << u"table"_s << 0 << QList<int>{0};
            row("down-up-return") << field << u"op"_s << 3 << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}
                                  << u"table"_s << 0 << QList<int>{0};
            row("down-down-return") << field << u"op"_s << 3 << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}
                                    << u"table"_s << 1 << QList<int>{1};
            row("return-nothing-typed") << field << QString() << 3 << QList<int>{Qt::Key_Return} << u"search"_s << -1
                                        << none;
            row("return-no-rows") << field << u"op"_s << 0 << QList<int>{Qt::Key_Return} << u"search"_s << -1 << none;
        }
    }

    void searchFieldLeadsIntoItsResults()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, rows);
        QFETCH(QList<int>, keys);
        QFETCH(QString, focus);
        QFETCH(int, current);
        QFETCH(QList<int>, tapped);
        auto *root = new UIViewController;
        auto *layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        TextRows results;
        results.rows = rows;
        auto *table = new UITableView(root);
        table->setObjectName(u"table"_s);
        table->registerClass<UITableViewCell>(u"row"_s);
        table->setDataSource(&results);
        table->setDelegate(&results);
        UITextField *search = ::field(nullptr, u"search"_s, {0, 0, 375, 44});
        search->setFixedHeight(44);
        if (field == u"heading")
            table->setTableHeaderView(search);
        else
            layout->addWidget(search);
        layout->addWidget(table);
        KeyboardAccess::setSearchResults(search, table);
        showWindow(root);
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), u"search"_s);
        QTest::keyClicks(search, typed);

        for (int key : std::as_const(keys))
            press(Qt::Key(key));
        QCOMPARE(focusName(), focus);
        QCOMPARE(table->currentRow() ? table->currentRow()->row : -1, current);
        QCOMPARE(results.tapped, tapped);
        // Typing goes on where it was left.
        QCOMPARE(search->text(), typed);
        QVERIFY(!search->hasSelectedText());
        QCOMPARE(search->cursorPosition(), typed.size());
        QWidget *ringed = m_window->focusRing()->target();
        if (focus == u"table")
            QCOMPARE(ringed, table->currentCell());
        else
            QVERIFY(ringed && (ringed == search || ringed->isAncestorOf(search)));
    }

    // Tab walks a row of choices past the chosen one: leaving the row
    // brings the chosen one back into view.
    void rowOfChoicesShowsTheChosenWhenLeft_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("first-chosen-left-forwards") << 0 << Qt::Key_Tab;
        QTest::newRow("middle-chosen-left-forwards") << 4 << Qt::Key_Tab;
        QTest::newRow("last-chosen-left-backwards") << 9 << Qt::Key_Backtab;
    }

    void rowOfChoicesShowsTheChosenWhenLeft()
    {
        QFETCH(int, chosen);
        QFETCH(Qt::Key, key);
        auto *root = new UIViewController;
        button(root, u"above"_s, {10, 10, 100, 30});
        auto *row = new UIHorizontalScrollView(root);
        row->setGeometry(0, 60, 375, 80);
        QList<UIButton *> days;
        for (int i = 0; i < 10; ++i) {
            // A cell holding its button, as the date strip's are.
            auto *cell = new QWidget;
            cell->setGeometry(10 + i * 110, 10, 100, 60);
            UIButton *day = button(cell, u"day%1"_s.arg(i), {0, 0, 100, 60});
            Accessibility::setChoice(day);
            day->setSelectedState(i == chosen);
            row->addSubview(cell);
            days << day;
        }
        row->setContentSize(QSizeF(10 + 10 * 110, 80));
        button(root, u"below"_s, {10, 200, 100, 30});
        showWindow(root);
        const bool forwards = key == Qt::Key_Tab;
        (forwards ? m_window->findChild<QWidget *>(u"above"_s) : m_window->findChild<QWidget *>(u"below"_s))
            ->setFocus(Qt::TabFocusReason);
        // Through the whole row, which scrolls along to its far end.
        for (int i = 0; i < 10; ++i)
            press(key);
        QCOMPARE(focusName(), forwards ? u"day9"_s : u"day0"_s);
        QVERIFY(!frameInWindow(row).contains(frameInWindow(days.at(forwards ? 0 : 9))));
        press(key);
        QCOMPARE(focusName(), forwards ? u"below"_s : u"above"_s);
        QVERIFY2(frameInWindow(row).contains(frameInWindow(days.at(chosen))),
                 qPrintable(u"the chosen one is at %1"_s.arg(frameInWindow(days.at(chosen)).x())));
    }

    void focusReturnsThroughLayersThatWentFirst_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("confirmable");   // the overlay's main button takes the keyboard
        QTest::addColumn<QString>("expected");
        // A reason overlay confirmed: the activity layer comes, the overlay
        // goes, then the activity layer, then a failure's alert is answered.
        QTest::newRow("activity-then-alert") << u"activity"_s << true << u"cancel"_s;
        QTest::newRow("activity-then-alert-window-held") << u"activity"_s << false << u"cancel"_s;
        // The alert comes while the overlay still shows, which goes at once.
        QTest::newRow("alert-under-the-going-overlay") << u"alert"_s << true << u"cancel"_s;
        QTest::newRow("alert-under-the-going-overlay-window-held") << u"alert"_s << false << u"cancel"_s;
        // The control is gone meanwhile: the keyboard is not left nowhere.
        QTest::newRow("control-gone") << u"gone"_s << true << u"top"_s;
    }

    void focusReturnsThroughLayersThatWentFirst()
    {
        QFETCH(QString, road);
        QFETCH(bool, confirmable);
        QFETCH(QString, expected);
        auto *root = new UIViewController;
        button(root, u"top"_s, {10, 10, 100, 30});
        QPointer<UIButton> cancel = button(root, u"cancel"_s, {10, 300, 100, 30});
        showWindow(root);
        press(Qt::Key_Tab);
        cancel->setFocus(Qt::TabFocusReason);

        auto *overlay = new QWidget;
        overlay->setGeometry(m_window->rect());
        UITextField *reason = field(overlay, u"reason"_s, {10, 400, 300, 40});
        UIButton *confirm = button(overlay, u"confirm"_s, {10, 460, 300, 44});
        KeyboardAccess::setMainButton(overlay, confirm);
        confirm->setEnabled(confirmable);
        m_window->addSubview(overlay);
        reason->becomeFirstResponder();
        QCOMPARE(focusName(), u"reason"_s);
        reason->resignFirstResponder();

        auto *alert = new UIAlertController(QString(), u"Failed"_s);
        alert->addAction({u"Okay"_s, UIAlertAction::Style::Cancel, {}});
        if (road == u"alert") {
            root->present(alert, false);
            overlay->setParent(nullptr);
        } else {
            auto *activity = new QWidget;
            activity->setGeometry(m_window->rect());
            m_window->addSubview(activity);
            activity->setFocus();
            overlay->setParent(nullptr);
            if (road == u"gone")
                delete cancel;
            activity->setParent(nullptr);
            delete activity;
            root->present(alert, false);
        }
        delete overlay;
        QVERIFY2(alert->isAncestorOf(QApplication::focusWidget()), qPrintable(focusName()));
        press(Qt::Key_Escape);
        QVERIFY(UIAlertController::presentedAlerts(m_window.get()).isEmpty());
        QCOMPARE(focusName(), expected);
    }

    // Another window takes the keyboard and gives it back, at several
    // moments. Qt gives it back to the control that had it, if that still
    // shows; else it would give it to the first control of its own chain,
    // the one made first (here the segment, low on the screen), and Tab
    // would go on from there. The window places it instead, as it would have
    // (held by the window, a wait, or the screen's first control while the
    // keyboard is in use), so the first Tab, once a wait on top has gone,
    // reaches what it reaches when nothing was taken.
    void keyboardGivenBackLandsWhereTheWindowWouldPutIt_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<bool>("keysInUse");
        QTest::addColumn<QString>("landsOn");
        QTest::addColumn<QString>("firstTab");
        QTest::newRow("nothing-holds-it") << u"nothing"_s << false << u"window"_s << u"menu"_s;
        QTest::newRow("a-control-holds-it") << u"control"_s << true << u"middle"_s << u"segment"_s;
        QTest::newRow("a-click-put-it-on-a-control") << u"clicked"_s << false << u"middle"_s << u"segment"_s;
        QTest::newRow("wait-over-nothing") << u"wait"_s << false << u"wait"_s << u"menu"_s;
        QTest::newRow("wait-over-nothing-keys-in-use") << u"wait"_s << true << u"wait"_s << u"middle"_s;
        QTest::newRow("wait-over-a-control") << u"wait-over-control"_s << true << u"middle"_s << u"segment"_s;
        QTest::newRow("alert") << u"alert"_s << true << u"alertAction_0"_s << u"alertAction_1"_s;
        QTest::newRow("overlay") << u"overlay"_s << true << u"reason"_s << u"confirm"_s;
        QTest::newRow("clicked-control-deleted") << u"deleted"_s << false << u"window"_s << u"menu"_s;
        QTest::newRow("control-deleted-under-a-wait") << u"deleted-under-wait"_s << true << u"wait"_s << u"segment"_s;
        QTest::newRow("control-hidden") << u"hidden"_s << true << u"menu"_s << u"segment"_s;
    }

    void keyboardGivenBackLandsWhereTheWindowWouldPutIt()
    {
        QFETCH(QString, moment);
        QFETCH(bool, keysInUse);
        QFETCH(QString, landsOn);
        QFETCH(QString, firstTab);
        // Once as it stands, once given back by another window meanwhile.
        QStringList reached;
        for (const bool givenBack : {false, true}) {
            cleanup();
            init();
            auto *root = new UIViewController;
            // Made first, shown last: Qt's chain finds it first.
            button(root, u"segment"_s, {10, 400, 100, 30});
            button(root, u"menu"_s, {10, 10, 100, 30});
            QPointer<UIButton> middle = button(root, u"middle"_s, {10, 200, 100, 30});
            showWindow(root);

            // Nothing holds the keyboard (what held it went), or a control
            // clicked, or one reached by keys.
            if (moment == u"nothing" || moment == u"wait")
                m_window->clearFocus();
            else if (moment == u"clicked" || moment == u"deleted")
                QTest::mouseClick(middle, Qt::LeftButton);
            else
                middle->setFocus(Qt::TabFocusReason);
            m_window->setKeyboardInUse(keysInUse);
            QPointer<QWidget> wait;
            if (moment.startsWith(u"wait") || moment == u"deleted-under-wait") {
                wait = new WaitLayer(m_window->rect());
                m_window->addSubview(wait);
            } else if (moment == u"alert") {
                auto *alert = new UIAlertController(QString(), u"Delete the draft?"_s);
                alert->addAction({u"Keep"_s, UIAlertAction::Style::Cancel, {}});
                alert->addAction({u"Delete"_s, UIAlertAction::Style::Destructive, {}});
                root->present(alert, false);
            } else if (moment == u"overlay") {
                auto *overlay = new QWidget;
                overlay->setGeometry(m_window->rect());
                UITextField *reason = field(overlay, u"reason"_s, {10, 400, 300, 40});
                button(overlay, u"confirm"_s, {10, 460, 300, 44});
                m_window->addSubview(overlay);
                reason->becomeFirstResponder();
            }
            const auto meanwhile = [&] {
                if (moment.startsWith(u"deleted"))
                    delete middle;
                else if (moment == u"hidden")
                    middle->hide();
            };
            if (givenBack) {
                QVERIFY(takeKeyboardAwayAndBack(m_window.get(), meanwhile));
                QCOMPARE(focusName(), landsOn);
            } else {
                meanwhile();
            }
            if (wait) {
                // As a wait ends: out of the window, then gone.
                wait->hide();
                wait->setParent(nullptr);
                delete wait;
            }
            press(Qt::Key_Tab);
            reached << focusName();
        }
        QCOMPARE(reached, QStringList({firstTab, firstTab}));
    }

    // A reload while the list has the keyboard (search results answering
    // the latest text) lays the current row out in another cell of the
    // pool: the ring goes round that cell, not the one that went back.
    void ringFollowsTheCurrentRowIntoItsNewCell_data()
    {
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("same-rows") << 3;
        QTest::newRow("more-rows") << 5;
    }

    void ringFollowsTheCurrentRowIntoItsNewCell()
    {
        QFETCH(int, rowsAfter);
        auto *root = new UIViewController;
        ButtonRows rows;
        rows.rows = 3;
        auto *table = new UITableView(root);
        table->registerClass<UITableViewCell>(u"row"_s);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        table->setGeometry(0, 40, 375, 400);
        showWindow(root);
        table->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Home);
        QCOMPARE(table->currentRow(), IndexPath(0, 0));
        UITableViewCell *before = table->currentCell();
        FocusRing *ring = m_window->focusRing();
        QCOMPARE(ring->target(), before);

        rows.rows = rowsAfter;
        table->reloadData();
        QCOMPARE(table->currentRow(), IndexPath(0, 0));
        UITableViewCell *after = table->currentCell();
        QVERIFY(after && after->isVisible());
        // The pool hands the row its last cell back, not its own.
        QVERIFY(after != before);
        QCOMPARE(ring->target(), after);
        QCOMPARE(ring->ringRect(), frameInWindow(after).adjusted(-FocusRing::reach, -FocusRing::reach, FocusRing::reach,
                                                                 FocusRing::reach)
                                       & frameInWindow(table->viewport()));
    }

    // A control partly out of its scroll view's reach (here: wider than the
    // window) keeps its ring inside what shows.
    void ringStaysWithinWhatShows()
    {
        auto *root = new UIViewController;
        UIButton *wide = button(root, u"wide"_s, {-20, 100, 500, 40});
        showWindow(root);
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), wide);
        const QRect ring = m_window->focusRing()->ringRect();
        QVERIFY(m_window->rect().contains(ring));
        QCOMPARE(ring.left(), 0);
        QCOMPARE(ring.top(), 100 - FocusRing::reach);
    }
};

QTEST_MAIN(tst_KeyboardAccess)
#include "tst_KeyboardAccess.moc"
