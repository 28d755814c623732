#pragma once

#include <QColor>
#include <QPointer>

#include "platform/table/UITableViewCell.h"
#include "scenes/TrackingOrderTimeline/Timeline.h"
#include "scenes/TrackingOrderTimeline/TimelinePoint.h"

#include <QLabel>
class QPainter;

// One status of the timeline: a point image on a vertical line, with the
// status name, the comments and the time to the right. The line above the
// point (topTimeLineView) and below it (timeLineView) join the neighbouring
// rows into one line; the lower one always reaches the row's bottom.
class TimelineTableViewCell : public UITableViewCell
{
    Q_OBJECT
public:
    explicit TimelineTableViewCell(QWidget *parent = nullptr);
    ~TimelineTableViewCell() override;
    Q_DISABLE_COPY_MOVE(TimelineTableViewCell)

    // The nib name, which is also the reuse identifier.
    [[nodiscard]] static QString nibName();

    [[nodiscard]] QLabel *titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel *descriptionLabel() const { return m_descriptionLabel; }
    [[nodiscard]] QLabel *timeLabel() const { return m_timeLabel; }
    [[nodiscard]] QLabel *timeLinePointImageView() const { return m_timeLinePointImageView; }
    [[nodiscard]] QWidget *topTimeLineView() const { return m_topTimeLineView; }
    [[nodiscard]] QWidget *timeLineView() const { return m_timeLineView; }

    // Every assignment marks the cell for redisplay.
    [[nodiscard]] const TimelinePoint &timelinePoint() const { return m_timelinePoint; }
    void setTimelinePoint(const TimelinePoint &point);
    [[nodiscard]] const Timeline &timeline() const { return m_timeline; }
    void setTimeline(const Timeline &timeline);

    [[nodiscard]] qreal bubbleRadius() const { return m_bubbleRadius; }
    void setBubbleRadius(qreal radius);         // 0…6
    [[nodiscard]] QColor bubbleColor() const { return m_bubbleColor; }
    void setBubbleColor(const QColor &color) { m_bubbleColor = color; }

    // Shows the named point image ("ic_circle_checked" / "ic_circle_unchecked").
    void setPointImage(const QString &imageName);
    // Colours of the line above and below the point.
    void setTopLineColor(const QColor &color);
    [[nodiscard]] QColor topLineColor() const;
    void setBottomLineColor(const QColor &color);
    [[nodiscard]] QColor bottomLineColor() const;

    void awakeFromNib() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The drawing pass: places the point and line models by the labels.
    void draw();
    void drawBubble(QPainter &painter) const;
    void layoutLines();

    QLabel *m_titleLabel = nullptr;
    QLabel *m_descriptionLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
    QPointer<QLabel> m_timeLinePointImageView;
    QPointer<QWidget> m_topTimeLineView;
    QPointer<QWidget> m_timeLineView;
    TimelinePoint m_timelinePoint;
    Timeline m_timeline;
    qreal m_bubbleRadius = 2.0;
    QColor m_bubbleColor = QColor::fromRgbF(0.75, 0.75, 0.75, 1.0);
};
