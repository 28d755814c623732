#pragma once

class QWidget;

// Integer tags on widgets, as layouts and forms use them to find a view or to
// tell views apart (a tapped option button reports its tag).
namespace ViewTags {

void setTag(QWidget *view, int tag);
// The tag of view; 0 when none was set.
[[nodiscard]] int tag(const QWidget *view);
// view itself when it has the tag, else the first descendant with it
// (depth first, in child order), else nullptr.
[[nodiscard]] QWidget *viewWithTag(QWidget *view, int tag);

} // namespace ViewTags
