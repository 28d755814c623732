#include "platform/ui/KeyboardAccess.h"

#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/table/UITableView.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegion>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>

namespace {

// What the keyboard keeps on a widget is a child of it with a name of its
// own. These classes have no meta-object of their own: found by name and type.
template<typename Kept>
Kept *keptOn(const QWidget *widget, const QString &name)
{
    return dynamic_cast<Kept *>(widget->findChild<QObject *>(name, Qt::FindDirectChildrenOnly));
}

// The escape action of a widget.
class EscapeAction : public QObject
{
public:
    EscapeAction(QWidget *widget, std::function<void()> action)
        : QObject(widget), run(std::move(action))
    {
        setObjectName(name());
    }
    static QString name() { return QStringLiteral("keyboardEscapeAction"); }
    const std::function<void()> run;
};

EscapeAction *escapeActionOf(const QWidget *widget)
{
    return keptOn<EscapeAction>(widget, EscapeAction::name());
}

// A widget that another leads to, kept on the other; Tag tells the kinds
// of lead apart, so that a lookup by name finds its own kind alone.
template<typename Target, typename Tag>
class Lead : public QObject
{
public:
    Lead(QObject *holder, Target *target)
        : QObject(holder), target(target)
    {
        setObjectName(Tag::name());
    }
    static Lead *of(const QWidget *holder) { return keptOn<Lead>(holder, Tag::name()); }
    const QPointer<Target> target;
};

// The main button of a screen or overlay.
struct MainButtonTag
{
    static QString name() { return QStringLiteral("keyboardMainButton"); }
};
using MainButton = Lead<QWidget, MainButtonTag>;

// A search field's list of results; and the field whose results a list
// holds.
struct SearchResultsTag
{
    static QString name() { return QStringLiteral("keyboardSearchResults"); }
};
struct SearchFieldTag
{
    static QString name() { return QStringLiteral("keyboardSearchField"); }
};
using SearchResults = Lead<UITableView, SearchResultsTag>;
using SearchField = Lead<QLineEdit, SearchFieldTag>;

std::optional<IndexPath> firstRowOf(UITableView *list)
{
    for (int section = 0; section < list->numberOfSections(); ++section) {
        if (list->numberOfRowsInSection(section) > 0)
            return IndexPath{section, 0};
    }
    return std::nullopt;
}

// Down in a search field: its list of results takes the keyboard on its
// first row, made current before the list takes the keyboard, so that a
// screen reader hears the list once, as that row.
bool enterSearchResults(QWidget *field)
{
    UITableView *list = KeyboardAccess::searchResults(field);
    if (!list || !KeyboardAccess::canTakeFocus(list))
        return false;
    const std::optional<IndexPath> first = firstRowOf(list);
    if (!first)
        return false;
    list->scrollToRowAt(*first);
    list->setCurrentRow(first);
    list->setFocus(Qt::OtherFocusReason);
    return true;
}

// Up on the first row of a list of results (or on none): back to the
// field, where typing goes on (not Tab's reason, which would select the
// whole text).
bool leaveSearchResults(QWidget *receiver)
{
    auto *list = qobject_cast<UITableView *>(receiver);
    const SearchField *link = list ? SearchField::of(list) : nullptr;
    QLineEdit *field = link ? link->target.data() : nullptr;
    if (!field || !KeyboardAccess::canTakeFocus(field))
        return false;
    const std::optional<IndexPath> current = list->currentRow();
    if (current && current != firstRowOf(list))
        return false;
    field->setFocus(Qt::OtherFocusReason);
    return true;
}

// Return in a search field with something typed: Down, then Return on the
// row it reaches.
bool pickFirstSearchResult(QWidget *receiver, const QKeyEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(receiver);
    if (!field || field->text().isEmpty() || event->isAutoRepeat() || !enterSearchResults(field))
        return false;
    UITableView *list = KeyboardAccess::searchResults(field);
    if (const std::optional<IndexPath> current = list->currentRow()) {
        list->scrollToRowAt(*current);
        list->tapRowAt(*current);
    }
    return true;
}

UIWindow *windowOf(QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    return qobject_cast<UIWindow *>(static_cast<QWidget *>(object)->window());
}

// Scrolls area so that rect (viewport coordinates) is in view, the start of
// a rect larger than the view first.
void scrollAreaToShow(QAbstractScrollArea *area, const QRect &rect)
{
    const QRect view = area->viewport()->rect();
    const auto delta = [](int start, int end, int viewStart, int viewEnd) {
        if (end - start > viewEnd - viewStart || start < viewStart)
            return start - viewStart;
        if (end > viewEnd)
            return end - viewEnd;
        return 0;
    };
    const int dx = delta(rect.left(), rect.right() + 1, view.left(), view.right() + 1);
    const int dy = delta(rect.top(), rect.bottom() + 1, view.top(), view.bottom() + 1);
    if (dx != 0)
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + dx);
    if (dy != 0)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + dy);
}

