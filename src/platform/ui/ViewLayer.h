#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QWidget;
class LayerOverlay;
class LayerShadowView;

// What a shape sublayer draws: its path filled, then stroked.
struct LayerShape
{
    QPainterPath path;                // in the sublayer's coordinates (origin: its frame's top left)
    QColor fillColor = Qt::black;     // invalid or transparent: no fill
    QColor strokeColor;               // invalid: no stroke
    qreal lineWidth = 1.0;
    Qt::PenCapStyle lineCap = Qt::FlatCap;
    Qt::PenJoinStyle lineJoin = Qt::MiterJoin;
    Qt::FillRule fillRule = Qt::WindingFill;
};

// One sublayer of a view's layer: a rectangle in the view's coordinates with
// an optional fill and border, and for a shape layer a path drawn in it. Edge
// lines and field lines are such sublayers, found again by their name.
struct LayerItem
{
    QString name;
    QRectF frame;
    QColor backgroundColor;   // invalid: no fill
    QColor borderColor;
    qreal borderWidth = 0.0;
    // Set: a shape layer, drawn above its fill and below its border.
    std::optional<LayerShape> shape;

    [[nodiscard]] bool isShapeLayer() const { return shape.has_value(); }
};

// The drawing properties of a widget ("its layer"): background, border,
// corner radius, clipping, drop shadow and plain sublayers. One per widget,
// made on first use and owned by the widget. Painting happens around the
// widget's own painting: the background below it, border and sublayers above.
// A shadow with a path is painted below the widget from a bitmap made once
// per path and look (see setShadowPath); a shadow without one falls back to a
// drop-shadow effect on the widget, which renders the widget offscreen on
// every repaint: a view that fills its bounds should let its shadow follow
// them (setShadowPathFollowsBounds) instead.
class ViewLayer : public QObject
{
    Q_OBJECT
public:
    // The layer of widget, created on first request.
    static ViewLayer *of(QWidget *widget);
    // The layer of widget if it has one, else nullptr.
    [[nodiscard]] static ViewLayer *existing(const QWidget *widget);

    [[nodiscard]] QWidget *view() const { return m_view; }

    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    [[nodiscard]] qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    [[nodiscard]] QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    [[nodiscard]] qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    [[nodiscard]] bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);

    [[nodiscard]] QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color);
    [[nodiscard]] QPointF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QPointF &offset);
    [[nodiscard]] qreal shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(qreal opacity);
    [[nodiscard]] qreal shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(qreal radius);
    // The shadow's shape in the view's coordinates. With a path, the shadow
    // is drawn under the view by a sibling in the nearest ancestor with room
    // for it (stopping at one that clips, such as a scroll view's content),
    // so it may spread past the view's parent; it follows the view's moves
    // and stacking. Without one, the view's own rendering casts it.
    [[nodiscard]] std::optional<QPainterPath> shadowPath() const { return m_shadowPath; }
    void setShadowPath(const std::optional<QPainterPath> &path);
    // While set, the shadow path is the view's bounds rounded by the corner
    // radius, made again whenever the view is resized or the radius changes;
    // cleared, the path set last stays.
    [[nodiscard]] bool shadowPathFollowsBounds() const { return m_shadowFollowsBounds; }
    void setShadowPathFollowsBounds(bool follows);

    [[nodiscard]] const QList<LayerItem> &sublayers() const { return m_sublayers; }
    // Adds on top of the other sublayers.
    void addSublayer(const LayerItem &item);
    void removeSublayerAt(qsizetype index);
    // Replaces the sublayer at index (same position).
    void replaceSublayerAt(qsizetype index, const LayerItem &item);
    // Index of the last (topmost) sublayer with this name, or -1.
    [[nodiscard]] qsizetype lastIndexOfSublayer(const QString &name) const;

    // Paints border and sublayers; used by the overlay that sits above the
    // widget's own content.
    void paintForeground(QPainter &painter) const;

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ViewLayer(QWidget *view);
    ~ViewLayer() override;
    Q_DISABLE_COPY_MOVE(ViewLayer)

    void update();
    void updateShadow();
    void followBounds();
    static void paintShape(QPainter &painter, const QPointF &origin, const LayerShape &shape);
    void ensureOverlay();

    QWidget *m_view;
    QPointer<LayerOverlay> m_overlay;
    QPointer<LayerShadowView> m_shadowView;
    QColor m_backgroundColor;
    qreal m_borderWidth = 0.0;
    QColor m_borderColor = Qt::black;
    qreal m_cornerRadius = 0.0;
    bool m_masksToBounds = false;
    QColor m_shadowColor = Qt::black;
    QPointF m_shadowOffset{0.0, -3.0};
    qreal m_shadowOpacity = 0.0;
    qreal m_shadowRadius = 3.0;
    std::optional<QPainterPath> m_shadowPath;
    bool m_shadowFollowsBounds = false;
    QList<LayerItem> m_sublayers;
};
