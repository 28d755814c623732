#pragma once

#include "network/requests/SignUpCredentialRequest.h"
#include "platform/foundation/JsonMapper.h"

#include <QString>

// The outcome of the sign-up form checks, in the order they are made. Every
// case but NoError names the message shown to the receiver. No check gives
// InvalidName; it keeps its message for completeness.
enum class SignUpCredentialValidationResult {
    FirstNameEmpty,
    FirstNameMinimumCharacter,
    LastNameEmpty,
    LastNameMinimumCharacter,
    InvalidName,
    EmailEmpty,
    InvaildEmail,
    CountryCodeEmpty,
    PhoneNumberEmpty,
    PhoneNumberInvalidLength,
    PasswordEmpty,
    PasswordLength,
    PasswordAlphaNumeric,
    NoError,
};

// The localised message of a failed check; "" for NoError (no lookup).
[[nodiscard]] QString stringRepresentation(SignUpCredentialValidationResult result);
// The case's position, 0 to 13.
[[nodiscard]] int hashValue(SignUpCredentialValidationResult result);

namespace SignUp {

namespace Credential {

// The check outcome carried from the interactor to the screen.
struct Response
{
    explicit Response(SignUpCredentialValidationResult pResult) : result(pResult) {}

    SignUpCredentialValidationResult result;
};

} // namespace Credential

// The registration answer. token becomes the access token; message is shown.
struct Response
{
    QString message;
    bool is_otp_verified = false;
    QString token;

    void mapping(JsonMap &map)
    {
        map.bind("message", message);
        map.bind("is_otp_verified", is_otp_verified);
        map.bind("token", token);
    }
};

} // namespace SignUp
