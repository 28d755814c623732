#pragma once

#include "core/Orders.h"
#include "platform/foundation/JsonMapper.h"

#include <QList>

#include <optional>

namespace MyOrdersListCompleted {

// The "data" object of the list answer: "orders", absent when the key is.
struct Response
{
    std::optional<QList<Orders>> orders;

    void mapping(JsonMap &map) { map.bind("orders", orders); }
};

} // namespace MyOrdersListCompleted
