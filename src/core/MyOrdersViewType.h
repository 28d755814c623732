#pragma once

#include "core/Repository.h"

#include <QHashFunctions>

// One of the two order lists.
class MyOrdersViewType
{
public:
    enum Value { InProgress, Completed };

    constexpr MyOrdersViewType(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The user-store key under which the inbox keeps this list's last answer.
    [[nodiscard]] Repository::UserSpecific storageKey() const
    {
        return m_value == InProgress ? Repository::UserSpecific::inProgressOrders
                                     : Repository::UserSpecific::completedOrders;
    }

private:
    Value m_value;
};

inline size_t qHash(MyOrdersViewType type, size_t seed = 0)
{
    return qHash(int(MyOrdersViewType::Value(type)), seed);
}
