/*
 * Draws a thin vertical thumb over a scroll area's right edge from the area's vertical scroll bar,
 * which is hidden but still holds the value and range. A value change calls flash: the indicator
 * shows at full opacity and restarts the linger timer. When that timer fires, the fade animation
 * lowers opacity to 0 and setOpacity hides the widget. Event filters on the area and its viewport
 * keep place() in step with the viewport's geometry.
 */
#include "platform/ui/ScrollIndicator.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

ScrollIndicator *ScrollIndicator::install(QAbstractScrollArea *area)
{
    if (!area)
        return nullptr;
    // One indicator per area: of finds it as a direct child.
    if (ScrollIndicator *existing = of(area))
        return existing;
    return new ScrollIndicator(area);
}

ScrollIndicator *ScrollIndicator::of(const QAbstractScrollArea *area)
{
    return area ? area->findChild<ScrollIndicator *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ScrollIndicator::ScrollIndicator(QAbstractScrollArea *area)
    : QWidget(area)
    , m_area(area)
    , m_bar(area->verticalScrollBar())
    , m_linger(new QTimer(this))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("scrollIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The desktop scroll bar neither shows nor takes the content's width.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_linger->setSingleShot(true);
    m_linger->setInterval(lingerMs);
    // Fades from whatever opacity is current down to 0.
    connect(m_linger, &QTimer::timeout, this, [this] {
        m_fade->stop();
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(0.0);
        m_fade->setDuration(fadeMs);
        m_fade->start();
    });
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { setOpacity(value.toReal()); });

    connect(m_bar, &QScrollBar::valueChanged, this, &ScrollIndicator::flash);
    connect(m_bar, &QScrollBar::rangeChanged, this, [this] {
        place();
        update();
    });
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
    hide();
    place();
}

void ScrollIndicator::setInsets(int top, int bottom)
{
    m_topInset = qMax(0, top);
    m_bottomInset = qMax(0, bottom);
    update();
}

void ScrollIndicator::flash()
{
    // Nothing to scroll means nothing to show.
    if (!m_bar || m_bar->maximum() <= m_bar->minimum())
        return;
    m_fade->stop();
    setOpacity(1.0);
    place();
    show();
    // Raised so it paints over the content's sibling widgets.
    raise();
    m_linger->start();
}

void ScrollIndicator::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    if (m_opacity <= 0.0)
        hide();
    update();
}

void ScrollIndicator::place()
{
    if (!m_area)
        return;
    const QRect viewport = m_area->viewport()->geometry();
    // right()+1 is the viewport's exclusive right edge. A viewport from x 0 to 389 puts the bar at
    // x 390−3−2=385.
    setGeometry(viewport.right() + 1 - thickness - edgeGap, viewport.top(), thickness, viewport.height());
}

QRect ScrollIndicator::thumbRect() const
{
    if (!m_bar)
        return {};
    const int track = height() - m_topInset - m_bottomInset;
    const int range = m_bar->maximum() - m_bar->minimum();
    if (track <= 0 || range <= 0)
        return {};
    const int page = qMax(1, m_bar->pageStep());
    // Length is the page's share of the content, at least minimumLength unless the track is
    // shorter. Track 600, page 600 and range 1800 give 600·600/2400=150. At value 900, travel 450
    // places it 225 below the top inset. qint64 keeps the products from overflowing.
    const int length = qBound(qMin(minimumLength, track), int(qint64(track) * page / (range + page)), track);
    const int travel = track - length;
    const int position = int(qint64(travel) * (m_bar->value() - m_bar->minimum()) / range);
    return QRect(0, m_topInset + position, thickness, length);
}

void ScrollIndicator::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    const QRect thumb = thumbRect();
    if (thumb.isEmpty() || m_opacity <= 0.0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    painter.drawRoundedRect(QRectF(thumb), thickness / 2.0, thickness / 2.0);
}

bool ScrollIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::LayoutRequest) {
        place();
        // Raised again only when visible, so a hidden indicator is left where it is.
        if (isVisible())
            raise();
    }
    return QWidget::eventFilter(watched, event);
}
