#include "platform/ui/Accessibility.h"

#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/controls/UITextView.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMovie>
#include <QPicture>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStringList>
#include <QTextDocumentFragment>

#include <algorithm>
#include <optional>
#include <utility>

Q_LOGGING_CATEGORY(lcAccessibility, "zuvel.platform.accessibility", QtInfoMsg)

namespace {

const char kElementsHidden[] = "accessibilityElementsHidden";
const char kChoice[] = "accessibilityChoice";
const char kSingleElement[] = "accessibilitySingleElement";
const char kRole[] = "accessibilityRole";
const char kAnnouncer[] = "accessibilityAnnouncer";
const char kBusy[] = "accessibilityBusy";

quint64 s_told = 0;

// Where what the platform passes on goes instead of Qt's bridge.
Accessibility::Listener s_listener = nullptr;
// The FocusMove scopes alive.
int s_focusMoves = 0;
// On while the platform tells of the focus itself (focusMovedTo).
bool s_telling = false;

// What a focus update is about.
struct FocusTarget
{
    QPointer<QObject> object;
    QAccessible::Id id = 0;
    // The platform's own word: an element its holder stands for (a row of
    // a list that has the keyboard, an alert with no button to take it).
    bool told = false;

    bool operator==(const FocusTarget &other) const { return object == other.object && id == other.id; }
};
// The last focus update held by a FocusMove, and the last one passed on.
std::optional<FocusTarget> s_heldFocus;
FocusTarget s_heardFocus;
// The widget that took the keyboard under a layer, out of a screen
// reader's reach: heard once it is in reach.
QPointer<QWidget> s_unheardFocus;

// What was said during a move of the keyboard, to be said after it.
struct HeldAnnouncement
{
    QPointer<QWidget> widget;
    QString text;
};
QList<HeldAnnouncement> s_heldAnnouncements;
// What was said of a widget under another layer (an alert, an overlay, a
// wait), out of reach: said once it comes in reach, if it still shows.
QList<HeldAnnouncement> s_outOfReach;

// Alerts shown where a screen reader cannot reach them (under a wait, or
// during a move of the keyboard): told once they are in reach.
QList<QPointer<QWidget>> s_alertsNotTold;

FocusTarget focusTargetOf(QAccessibleEvent *event)
{
    QAccessibleInterface *accessible = event->accessibleInterface();
    return {event->object(), accessible ? QAccessible::uniqueId(accessible) : 0, s_telling};
}

// Where the keyboard is to a screen reader while focus has it: the element
// it stands for (a list's current row), else focus itself.
FocusTarget keyboardTarget(QWidget *focus)
{
    QAccessibleInterface *accessible = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    if (!accessible)
        return {};
    QAccessibleInterface *element = accessible->focusChild();
    if (!element)
        element = accessible;
    return {element->object(), QAccessible::uniqueId(element), element != accessible};
}

// Whether target is a widget itself, not an element it stands for or holds.
bool standsForItself(const FocusTarget &target)
{
    auto *widget = qobject_cast<QWidget *>(target.object.data());
    return widget && !target.told && QAccessible::accessibleInterface(target.id) == QAccessible::queryAccessibleInterface(widget);
}

// The widget inside target, a widget that holds the keyboard, that target
// stands for (a list's current row), if any.
std::optional<FocusTarget> elementStoodFor(const FocusTarget &target)
{
    auto *widget = qobject_cast<QWidget *>(target.object.data());
    if (!widget || widget != QApplication::focusWidget() || !standsForItself(target))
        return std::nullopt;
    const FocusTarget element = keyboardTarget(widget);
    auto *inside = qobject_cast<QWidget *>(element.object.data());
    if (!element.told || !inside || !widget->isAncestorOf(inside))
        return std::nullopt;
    return element;
}

enum class Landing { Heard, OutOfReach, Nowhere };

// What a focus update about target says: where the keyboard is, on an
// element that still is, and, for a widget itself, one that holds the
// keyboard (Qt says it also of a widget that lets it go, as it is hidden,
// taken away or deleted) or that the platform names, and shows; or that the
// keyboard is under a layer, out of reach; or nothing.
Landing landingOf(const FocusTarget &target)
{
    QAccessibleInterface *accessible = target.id ? QAccessible::accessibleInterface(target.id) : nullptr;
    if (!accessible)
        return Landing::Nowhere;
    auto *widget = qobject_cast<QWidget *>(target.object.data());
    // An element inside a widget (a link of a page) is its widget's word.
    if (!widget || accessible != QAccessible::queryAccessibleInterface(widget))
        return Landing::Heard;
    if ((!target.told && widget != QApplication::focusWidget()) || !widget->isVisible())
        return Landing::Nowhere;
    return Accessibility::elementsHidden(widget) ? Landing::OutOfReach : Landing::Heard;
}

void passOn(QAccessibleEvent *event)
{
    if (s_listener) {
        s_listener(event);
        return;
    }
    // Qt hands an update to its bridge only while no handler is installed.
    // (It runs a table's model change again then; no table of ours has one.)
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// Passes the focus update on if it says where the keyboard has landed.
void tellFocus(QAccessibleEvent *event, const FocusTarget &target)
{
    switch (landingOf(target)) {
    case Landing::Heard:
        s_heardFocus = target;
        s_unheardFocus = nullptr;
        passOn(event);
        break;
    case Landing::OutOfReach:
        s_unheardFocus = QApplication::focusWidget();
        qCDebug(lcAccessibility) << "focus out of reach on" << target.object.data();
        break;
    case Landing::Nowhere:
        qCDebug(lcAccessibility) << "focus not heard on" << target.object.data();
        break;
    }
}

bool isAlert(const QObject *object)
{
    return qobject_cast<const UIAlertController *>(object) != nullptr;
}

// Tells of the alerts shown meanwhile that a screen reader can reach now,
// as they show; not during a move of the keyboard, whose end tells them
// before where the keyboard landed. One shown and hidden again, or under
// another layer still, is not told.
void tellAlertsInReach()
{
    if (s_focusMoves > 0 || s_alertsNotTold.isEmpty())
        return;
    const QList<QPointer<QWidget>> waiting = std::exchange(s_alertsNotTold, {});
    for (const QPointer<QWidget> &alert : waiting) {
        if (!alert || !alert->isVisible())
            continue;
        if (Accessibility::elementsHidden(alert)) {
            s_alertsNotTold.append(alert);
            continue;
        }
        if (!QAccessible::isActive())
            continue;
        QAccessibleEvent shown(alert.data(), QAccessible::ObjectShow);
        passOn(&shown);
        ++s_told;
    }
}

// Every update Qt has for a screen reader comes here first.
void platformUpdate(QAccessibleEvent *event)
{
    // An alert is read as it shows: where a screen reader can reach it.
    if (event->type() == QAccessible::ObjectShow && QAccessible::isActive() && isAlert(event->object())) {
        auto *alert = static_cast<QWidget *>(event->object());
        if (!s_alertsNotTold.contains(alert))
            s_alertsNotTold.append(alert);
        tellAlertsInReach();
        return;
    }
    // With no screen reader listening there is no one to tell.
    if (event->type() != QAccessible::Focus || !QAccessible::isActive()) {
        passOn(event);
        return;
    }
    const FocusTarget target = focusTargetOf(event);
    if (s_focusMoves > 0) {
        s_heldFocus = target;
        return;
    }
    // A list that takes the keyboard is heard on its current row alone,
    // not first as a list with no row named.
    if (const std::optional<FocusTarget> element = elementStoodFor(target)) {
        if (*element == s_heardFocus)
            return;
        QAccessibleEvent focus(QAccessible::accessibleInterface(element->id), QAccessible::Focus);
        tellFocus(&focus, *element);
        return;
    }
    // The platform tells of a row it has told of already once the list's
    // own focus has been heard as the row.
    if (target.told && target == s_heardFocus)
        return;
    tellFocus(event, target);
}

// The end of a FocusMove: where the keyboard has landed is heard once, as
// the element it is on (a list's row, not the list as a whole); so is a
// keyboard that was out of reach under a layer that has gone.
void tellWhereTheKeyboardLanded()
{
    const std::optional<FocusTarget> held = std::exchange(s_heldFocus, std::nullopt);
    if (!held && !s_unheardFocus)
        return;
    QWidget *focus = QApplication::focusWidget();
    FocusTarget target;
    if (held && !standsForItself(*held) && landingOf(*held) == Landing::Heard)
        target = *held;
    else if (held || s_unheardFocus == focus)
        target = keyboardTarget(focus);
    else
        return;
    if (target == s_heardFocus)
        return;
    QAccessibleInterface *accessible = QAccessible::accessibleInterface(target.id);
    if (!accessible)
        return;
    QAccessibleEvent event(accessible, QAccessible::Focus);
    tellFocus(&event, target);
}

// Reads text out as a notification of widget's window. One per window. A
// notification that comes into view is what a screen reader reads out at
// once (Orca does, over AT-SPI); a change of the focused widget's name or
// description is not: Qt's bridge sends it without the new text, and a
// canvas's name changes are not read.
void say(QWidget *widget, const QString &text)
{
    QWidget *window = widget->window();
    auto *announcer = window->findChild<QWidget *>(QLatin1String(kAnnouncer), Qt::FindDirectChildrenOnly);
    if (!announcer) {
        announcer = new QWidget(window);
        announcer->setObjectName(QLatin1String(kAnnouncer));
        announcer->setAttribute(Qt::WA_TransparentForMouseEvents);
        announcer->setFocusPolicy(Qt::NoFocus);
        // Never drawn; its text is said, not shown.
        announcer->hide();
        Accessibility::setRole(announcer, QAccessible::Notification);
    }
    announcer->setAccessibleName(text);
    QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

// Whether widget lies in a layer of its window that another covers.
bool liesUnderLayer(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *window = qobject_cast<const UIWindow *>(w->parentWidget()))
            return window->isCoveredLayer(w);
    }
    return false;
}

// Says text now, or once widget comes in reach.
void tellAnnouncement(QWidget *widget, const QString &text)
{
    if (liesUnderLayer(widget)) {
        s_outOfReach.append({widget, text});
        return;
    }
    say(widget, text);
}

// Says what was said of widgets out of reach that are in reach now; not
// during a move of the keyboard, whose end says it after where the keyboard
// landed. Words of a widget that no longer shows are dropped.
void tellAnnouncementsInReach()
{
    if (s_focusMoves > 0 || s_outOfReach.isEmpty())
        return;
    const QList<HeldAnnouncement> waiting = std::exchange(s_outOfReach, {});
    for (const HeldAnnouncement &announcement : waiting) {
        if (announcement.widget && announcement.widget->isVisible() && QAccessible::isActive())
            tellAnnouncement(announcement.widget, announcement.text);
    }
}

// The views made modal; few, and mostly none, so that the question below,
// asked of every holder of every widget Tab or a screen reader looks at,
// costs next to nothing.
QList<QPointer<QWidget>> &modalViews()
{
    static QList<QPointer<QWidget>> views;
    return views;
}

// Whether a sibling of widget is a modal view that is not hidden.
bool besideModalView(const QWidget *widget)
{
    QList<QPointer<QWidget>> &views = modalViews();
    // A view deleted as it was (with its parent) is no longer one.
    views.removeIf([](const QPointer<QWidget> &gone) { return !gone; });
    if (views.isEmpty())
        return false;
    const QWidget *parent = widget->parentWidget();
    return parent && std::any_of(views.cbegin(), views.cend(), [widget, parent](const QPointer<QWidget> &view) {
        return view && view != widget && view->parentWidget() == parent && !view->isHidden();
    });
}

// Scrolled or slid out of view: a screen reader is told it does not show.
void markOutOfView(QAccessible::State &state, const QWidget *widget)
{
    if (!state.invisible && Accessibility::isOutOfView(widget))
        state.offscreen = true;
}

// The press a screen reader may give a plain widget; a child of the widget.
class PressAction : public QObject
{
public:
    PressAction(QWidget *widget, std::function<void()> action, QAccessible::Role role)
        : QObject(widget), run(std::move(action)), role(role)
    {
        setObjectName(QStringLiteral("accessibilityPressAction"));
    }
    const std::function<void()> run;
    const QAccessible::Role role;
};

PressAction *pressActionOf(const QWidget *widget)
{
    // PressAction has no meta-object of its own: find it by name and type.
    return dynamic_cast<PressAction *>(
        widget->findChild<QObject *>(QStringLiteral("accessibilityPressAction"), Qt::FindDirectChildrenOnly));
}

// What a label says, rich text read as text, its lines as they are.
QString labelText(const QLabel *label)
{
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

QString plainText(const QLabel *label)
{
    return labelText(label).simplified();
}

bool holdsNoWidget(const QWidget *widget)
{
    const QObjectList &children = widget->children();
    return std::none_of(children.cbegin(), children.cend(), [](const QObject *child) { return child->isWidgetType(); });
}

// Nothing to read or see: a label kept for a text that is not there (an
// order without an address), or a plain widget that holds nothing and is
// named nothing (a coloured dot, a line).
bool showsNothing(QWidget *widget)
{
    if (!widget->accessibleName().isEmpty())
        return false;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return plainText(label).isEmpty() && label->pixmap().isNull() && label->picture().isNull() && !label->movie();
    if (!holdsNoWidget(widget))
        return false;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible && accessible->role() == QAccessible::Client && !pressActionOf(widget)
           && !accessible->state().focusable;
}

// The content of a row that scrolls sideways: its items are read in the
// order they stand, not the order they are stacked in (a chosen day is
// raised above the others).
bool readsLeftToRight(const QWidget *widget)
{
    const auto *row = qobject_cast<const UIHorizontalScrollView *>(widget->parentWidget());
    return row && row->contentView() == widget;
}

// The child widgets a screen reader reaches: Qt's choice for a plain widget,
// without those whose elements are hidden and labels that show nothing.
QList<QWidget *> reachableChildren(const QWidget *widget)
{
    QList<QWidget *> result;
    if (widget->property(kSingleElement).toBool())
        return result;
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || qobject_cast<QMenu *>(child)
            || child->objectName() == QLatin1String("qt_rubberband") || Accessibility::elementsHidden(child)
            || showsNothing(child))
            continue;
        result.append(child);
    }
    if (readsLeftToRight(widget)) {
        std::stable_sort(result.begin(), result.end(),
                         [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
    }
    return result;
}

// A widget that holds others (a screen, a host, a window, a row).
class ContainerAccessible : public QAccessibleWidget
{
public:
    explicit ContainerAccessible(QWidget *widget, QAccessible::Role role = QAccessible::Client)
        : QAccessibleWidget(widget, role)
    {
    }

    int childCount() const override { return int(reachableChildren(widget()).size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> children = reachableChildren(widget());
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        return int(reachableChildren(widget()).indexOf(qobject_cast<QWidget *>(child->object())));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (Accessibility::elementsHidden(widget())) {
            state.invisible = true;
            state.offscreen = true;
        }
        markOutOfView(state, widget());
        // Given the keyboard from code, though Tab and clicks pass it by.
        if (state.focused)
            state.focusable = true;
        if (widget()->property(kBusy).toBool())
            state.busy = true;
        return state;
    }

    QAccessible::Role role() const override
    {
        if (const PressAction *press = pressActionOf(widget()))
            return press->role;
        if (const QVariant role = widget()->property(kRole); role.isValid())
            return QAccessible::Role(role.toInt());
        if (widget()->property(kSingleElement).toBool())
            return QAccessible::StaticText;
        return QAccessibleWidget::role();
    }

    // The name the widget was given (a window: its title), else what it shows.
    QString text(QAccessible::Text kind) const override
    {
        const QString given = QAccessibleWidget::text(kind);
        return kind == QAccessible::Name && given.isEmpty() ? shownName() : given;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressActionOf(widget()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction()) {
            if (PressAction *press = pressActionOf(widget()))
                press->run();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

protected:
    // The name of a widget that was given none: nothing for a plain holder.
    virtual QString shownName() const { return {}; }
};

// A row of a table: one list item whose press is a tap on the row.
class TableCellAccessible : public ContainerAccessible
{
public:
    explicit TableCellAccessible(UITableViewCell *cell)
        : ContainerAccessible(cell, QAccessible::ListItem)
    {
    }

    // The current row is where the keyboard is while its list has it, and
    // the row a press on the list would take: the selected one.
    QAccessible::State state() const override
    {
        QAccessible::State state = ContainerAccessible::state();
        const auto *cell = static_cast<const UITableViewCell *>(widget());
        const UITableView *owner = table();
        const bool current = owner && owner->currentCell() == cell;
        state.selectable = row().has_value();
        state.selected = state.selectable && (cell->isSelected() || current);
        state.focusable = owner && owner->focusPolicy() != Qt::NoFocus && owner->indexPathForCell(cell).has_value();
        state.focused = current && owner->hasFocus();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = ContainerAccessible::actionNames();
        if (row())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            ContainerAccessible::doAction(actionName);
            return;
        }
        if (const std::optional<IndexPath> path = row())
            table()->tapRowAt(*path);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction())
            return {};
        return ContainerAccessible::keyBindingsForAction(actionName);
    }

protected:
    QString shownName() const override { return Accessibility::shownText(widget()); }

private:
    UITableView *table() const
    {
        for (QWidget *parent = widget()->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto *table = qobject_cast<UITableView *>(parent))
                return table;
        }
        return nullptr;
    }

    // The row the cell shows now, when a tap on it selects: a pooled cell
    // shows none.
    std::optional<IndexPath> row() const
    {
        UITableView *owner = table();
        if (!owner || !owner->allowsSelection())
            return std::nullopt;
        return owner->indexPathForCell(static_cast<const UITableViewCell *>(widget()));
    }
};

// A push button: a button whose press is a click; one of a set of choices
// (Accessibility::setChoice) is a radio button, checked while chosen.
class ButtonAccessible : public QAccessibleWidget
{
public:
    explicit ButtonAccessible(QPushButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QAccessible::Role role() const override
    {
        if (Accessibility::isChoice(widget()))
            return QAccessible::RadioButton;
        if (button()->isCheckable())
            return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
        return QAccessible::Button;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            if (!name.isEmpty())
                return name;
            // Our buttons draw their title as it is; Qt's take "&" as the mark of
            // a shortcut letter, and "&&" as an "&".
            if (qobject_cast<const UIButton *>(widget()))
                return button()->text();
            const QString title = button()->text();
            QString shown;
            for (qsizetype i = 0; i < title.size(); ++i) {
                if (title.at(i) == u'&' && ++i == title.size())
                    break;
                shown += title.at(i);
            }
            return shown;
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (Accessibility::isChoice(widget())) {
            state.checkable = true;
            state.checked = static_cast<const UIButton *>(widget())->isSelectedState();
        } else if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->isChecked();
        }
        state.pressed = button()->isDown();
        state.defaultButton = button()->isDefault();
        markOutOfView(state, widget());
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(toggles() ? toggleAction() : pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (!widget()->isEnabled())
            return;
        if (actionName == pressAction() && !toggles())
            button()->click();
        else if (actionName == toggleAction() && toggles())
            button()->toggle();
        else
            QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction() || actionName == toggleAction())
            return {};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    QPushButton *button() const { return static_cast<QPushButton *>(widget()); }
    // A choice is taken by a press; a check box is flipped.
    bool toggles() const { return button()->isCheckable() && !Accessibility::isChoice(widget()); }
};

// A label: text, or an image when it shows one.
class LabelAccessible : public QAccessibleWidget
{
public:
    explicit LabelAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QAccessible::Role role() const override
    {
        if (!label()->pixmap().isNull() || !label()->picture().isNull())
            return QAccessible::Graphic;
        if (label()->movie())
            return QAccessible::Animation;
        return QAccessible::StaticText;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return labelText(label());
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        markOutOfView(state, widget());
        return state;
    }

private:
    const QLabel *label() const { return static_cast<const QLabel *>(widget()); }
};

// A text field that takes no typing: text that is read, as it shows.
class ReadOnlyFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ReadOnlyFieldAccessible(QLineEdit *field)
        : QAccessibleWidget(field, QAccessible::StaticText)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // What it shows: its text, else what stands in for it.
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name || kind == QAccessible::Value) {
            const QString shown = field()->displayText();
            if (!shown.isEmpty())
                return shown;
            if (kind == QAccessible::Name) {
                const QString name = widget()->accessibleName();
                return name.isEmpty() ? field()->placeholderText() : name;
            }
            return {};
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        markOutOfView(state, widget());
        return state;
    }

    // QAccessibleTextInterface: the shown text, nothing to select or move.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return field()->displayText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(field()->displayText().size()); }
    QRect characterRect(int offset) const override
    {
        const QString shown = field()->displayText();
        if (offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics(field()->font());
        const QRect contents = field()->contentsRect();
        const int x = contents.left() + field()->textMargins().left() + metrics.horizontalAdvance(shown.left(offset));
        const QRect local(x, contents.top(), metrics.horizontalAdvance(shown.at(offset)), contents.height());
        return QRect(field()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QLineEdit *field() const { return static_cast<QLineEdit *>(widget()); }
};

// A read-only text with links: read as its sentence; its links are its
// (pressable) children.
class TextViewAccessible : public ContainerAccessible
{
public:
    explicit TextViewAccessible(UITextView *view)
        : ContainerAccessible(view, QAccessible::StaticText)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = ContainerAccessible::state();
        state.readOnly = true;
        return state;
    }

protected:
    QString shownName() const override { return static_cast<UITextView *>(widget())->text(); }
};

// A table: a list, named after its screen's title unless it has a name.
// The row the keyboard is on is its focused child.
class ListAccessible : public ContainerAccessible
{
public:
    explicit ListAccessible(UITableView *table)
        : ContainerAccessible(table, QAccessible::List)
    {
    }

    QAccessibleInterface *focusChild() const override
    {
        const auto *table = static_cast<const UITableView *>(widget());
        if (UITableViewCell *cell = table->hasFocus() ? table->currentCell() : nullptr)
            return QAccessible::queryAccessibleInterface(cell);
        return ContainerAccessible::focusChild();
    }

protected:
    QString shownName() const override
    {
        for (QWidget *parent = widget()->parentWidget(); parent; parent = parent->parentWidget()) {
            auto *screen = qobject_cast<UIViewController *>(parent);
            if (!screen)
                continue;
            if (const QString title = screen->title(); !title.isEmpty())
                return title;
            // A screen in a stack shows its title as a label in the bar.
            if (screen->navigationController()) {
                if (const auto *label = qobject_cast<const QLabel *>(screen->navigationItem()->titleView()))
                    return plainText(label);
            }
            return {};
        }
        return {};
    }
};

// An alert: named by its title (its message when it has none), described
// by its message; nothing under it can be reached meanwhile.
class AlertAccessible : public ContainerAccessible
{
public:
    explicit AlertAccessible(UIAlertController *alert)
        : ContainerAccessible(alert, QAccessible::AlertMessage)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString given = QAccessibleWidget::text(kind);
        if (!given.isEmpty())
            return given;
        const auto *alert = static_cast<const UIAlertController *>(widget());
        if (kind == QAccessible::Name)
            return alert->alertTitle().isEmpty() ? alert->message() : alert->alertTitle();
        if (kind == QAccessible::Description)
            return alert->message();
        return {};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = ContainerAccessible::state();
        state.modal = true;
        return state;
    }
};

QAccessibleInterface *platformFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("UIButton"))
        return new ButtonAccessible(static_cast<UIButton *>(widget));
    if (className == QLatin1String("QPushButton") && !static_cast<QPushButton *>(widget)->menu())
        return new ButtonAccessible(static_cast<QPushButton *>(widget));
    if (className == QLatin1String("QLabel"))
        return new LabelAccessible(static_cast<QLabel *>(widget));
    if (className == QLatin1String("UIAlertController"))
        return new AlertAccessible(static_cast<UIAlertController *>(widget));
    if (className == QLatin1String("UITextField") && static_cast<UITextField *>(widget)->isReadOnly())
        return new ReadOnlyFieldAccessible(static_cast<UITextField *>(widget));
    if (className == QLatin1String("UITextView"))
        return new TextViewAccessible(static_cast<UITextView *>(widget));
    if (className == QLatin1String("UITableViewCell"))
        return new TableCellAccessible(static_cast<UITableViewCell *>(widget));
    if (className == QLatin1String("UITableView"))
        return new ListAccessible(static_cast<UITableView *>(widget));
    if (className == QLatin1String("UIWindow"))
        return new ContainerAccessible(widget, QAccessible::Window);
    // Plain holders of other widgets, and our own widgets Qt does not know.
    if (className == QLatin1String("QWidget"))
        return new ContainerAccessible(widget);
    return nullptr;
}

} // namespace

