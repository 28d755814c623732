#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QScrollBar;
class QTimer;
class QVariantAnimation;

// The phone's scroll indicator for a vertically scrolling view: a thin bar
// drawn over the content's right edge, shown while the view scrolls and
// faded out a moment after it stops. It takes no width from the content and
// no pointer input; the view's hidden scroll bar still holds the position,
// so the wheel, the keys and code scroll as before.
//
//   ScrollIndicator::install(scrollArea);   // once, by the view itself
class ScrollIndicator : public QWidget
{
    Q_OBJECT
public:
    static ScrollIndicator *install(QAbstractScrollArea *area);
    [[nodiscard]] static ScrollIndicator *of(const QAbstractScrollArea *area);

    // Room kept clear at the top and bottom of the track (e.g. a keyboard).
    void setInsets(int top, int bottom);
    // 0 when hidden, 1 when fully shown.
    [[nodiscard]] qreal opacity() const { return m_opacity; }
    // Shows the indicator as a scroll would (and starts the fade-out timer).
    void flash();

    static constexpr int thickness = 3;
    static constexpr int edgeGap = 2;
    static constexpr int minimumLength = 28;
    static constexpr int lingerMs = 700;
    static constexpr int fadeMs = 250;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ScrollIndicator(QAbstractScrollArea *area);
    Q_DISABLE_COPY_MOVE(ScrollIndicator)

    void place();
    void setOpacity(qreal opacity);
    [[nodiscard]] QRect thumbRect() const;

    QPointer<QAbstractScrollArea> m_area;
    QPointer<QScrollBar> m_bar;
    QTimer *m_linger = nullptr;
    QVariantAnimation *m_fade = nullptr;
    qreal m_opacity = 0;
    int m_topInset = 0;
    int m_bottomInset = 0;
};
