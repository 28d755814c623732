#pragma once

#include "core/DeeplinkAction.h"

#include <QString>

#include <optional>

// A pending push or web link: which order, what to do, and whether it came
// from outside. The default record is (false, "", schedule).
class RemoteNotificationDeepLink
{
public:
    RemoteNotificationDeepLink() : m_action(DeeplinkAction::fromRawValue(QStringLiteral("schedule"))) {}
    RemoteNotificationDeepLink(bool isFromPush, const QString &orderId, DeeplinkAction action)
        : m_isFromPush(isFromPush), m_orderId(orderId), m_action(action)
    {
    }

    [[nodiscard]] bool isFromPush() const { return m_isFromPush; }
    void setIsFromPush(bool isFromPush) { m_isFromPush = isFromPush; }
    [[nodiscard]] QString orderId() const { return m_orderId; }
    void setOrderId(const QString &orderId) { m_orderId = orderId; }
    [[nodiscard]] std::optional<DeeplinkAction> action() const { return m_action; }
    void setAction(std::optional<DeeplinkAction> action) { m_action = action; }

private:
    bool m_isFromPush = false;
    QString m_orderId;
    std::optional<DeeplinkAction> m_action;
};
