#pragma once

#include <QPointer>
#include <QWidget>

#include "scenes/TrackingOrderTimeline/OrderActivityModel.h"

#include <QLabel>

// One stage of the progress strip, shown as its icon.
class OrderActivityTimeLineView : public QWidget
{
    Q_OBJECT
public:
    // A stage view at frame with its content built.
    explicit OrderActivityTimeLineView(const QRect &frame, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(OrderActivityTimeLineView)

    [[nodiscard]] QWidget *placeholder() const { return m_placeholder; }
    [[nodiscard]] QLabel *timeLineImage() const { return m_timeLineImage; }

    // Shows the model's selected or unselected icon.
    void setUpOrderActivity(const OrderActivityModel &orderActivityModel);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initializeSubviews();

    QPointer<QWidget> m_placeholder;
    QPointer<QLabel> m_timeLineImage;
};
