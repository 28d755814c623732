/*
 * Builds one row of the order tracking timeline. The constructor creates the title, description
 * and time labels in a vertical layout. awakeFromNib then adds the point icon and two one-pixel
 * line views at fixed spots on the left, and each resize stretches the lower line to the row's
 * bottom. Painting calls draw, which only repositions the point and line models from the title's
 * place and never touches the views on screen. The colour and image setters do nothing until
 * awakeFromNib has created their views. The factory that builds this cell is registered under the
 * nib name during static initialisation.
 */
#include "scenes/TrackingOrderTimeline/TimelineTableViewCell.h"

#include <algorithm>
#include <cmath>

#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "kit/AppColors.h"
#include "platform/table/UINib.h"
#include "platform/ui/UIImage.h"

// Layout tracing: a row paints often, so its lines are off unless asked for
// (QT_LOGGING_RULES="zuvel.scenes.timeline.debug=true").
Q_LOGGING_CATEGORY(lcTimelineRow, "zuvel.scenes.timeline", QtInfoMsg)

namespace {

// The point occupies x 5 to 26 and y 18 to 39, so the one-pixel line at x 15 runs through its
// middle column.
constexpr int kPointX = 5;
constexpr int kPointTop = 18;
constexpr int kPointSide = 21;
constexpr int kLineX = 15;

// Runs during static initialisation and registers a factory that builds this cell under its nib
// name.
const bool g_nibRegistered = UINib::registerNib(TimelineTableViewCell::nibName(), [] {
    return new TimelineTableViewCell();
});

// 16 → "16.0", 16.25 → "16.25": at least one digit after the point.
QString decimal(qreal value)
{
    // The isfinite guard sends infinity and NaN to the 'g' branch; 12 significant digits print
    // 16.25 as "16.25".
    if (std::isfinite(value) && value == std::floor(value))
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', 12);
}

// A plain view filled with one colour (a line of the timeline).
class LineView : public QWidget
{
public:
    // Ignores the mouse, so clicks on a line reach the cell beneath it.
    explicit LineView(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color)
    {
        m_color = color;
        // Schedules a repaint so the new colour shows.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

void setTextColor(QLabel *label, const QColor &color)
{
    // Replaces the label's entire style sheet; HexArgb keeps the alpha, so opaque black becomes
    // "#ff000000".
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

} // namespace

TimelineTableViewCell::TimelineTableViewCell(QWidget *parent)
    : UITableViewCell(parent)
{
    // Referencing the global silences an unused-variable warning.
    Q_UNUSED(g_nibRegistered);
    // The reuse identifier is the same string as the nib name.
    setReuseIdentifier(nibName());

    // The labels sit right of the point and line; the rest comes from awakeFromNib.
    auto *labels = new QVBoxLayout;
    // A left margin of 40 keeps the text clear of the point, which ends at x 26.
    labels->setContentsMargins(40, 16, 16, 16);
    labels->setSpacing(4);
    m_titleLabel = new QLabel(contentView());
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setWordWrap(true);
    QFont titleFont = m_titleLabel->font();
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_descriptionLabel = new QLabel(contentView());
    m_descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    m_descriptionLabel->setWordWrap(true);
    m_descriptionLabel->setTextFormat(Qt::PlainText);
    m_timeLabel = new QLabel(contentView());
    m_timeLabel->setObjectName(QStringLiteral("timeLabel"));
    QFont timeFont = m_timeLabel->font();
    // Shrinks the time label's font, so a 12 pt font becomes 10.2 pt.
    timeFont.setPointSizeF(timeFont.pointSizeF() * 0.85);
    m_timeLabel->setFont(timeFont);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_timeLabel->setTextFormat(Qt::PlainText);
    labels->addWidget(m_titleLabel);
    labels->addWidget(m_descriptionLabel);
    labels->addWidget(m_timeLabel);
    // The labels are placed only when the content view already has a box layout; with any other
    // layout, or none, they are not added to it.
    if (auto *content = qobject_cast<QBoxLayout *>(contentView()->layout()))
        content->addLayout(labels);
    setSelectionStyle(SelectionStyle::None);
}

TimelineTableViewCell::~TimelineTableViewCell() = default;

QString TimelineTableViewCell::nibName()
{
    return QStringLiteral("TimelineTableViewCell");
}

void TimelineTableViewCell::awakeFromNib()
{
    UITableViewCell::awakeFromNib();
    // A transparent cell lets the table's background show through.
    setBackgroundColor(Qt::transparent);

    m_timeLinePointImageView = new QLabel(contentView());
    m_timeLinePointImageView->setObjectName(QStringLiteral("timeLinePointImageView"));
    // Places the point at 5, 18 with a 21 by 21 size.
    m_timeLinePointImageView->setGeometry(kPointX, kPointTop, kPointSide, kPointSide);
    m_timeLinePointImageView->setAlignment(Qt::AlignCenter);
    setPointImage(QStringLiteral("ic_circle_checked"));

    m_topTimeLineView = new LineView(contentView());
    m_topTimeLineView->setObjectName(QStringLiteral("topTimeLineView"));
    // The top line runs from y 0 to 18 and stops where the point begins.
    m_topTimeLineView->setGeometry(kLineX, 0, 1, kPointTop);
    setTopLineColor(AppColors::appThemeColor());

    m_timeLineView = new LineView(contentView());
    m_timeLineView->setObjectName(QStringLiteral("timeLineView"));
    setBottomLineColor(AppColors::appThemeColor());
    // Called now so the lower line gets a height from the current content height and does not wait
    // for the next resize.
    layoutLines();

    setTextColor(m_timeLabel, AppColors::appGreyTextColor());
    setTextColor(m_descriptionLabel, AppColors::appSubTitleColor());

    m_timeLinePointImageView->show();
    m_topTimeLineView->show();
    m_timeLineView->show();
}

void TimelineTableViewCell::setPointImage(const QString &imageName)
{
    if (!m_timeLinePointImageView)
        return;
    m_timeLinePointImageView->setProperty("imageName", imageName);
    m_timeLinePointImageView->setPixmap(UIImage::named(imageName));
}

void TimelineTableViewCell::setTopLineColor(const QColor &color)
{
    // The QPointer returns null before awakeFromNib or after the view is deleted, so the setter
    // then does nothing and the getter returns an invalid QColor.
    if (auto *line = static_cast<LineView *>(m_topTimeLineView.data()))
        line->setColor(color);
}

QColor TimelineTableViewCell::topLineColor() const
{
    const auto *line = static_cast<const LineView *>(m_topTimeLineView.data());
    return line ? line->color() : QColor();
}

void TimelineTableViewCell::setBottomLineColor(const QColor &color)
{
    if (auto *line = static_cast<LineView *>(m_timeLineView.data()))
        line->setColor(color);
}

QColor TimelineTableViewCell::bottomLineColor() const
{
    const auto *line = static_cast<const LineView *>(m_timeLineView.data());
    return line ? line->color() : QColor();
}

void TimelineTableViewCell::setTimelinePoint(const TimelinePoint &point)
{
    m_timelinePoint = point;
    // The repaint runs draw again, which repositions the new point.
    update();
}

void TimelineTableViewCell::setTimeline(const Timeline &timeline)
{
    m_timeline = timeline;
    update();
}

void TimelineTableViewCell::setBubbleRadius(qreal radius)
{
    // For example, a radius of 10 is stored as 6.
    m_bubbleRadius = std::clamp(radius, 0.0, 6.0);
    update();
}

void TimelineTableViewCell::layoutLines()
{
    // The line below the point runs to the row's bottom edge whatever the
    // row's height, so consecutive rows join without a gap.
    if (!m_timeLineView)
        return;
    const int top = kPointTop + kPointSide;
    m_timeLineView->setGeometry(kLineX, top, 1, std::max(0, contentView()->height() - top));
}

void TimelineTableViewCell::resizeEvent(QResizeEvent *event)
{
    UITableViewCell::resizeEvent(event);
    layoutLines();
}

void TimelineTableViewCell::paintEvent(QPaintEvent *event)
{
    UITableViewCell::paintEvent(event);
    draw();
}

void TimelineTableViewCell::draw()
{
    // Places the models only: the point and the line on screen are the views
    // made in awakeFromNib. Assigning directly avoids asking for another pass.
    const qreal x = m_timeline.leftMargin() + m_timeline.width() / 2.0;
    // y is taken from the title label's top, so the point moves with the text layout.
    const qreal y = m_titleLabel->geometry().top() + 10.0;
    m_timelinePoint.setPosition(QPointF(x, y));
    qCDebug(lcTimelineRow).noquote().nospace() << "timelinePoint.position  " << decimal(x) << " and " << decimal(y);
    // With the default diameter of 6 and x 16, the line's x is 19, and it starts at y 10.
    const QPointF start(m_timelinePoint.position().x() + m_timelinePoint.diameter() / 2.0, 10.0);
    m_timeline.setStart(start);
    // The middle point sits 10 above the point's top-left corner.
    m_timeline.setMiddle(QPointF(start.x(), m_timelinePoint.position().y() - 10.0));
    // The end point sits at the cell's full height.
    m_timeline.setEnd(QPointF(start.x(), height()));
    // Black is set only when the title has text and no style sheet yet, so later paints leave both
    // this colour and any colour set elsewhere unchanged.
    if (!m_titleLabel->text().isEmpty() && m_titleLabel->styleSheet().isEmpty())
        setTextColor(m_titleLabel, Qt::black);
}

void TimelineTableViewCell::drawBubble(QPainter &painter) const
{
    // A rounded box around the title with a pointer on its left edge.
    const QSize natural = m_titleLabel->sizeHint();
    // Uses the size hint so the box fits the text rather than the label's width; a 100 by 20 hint
    // grows to 115 by 35.
    const QRectF box = QRectF(m_titleLabel->geometry().topLeft(), natural).adjusted(-7.5, -7.5, 7.5, 7.5);
    QPainterPath path;
    path.addRoundedRect(box, m_bubbleRadius, m_bubbleRadius);
    QPainterPath pointer;
    const qreal middle = box.center().y();
    // The pointer is a triangle 16 high that reaches 8 left of the box, centred on the box's
    // middle.
    pointer.moveTo(box.left(), middle - 8.0);
    pointer.lineTo(box.left() - 8.0, middle);
    pointer.lineTo(box.left(), middle + 8.0);
    pointer.closeSubpath();
    // Uniting the two paths fills the box and the pointer as one shape.
    painter.fillPath(path.united(pointer), m_bubbleColor);
}
