/*
 * Builds the delivery-location row, a cell whose content view holds one OrderScheduleInformation
 * that the screen fills with the address. It registers its nib factory at startup. It is reused
 * under DeliveryLocationCellIdentifier, not under its class name.
 */
#include "scenes/ScheduleOrderDetail/ScheduleInformationTableViewCell.h"

#include "platform/table/UINib.h"
#include "scenes/ScheduleOrderDetail/OrderScheduleInformation.h"

#include <QLayout>

namespace {

const bool nibRegistered = UINib::registerNib(ScheduleInformationTableViewCell::nibName(),
                                              [] { return new ScheduleInformationTableViewCell; });

} // namespace

ScheduleInformationTableViewCell::ScheduleInformationTableViewCell(QWidget *parent)
    : UITableViewCell(parent)
{
    Q_UNUSED(nibRegistered)
    setReuseIdentifier(DeliveryLocationCellIdentifier);
    contentView()->layout()->setContentsMargins(16, 10, 16, 6);
    m_deliveryLoctionView = new OrderScheduleInformation(contentView());
    m_deliveryLoctionView->setObjectName(QStringLiteral("deliveryLoctionView"));
    // Added to the base layout, so the information view spans the row between the side margins.
    contentView()->layout()->addWidget(m_deliveryLoctionView);
}

ScheduleInformationTableViewCell::~ScheduleInformationTableViewCell() = default;

QString ScheduleInformationTableViewCell::nibName()
{
    return QStringLiteral("ScheduleInformationTableViewCell");
}
