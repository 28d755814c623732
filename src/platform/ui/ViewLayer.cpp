/*
 * ViewLayer attaches to a widget as a named child QObject and filters the widget's events. On
 * Paint it fills the rounded background before the widget's own painting runs, on Resize it keeps
 * the overlay and a bounds-following shadow path in step, and on ChildAdded it raises the overlay
 * again. Border and sublayers are drawn by a transparent LayerOverlay child that calls back into
 * paintForeground. A shadow goes to a LayerShadowView when a path is set, else to a
 * QGraphicsDropShadowEffect on the widget; each setter ends in update() or updateShadow(), so a
 * change shows at once.
 */
#include "platform/ui/ViewLayer.h"

#include "platform/ui/LayerShadowView.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <algorithm>

// Transparent child that draws the layer's border and sublayers above the
// widget's own content and children.
class LayerOverlay : public QWidget
{
public:
    explicit LayerOverlay(ViewLayer *layer, QWidget *parent)
        : QWidget(parent), m_layer(layer)
    {
        // Transparent to the mouse so clicks reach the widget and its children beneath the
        // overlay, and NoFocus so it never takes the keyboard.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("__layerOverlay"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_layer->paintForeground(painter);
    }

private:
    ViewLayer *m_layer;
};

ViewLayer::ViewLayer(QWidget *view)
    : QObject(view), m_view(view)
{
    // existing() finds the layer by this name among the widget's direct children; with another
    // name, of() would make a second layer on each call.
    setObjectName(QStringLiteral("__layer"));
    // The filter sees the widget's events before the widget handles them, which is what puts the
    // background under the widget's own painting.
    view->installEventFilter(this);
}

// The shadow lives outside the view (in an ancestor), so it goes with the layer.
ViewLayer::~ViewLayer()
{
    delete m_shadowView.data();
}

ViewLayer *ViewLayer::of(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (ViewLayer *layer = existing(widget))
        return layer;
    return new ViewLayer(widget);
}

ViewLayer *ViewLayer::existing(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    return widget->findChild<ViewLayer *>(QStringLiteral("__layer"), Qt::FindDirectChildrenOnly);
}

void ViewLayer::setBackgroundColor(const QColor &color) { m_backgroundColor = color; update(); }
// Only the width can bring the overlay into being; a width set back to 0 leaves the overlay in
// place, painting no border.
void ViewLayer::setBorderWidth(qreal width) { m_borderWidth = width; ensureOverlay(); update(); }
void ViewLayer::setBorderColor(const QColor &color) { m_borderColor = color; update(); }
void ViewLayer::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    // While the shadow follows the bounds, a new radius rebuilds the shadow path as well.
    followBounds();
    update();
}
// Masking turns the shadow off (see the wanted test in updateShadow).
void ViewLayer::setMasksToBounds(bool masks) { m_masksToBounds = masks; updateShadow(); update(); }
void ViewLayer::setShadowColor(const QColor &color) { m_shadowColor = color; updateShadow(); }
void ViewLayer::setShadowOffset(const QPointF &offset) { m_shadowOffset = offset; updateShadow(); }
void ViewLayer::setShadowOpacity(qreal opacity) { m_shadowOpacity = opacity; updateShadow(); }
void ViewLayer::setShadowRadius(qreal radius) { m_shadowRadius = radius; updateShadow(); }
void ViewLayer::setShadowPath(const std::optional<QPainterPath> &path) { m_shadowPath = path; updateShadow(); }

void ViewLayer::setShadowPathFollowsBounds(bool follows)
{
    m_shadowFollowsBounds = follows;
    followBounds();
}

void ViewLayer::followBounds()
{
    if (!m_shadowFollowsBounds)
        return;
    QPainterPath bounds;
    bounds.addRoundedRect(QRectF(m_view->rect()), m_cornerRadius, m_cornerRadius);
    // An unchanged path, as after a resize to the same size or the same radius set again, skips
    // rebuilding the shadow.
    if (m_shadowPath == bounds)
        return;
    m_shadowPath = bounds;
    updateShadow();
}

void ViewLayer::addSublayer(const LayerItem &item)
{
    m_sublayers.append(item);
    ensureOverlay();
    update();
}

// Out-of-range indexes are ignored; the overlay stays even when the last sublayer goes.
void ViewLayer::removeSublayerAt(qsizetype index)
{
    if (index < 0 || index >= m_sublayers.size())
        return;
    m_sublayers.removeAt(index);
    update();
}

void ViewLayer::replaceSublayerAt(qsizetype index, const LayerItem &item)
{
    if (index < 0 || index >= m_sublayers.size())
        return;
    m_sublayers[index] = item;
    update();
}

qsizetype ViewLayer::lastIndexOfSublayer(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    // Searched from the end, so of duplicate names the topmost wins; the empty-name check above
    // means unnamed sublayers are never found.
    for (qsizetype i = m_sublayers.size() - 1; i >= 0; --i) {
        if (m_sublayers.at(i).name == name)
            return i;
    }
    return -1;
}

