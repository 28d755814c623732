/*
 * Fits a view's edge lines to its size after each resize. A filter owned by the view watches for
 * resize events. It then redraws each layer sublayer whose name is a ViewBorder so that it spans
 * the new width or height, keeping its thickness.
 */
#include "scenes/Inbox/EdgeLineFitter.h"

#include "kit/ViewBorders.h"
#include "platform/ui/ViewLayer.h"

#include <QEvent>
#include <QWidget>

void EdgeLineFitter::install(QWidget *view)
{
    // A fitter that is a direct child means one is already installed, so each view gets at most
    // one. The view is its parent and deletes it; a null view is ignored.
    if (view && !view->findChild<EdgeLineFitter *>(QString(), Qt::FindDirectChildrenOnly))
        view->installEventFilter(new EdgeLineFitter(view));
}

EdgeLineFitter::EdgeLineFitter(QWidget *view)
    : QObject(view)
{
}

bool EdgeLineFitter::eventFilter(QObject *watched, QEvent *event)
{
    // Always returns false, so the view itself still receives every event, the resize included.
    if (event->type() != QEvent::Resize)
        return false;
    auto *view = qobject_cast<QWidget *>(watched);
    ViewLayer *layer = ViewLayer::existing(view);
    if (!layer)
        return false;
    const qreal w = view->width();
    const qreal h = view->height();
    const QList<LayerItem> items = layer->sublayers();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Sublayers whose names are not ViewBorder values are left untouched.
        const std::optional<ViewBorder> edge = ViewBorder::fromRawValue(items.at(i).name);
        if (!edge)
            continue;
        LayerItem line = items.at(i);
        switch (*edge) {
        case ViewBorder::Left: line.frame = QRectF(0, 0, line.frame.width(), h); break;
        case ViewBorder::Right: line.frame = QRectF(w - line.frame.width(), 0, line.frame.width(), h); break;
        case ViewBorder::Top: line.frame = QRectF(0, 0, w, line.frame.height()); break;
        case ViewBorder::Bottom: line.frame = QRectF(0, h - line.frame.height(), w, line.frame.height()); break;
        }
        // Only lines whose frame actually changed are replaced.
        if (line.frame != items.at(i).frame)
            layer->replaceSublayerAt(i, line);
    }
    return false;
}
