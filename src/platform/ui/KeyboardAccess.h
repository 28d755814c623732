#pragma once

#include <QList>
#include <Qt>

#include <functional>

class QLineEdit;
class QWidget;
class UITableView;

// The phone platform's full keyboard access, once for every screen:
// - Tab and Shift-Tab go round the controls of the top layer in reading
//   order (UIWindow, with focusChain below);
// - a control that takes the keyboard inside a scroll view (a table, a form,
//   a sideways row) is scrolled into view, unless a click put it there;
// - Escape backs out of the top layer: from the focused control outwards,
//   the first widget with an escape action runs it, or the first screen
//   whose accessibilityPerformEscape() answers does (an alert, an open side
//   menu, a stack that can go back or close);
// - Return presses the focused button, as Space does;
// - a search field leads into its list of results and back, as a
//   desktop's combo box or address bar does (setSearchResults below);
// - a window-wide shortcut (F5) of a widget under another layer (an
//   alert, an overlay, an open menu) does nothing: the top layer takes
//   every key;
// - a control that gives up the keyboard (a field's Return or Done) hands
//   it to its screen's main button, so the window never has it nowhere;
// - a sideways row of choices the keyboard leaves scrolls back to the
//   chosen one;
// - while the keyboard is in use (a key pressed since the last click or
//   touch in the window), the focused control shows a ring (FocusRing).
// The window installs it; it does its work once.
namespace KeyboardAccess {

void install();

// The controls Tab reaches inside scope, in reading order: the widgets
// that take Tab, are enabled and shown, and are not under a layer or an
// open menu (Accessibility::elementsHidden), sorted by their place in the
// window: top to bottom in lines, and along each line in the reading
// direction. Widgets side by side (their heights overlap by at least half
// the taller's) form a line; a table's place is where its rows start, below
// its table header, an inline control's where its first line starts. also,
// when it can take the keyboard, is placed in the chain though Tab does not
// reach it.
[[nodiscard]] QList<QWidget *> focusChain(QWidget *scope, QWidget *also = nullptr);

// Gives the keyboard to the first control of scope's focusChain; false
// when it has none.
bool focusFirst(QWidget *scope, Qt::FocusReason reason = Qt::OtherFocusReason);

// Whether widget may keep or take the keyboard where it is now: enabled,
// shown and within reach.
[[nodiscard]] bool canTakeFocus(const QWidget *widget);

// Scrolls every scroll view that holds widget, innermost first, so that
// widget (with a little room for its ring) is in view.
void scrollIntoView(QWidget *widget);

// Escape in or under widget runs action (a full-window overlay's cancel).
// The action lives as long as the widget.
void setEscapeAction(QWidget *widget, std::function<void()> action);

// Backs out from widget outwards, as Escape does; false when nothing
// answered.
bool performEscape(QWidget *widget);

// Marks control as set in running text (a link over its words, maybe on
// two lines, as its mask says): it reads where its first line starts, and
// its ring goes thin along its words (FocusRing).
void setInline(QWidget *control);
[[nodiscard]] bool isInline(const QWidget *control);

// Names button as the main button of holder (a screen or an overlay): the
// one the keyboard goes to when a control in holder gives it up. It lives
// as long as both do.
void setMainButton(QWidget *holder, QWidget *button);
// The main button named by widget or the nearest holder around it, or
// nullptr.
[[nodiscard]] QWidget *mainButton(const QWidget *widget);

// Makes view, a full-window layer with no control of its own (a wait), the
// holder of the keyboard whenever the window has to put it somewhere in
// view: rather than the window itself, view takes it (from code; Tab and
// clicks still pass it by), so that a screen reader hears what it is.
void setHoldsKeyboard(QWidget *view);
[[nodiscard]] bool holdsKeyboard(const QWidget *view);

// Makes list the results of field, the search field above it or heading
// it: Down in the field gives the keyboard to the list, on its first row,
// and Up on that row gives it back to the field, its text and cursor as
// they were; Return in the field, with something typed and a row to pick,
// does what Down and then Return would: the first row takes the keyboard,
// which a screen reader hears, and is tapped. With no row, the keys are the
// field's, as before. It lasts while both do.
void setSearchResults(QLineEdit *field, UITableView *list);
// The list of results of field, or nullptr.
[[nodiscard]] UITableView *searchResults(const QWidget *field);

// widget gives up the keyboard: the main button around it takes it when it
// can; else the window holds it, and Tab goes on from widget's place.
void resignFocus(QWidget *widget);

} // namespace KeyboardAccess
