/*
 * Declares the time cell and its reuse identifier, with accessors to its two schedule-information
 * views.
 */
#pragma once

#include "platform/table/UITableViewCell.h"

#include <QString>

class OrderScheduleInformation;

// Matches nibName(), so reuse and registration share one string.
inline const QString DeliveryTimeTableViewCellIdentifier = QStringLiteral("DeliveryTimeTableViewCell");

// Row 4 of the summary: the delivery day beside the time slot.
class DeliveryTimeTableViewCell : public UITableViewCell
{
    Q_OBJECT
public:
    explicit DeliveryTimeTableViewCell(QWidget *parent = nullptr);
    ~DeliveryTimeTableViewCell() override;
    Q_DISABLE_COPY_MOVE(DeliveryTimeTableViewCell)

    [[nodiscard]] static QString nibName();

    [[nodiscard]] OrderScheduleInformation *deliveryDateView() const { return m_deliveryDateView; }
    [[nodiscard]] OrderScheduleInformation *deliveryTimeView() const { return m_deliveryTimeView; }

private:
    // Children of the content view, owned through Qt parenting and set once in the constructor.
    OrderScheduleInformation *m_deliveryDateView = nullptr;
    OrderScheduleInformation *m_deliveryTimeView = nullptr;
};