// Whether item is, or holds, the chosen button of a set of choices.
bool holdsChoice(QWidget *item)
{
    const auto chosen = [](const UIButton *button) {
        return Accessibility::isChoice(button) && button->isSelectedState();
    };
    if (auto *button = qobject_cast<UIButton *>(item); button && chosen(button))
        return true;
    const QList<UIButton *> buttons = item->findChildren<UIButton *>();
    return std::any_of(buttons.cbegin(), buttons.cend(), chosen);
}

// The keyboard went from old to now: a sideways row it left shows its
// chosen item again, which Tab may have scrolled out of view.
void showChoicesOfRowsLeft(QWidget *old, QWidget *now)
{
    for (QWidget *parent = old ? old->parentWidget() : nullptr; parent && !parent->isWindow();
         parent = parent->parentWidget()) {
        auto *row = qobject_cast<UIHorizontalScrollView *>(parent);
        if (!row || (now && row->isAncestorOf(now)))
            continue;
        const QList<QWidget *> items = row->subviews();
        const auto chosen = std::find_if(items.cbegin(), items.cend(), holdsChoice);
        if (chosen != items.cend())
            row->scrollRectToVisible(QRectF((*chosen)->geometry()), false);
    }
}

const char kInline[] = "keyboardInline";
const char kHoldsKeyboard[] = "keyboardHoldsKeyboard";

// Where widget stands in the reading order, in top's coordinates: its frame;
// for a table the part below its table header, where its rows start; for an
// inline control that wraps, its first line.
QRect placeOf(const QWidget *widget, const QWidget *top)
{
    const QRegion shape = KeyboardAccess::isInline(widget) ? widget->mask() : QRegion();
    QRect rect = shape.isEmpty() ? widget->rect() : *shape.begin();
    rect.translate(widget->mapTo(top, QPoint(0, 0)));
    if (const auto *table = qobject_cast<const UITableView *>(widget)) {
        const QWidget *header = table->tableHeaderView();
        if (header && header->isVisibleTo(table)) {
            const int rowsTop = header->mapTo(top, QPoint(0, header->height())).y();
            if (rowsTop > rect.top() && rowsTop <= rect.bottom())
                rect.setTop(rowsTop);
        }
    }
    return rect;
}

