/*
 * A scrolling container that moves one inner content widget by a content offset, changed by calls,
 * mouse drags and the wheel. Every change of offset goes through applyOffset(), which places the
 * content with layoutContent(), briefly shows a thin indicator and emits contentOffsetChanged. The
 * view filters events on the content and, through ChildAdded, on every widget later added below
 * it. Presses, drags and wheel turns over any subview therefore reach handleMouse() and
 * handleWheel() first. A press that turns into a drag sends the pressed widget a release far
 * outside it, so it lets go without clicking. Children named with a "__" prefix are helpers and
 * are kept out of subviews().
 */
#include "platform/controls/UIHorizontalScrollView.h"

#include "platform/ui/ViewLayer.h"

#include <QApplication>
#include <QChildEvent>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kIndicatorThickness = 3.0;
constexpr qreal kIndicatorInset = 2.0;
// Shortest indicator length, unless the track itself is shorter.
constexpr qreal kIndicatorMinimumLength = 36.0;
// How long the indicator stays after the offset last moved or a drag ended, kept by the
// single-shot timer.
constexpr int kIndicatorLingerMs = 700;
// Content moved by one wheel notch (120 eighths of a degree).
constexpr qreal kWheelStep = 48.0;

// Passes mouse events through to what lies under it, so it never becomes a press target.
class ScrollIndicator : public QWidget
{
public:
    explicit ScrollIndicator(QWidget *parent) : QWidget(parent)
    {
        // The "__" prefix is what isHelper() tests.
        setObjectName(QStringLiteral("__scrollIndicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 90));
        // Half the height as radius gives round ends: with a thickness of 3 the radius is 1.5.
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

// Each axis is kept within [0, maximum]; for example (-5, 30) with maximum (20, 0) gives (0, 0).
QPointF clampOffset(const QPointF &offset, const QPointF &maximum)
{
    return {std::clamp(offset.x(), 0.0, maximum.x()), std::clamp(offset.y(), 0.0, maximum.y())};
}

} // namespace

UIHorizontalScrollView::UIHorizontalScrollView(QWidget *parent)
    : QWidget(parent)
{
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("__scrollContent"));
    // Shadows of subviews stop at the content, as the view clips anyway.
    ViewLayer::of(m_content)->setMasksToBounds(true);
    // Catches the content and what is under it now; widgets added later are caught through
    // ChildAdded in eventFilter().
    watchTree(m_content);

    m_indicator = new ScrollIndicator(this);
    m_indicator->hide();
    m_indicatorTimer = new QTimer(this);
    m_indicatorTimer->setSingleShot(true);
    connect(m_indicatorTimer, &QTimer::timeout, this, &UIHorizontalScrollView::updateIndicator);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(animationDurationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step goes through applyOffset(), so animated and direct moves lay out and
    // signal alike.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyOffset(value.toPointF()); });

    layoutContent();
}

UIHorizontalScrollView::~UIHorizontalScrollView() = default;

bool UIHorizontalScrollView::isHelper(const QObject *object)
{
    return object->objectName().startsWith(QLatin1String("__"));
}

QList<QWidget *> UIHorizontalScrollView::subviews() const
{
    QList<QWidget *> views;
    // Only direct children of the content count; widgets nested inside a subview are not listed.
    for (QObject *child : m_content->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !isHelper(widget))
            views.append(widget);
    }
    return views;
}

void UIHorizontalScrollView::addSubview(QWidget *view)
{
    if (!view)
        return;
    // Adding a view that is already a subview only raises it above its siblings.
    if (view->parentWidget() != m_content)
        view->setParent(m_content);
    else
        view->raise();
    view->show();
}

void UIHorizontalScrollView::bringSubviewToFront(QWidget *view)
{
    if (view && view->parentWidget() == m_content)
        view->raise();
}

void UIHorizontalScrollView::removeSubview(QWidget *view)
{
    if (!view || view->parentWidget() != m_content)
        return;
    // If the press began on this view or inside it, the press and drag state is dropped, so no
    // later move sends a cancel to a widget about to be deleted.
    if (m_pressTarget && (m_pressTarget == view || view->isAncestorOf(m_pressTarget))) {
        m_pressTarget = nullptr;
        m_pressed = false;
        m_dragging = false;
    }
    view->hide();
    // Unparenting takes it out of subviews() at once, while deleteLater() waits for the event
    // loop.
    view->setParent(nullptr);
    view->deleteLater();
}

void UIHorizontalScrollView::removeAllSubviews()
{
    // A copy is taken first, since removeSubview() changes the content's children while the loop
    // runs.
    const QList<QWidget *> views = subviews();
    for (QWidget *view : views)
        removeSubview(view);
}

void UIHorizontalScrollView::setContentSize(const QSizeF &size)
{
    m_contentSize = size;
    layoutContent();
}

void UIHorizontalScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    // A running animation stops even when the new offset equals the current one; the offset is
    // applied as given, without clamping.
    m_animation->stop();
    if (!animated || offset == m_contentOffset) {
        applyOffset(offset);
        return;
    }
    m_animation->setStartValue(m_contentOffset);
    m_animation->setEndValue(offset);
    m_animation->start();
}

QPointF UIHorizontalScrollView::maximumContentOffset() const
{
    // Content 800 wide in a 320-wide view gives a maximum x of 480; content narrower than the view
    // gives 0, which turns that axis off for drags and the wheel.
    return {std::max(0.0, m_contentSize.width() - width()), std::max(0.0, m_contentSize.height() - height())};
}

QPointF UIHorizontalScrollView::contentOffsetToShow(const QRectF &rect) const
{
    const QRectF visible(m_contentOffset, QSizeF(size()));
    if (visible.contains(rect))
        return m_contentOffset;
    // For each axis, a rect longer than the view or starting before the visible start is aligned
    // by its start, and one ending past the visible end is aligned by its end. For example, with
    // offset 0, width 320 and a rect at 400 wide 100, the offset becomes 400 + 100 − 320 = 180.
    const auto axis = [](qreal offset, qreal extent, qreal start, qreal length) {
        if (length > extent || start < offset)
            return start;
        if (start + length > offset + extent)
            return start + length - extent;
        return offset;
    };
    const QPointF wanted(axis(m_contentOffset.x(), width(), rect.x(), rect.width()),
                         axis(m_contentOffset.y(), height(), rect.y(), rect.height()));
    return clampOffset(wanted, maximumContentOffset());
}

void UIHorizontalScrollView::scrollRectToVisible(const QRectF &rect, bool animated)
{
    setContentOffset(contentOffsetToShow(rect), animated);
}

void UIHorizontalScrollView::setShowsHorizontalScrollIndicator(bool shows)
{
    m_showsHorizontalIndicator = shows;
    updateIndicator();
}

QRectF UIHorizontalScrollView::horizontalIndicatorFrame() const
{
    const qreal maximum = maximumContentOffset().x();
    if (!m_showsHorizontalIndicator || maximum <= 0 || m_contentSize.width() <= 0)
        return {};
    // With a width of 320 and content 800, the track is 316 and the length is 316·320/800 = 126.4.
    // At offset 240 of 480, the fraction 0.5 places x at 2 + 0.5·189.6 = 96.8.
    const qreal track = width() - 2 * kIndicatorInset;
    const qreal length = std::clamp(track * width() / m_contentSize.width(), std::min(kIndicatorMinimumLength, track),
                                    track);
    const qreal fraction = std::clamp(m_contentOffset.x() / maximum, 0.0, 1.0);
    return {kIndicatorInset + fraction * (track - length), height() - kIndicatorInset - kIndicatorThickness, length,
            kIndicatorThickness};
}

void UIHorizontalScrollView::applyOffset(const QPointF &offset)
{
    // An unchanged offset neither signals nor flashes the indicator.
    if (offset == m_contentOffset)
        return;
    m_contentOffset = offset;
    layoutContent();
    showIndicatorFor(kIndicatorLingerMs);
    emit contentOffsetChanged(offset);
}

void UIHorizontalScrollView::layoutContent()
{
    // The content reaches at least to the view's far edge, so subviews past
    // the content size still show where the offset lets them.
    const qreal contentWidth = std::max({m_contentSize.width(), m_contentOffset.x() + width(), 0.0});
    // With content 300 wide, a view of 320 and offset 0, the content is still 320 wide.
    const qreal contentHeight = std::max({m_contentSize.height(), m_contentOffset.y() + height(), 0.0});
    // Geometry is in whole pixels: the position is rounded and the size rounded up.
    m_content->setGeometry(int(std::lround(-m_contentOffset.x())), int(std::lround(-m_contentOffset.y())),
                           int(std::ceil(contentWidth)), int(std::ceil(contentHeight)));
    updateIndicator();
}

void UIHorizontalScrollView::showIndicatorFor(int ms)
{
    // Restarting the single-shot timer extends the linger; its timeout calls updateIndicator()
    // again, which hides the indicator unless the view is hovered or being dragged.
    m_indicatorTimer->start(ms);
    updateIndicator();
}

void UIHorizontalScrollView::updateIndicator()
{
    const QRectF frame = horizontalIndicatorFrame();
    const bool shown = !frame.isEmpty() && (m_hovered || m_dragging || m_indicatorTimer->isActive());
    if (!shown) {
        m_indicator->hide();
        return;
    }
    m_indicator->setGeometry(frame.toAlignedRect());
    m_indicator->show();
    // Raised above the content widget, its sibling, which would otherwise cover it.
    m_indicator->raise();
}

void UIHorizontalScrollView::watchTree(QWidget *root)
{
    root->installEventFilter(this);
    const QList<QWidget *> descendants = root->findChildren<QWidget *>();
    for (QWidget *widget : descendants)
        widget->installEventFilter(this);
}

bool UIHorizontalScrollView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // ChildAdded comes for a new child of any filtered widget, so the whole new subtree gets
        // filtered as well.
        auto *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            watchTree(static_cast<QWidget *>(child));
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (watched->isWidgetType())
            return handleMouse(static_cast<QWidget *>(watched), event);
        break;
    case QEvent::Wheel:
        // Over any subview the wheel moves the row; the cells have no use
        // for it themselves.
        return handleWheel(static_cast<QWheelEvent *>(event));
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool UIHorizontalScrollView::handleMouse(QWidget *target, QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    // While the cancel release is sent, only the pressed widget receives it; any other filtered
    // widget has it stopped.
    if (m_sendingCancel)
        return target != m_pressTarget; // only the cancelled widget hears it
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Only the left button is tracked; the press still goes on (false), so the widget sees it.
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_animation->stop();
        m_pressed = true;
        m_dragging = false;
        m_pressTarget = target;
        m_pressGlobal = mouse->globalPosition();
        // A drag is measured from the press, so the offset is always the press offset minus the
        // total movement.
        m_pressOffset = m_contentOffset;
        return false;
    case QEvent::MouseMove: {
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPointF delta = mouse->globalPosition() - m_pressGlobal;
        const QPointF maximum = maximumContentOffset();
        const bool alongX = maximum.x() > 0;
        const bool alongY = maximum.y() > 0;
        if (!m_dragging) {
            const int threshold = QApplication::startDragDistance();
            // Below the threshold, the move passes to the widget; with a start-drag distance of
            // 10, a 6-pixel move does not start a drag.
            if (!(alongX && std::abs(delta.x()) >= threshold) && !(alongY && std::abs(delta.y()) >= threshold))
                return false;
            m_dragging = true;
            // The press becomes a drag: the pressed widget lets go without a click.
            if (QWidget *pressed = m_pressTarget; pressed && pressed != m_content) {
                // A release far outside the widget, with no buttons held, tells it the press ended
                // away from it, so it does not click.
                QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-100000, -100000), mouse->globalPosition(),
                                   Qt::LeftButton, Qt::NoButton, mouse->modifiers());
                m_sendingCancel = true;
                QCoreApplication::sendEvent(pressed, &cancel);
                m_sendingCancel = false;
            }
        }
        const QPointF moved(alongX ? delta.x() : 0.0, alongY ? delta.y() : 0.0);
        // With a press offset x of 100 and the finger moved right by 30, the offset becomes 70.
        applyOffset(clampOffset(m_pressOffset - moved, maximum));
        // Moves during a drag are kept from the widget under the finger.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        const bool wasDragging = m_dragging;
        m_pressed = false;
        m_dragging = false;
        m_pressTarget = nullptr;
        if (wasDragging)
            showIndicatorFor(kIndicatorLingerMs);
        // A release that ends a drag is swallowed, since the pressed widget already had its
        // cancel; a plain release passes, so the click happens.
        return wasDragging;
    }
    default:
        return false;
    }
}

void UIHorizontalScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void UIHorizontalScrollView::wheelEvent(QWheelEvent *event)
{
    handleWheel(event);
}

bool UIHorizontalScrollView::handleWheel(QWheelEvent *event)
{
    QPointF delta = event->pixelDelta();
    // With no pixel delta, one notch of 120 moves 48 pixels; an angle of 240 moves 96.
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 120.0 * kWheelStep;
    const QPointF maximum = maximumContentOffset();
    const bool alongX = maximum.x() > 0;
    const bool alongY = maximum.y() > 0;
    // When only x can scroll, a vertical wheel moves the row: an angle of (0, −120) becomes (−48,
    // 0) and the offset grows by 48.
    if (alongX && !alongY && qFuzzyIsNull(delta.x()))
        delta = QPointF(delta.y(), 0.0);
    const QPointF target =
        clampOffset(m_contentOffset - QPointF(alongX ? delta.x() : 0.0, alongY ? delta.y() : 0.0), maximum);
    if (target == m_contentOffset) {
        // At an end: let the page around scroll instead.
        event->ignore();
        return false;
    }
    // Stops a running animation so it does not pull the offset back.
    m_animation->stop();
    applyOffset(target);
    event->accept();
    return true;
}

void UIHorizontalScrollView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Hovering keeps the indicator shown with no timer running.
    m_hovered = true;
    updateIndicator();
}

void UIHorizontalScrollView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    updateIndicator();
}
