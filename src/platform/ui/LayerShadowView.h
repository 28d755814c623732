#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

// The painted drop shadow of one view whose layer has a shadow path: a
// transparent sibling stacked just under the view (or under the ancestor of
// the view that is its sibling), in the nearest ancestor that has room for
// the shadow or clips its children. The blurred bitmap is made once per path,
// colour, radius and pixel ratio; moving the view only moves this widget.
// Owned by the view's ViewLayer, which deletes it with the view.
class LayerShadowView : public QWidget
{
    Q_OBJECT
public:
    explicit LayerShadowView(QWidget *view);
    ~LayerShadowView() override;

    // color already carries the layer's shadow opacity.
    void setShadow(const QPainterPath &path, const QColor &color, const QPointF &offset, qreal radius);
    // Hidden until the next setShadow.
    void clearShadow();

    // How far the blur spreads past the path for a shadow radius.
    [[nodiscard]] static int blurMargin(qreal radius);
    // The path filled with color and blurred as a layer shadow of that
    // radius, margin on every side, at the given pixel ratio.
    [[nodiscard]] static QImage renderShadow(const QPainterPath &path, const QColor &color, qreal radius,
                                             qreal devicePixelRatio);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(LayerShadowView)

    void follow();
    void watch(const QList<QWidget *> &chain);
    [[nodiscard]] static bool clipsChildren(const QWidget *widget);

    QPointer<QWidget> m_view;
    QList<QPointer<QWidget>> m_watched;
    QPainterPath m_path;
    QColor m_color;
    QPointF m_offset;
    QPointF m_paintOrigin;
    qreal m_radius = 0.0;
    bool m_active = false;
    QImage m_cache;
    qreal m_cacheRatio = 0.0;
    bool m_following = false;
};
