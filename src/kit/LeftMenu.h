/*
 * Numbers the side-menu items 0 to 4, converts them to and from int, and hashes them for Qt
 * containers.
 */
#pragma once

#include <optional>

#include <QHashFunctions>

// The side-menu items, in menu order.
enum class LeftMenu {
    main = 0,
    profile = 1,
    support = 2,
    about = 3,
    signout = 4,
};

[[nodiscard]] constexpr int rawValue(LeftMenu menu)
{
    return static_cast<int>(menu);
}

// None for any value outside 0…4.
[[nodiscard]] constexpr std::optional<LeftMenu> leftMenuFromRawValue(int rawValue)
{
    // The bounds are the first and last enumerators, so 5 or -1 gives nullopt.
    if (rawValue < 0 || rawValue > 4)
        return std::nullopt;
    return static_cast<LeftMenu>(rawValue);
}

[[nodiscard]] inline size_t qHash(LeftMenu menu, size_t seed = 0) noexcept
{
    // LeftMenu hashes as its int value, so it can key a QHash or QSet.
    return ::qHash(static_cast<int>(menu), seed);
}
