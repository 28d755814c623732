/*
 * Turns each check outcome into its localised message, and runs the code checks in order, stopping
 * at the first one that fails.
 */
#include "kit/MobileNumberVerifyValidationResult.h"

#include "kit/StringHelpers.h"

QString stringRepresentation(MobileNumberVerifyValidationResult result)
{
    const char *key = nullptr;
    switch (result) {
    case MobileNumberVerifyValidationResult::OTPEmpty: key = "OTP_Empty"; break;
    case MobileNumberVerifyValidationResult::OTPLength: key = "OTP_Length"; break;
    case MobileNumberVerifyValidationResult::OTPInputType: key = "OTP_Input_Type"; break;
    case MobileNumberVerifyValidationResult::PasswordEmpty: key = "Password_Empty"; break;
    case MobileNumberVerifyValidationResult::PasswordLength: key = "Password_Length"; break;
    case MobileNumberVerifyValidationResult::PasswordAlphaNumeric: key = "PasswordAlphaNumeric"; break;
    case MobileNumberVerifyValidationResult::NoError: break;
    }
    return key ? StringHelpers::localized(QString::fromLatin1(key)) : QString();
}

// Example with minimumLength 4: "12" gives OTPLength, "12a4" gives OTPInputType (it has a letter),
// "----" gives OTPInputType (it has no digit), and "1234" gives NoError.
MobileNumberVerifyValidationResult MobileNumberVerify::validateCode(const QString &code, int minimumLength)
{
    if (code.isEmpty())
        return MobileNumberVerifyValidationResult::OTPEmpty;
    // The length counts user-perceived characters, not UTF-16 units.
    if (StringHelpers::length(code) < minimumLength)
        return MobileNumberVerifyValidationResult::OTPLength;
    // Symbols and spaces alone do not fail this check: "12 34" passes, because it holds a digit
    // and no letter.
    if (!StringHelpers::isNumeric(code))
        return MobileNumberVerifyValidationResult::OTPInputType;
    return MobileNumberVerifyValidationResult::NoError;
}
