/*
 * Holds a plain value type for one row's line: pen width, two colours, three points and a left
 * margin. The owning cell sets start, middle and end from its point before drawing, and it reads
 * the left margin and the width to place that point. draw uses only the points, the colours and
 * the width.
 */
#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

// The vertical line of one timeline row: start→middle above the point in
// frontColor, middle→end below it in backColor.
class Timeline
{
public:
    Timeline() = default;
    Timeline(qreal width, const QColor &frontColor, const QColor &backColor);
    // Delegates with a width of 2.0.
    Timeline(const QColor &frontColor, const QColor &backColor);

    [[nodiscard]] qreal width() const { return m_width; }
    void setWidth(qreal width);                 // 0…20
    [[nodiscard]] QColor frontColor() const { return m_frontColor; }
    void setFrontColor(const QColor &color) { m_frontColor = color; }
    [[nodiscard]] QColor backColor() const { return m_backColor; }
    void setBackColor(const QColor &color) { m_backColor = color; }
    [[nodiscard]] QPointF start() const { return m_start; }
    void setStart(const QPointF &point) { m_start = point; }
    [[nodiscard]] QPointF middle() const { return m_middle; }
    void setMiddle(const QPointF &point) { m_middle = point; }
    [[nodiscard]] QPointF end() const { return m_end; }
    void setEnd(const QPointF &point) { m_end = point; }
    // draw does not use the margin; the cell adds it to half the width to get the point's x.
    [[nodiscard]] qreal leftMargin() const { return m_leftMargin; }
    void setLeftMargin(qreal margin) { m_leftMargin = margin; }

    void draw(QPainter &painter) const;

    // Compares all seven fields, including the three points, so two lines with different positions
    // are not equal.
    friend bool operator==(const Timeline &, const Timeline &) = default;

private:
    qreal m_width = 2.0;
    QColor m_frontColor = Qt::black;
    QColor m_backColor = Qt::black;
    QPointF m_start;
    QPointF m_middle;
    QPointF m_end;
    // With the default width, the point's x becomes 15 + 2/2 = 16.
    qreal m_leftMargin = 15.0;
};
