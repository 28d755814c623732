/*
 * Builds a stage view as a placeholder that fills the view, with a centred image label inside it.
 * A resize keeps both at the full rect, and setUpOrderActivity logs the flag, then chooses the
 * selected or unselected icon name for the stage and shows it.
 */
#include "scenes/TrackingOrderTimeline/OrderActivityTimeLineView.h"

#include <QLabel>

#include "core/LogPrinter.h"
#include "platform/ui/UIImage.h"

OrderActivityTimeLineView::OrderActivityTimeLineView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    // Must run before any resize or setUp call, because both of them dereference the two pointers.
    initializeSubviews();
}

void OrderActivityTimeLineView::initializeSubviews()
{
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_placeholder->setGeometry(rect());
    m_timeLineImage = new QLabel(m_placeholder);
    m_timeLineImage->setObjectName(QStringLiteral("timeLineImage"));
    m_timeLineImage->setGeometry(m_placeholder->rect());
    m_timeLineImage->setAlignment(Qt::AlignCenter);
}

void OrderActivityTimeLineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The placeholder is resized first because the label then takes the placeholder's new rect.
    m_placeholder->setGeometry(rect());
    m_timeLineImage->setGeometry(m_placeholder->rect());
}

void OrderActivityTimeLineView::setUpOrderActivity(const OrderActivityModel &orderActivityModel)
{
    LogPrinter::printLog(QStringLiteral("orderActivityModel ")
                             + (orderActivityModel.isSelected ? QStringLiteral("true") : QStringLiteral("false")),
                         LogType::All);
    const QString name = orderActivityModel.isSelected ? selectedImageName(orderActivityModel.state)
                                                       : unSelectedImageName(orderActivityModel.state);
    // Keeps the icon name readable on the label, which the pixmap by itself does not provide.
    m_timeLineImage->setProperty("imageName", name);
    m_timeLineImage->setPixmap(UIImage::named(name));
}
