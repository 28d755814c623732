#pragma once

#include <QColor>
#include <QPointF>

class QPainter;

// The marker of one timeline row. Assigning the diameter or the line width
// after creation clamps it; the initialisers keep their arguments as given.
class TimelinePoint
{
public:
    TimelinePoint() = default;
    TimelinePoint(qreal diameter, qreal lineWidth, const QColor &color, bool filled);
    TimelinePoint(qreal diameter, const QColor &color, bool filled);
    TimelinePoint(const QColor &color, bool filled);

    [[nodiscard]] qreal diameter() const { return m_diameter; }
    void setDiameter(qreal diameter);           // 0…100
    [[nodiscard]] qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal lineWidth);         // 0…20
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    [[nodiscard]] bool isFilled() const { return m_isFilled; }
    void setFilled(bool filled) { m_isFilled = filled; }
    // Top-left corner of the point in the cell's content.
    [[nodiscard]] QPointF position() const { return m_position; }
    void setPosition(const QPointF &position) { m_position = position; }

    // A circle in the square at position with side diameter: stroked in color,
    // filled with color when filled, else with white.
    void draw(QPainter &painter) const;

    friend bool operator==(const TimelinePoint &, const TimelinePoint &) = default;

private:
    qreal m_diameter = 6.0;
    qreal m_lineWidth = 2.0;
    QColor m_color = Qt::black;
    bool m_isFilled = false;
    QPointF m_position;
};
