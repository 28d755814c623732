#pragma once

#include "core/Order.h"
#include "platform/foundation/JsonMapper.h"

#include <optional>

namespace GetOrderDetail {

// The "data" object of the order-detail answer.
struct Response
{
    std::optional<Order> order;

    void mapping(JsonMap &map) { map.bind("order", order); }
};

} // namespace GetOrderDetail
