#pragma once

class QLabel;
class QString;
class QWidget;

// A message a screen shows in place of its content: the error of a list
// that failed to load, or the words that stand for an empty one. A screen
// reader hears it where it appears, once: it is announced as it shows, or,
// shown while its screen is not, as the screen shows. Words already heard
// that still show in place of the same content are not said again, unless
// they are the outcome of a wait (a list asked for again that failed
// again): a wait that ends in them is heard ending in them, not in "Done".
namespace ContentMessage {

// Shows view, which lies over content (or stands for it), with label in it
// saying text, and lets a screen reader hear text.
void show(QWidget *view, QLabel *label, const QString &text, const QWidget *content);

} // namespace ContentMessage
