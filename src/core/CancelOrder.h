#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QString>

#include <optional>

namespace CancelOrder {

// The "data" object of the cancel answer.
struct Response
{
    std::optional<QString> message;

    void mapping(JsonMap &map) { map.bind("message", message); }
};

} // namespace CancelOrder
