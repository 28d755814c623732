/*
 * Groups the inbox's not-scheduled, scheduled and completed orders; each list is optional, so an
 * absent list differs from an empty one.
 */
#pragma once

#include "core/Orders.h"

#include <QList>

#include <optional>

// The three lists the inbox shows.
struct MVInboxOrderList
{
    MVInboxOrderList() = default;
    // Takes each list by value and moves it into its member.
    MVInboxOrderList(std::optional<QList<Orders>> notScheduled, std::optional<QList<Orders>> scheduled,
                     std::optional<QList<Orders>> completed)
        : notScheduledOrders(std::move(notScheduled)), scheduledOrders(std::move(scheduled)),
          completedOrders(std::move(completed))
    {
    }

    std::optional<QList<Orders>> notScheduledOrders;
    std::optional<QList<Orders>> scheduledOrders;
    std::optional<QList<Orders>> completedOrders;
};
