#pragma once

#include "core/Order.h"

#include <QString>

// One delivery the server has just accepted for scheduling, as the summary
// shows it. The time-slot scene builds it after a successful schedule request
// and hands it to the summary; nothing changes it afterwards. A record that
// exists is complete: where a holder may have none yet, the holder's value is
// optional, not the fields.
class OrderSummaryInfo
{
public:
    OrderSummaryInfo(const Order &order, const QString &status, const QString &addressLine, const QString &deliveryDate,
                     const QString &deliveryTime, const QString &deliveryMessage)
        : m_order(order)
        , m_status(status)
        , m_addressLine(addressLine)
        , m_deliveryDate(deliveryDate)
        , m_deliveryTime(deliveryTime)
        , m_deliveryMessage(deliveryMessage)
    {
    }

    // The order that was scheduled.
    [[nodiscard]] const Order &order() const { return m_order; }
    // The localised "Delivery_Scheduled".
    [[nodiscard]] const QString &status() const { return m_status; }
    [[nodiscard]] const QString &addressLine() const { return m_addressLine; }
    // The scheduled day as "dd MMMM yyyy".
    [[nodiscard]] const QString &deliveryDate() const { return m_deliveryDate; }
    // The chosen slot as the time-slot screen labels it ("9:00-12:00").
    [[nodiscard]] const QString &deliveryTime() const { return m_deliveryTime; }
    // The message of the schedule answer.
    [[nodiscard]] const QString &deliveryMessage() const { return m_deliveryMessage; }

    friend bool operator==(const OrderSummaryInfo &, const OrderSummaryInfo &) = default;

private:
    Order m_order;
    QString m_status;
    QString m_addressLine;
    QString m_deliveryDate;
    QString m_deliveryTime;
    QString m_deliveryMessage;
};
