/*
 * Draws a time slot's clock face. Hours become screen angles, a wedge path between two of them
 * becomes a shape layer item that the caller attaches, and the selected or plain look is written
 * straight onto a view's layer. wedgeStrokeColor and wedgeFillColor supply every wedge colour, so
 * a wedge built by constructCAShapeLayer and one recoloured later by setWedgeLook match.
 */
#include "scenes/ScheduleInformation/TimeSlotCircleView.h"

#include "kit/AppColors.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float kDialPi = 3.1415925f; // single precision, just below pi
constexpr double kFullTurn = 2.0 * std::numbers::pi;

} // namespace

TimeSlotCircleView::TimeSlotCircleView(QWidget *parent)
    : QWidget(parent)
{
}

TimeSlotCircleView::TimeSlotCircleView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
}

TimeSlotCircleView::~TimeSlotCircleView() = default;

qreal TimeSlotCircleView::degreesToRadians(int values) const
{
    // Each hour is 30 degrees, counted from the top: 3 gives 0, 0 gives -90 degrees (-pi/2) and 9
    // gives 180 degrees (pi). Screen y grows downward, so rising angles turn clockwise.
    const float degrees = float(values * 30) - 90.0f;
    return qreal(degrees * kDialPi / 180.0f);
}

QColor TimeSlotCircleView::wedgeStrokeColor(bool isEnabled)
{
    return isEnabled ? AppColors::appThemeSelectedColor() : AppColors::appStrokeColor();
}

QColor TimeSlotCircleView::wedgeFillColor(bool isEnabled)
{
    return isEnabled ? AppColors::appThemeSelectedColor() : AppColors::DateViewBGColor();
}

LayerItem TimeSlotCircleView::constructCAShapeLayer(const QWidget *roundView, int startAngleValue, int endAngleValue,
                                                    bool isEnabled) const
{
    // A null roundView gives an empty size, so the wedge collapses to a point at the origin.
    const QSizeF size = roundView ? QSizeF(roundView->size()) : QSizeF();
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const qreal radius = size.width() / 2.0;
    const qreal startAngle = degreesToRadians(startAngleValue);
    const qreal endAngle = degreesToRadians(endAngleValue);

    // Clockwise on screen from start to end, less than a full turn; hours a
    // whole turn apart (0 and 12) point the same way and sweep nothing.
    qreal sweep = std::fmod(endAngle - startAngle, kFullTurn);
    if (sweep < 0)
        sweep += kFullTurn;
    // The dial's pi is slightly low, so hours a full turn apart (0 and 12 give about -pi/2 and
    // 3pi/2) differ by a hair under kFullTurn, and fmod leaves almost a whole turn; this tolerance
    // makes that zero. Example: 9 to 3 gives -pi, plus a turn is pi, the upper half.
    if (kFullTurn - sweep < 1e-5)
        sweep = 0;

    // Qt counts arc angles in degrees, counter-clockwise on screen.
    const auto toDegrees = [](qreal radians) { return radians * 180.0 / std::numbers::pi; };
    QPainterPath path;
    path.moveTo(centre);
    // Negating both angles turns Qt's counter-clockwise convention into clockwise on screen. arcTo
    // first draws a line from the centre to the arc's start, and lineTo closes the wedge.
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -toDegrees(startAngle),
               -toDegrees(sweep));
    path.lineTo(centre);

    LayerShape shape;
    shape.path = path;
    shape.fillRule = Qt::OddEvenFill;
    shape.strokeColor = wedgeStrokeColor(isEnabled);
    shape.fillColor = wedgeFillColor(isEnabled);
    shape.lineWidth = wedgeLineWidth;
    shape.lineCap = Qt::RoundCap;
    shape.lineJoin = Qt::RoundJoin;

    LayerItem layer;
    layer.name = wedgeLayerName;
    layer.shape = shape;
    return layer;
}

void TimeSlotCircleView::dropShadow(QWidget *slotView, bool isEnable) const
{
    if (!slotView)
        return;
    ViewLayer *layer = ViewLayer::of(slotView);
    layer->setMasksToBounds(false);
    // The shadow takes the face's rounded shape; set first, so the shadow is
    // never cast from the view's rendering in between.
    QPainterPath shape;
    const qreal corner = layer->cornerRadius();
    shape.addRoundedRect(QRectF(slotView->rect()), corner, corner);
    layer->setShadowPath(shape);
    layer->setShadowColor(Qt::black);
    // The plain look still sets the shadow's colour, offset and radius, with opacity 0, so
    // switching looks changes only opacity, background and border.
    layer->setShadowOpacity(isEnable ? selectedShadowOpacity : 0.0);
    layer->setShadowOffset(QPointF(0, 0));
    layer->setShadowRadius(shadowRadius);
    layer->setBackgroundColor(isEnable ? QColor(Qt::white) : AppColors::appLightGreyColor());
    layer->setBorderWidth(borderWidth);
    layer->setBorderColor(isEnable ? AppColors::appThemeSelectedColor() : AppColors::appStrokeColor());
}

void TimeSlotCircleView::setWedgeLook(QWidget *face, bool isEnabled)
{
    ViewLayer *layer = ViewLayer::existing(face);
    if (!layer)
        return;
    // Each sublayer is copied out, recoloured and written back by index; non-shape sublayers are
    // left as they are.
    for (qsizetype i = 0; i < layer->sublayers().size(); ++i) {
        LayerItem item = layer->sublayers().at(i);
        if (!item.isShapeLayer())
            continue;
        item.shape->strokeColor = wedgeStrokeColor(isEnabled);
        item.shape->fillColor = wedgeFillColor(isEnabled);
        layer->replaceSublayerAt(i, item);
    }
}
