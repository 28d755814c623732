/*
 * Defines the five stages of the order progress strip and two lookups that turn a stage into the
 * icon name for its reached or not-reached look. A qHash overload lets the enum serve as a key in
 * Qt hash containers. OrderActivityModel pairs one stage with its reached flag, and the stage view
 * uses that flag to choose between the two lookups.
 */
#pragma once

#include <QString>

// The stages of the progress strip, in strip order, with their two images.
enum class OrderActivityModelImage {
    picked,
    warehouse,
    dispatched,
    delivered,
    // Cancelled has a single icon, so both lookups return the same name for it.
    cancelled,
};

[[nodiscard]] inline QString selectedImageName(OrderActivityModelImage state)
{
    switch (state) {
    case OrderActivityModelImage::picked: return QStringLiteral("ic_sel_tracking_picked");
    case OrderActivityModelImage::warehouse: return QStringLiteral("ic_sel_tracking_warehouse");
    case OrderActivityModelImage::dispatched: return QStringLiteral("ic_sel_tracking_dispatched");
    case OrderActivityModelImage::delivered: return QStringLiteral("ic_sel_tracking_delivered");
    case OrderActivityModelImage::cancelled: return QStringLiteral("ic_cancel_tracking");
    }
    // Reached only for a value outside the enumerators, such as one cast from an int, and it
    // yields an empty name.
    return {};
}

[[nodiscard]] inline QString unSelectedImageName(OrderActivityModelImage state)
{
    switch (state) {
    case OrderActivityModelImage::picked: return QStringLiteral("ic_unsel_tracking_picked");
    case OrderActivityModelImage::warehouse: return QStringLiteral("ic_unsel_tracking_warehouse");
    case OrderActivityModelImage::dispatched: return QStringLiteral("ic_unsel_tracking_dispatched");
    case OrderActivityModelImage::delivered: return QStringLiteral("ic_unsel_tracking_delivered");
    case OrderActivityModelImage::cancelled: return QStringLiteral("ic_cancel_tracking");
    }
    return {};
}

[[nodiscard]] inline size_t qHash(OrderActivityModelImage state, size_t seed = 0) noexcept
{
    // Hashes the underlying int, so picked hashes as 0 and cancelled as 4 with the given seed.
    return ::qHash(static_cast<int>(state), seed);
}

// One stage of the strip: whether the order has reached it.
struct OrderActivityModel
{
    bool isSelected = false;
    OrderActivityModelImage state = OrderActivityModelImage::picked;

    // Memberwise comparison, so two models are equal only when both the flag and the stage match.
    friend bool operator==(const OrderActivityModel &, const OrderActivityModel &) = default;
};
