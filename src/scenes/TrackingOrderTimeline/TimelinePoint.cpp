/*
 * Builds a timeline point and draws it as a circle, stroked in its colour and filled with that
 * colour or with white. The setters clamp the diameter and the line width.
 */
#include "scenes/TrackingOrderTimeline/TimelinePoint.h"

#include <algorithm>

#include <QPainter>
#include <QPen>

TimelinePoint::TimelinePoint(qreal diameter, qreal lineWidth, const QColor &color, bool filled)
    : m_diameter(diameter), m_lineWidth(lineWidth), m_color(color), m_isFilled(filled)
{
}

// Delegates with a line width of 2.
TimelinePoint::TimelinePoint(qreal diameter, const QColor &color, bool filled)
    : TimelinePoint(diameter, 2.0, color, filled)
{
}

// Delegates with diameter 6 and line width 2.
TimelinePoint::TimelinePoint(const QColor &color, bool filled)
    : TimelinePoint(6.0, 2.0, color, filled)
{
}

void TimelinePoint::setDiameter(qreal diameter)
{
    m_diameter = std::clamp(diameter, 0.0, 100.0);
}

void TimelinePoint::setLineWidth(qreal lineWidth)
{
    m_lineWidth = std::clamp(lineWidth, 0.0, 20.0);
}

void TimelinePoint::draw(QPainter &painter) const
{
    painter.save();
    // Antialiasing smooths the small circle's edge.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, m_lineWidth));
    painter.setBrush(m_isFilled ? m_color : QColor(Qt::white));
    // The position is the top-left corner, so position (16, 26) with diameter 6 gives a circle
    // centred at (19, 29); the pen straddles that outline.
    painter.drawEllipse(QRectF(m_position, QSizeF(m_diameter, m_diameter)));
    painter.restore();
}