void Accessibility::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(platformFactory);
        QAccessible::installUpdateHandler(platformUpdate);
        return true;
    }();
    Q_UNUSED(installed)
}

void Accessibility::setElementsHidden(QWidget *widget, bool hidden)
{
    if (!widget || widget->property(kElementsHidden).toBool() == hidden)
        return;
    widget->setProperty(kElementsHidden, hidden);
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent shown(widget, hidden ? QAccessible::ObjectHide : QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    if (QWidget *parent = widget->parentWidget()) {
        QAccessibleEvent reorder(parent, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

void Accessibility::setViewIsModal(QWidget *view, bool modal)
{
    if (!view)
        return;
    QList<QPointer<QWidget>> &views = modalViews();
    views.removeIf([](const QPointer<QWidget> &gone) { return !gone; });
    if (views.contains(view) == modal)
        return;
    if (modal)
        views.append(view);
    else
        views.removeAll(view);
    QWidget *parent = view->parentWidget();
    if (parent && QAccessible::isActive()) {
        // The parent's children a screen reader reaches have changed.
        QAccessibleEvent reorder(parent, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

void Accessibility::setBusy(QWidget *widget, bool busy)
{
    if (!widget || widget->property(kBusy).toBool() == busy)
        return;
    install();
    widget->setProperty(kBusy, busy);
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void Accessibility::setPressAction(QWidget *widget, const QString &name, std::function<void()> action,
                                   QAccessible::Role role)
{
    if (!widget)
        return;
    delete pressActionOf(widget);
    new PressAction(widget, std::move(action), role);
    widget->setAccessibleName(name);
}

void Accessibility::setChoice(UIButton *button)
{
    if (!button || isChoice(button))
        return;
    install();
    button->setProperty(kChoice, true);
    kindChanged(button);
}

bool Accessibility::isChoice(const QWidget *widget)
{
    return widget && widget->property(kChoice).toBool();
}

void Accessibility::choiceChanged(UIButton *button)
{
    if (!isChoice(button) || !QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

void Accessibility::setSingleElement(QWidget *widget, const QString &name)
{
    if (!widget)
        return;
    install();
    const bool was = widget->property(kSingleElement).toBool();
    widget->setProperty(kSingleElement, true);
    widget->setAccessibleName(name);
    if (!was && QAccessible::isActive()) {
        QAccessibleEvent reorder(widget, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

void Accessibility::setRole(QWidget *widget, QAccessible::Role role)
{
    if (!widget)
        return;
    install();
    widget->setProperty(kRole, int(role));
}

void Accessibility::focusMovedTo(QWidget *element)
{
    if (!element || !QAccessible::isActive())
        return;
    install();
    QAccessibleEvent focus(element, QAccessible::Focus);
    {
        const QScopedValueRollback<bool> telling(s_telling, true);
        QAccessible::updateAccessibility(&focus);
    }
    ++s_told;
}

void Accessibility::selectedChanged(QWidget *element)
{
    if (!element || !QAccessible::isActive())
        return;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(element);
    if (!accessible)
        return;
    QAccessibleEvent changed(element, accessible->state().selected ? QAccessible::SelectionAdd
                                                                   : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&changed);
}

void Accessibility::announce(QWidget *widget, const QString &text)
{
    if (!widget || text.isEmpty() || !widget->isVisible() || !QAccessible::isActive())
        return;
    install();
    ++s_told;
    // A screen reader stops what it says as the keyboard moves: what is
    // said during a move is said once the keyboard is heard where it landed.
    if (s_focusMoves > 0) {
        s_heldAnnouncements.append({widget, text});
        return;
    }
    tellAnnouncement(widget, text);
}

Accessibility::FocusMove::FocusMove()
{
    ++s_focusMoves;
}

Accessibility::FocusMove::~FocusMove()
{
    if (--s_focusMoves > 0)
        return;
    // The alert the keyboard lands in is read before the button it lands on.
    tellAlertsInReach();
    tellWhereTheKeyboardLanded();
    // What came in reach with the move, before what was said during it.
    tellAnnouncementsInReach();
    // Not the words of a view that went with the move.
    const QList<HeldAnnouncement> held = std::exchange(s_heldAnnouncements, {});
    for (const HeldAnnouncement &announcement : held) {
        if (announcement.widget && announcement.widget->isVisible() && QAccessible::isActive())
            tellAnnouncement(announcement.widget, announcement.text);
    }
}

void Accessibility::reachChanged()
{
    tellAlertsInReach();
    tellAnnouncementsInReach();
}

Accessibility::Listener Accessibility::setListener(Listener listener)
{
    install();
    return std::exchange(s_listener, listener);
}

quint64 Accessibility::toldCount()
{
    return s_told;
}

bool Accessibility::isOutOfView(const QWidget *widget)
{
    if (!widget || widget->isWindow())
        return false;
    // Every holder cuts what its children show, up to the window.
    QRect shown = widget->rect();
    for (const QWidget *w = widget; !w->isWindow(); w = w->parentWidget()) {
        shown = shown.translated(w->pos()) & w->parentWidget()->rect();
        if (shown.isEmpty())
            return true;
    }
    return false;
}

void Accessibility::kindChanged(QWidget *widget)
{
    if (!widget)
        return;
    // Qt keeps the interface it made first; the next question makes one of
    // the kind the widget calls for now.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    if (!QAccessible::isActive())
        return;
    if (QWidget *parent = widget->parentWidget()) {
        QAccessibleEvent reorder(parent, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

bool Accessibility::elementsHidden(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(kElementsHidden).toBool() || besideModalView(w))
            return true;
        if (const auto *window = qobject_cast<const UIWindow *>(w->parentWidget()))
            return window->isCoveredLayer(w);
    }
    return false;
}

QString Accessibility::shownText(const QWidget *widget)
{
    QStringList texts;
    const QList<QLabel *> labels = widget->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (!label->isVisibleTo(widget))
            continue;
        const QString text = plainText(label);
        if (!text.isEmpty())
            texts.append(text);
    }
    if (!texts.isEmpty())
        return texts.join(QStringLiteral(", "));
    // A row that is one button (the summary's tracking history) is named
    // after what the button says.
    const QList<QAbstractButton *> buttons = widget->findChildren<QAbstractButton *>();
    for (const QAbstractButton *button : buttons) {
        if (!button->isVisibleTo(widget))
            continue;
        const QString text = button->accessibleName().isEmpty() ? button->text().simplified() : button->accessibleName();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QStringLiteral(", "));
}
