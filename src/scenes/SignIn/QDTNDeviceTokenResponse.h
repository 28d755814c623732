#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QString>

namespace QDTNDeviceToken {

// The answer to the push-token registration; only logged.
struct Response
{
    QString message;

    void mapping(JsonMap &map) { map.bind("message", message); }
};

} // namespace QDTNDeviceToken
