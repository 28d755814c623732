/*
 * Turns a sign-up check outcome into the receiver's message: each failing case has a localisation
 * key that stringRepresentation looks up, and NoError gives an empty string without any lookup.
 * hashValue exposes the enumerator's position.
 */
#include "scenes/SignUp/SignUpModels.h"

#include "kit/StringHelpers.h"

namespace {

QString keyOf(SignUpCredentialValidationResult result)
{
    switch (result) {
    case SignUpCredentialValidationResult::FirstNameEmpty:
        return QStringLiteral("First_Name_Empty");
    case SignUpCredentialValidationResult::FirstNameMinimumCharacter:
        return QStringLiteral("First_Name_Minimum_Character");
    case SignUpCredentialValidationResult::LastNameEmpty:
        return QStringLiteral("Last_Name_Empty");
    case SignUpCredentialValidationResult::LastNameMinimumCharacter:
        return QStringLiteral("Last_Name_Minimum_Character");
    case SignUpCredentialValidationResult::InvalidName:
        return QStringLiteral("Invalid_Name");
    case SignUpCredentialValidationResult::EmailEmpty:
        return QStringLiteral("Email_Empty");
    case SignUpCredentialValidationResult::InvaildEmail:
        return QStringLiteral("Invalid_Email");
    case SignUpCredentialValidationResult::CountryCodeEmpty:
        return QStringLiteral("Country_Code_Empty");
    case SignUpCredentialValidationResult::PhoneNumberEmpty:
        return QStringLiteral("Phone_Number_Empty");
    case SignUpCredentialValidationResult::PhoneNumberInvalidLength:
        return QStringLiteral("Phone_Number_Length");
    case SignUpCredentialValidationResult::PasswordEmpty:
        return QStringLiteral("Password_Empty");
    case SignUpCredentialValidationResult::PasswordLength:
        return QStringLiteral("Password_Length");
    case SignUpCredentialValidationResult::PasswordAlphaNumeric:
        return QStringLiteral("PasswordAlphaNumeric");
    // NoError has no key; stringRepresentation returns before asking for one.
    case SignUpCredentialValidationResult::NoError:
        break;
    }
    // A value outside the listed cases also ends here with an empty key.
    return QString();
}

} // namespace

QString stringRepresentation(SignUpCredentialValidationResult result)
{
    if (result == SignUpCredentialValidationResult::NoError)
        return QString();
    // e.g. EmailEmpty looks up "Email_Empty".
    return StringHelpers::localized(keyOf(result));
}

int hashValue(SignUpCredentialValidationResult result)
{
    // Follows declaration order: FirstNameEmpty is 0 and NoError 13, so reordering the enum
    // changes every value after the moved case.
    return static_cast<int>(result);
}
