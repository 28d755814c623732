#pragma once

#include <QString>

// The outcome of the checks of the one-time-code and password-reset screens,
// in the order they are made: the code, then (password reset only) the new
// password. Every case but NoError names the message shown to the receiver.
enum class MobileNumberVerifyValidationResult {
    OTPEmpty,
    OTPLength,
    OTPInputType,
    PasswordEmpty,
    PasswordLength,
    PasswordAlphaNumeric,
    NoError,
};

// The localised message of a failed check; "" for NoError (no lookup).
[[nodiscard]] QString stringRepresentation(MobileNumberVerifyValidationResult result);

namespace MobileNumberVerify {

// The code checks both screens make, first failure wins: empty, fewer than
// minimumLength characters, not numeric (a letter, or no digit at all).
// NoError when the code passes.
[[nodiscard]] MobileNumberVerifyValidationResult validateCode(const QString &code, int minimumLength);

namespace Credential {

// A check's outcome, carried from an interactor to its screen.
struct Response
{
    explicit Response(MobileNumberVerifyValidationResult pResult) : result(pResult) {}

    MobileNumberVerifyValidationResult result;
};

} // namespace Credential

} // namespace MobileNumberVerify
