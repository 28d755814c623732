#pragma once

#include "platform/table/UITableViewCell.h"

#include <QString>

class OrderScheduleInformation;

// The row's reuse identifier differs from its class and nib names.
inline const QString DeliveryLocationCellIdentifier = QStringLiteral("DeliveryLocationTableViewCell");

// Row 3 of the summary: the delivery location.
class ScheduleInformationTableViewCell : public UITableViewCell
{
    Q_OBJECT
public:
    explicit ScheduleInformationTableViewCell(QWidget *parent = nullptr);
    ~ScheduleInformationTableViewCell() override;
    Q_DISABLE_COPY_MOVE(ScheduleInformationTableViewCell)

    [[nodiscard]] static QString nibName();

    [[nodiscard]] OrderScheduleInformation *deliveryLoctionView() const { return m_deliveryLoctionView; }

private:
    OrderScheduleInformation *m_deliveryLoctionView = nullptr;
};
