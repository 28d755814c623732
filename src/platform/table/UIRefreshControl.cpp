#include "platform/table/UIRefreshControl.h"

#include <QPainter>
#include <QTimer>

UIRefreshControl::UIRefreshControl(QWidget *parent)
    : QWidget(parent)
    , m_spin(new QTimer(this))
{
    setObjectName(QStringLiteral("refreshControl"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin->setInterval(60);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    hide();
}

UIRefreshControl::~UIRefreshControl() = default;

void UIRefreshControl::setAttributedTitle(const QString &title)
{
    m_title = title;
    update();
}

void UIRefreshControl::beginRefreshing()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    m_spin->start();
    emit refreshingChanged(true);
    update();
}

void UIRefreshControl::endRefreshing()
{
    if (!m_refreshing)
        return;
    m_refreshing = false;
    m_spin->stop();
    emit refreshingChanged(false);
    update();
}

void UIRefreshControl::sendValueChanged()
{
    if (m_refreshing || !isEnabled())
        return;
    beginRefreshing();
    emit valueChanged();
}

void UIRefreshControl::setPullDistance(int distance)
{
    if (m_pull == distance)
        return;
    m_pull = distance;
    update();
}

void UIRefreshControl::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    const int size = 18;
    const QRect spinner((width() - size) / 2, 8, size, size);
    // Pulling draws the circle as far as the pull has gone; refreshing spins it.
    const int span = m_refreshing ? 270 : qBound(0, m_pull * 360 / refreshHeight, 360);
    QPen pen(ink, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(spinner, (90 - m_angle) * 16, -span * 16);
    if (!m_title.isEmpty()) {
        painter.setPen(ink);
        painter.drawText(QRect(0, spinner.bottom() + 4, width(), height() - spinner.bottom() - 4),
                         Qt::AlignHCenter | Qt::AlignTop, m_title);
    }
}
