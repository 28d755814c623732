/*
 * Draws the pull-to-refresh spinner and keeps its state. state() derives that state from
 * m_refreshing, set by beginRefreshing and endRefreshing, and from m_pull, which the owning table
 * feeds through setPullDistance. Each change to either, or to the title, goes through
 * stateMayHaveChanged, which keeps the accessible name equal to shownTitle(). While refreshing, a
 * 60 ms timer turns m_angle by 30 degrees, one full turn every 720 ms. paintEvent draws an arc
 * sized by the pull, or a fixed arc that spins while refreshing.
 */
#include "platform/table/UIRefreshControl.h"

#include <QPainter>
#include <QTimer>

UIRefreshControl::UIRefreshControl(QWidget *parent)
    : QWidget(parent)
    , m_spin(new QTimer(this))
{
    setObjectName(QStringLiteral("refreshControl"));
    // Mouse events pass through to the viewport beneath, which does the pulling itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin->setInterval(60);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    // Hidden until the table gives it a positive inset.
    hide();
}

UIRefreshControl::~UIRefreshControl() = default;

void UIRefreshControl::setAttributedTitle(const QString &title)
{
    m_title = title;
    stateMayHaveChanged();
    update();
}

UIRefreshControl::State UIRefreshControl::state() const
{
    // Refreshing takes precedence over any pull distance.
    if (m_refreshing)
        return State::Refreshing;
    // With refreshHeight 56, a pull of 56 or more is ReadyToRefresh, 1 to 55 is Pulling and 0 is
    // Idle.
    if (m_pull >= refreshHeight)
        return State::ReadyToRefresh;
    return m_pull > 0 ? State::Pulling : State::Idle;
}

QString UIRefreshControl::shownTitle() const
{
    switch (state()) {
    case State::Refreshing:
        return tr("Refreshing\u2026");
    case State::ReadyToRefresh:
        return tr("Release to refresh");
    case State::Idle:
    case State::Pulling:
        break;
    }
    return m_title;
}

void UIRefreshControl::stateMayHaveChanged()
{
    const State now = state();
    // Comparing the accessible name as well catches a title change that leaves the state as it
    // was, such as a new attributed title while Idle.
    if (now == m_shownState && accessibleName() == shownTitle())
        return;
    m_shownState = now;
    setAccessibleName(shownTitle());
    update();
}

void UIRefreshControl::beginRefreshing()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    m_spin->start();
    stateMayHaveChanged();
    emit refreshingChanged(true);
    update();
}

void UIRefreshControl::endRefreshing()
{
    if (!m_refreshing)
        return;
    m_refreshing = false;
    m_spin->stop();
    stateMayHaveChanged();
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
    stateMayHaveChanged();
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
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock; starting
    // at 90 - m_angle with a negative span draws clockwise from the top, and the start moves 30
    // degrees clockwise on each tick.
    painter.drawArc(spinner, (90 - m_angle) * 16, -span * 16);
    const QString title = shownTitle();
    if (!title.isEmpty()) {
        painter.setPen(ink);
        // The title sits 4 pixels under the spinner and gets the rest of the control's height.
        painter.drawText(QRect(0, spinner.bottom() + 4, width(), height() - spinner.bottom() - 4),
                         Qt::AlignHCenter | Qt::AlignTop, title);
    }
}
