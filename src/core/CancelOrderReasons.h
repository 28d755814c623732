#pragma once

#include <QString>

// The reason the receiver gave for cancelling an order, kept until the
// cancel goes through, so that asking again for the same order shows it
// instead of an empty field. One reason per order (tracking number), in
// memory only and for the signed-in session alone: a sign-out forgets them
// all. Main thread only.
class CancelOrderReasons
{
public:
    // "" when none is kept for the order.
    [[nodiscard]] static QString reason(const QString &trackingNumber);
    // A blank reason keeps nothing and drops the one kept; without a
    // tracking number nothing is kept.
    static void keep(const QString &trackingNumber, const QString &reason);
    // The order is cancelled: its reason is no longer needed.
    static void forget(const QString &trackingNumber);
    static void forgetAll();
};