void ViewLayer::paintForeground(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = m_view->rect();
    // The clip is set only when masking with rounded corners; with radius 0 the overlay's own
    // rectangle already bounds the drawing.
    if (m_masksToBounds && m_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
        painter.setClipPath(clip);
    }
    // Sublayers paint in list order, the first at the bottom; each draws fill, then shape, then
    // border, and the view's own border goes over all of them.
    for (const LayerItem &item : m_sublayers) {
        if (item.backgroundColor.isValid() && item.backgroundColor.alpha() > 0)
            painter.fillRect(item.frame, item.backgroundColor);
        if (item.shape)
            paintShape(painter, item.frame.topLeft(), *item.shape);
        if (item.borderWidth > 0) {
            // A pen is centred on its line, so insetting by half its width keeps the stroke inside
            // the frame: width 2 on a 100×40 frame draws the rectangle at (1,1), 98×38.
            const qreal half = item.borderWidth / 2.0;
            painter.setPen(QPen(item.borderColor, item.borderWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(item.frame.adjusted(half, half, -half, -half));
        }
    }
    if (m_borderWidth > 0) {
        const qreal half = m_borderWidth / 2.0;
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.setBrush(Qt::NoBrush);
        const QRectF rect = bounds.adjusted(half, half, -half, -half);
        if (m_cornerRadius > 0)
            painter.drawRoundedRect(rect, m_cornerRadius, m_cornerRadius);
        else
            painter.drawRect(rect);
    }
}

void ViewLayer::paintShape(QPainter &painter, const QPointF &origin, const LayerShape &shape)
{
    // The path is copied so the fill rule is set without touching the caller's shape.
    QPainterPath path = shape.path;
    path.setFillRule(shape.fillRule);
    painter.save();
    // Translating to the frame's top left lets the path stay in the sublayer's own coordinates.
    painter.translate(origin);
    if (shape.fillColor.isValid() && shape.fillColor.alpha() > 0)
        painter.fillPath(path, shape.fillColor);
    if (shape.strokeColor.isValid() && shape.strokeColor.alpha() > 0 && shape.lineWidth > 0) {
        painter.strokePath(path, QPen(shape.strokeColor, shape.lineWidth, Qt::SolidLine, shape.lineCap,
                                      shape.lineJoin));
    }
    painter.restore();
}

bool ViewLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        // The background is rounded by the corner radius whether or not masksToBounds is set.
        if (m_backgroundColor.isValid() && m_backgroundColor.alpha() > 0) {
            QPainter painter(m_view);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(m_view->rect()), m_cornerRadius, m_cornerRadius);
            painter.fillPath(path, m_backgroundColor);
        }
        break;
    case QEvent::Resize:
        if (m_overlay)
            m_overlay->setGeometry(m_view->rect());
        followBounds();
        break;
    case QEvent::ChildAdded:
        if (m_overlay)
            QTimer::singleShot(0, m_overlay.data(), [overlay = m_overlay] {
                if (overlay)
                    overlay->raise();
            });
        break;
    default:
        break;
    }
    return false;
}

void ViewLayer::update()
{
    if (m_overlay)
        m_overlay->update();
    m_view->update();
    // Every setter that goes through update() emits changed, the shadow setters only when they
    // reach it.
    emit changed();
}

void ViewLayer::updateShadow()
{
    // The shadow shows only with positive opacity, no masking and a visible colour.
    const bool wanted = m_shadowOpacity > 0 && !m_masksToBounds && m_shadowColor.alpha() > 0;
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(m_view->graphicsEffect());
    QColor color = m_shadowColor;
    // Opacity, clamped to 0..1, scales the colour's alpha: alpha 0.5 with opacity 0.4 gives 0.2.
    color.setAlphaF(color.alphaF() * std::clamp(m_shadowOpacity, 0.0, 1.0));
    if (m_shadowPath) {
        // With a path, the drop-shadow effect is removed so the shadow is not cast twice.
        if (effect)
            m_view->setGraphicsEffect(nullptr);
        if (!wanted) {
            // The shadow view is cleared, not deleted, so it can be reused when the shadow
            // returns.
            if (m_shadowView)
                m_shadowView->clearShadow();
            return;
        }
        if (!m_shadowView)
            m_shadowView = new LayerShadowView(m_view);
        m_shadowView->setShadow(*m_shadowPath, color, m_shadowOffset, m_shadowRadius);
        return;
    }
    // Without a path the shadow view is no longer needed; deleting a null QPointer does nothing.
    delete m_shadowView.data();
    if (!wanted) {
        if (effect)
            m_view->setGraphicsEffect(nullptr);
        return;
    }
    // A graphics effect of another kind already on the view is left alone, and then no shadow is
    // set.
    if (!effect && !m_view->graphicsEffect()) {
        effect = new QGraphicsDropShadowEffect(m_view);
        m_view->setGraphicsEffect(effect);
    }
    if (!effect)
        return;
    effect->setColor(color);
    effect->setOffset(m_shadowOffset);
    // The effect's blur radius is taken as twice the layer's shadow radius.
    effect->setBlurRadius(m_shadowRadius * 2.0);
}

void ViewLayer::ensureOverlay()
{
    if (m_overlay)
        return;
    // The overlay is made only once there is something to draw above the content: a positive
    // border width or any sublayer.
    if (m_borderWidth <= 0 && m_sublayers.isEmpty())
        return;
    m_overlay = new LayerOverlay(this, m_view);
    m_overlay->setGeometry(m_view->rect());
    m_overlay->show();
    // Raised so it starts above the children that already exist; later children are handled in
    // eventFilter.
    m_overlay->raise();
}
