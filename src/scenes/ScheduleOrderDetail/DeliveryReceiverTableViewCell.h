/*
 * Declares the delivery-contact cell and its reuse identifier. Its accessors expose the icon and
 * the three labels the constructor builds, so callers can fill them.
 */
#pragma once

#include "platform/table/UITableViewCell.h"

#include <QString>

class QLabel;
class UILabel;

// Equal to nibName(), so the one string serves reuse and registration.
inline const QString DeliveryReceiverCellIdentifier = QStringLiteral("DeliveryReceiverTableViewCell");

// Row 5 of the summary: who sends the parcel.
class DeliveryReceiverTableViewCell : public UITableViewCell
{
    Q_OBJECT
public:
    explicit DeliveryReceiverTableViewCell(QWidget *parent = nullptr);
    ~DeliveryReceiverTableViewCell() override;
    Q_DISABLE_COPY_MOVE(DeliveryReceiverTableViewCell)

    [[nodiscard]] static QString nibName();

    [[nodiscard]] QLabel *deliveryInfoIcon() const { return m_deliveryInfoIcon; }
    [[nodiscard]] UILabel *deliveryTitle() const { return m_deliveryTitle; }
    [[nodiscard]] UILabel *deliveryName() const { return m_deliveryName; }
    [[nodiscard]] UILabel *deliveryPhone() const { return m_deliveryPhone; }

    void awakeFromNib() override;

private:
    // Owned by the content view through Qt parenting; each pointer is set once, in the
    // constructor.
    QLabel *m_deliveryInfoIcon = nullptr;
    UILabel *m_deliveryTitle = nullptr;
    UILabel *m_deliveryName = nullptr;
    UILabel *m_deliveryPhone = nullptr;
};
