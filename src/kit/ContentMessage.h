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

// How the words are heard as they show.
enum class Heard {
    // As above: once where they appear, again only as a wait's outcome.
    AsTheyShow,
    // Not now: something that shows with them says the same (an alert
    // telling the failure they stand for). They count as heard.
    Already,
    // As the outcome of what the receiver asked (a try again that failed
    // again), also when no wait came between and they still show.
    AsAnOutcome,
};

// Shows view, which lies over content (or stands for it), with label in it
// saying text, and lets a screen reader hear text.
void show(QWidget *view, QLabel *label, const QString &text, const QWidget *content,
          Heard heard = Heard::AsTheyShow);

} // namespace ContentMessage
