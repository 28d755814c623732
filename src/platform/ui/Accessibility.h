#pragma once

#include <functional>

class QString;
class QWidget;

// How the platform's own widgets meet a screen reader (Qt's accessibility,
// AT-SPI on Linux), as the phone platform's accessibility does:
// - a table row is a list item a screen reader can press (the same as a tap
//   on the row), named after the texts it shows unless it has a name;
// - a table is a list;
// - a widget whose elements are hidden (elementsHidden below) is reported
//   invisible and left out of its parent's children, with all it holds,
//   though it may still be drawn: what lies under a modal layer, or under an
//   open side menu, cannot be reached.
// - a plain widget that takes taps (a dimmed area that closes what lies over
//   it) becomes a named button with that press (setPressAction below).
// Buttons without a visible title get their name from the code that makes
// them (setAccessibleName); a text field falls back to its placeholder.
namespace Accessibility {

// Installs the interfaces above; the window, tables and cells call it, and
// it does its work once.
void install();

// The phone platform's accessibilityElementsHidden.
void setElementsHidden(QWidget *widget, bool hidden);
// True when widget or one of its parents has its elements hidden.
[[nodiscard]] bool elementsHidden(const QWidget *widget);

// A screen reader's press on widget (a plain widget, not a button) runs
// action; the widget is a button named name. The action lives as long as
// the widget.
void setPressAction(QWidget *widget, const QString &name, std::function<void()> action);

// The name a screen reader gives a row: the texts of the labels it shows, in
// reading order, joined by ", ".
[[nodiscard]] QString shownText(const QWidget *widget);

} // namespace Accessibility
