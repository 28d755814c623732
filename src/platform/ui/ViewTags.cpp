/*
 * Keeps an integer tag as a dynamic property on a widget and searches a widget tree for it; null
 * views are ignored by setTag, read as 0 by tag and give nullptr from viewWithTag.
 */
#include "platform/ui/ViewTags.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char *kTagProperty = "zuvelTag";
}

namespace ViewTags {

void setTag(QWidget *view, int tag)
{
    if (view)
        view->setProperty(kTagProperty, tag);
}

int tag(const QWidget *view)
{
    // An unset property reads as an invalid QVariant, whose toInt is 0, so viewWithTag(view, 0)
    // returns the first untagged widget.
    return view ? view->property(kTagProperty).toInt() : 0;
}

QWidget *viewWithTag(QWidget *view, int wanted)
{
    if (!view)
        return nullptr;
    if (tag(view) == wanted)
        return view;
    // Depth first in child order; non-widget children are skipped.
    for (QObject *child : view->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child)) {
            if (QWidget *found = viewWithTag(widget, wanted))
                return found;
        }
    }
    return nullptr;
}

} // namespace ViewTags
