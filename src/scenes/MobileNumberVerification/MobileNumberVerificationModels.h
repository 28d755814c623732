#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QString>

namespace MobileNumberVerify {

// The answer to the code request and to the verification: the text the
// server has for the receiver.
struct OTPResponse
{
    QString message;

    void mapping(JsonMap &map) { map.bind("message", message); }
};

} // namespace MobileNumberVerify
