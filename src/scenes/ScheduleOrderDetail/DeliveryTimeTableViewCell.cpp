/*
 * Builds the date and time-slot row and registers a factory for it under its nib name. The
 * constructor places two schedule-information views side by side. The class adds no awakeFromNib
 * styling; the views are filled from outside.
 */
#include "scenes/ScheduleOrderDetail/DeliveryTimeTableViewCell.h"

#include "platform/table/UINib.h"
#include "scenes/ScheduleOrderDetail/OrderScheduleInformation.h"

#include <QBoxLayout>

namespace {

// Runs during static initialisation so the factory exists before any cell is requested.
const bool nibRegistered =
    UINib::registerNib(DeliveryTimeTableViewCell::nibName(), [] { return new DeliveryTimeTableViewCell; });

} // namespace

DeliveryTimeTableViewCell::DeliveryTimeTableViewCell(QWidget *parent)
    : UITableViewCell(parent)
{
    Q_UNUSED(nibRegistered)
    setReuseIdentifier(DeliveryTimeTableViewCellIdentifier);
    contentView()->layout()->setContentsMargins(16, 6, 16, 6);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_deliveryDateView = new OrderScheduleInformation(contentView());
    m_deliveryDateView->setObjectName(QStringLiteral("deliveryDateView"));
    m_deliveryTimeView = new OrderScheduleInformation(contentView());
    m_deliveryTimeView->setObjectName(QStringLiteral("deliveryTimeView"));
    // Equal stretch factors of 1 split the width between date and time, half each apart from the
    // 8-pixel spacing.
    row->addWidget(m_deliveryDateView, 1);
    row->addWidget(m_deliveryTimeView, 1);
    static_cast<QBoxLayout *>(contentView()->layout())->addLayout(row);
}

DeliveryTimeTableViewCell::~DeliveryTimeTableViewCell() = default;

QString DeliveryTimeTableViewCell::nibName()
{
    return QStringLiteral("DeliveryTimeTableViewCell");
}