// Watches every widget of the application's windows for what the keyboard
// access needs: key presses (Escape, Return on a button, the keyboard being
// in use), clicks and touches (the pointer being in use), and focus coming
// by the keyboard or from code (scrolled into view).
class KeyboardFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(watched, static_cast<QKeyEvent *>(event));
        case QEvent::Shortcut:
            return shortcutOutOfReach(watched);
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            if (UIWindow *window = windowOf(watched))
                window->setKeyboardInUse(false);
            break;
        case QEvent::FocusIn:
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            case Qt::MouseFocusReason:
            case Qt::PopupFocusReason:
            case Qt::ActiveWindowFocusReason:
                break;
            default:
                if (windowOf(watched))
                    KeyboardAccess::scrollIntoView(static_cast<QWidget *>(watched));
                break;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A window-wide shortcut (F5 on a list) is of the layer its widget lies
    // in: under an alert, an overlay or an open menu it does nothing, as no
    // other key reaches there. Qt counts the key as taken all the same.
    static bool shortcutOutOfReach(QObject *watched)
    {
        const auto *shortcut = qobject_cast<QShortcut *>(watched);
        auto *owner = shortcut ? qobject_cast<QWidget *>(shortcut->parent()) : nullptr;
        return owner && windowOf(owner) && Accessibility::elementsHidden(owner);
    }

    static bool keyPress(QObject *watched, QKeyEvent *event)
    {
        UIWindow *window = windowOf(watched);
        if (!window)
            return false;
        // A key press travels from the focused widget up to the window; it
        // is handled once, where it starts.
        auto *receiver = static_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        if (receiver != focus && !(receiver == window && (!focus || focus->window() != window)))
            return false;
        window->setKeyboardInUse(true);
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier)
            return false;
        switch (event->key()) {
        case Qt::Key_Escape:
            return window->performEscape();
        case Qt::Key_Down:
            return enterSearchResults(receiver);
        case Qt::Key_Up:
            return leaveSearchResults(receiver);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (auto *button = qobject_cast<QAbstractButton *>(receiver)) {
                if (!event->isAutoRepeat())
                    button->click();
                return true;
            }
            if (pickFirstSearchResult(receiver, event))
                return true;
            return window->performDefaultAction();
        default:
            return false;
        }
    }
};

} // namespace

void KeyboardAccess::install()
{
    static const bool installed = [] {
        auto *filter = new KeyboardFilter(qApp);
        qApp->installEventFilter(filter);
        QObject::connect(qApp, &QApplication::focusChanged, filter, &showChoicesOfRowsLeft);
        return true;
    }();
    Q_UNUSED(installed)
}

bool KeyboardAccess::canTakeFocus(const QWidget *widget)
{
    if (!widget || !widget->isEnabled() || widget->size().isEmpty())
        return false;
    const QWidget *top = widget->window();
    return (widget == top || widget->isVisibleTo(top)) && !Accessibility::elementsHidden(widget);
}

QList<QWidget *> KeyboardAccess::focusChain(QWidget *scope, QWidget *also)
{
    if (!scope)
        return {};
    const QWidget *top = scope->window();
    struct Place
    {
        QWidget *widget;
        QRect rect;
    };
    QList<Place> places;
    QList<QWidget *> candidates = scope->findChildren<QWidget *>();
    candidates.prepend(scope);
    for (QWidget *widget : std::as_const(candidates)) {
        const bool reached = widget == also || ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
                                                && !widget->focusProxy());
        if (!reached || (widget->isWindow() && widget != top) || !canTakeFocus(widget))
            continue;
        places.append({widget, placeOf(widget, top)});
    }
    std::stable_sort(places.begin(), places.end(), [](const Place &a, const Place &b) {
        return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
    });
    const bool rightToLeft = scope->layoutDirection() == Qt::RightToLeft;
    QList<QWidget *> chain;
    chain.reserve(places.size());
    for (qsizetype start = 0; start < places.size();) {
        // The line of the topmost widget left: those beside it.
        const QRect anchor = places.at(start).rect;
        qsizetype end = start + 1;
        while (end < places.size()) {
            const QRect rect = places.at(end).rect;
            const int overlap = std::min(anchor.bottom(), rect.bottom()) - std::max(anchor.top(), rect.top()) + 1;
            if (2 * overlap < std::max(anchor.height(), rect.height()))
                break;
            ++end;
        }
        std::stable_sort(places.begin() + start, places.begin() + end, [rightToLeft](const Place &a, const Place &b) {
            return rightToLeft ? a.rect.right() > b.rect.right() : a.rect.left() < b.rect.left();
        });
        for (qsizetype i = start; i < end; ++i)
            chain.append(places.at(i).widget);
        start = end;
    }
    return chain;
}

