#pragma once

#include <optional>

#include <QString>

namespace MobileNumberVerify::Credential {

// The one-time code typed on the verification screen.
struct Request
{
    std::optional<QString> otp;
};

} // namespace MobileNumberVerify::Credential
