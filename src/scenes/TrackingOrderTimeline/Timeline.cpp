/*
 * Builds a timeline line and draws it as two segments in the front and back colours.
 */
#include "scenes/TrackingOrderTimeline/Timeline.h"

#include <algorithm>

#include <QPainter>
#include <QPen>

Timeline::Timeline(qreal width, const QColor &frontColor, const QColor &backColor)
    : m_width(width), m_frontColor(frontColor), m_backColor(backColor)
{
}

Timeline::Timeline(const QColor &frontColor, const QColor &backColor)
    : Timeline(2.0, frontColor, backColor)
{
}

void Timeline::setWidth(qreal width)
{
    // For example, 25 becomes 20 and -1 becomes 0; the constructors store their width without
    // clamping.
    m_width = std::clamp(width, 0.0, 20.0);
}

void Timeline::draw(QPainter &painter) const
{
    // Saving and restoring keeps the two pens from leaking into the caller's painter.
    painter.save();
    painter.setPen(QPen(m_frontColor, m_width));
    painter.drawLine(m_start, m_middle);
    painter.setPen(QPen(m_backColor, m_width));
    painter.drawLine(m_middle, m_end);
    painter.restore();
}
