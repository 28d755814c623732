/*
 * Maps Order to JSON through bindOrderFields from Orders.h, so its keys follow that shared
 * binding.
 */
#include "core/Order.h"

#include "core/Orders.h"

void Order::mapping(JsonMap &map)
{
    bindOrderFields(map, *this);
}
