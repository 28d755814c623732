#pragma once

#include "core/SignInResponse.h"
#include "network/requests/SignInCredentialRequest.h"

#include <QString>

// The outcome of the sign-in form checks, in the order they are made. Every
// case but NoError names the message shown to the receiver.
enum class SignInCredentialValidationResult {
    EmailEmpty,
    InvaildEmail,
    PasswordEmpty,
    PasswordLength,
    PasswordAlphaNumeric,
    NoError,
};

// The localised message of a failed check; "" for NoError (no lookup).
[[nodiscard]] QString stringRepresentation(SignInCredentialValidationResult result);
// The case's position, 0 to 5.
[[nodiscard]] int hashValue(SignInCredentialValidationResult result);

namespace SignIn::Credential {

// The check outcome carried from the interactor to the screen.
struct Response
{
    explicit Response(SignInCredentialValidationResult pResult) : result(pResult) {}

    SignInCredentialValidationResult result;
};

} // namespace SignIn::Credential
