#pragma once

#include <optional>

#include <QString>

namespace SignIn::Credential {

// The credentials typed on the sign-in screen.
struct Request
{
    std::optional<QString> email;
    std::optional<QString> password;
};

} // namespace SignIn::Credential
