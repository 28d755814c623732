#pragma once

#include <optional>

#include <QString>

namespace SignUp::Credential {

// The sign-up form after its field checks have passed. countryCode is the
// dial code that precedes the phone number.
struct Request
{
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> email;
    std::optional<QString> countryCode;
    std::optional<QString> phoneNumber;
    std::optional<QString> password;
};

} // namespace SignUp::Credential
