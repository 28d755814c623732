#pragma once

#include <QAccessible>

#include <functional>

class QString;
class QWidget;
class UIButton;

// How the platform's own widgets meet a screen reader (Qt's accessibility,
// AT-SPI on Linux), as the phone platform's accessibility does:
// - a table row is a list item a screen reader can press (the same as a tap
//   on the row), named after the texts it shows unless it has a name; the
//   current row of a list that has the keyboard is the focused item, and
//   it is selected (with a row the list selected by a tap);
// - a table is a list, named after its screen's title unless it has a name;
// - an alert is an alert named by its title (else its message), described
//   by its message, and read as it shows where a screen reader can reach
//   it: one that shows under another layer (a wait) is read once that has
//   gone, as the keyboard lands in it (reachChanged below);
// - a widget scrolled or slid wholly out of its window or scroll view is
//   reported offscreen (not showing);
// - a widget whose elements are hidden (elementsHidden below) is reported
//   invisible and left out of its parent's children, with all it holds,
//   though it may still be drawn: what lies under a modal layer, or under an
//   open side menu, cannot be reached; so are the siblings of a view that
//   is modal (setViewIsModal below), the view itself staying in reach;
// - a plain widget that takes taps (a dimmed area that closes what lies over
//   it) becomes a named button with that press (setPressAction below);
// - a button that is one of a set of choices is a radio button, checked
//   while it is the chosen one (setChoice below);
// - a widget whose parts say one thing together (a strip of icons) is one
//   element named by what they say (setSingleElement below);
// - a plain widget that holds the keyboard (a wait given it from code) is
//   focusable, and busy while it is marked so (setBusy below);
// - a text field that takes no typing is read-only text, read as what it
//   shows;
// - a label that shows nothing (no text, no image) is left out;
// - the items of a row that scrolls sideways are listed left to right,
//   whichever of them is drawn on top;
// - the keyboard is heard where it lands, on a control that shows: Qt's
//   word for a control that lets it go (hidden, taken away or deleted) is
//   not passed on, nor one for a hidden control; a list that takes it is
//   heard as its current row alone; a control that takes it under a layer,
//   out of reach, is heard once the layer goes (a list as its current row);
//   a move through several controls is heard once (FocusMove below), and
//   what is announced during it is read out after it (announce below).
// Buttons without a visible title get their name from the code that makes
// them (setAccessibleName); a text field falls back to its placeholder.
namespace Accessibility {

// Installs the interfaces above; the window, tables and cells call it, and
// it does its work once.
void install();

// The phone platform's accessibilityElementsHidden.
void setElementsHidden(QWidget *widget, bool hidden);
// True when widget or one of its parents has its elements hidden, or lies
// beside a modal view.
[[nodiscard]] bool elementsHidden(const QWidget *widget);

// The phone platform's accessibilityViewIsModal: while view is not hidden,
// its siblings (what it lies over in its parent, added before or after it)
// are out of reach, with all they hold; view and its parent are not.
void setViewIsModal(QWidget *view, bool modal);

// Marks a plain widget busy (a wait that shows itself), or no longer.
void setBusy(QWidget *widget, bool busy);

// A screen reader's press on widget (a plain widget, not a button) runs
// action; the widget is a button (or, with role Link, a link) named name.
// The action lives as long as the widget.
void setPressAction(QWidget *widget, const QString &name, std::function<void()> action,
                    QAccessible::Role role = QAccessible::Button);

// Makes button one of a set of which one is chosen at a time (a day of the
// date strip, a slot of the row): a radio button to a screen reader, checked
// while its selected state is on (UIButton::setSelectedState). Its press is
// a tap. The owner keeps one button of the set selected.
void setChoice(UIButton *button);
[[nodiscard]] bool isChoice(const QWidget *widget);
// Tells a screen reader that a choice was taken or given up; the button
// calls it when its selected state changes.
void choiceChanged(UIButton *button);

// Makes widget, with all it holds, one element to a screen reader: text
// named name (a strip of icons that together tell the progress), or of the
// role setRole gives it.
void setSingleElement(QWidget *widget, const QString &name);

// Makes a plain widget that shows something of its own (a map) an element
// of that role.
void setRole(QWidget *widget, QAccessible::Role role);

// Tells a screen reader that the keyboard is on element now, though its
// holder has the focus (the current row of a list), and that element's
// selected state may have changed with it.
void focusMovedTo(QWidget *element);
void selectedChanged(QWidget *element);

// Tells a screen reader text now, wherever the keyboard is: what changed
// on the screen without the keyboard moving there (the address of the point
// a map came to rest on, and whether it is served). It is read out as a
// notification of widget's window, by an element of the window that shows
// nothing; nothing happens while widget is not shown or no screen reader
// listens. Announced during a move of the keyboard (FocusMove), text is
// read out when the move ends, after where the keyboard landed, if widget
// still shows then: a screen reader cuts short what it says as the focus
// moves. Announced of a widget under another layer of its window (an
// alert, an overlay, a wait), out of reach, text is read out once that
// layer has gone (after where the keyboard then lands), if widget still
// shows then.
void announce(QWidget *widget, const QString &text);

// The layers of a window have changed (UIWindow calls it): an alert that
// showed out of reach is read now if it is in reach, unless a move of the
// keyboard is under way, whose end reads it.
void reachChanged();

// One move of the keyboard, however many controls it passes on its way (an
// alert going and the screen it gave the keyboard back to changing too, an
// answer that ends a wait with an alert): while one lives, what Qt says of
// the focus is held, and when the outermost one ends a screen reader hears
// once where the keyboard is then (a list as its current row), if that
// shows and is not where it last heard it, after the alerts that showed
// meanwhile and are in reach, and then what was announced meanwhile.
class FocusMove
{
public:
    FocusMove();
    ~FocusMove();
    Q_DISABLE_COPY_MOVE(FocusMove)
};

// What the platform passes on to a screen reader goes to listener instead
// of Qt's bridge (a reader in the same process); nullptr gives it back to
// the bridge. Returns the listener before.
using Listener = void (*)(QAccessibleEvent *event);
Listener setListener(Listener listener);

// How many times so far the platform has told a screen reader something
// itself (announce, focusMovedTo, while one listens), rather than through
// a widget's own updates (the focus moving): code that waits on an outcome
// compares it before and after, to know whether the outcome was heard.
[[nodiscard]] quint64 toldCount();

// True when nothing of widget lies within its window: its holders (a scroll
// view, the window) cut all of it away.
[[nodiscard]] bool isOutOfView(const QWidget *widget);

// A widget that reads as another kind of element now (a text field made
// read-only) is made anew for a screen reader.
void kindChanged(QWidget *widget);

// The name a screen reader gives a row: the texts of the labels it shows, in
// reading order, joined by ", "; for a row that shows no label text, the
// titles of its buttons.
[[nodiscard]] QString shownText(const QWidget *widget);

} // namespace Accessibility