bool KeyboardAccess::focusFirst(QWidget *scope, Qt::FocusReason reason)
{
    const QList<QWidget *> chain = focusChain(scope);
    if (chain.isEmpty())
        return false;
    chain.first()->setFocus(reason);
    return true;
}

void KeyboardAccess::scrollIntoView(QWidget *widget)
{
    if (!widget)
        return;
    // Room for the ring around the widget.
    const int room = FocusRing::reach + 2;
    for (QWidget *parent = widget->parentWidget(); parent && !parent->isWindow(); parent = parent->parentWidget()) {
        if (auto *row = qobject_cast<UIHorizontalScrollView *>(parent)) {
            if (row->contentView()->isAncestorOf(widget)) {
                const QRect rect(widget->mapTo(row->contentView(), QPoint(0, 0)), widget->size());
                row->scrollRectToVisible(QRectF(rect.adjusted(-room, -room, room, room)), false);
            }
        } else if (auto *area = qobject_cast<QAbstractScrollArea *>(parent)) {
            if (area->viewport()->isAncestorOf(widget)) {
                const QRect rect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
                scrollAreaToShow(area, rect.adjusted(-room, -room, room, room));
            }
        }
    }
}

void KeyboardAccess::setEscapeAction(QWidget *widget, std::function<void()> action)
{
    if (!widget)
        return;
    delete escapeActionOf(widget);
    new EscapeAction(widget, std::move(action));
}

bool KeyboardAccess::performEscape(QWidget *widget)
{
    for (QWidget *current = widget; current && !current->isWindow(); current = current->parentWidget()) {
        if (const EscapeAction *escape = escapeActionOf(current)) {
            // The action may take the widget and its action away.
            const std::function<void()> action = escape->run;
            if (action)
                action();
            return true;
        }
        if (auto *screen = qobject_cast<UIViewController *>(current); screen && screen->accessibilityPerformEscape())
            return true;
    }
    return false;
}

void KeyboardAccess::setMainButton(QWidget *holder, QWidget *button)
{
    if (!holder)
        return;
    delete MainButton::of(holder);
    if (button)
        new MainButton(holder, button);
}

QWidget *KeyboardAccess::mainButton(const QWidget *widget)
{
    for (const QWidget *current = widget; current; current = current->parentWidget()) {
        if (const MainButton *main = MainButton::of(current))
            return main->target;
        if (current->isWindow())
            break;
    }
    return nullptr;
}

void KeyboardAccess::setSearchResults(QLineEdit *field, UITableView *list)
{
    if (!field || !list)
        return;
    // Each of the two leads to the other alone.
    if (SearchResults *old = SearchResults::of(field)) {
        if (old->target)
            delete SearchField::of(old->target);
        delete old;
    }
    if (SearchField *old = SearchField::of(list)) {
        if (old->target)
            delete SearchResults::of(old->target);
        delete old;
    }
    new SearchResults(field, list);
    new SearchField(list, field);
}

UITableView *KeyboardAccess::searchResults(const QWidget *field)
{
    const SearchResults *link = field ? SearchResults::of(field) : nullptr;
    return link ? link->target.data() : nullptr;
}

void KeyboardAccess::resignFocus(QWidget *widget)
{
    if (!widget || !widget->hasFocus())
        return;
    QWidget *button = mainButton(widget);
    if (button && button != widget && button->focusPolicy() != Qt::NoFocus && canTakeFocus(button)) {
        button->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (auto *window = qobject_cast<UIWindow *>(widget->window()))
        window->holdFocusAfter(widget);
    else
        widget->clearFocus();
}

void KeyboardAccess::setHoldsKeyboard(QWidget *view)
{
    if (view)
        view->setProperty(kHoldsKeyboard, true);
}

bool KeyboardAccess::holdsKeyboard(const QWidget *view)
{
    return view && view->property(kHoldsKeyboard).toBool();
}

void KeyboardAccess::setInline(QWidget *control)
{
    if (control)
        control->setProperty(kInline, true);
}

bool KeyboardAccess::isInline(const QWidget *control)
{
    return control && control->property(kInline).toBool();
}
