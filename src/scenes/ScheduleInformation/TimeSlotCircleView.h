#pragma once

#include "platform/ui/ViewLayer.h"

#include <QWidget>

// One time slot as a small clock face: the slot's span, from its start hour
// to its end hour on a 12-hour dial, painted as a wedge. The face keeps no
// state of its own: the wedge is a shape sublayer that the caller adds to the
// face's layer, and the selected and plain looks are layer properties set on
// the view passed in. Nothing is set at construction; the row that makes a
// face rounds its corners, adds the wedge and applies a look.
class TimeSlotCircleView : public QWidget
{
    Q_OBJECT
public:
    explicit TimeSlotCircleView(QWidget *parent = nullptr);
    explicit TimeSlotCircleView(const QRect &frame, QWidget *parent = nullptr);
    ~TimeSlotCircleView() override;

    // The direction of an hour on the dial, in radians, clockwise on screen
    // from three o'clock: 0 and 12 at the top, 3 at angle 0, 9 at pi.
    [[nodiscard]] virtual qreal degreesToRadians(int values) const;

    // A new wedge from the start hour's direction clockwise to the end hour's
    // (across the top when the end comes before the start; no area when they
    // point the same way), centred in roundView's frame with a radius of half
    // its width, in the selected or plain wedge colours. roundView is not
    // changed and the layer is added nowhere.
    [[nodiscard]] virtual LayerItem constructCAShapeLayer(const QWidget *roundView, int startAngleValue,
                                                          int endAngleValue, bool isEnabled) const;

    // The selected (isEnable) or plain look of a face, applied to slotView:
    // background, 1.0 border and a soft black shadow of radius 5 that only
    // the selected look shows. The shadow follows the view's rounded shape
    // and is painted from a cached bitmap.
    virtual void dropShadow(QWidget *slotView, bool isEnable) const;

    // Recolours every shape sublayer of face's layer with the selected or
    // plain wedge colours (what a press on another slot does).
    static void setWedgeLook(QWidget *face, bool isEnabled);

    [[nodiscard]] static QColor wedgeStrokeColor(bool isEnabled);
    [[nodiscard]] static QColor wedgeFillColor(bool isEnabled);

    static constexpr qreal wedgeLineWidth = 0.5;
    static constexpr qreal borderWidth = 1.0;
    static constexpr qreal selectedShadowOpacity = 0.5;
    static constexpr qreal shadowRadius = 5.0;
    static inline const QString wedgeLayerName = QStringLiteral("timeSlotWedge");

private:
    Q_DISABLE_COPY_MOVE(TimeSlotCircleView)
};
