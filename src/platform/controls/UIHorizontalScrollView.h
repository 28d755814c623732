#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class QVariantAnimation;
class QTimer;

// A scroll view for rows laid out by hand: subviews keep the absolute frames
// they are given, in content coordinates; the content size sets how far the
// row scrolls; the content offset is the content point at the view's top
// left. Scrolls by dragging (a drag that starts on a button cancels its
// press), by the wheel (a vertical wheel moves a row that only scrolls
// sideways) and from code, at once or animated. The view clips its content;
// a thin indicator shows the horizontal position while the row moves or the
// pointer is over it.
//
// The subviews are children of contentView(); look them up with subviews(),
// which leaves out the view's own helpers (shadows, overlays).
class UIHorizontalScrollView : public QWidget
{
    Q_OBJECT
public:
    explicit UIHorizontalScrollView(QWidget *parent = nullptr);
    ~UIHorizontalScrollView() override;

    // The content's children, back to front.
    [[nodiscard]] QList<QWidget *> subviews() const;
    // Moves view into the content, on top of the others, at its frame.
    void addSubview(QWidget *view);
    void bringSubviewToFront(QWidget *view);
    // Takes view out of the content at once and deletes it later, so a
    // subview may be removed from one of its own button's handlers.
    void removeSubview(QWidget *view);
    void removeAllSubviews();
    [[nodiscard]] QWidget *contentView() const { return m_content; }

    [[nodiscard]] QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF &size);

    [[nodiscard]] QPointF contentOffset() const { return m_contentOffset; }
    // Any offset is taken as given (no clamping), as the platform does; an
    // animated change can be overtaken by a later call.
    void setContentOffset(const QPointF &offset, bool animated = false);
    // The offset range that keeps content under the whole view: 0 to
    // content size minus bounds, never below 0.
    [[nodiscard]] QPointF maximumContentOffset() const;
    // The nearest offset at which rect (content coordinates) is visible:
    // unchanged when it already is; else the rect's near edge aligned with
    // the view's edge it lies beyond (its start edge when it is larger than
    // the view); then kept within 0 and maximumContentOffset().
    [[nodiscard]] QPointF contentOffsetToShow(const QRectF &rect) const;
    void scrollRectToVisible(const QRectF &rect, bool animated);

    [[nodiscard]] bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows);
    // The indicator's frame in the view, or an empty rectangle when the
    // content does not scroll sideways or the indicator is off.
    [[nodiscard]] QRectF horizontalIndicatorFrame() const;

    [[nodiscard]] bool isDragging() const { return m_dragging; }

    static constexpr int animationDurationMs = 300;

signals:
    void contentOffsetChanged(const QPointF &offset);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(UIHorizontalScrollView)

    void applyOffset(const QPointF &offset);
    void layoutContent();
    void watchTree(QWidget *root);
    void showIndicatorFor(int ms);
    void updateIndicator();
    bool handleMouse(QWidget *target, QEvent *event);
    bool handleWheel(QWheelEvent *event);
    [[nodiscard]] static bool isHelper(const QObject *object);

    QWidget *m_content = nullptr;
    QWidget *m_indicator = nullptr;
    QTimer *m_indicatorTimer = nullptr;
    QVariantAnimation *m_animation = nullptr;
    QSizeF m_contentSize;
    QPointF m_contentOffset;
    bool m_showsHorizontalIndicator = true;
    bool m_hovered = false;

    // A press that may turn into a drag.
    QPointer<QWidget> m_pressTarget;
    QPointF m_pressGlobal;
    QPointF m_pressOffset;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_sendingCancel = false;
};
