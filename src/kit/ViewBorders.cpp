#include "kit/ViewBorders.h"

#include "kit/AppColors.h"
#include "platform/ui/ViewLayer.h"

#include <QWidget>

namespace ViewBorders {

void addBorder(QWidget *view, ViewBorder vBorder, const QColor &color, qreal width)
{
    if (!view)
        return;
    const qreal W = view->width();
    const qreal H = view->height();
    QRectF frame;
    switch (vBorder) {
    case ViewBorder::Left: frame = QRectF(0, 0, width, H); break;
    case ViewBorder::Right: frame = QRectF(W - width, 0, width, H); break;
    case ViewBorder::Top: frame = QRectF(0, 0, W, width); break;
    case ViewBorder::Bottom: frame = QRectF(0, H - width, W, width); break;
    }
    LayerItem line;
    line.name = vBorder.rawValue();
    line.frame = frame;
    line.backgroundColor = color;
    ViewLayer::of(view)->addSublayer(line);
}

void removeBorder(QWidget *view, ViewBorder border)
{
    ViewLayer *layer = ViewLayer::existing(view);
    if (!layer || layer->sublayers().isEmpty())
        return;
    const qsizetype index = layer->lastIndexOfSublayer(border.rawValue());
    if (index >= 0)
        layer->removeSublayerAt(index);
}

void setCustomShadow(QWidget *view)
{
    if (!view)
        return;
    ViewLayer *layer = ViewLayer::of(view);
    // Views with this shadow fill their bounds: painted from a path, the
    // shadow costs nothing per repaint (an effect would render the view
    // offscreen each time). Set first, so no effect is made in between.
    layer->setShadowPathFollowsBounds(true);
    layer->setShadowColor(AppColors::lightGray());
    layer->setShadowOffset(QPointF(0, 1.0));
    layer->setShadowOpacity(1.0);
    layer->setShadowRadius(1.0);
}

void removeCustomShadow(QWidget *view)
{
    if (!view)
        return;
    ViewLayer *layer = ViewLayer::of(view);
    layer->setShadowColor(Qt::transparent);
    layer->setShadowOffset(QPointF(0, 0));
    layer->setShadowOpacity(0);
    layer->setShadowRadius(0);
}

} // namespace ViewBorders
