/*
 * Declares the ring widget; scale is a Qt property so an animation can drive it, and every setter
 * repaints at once.
 */
#pragma once

#include <QColor>
#include <QWidget>

// The indicator's ring: a circle outline drawn at a scale about its centre.
class ActivityRingView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal scale READ scale WRITE setScale)
public:
    explicit ActivityRingView(QWidget *parent = nullptr);

    [[nodiscard]] qreal scale() const { return m_scale; }
    // The value is stored as given; zero or less paints nothing.
    void setScale(qreal scale);
    [[nodiscard]] qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width) { m_borderWidth = width; update(); }
    [[nodiscard]] QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color) { m_borderColor = color; update(); }
    [[nodiscard]] qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius) { m_cornerRadius = radius; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(ActivityRingView)

    qreal m_scale = 1.0;
    // Width, colour and radius start at 0, black and 0, so nothing is painted until a positive
    // width is set.
    qreal m_borderWidth = 0.0;
    QColor m_borderColor = Qt::black;
    qreal m_cornerRadius = 0.0;
};
