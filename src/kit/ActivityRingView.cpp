/*
 * Paints the ring as a rounded-rectangle outline kept inside the widget's bounds and scaled about
 * its centre, so animating scale grows it from its middle.
 */
#include "kit/ActivityRingView.h"

#include <QPainter>
#include <QPainterPath>

ActivityRingView::ActivityRingView(QWidget *parent)
    : QWidget(parent)
{
    // Clicks fall through to whatever lies beneath the ring.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ActivityRingView::setScale(qreal scale)
{
    m_scale = scale;
    update();
}

void ActivityRingView::paintEvent(QPaintEvent *)
{
    if (m_borderWidth <= 0 || m_scale <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);
    // The border lies inside the bounds, clipped to the rounded shape.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.setClipPath(clip);
    // A pen straddles its path, so insetting by half the width keeps the stroke inside the clip;
    // width 4 and corner radius 20 draw at radius 18.
    const qreal half = m_borderWidth / 2.0;
    painter.setPen(QPen(m_borderColor, m_borderWidth));
    painter.setBrush(Qt::NoBrush);
    const QRectF inner = QRectF(rect()).adjusted(half, half, -half, -half);
    const qreal radius = std::max(0.0, m_cornerRadius - half);
    painter.drawRoundedRect(inner, radius, radius);
}
