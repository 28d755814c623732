/*
 * Turns each sign-in check outcome into the localised message the screen shows, using one text key
 * per failed check, and into an integer for hashing.
 */
#include "scenes/SignIn/SignInModels.h"

#include "kit/StringHelpers.h"

QString stringRepresentation(SignInCredentialValidationResult result)
{
    switch (result) {
    case SignInCredentialValidationResult::EmailEmpty:
        return StringHelpers::localized(QStringLiteral("Email_Empty"));
    case SignInCredentialValidationResult::InvaildEmail:
        return StringHelpers::localized(QStringLiteral("Invalid_Email"));
    case SignInCredentialValidationResult::PasswordEmpty:
        return StringHelpers::localized(QStringLiteral("Password_Empty"));
    case SignInCredentialValidationResult::PasswordLength:
        return StringHelpers::localized(QStringLiteral("Password_Length"));
    case SignInCredentialValidationResult::PasswordAlphaNumeric:
        return StringHelpers::localized(QStringLiteral("PasswordAlphaNumeric"));
    case SignInCredentialValidationResult::NoError:
        // NoError leaves the switch and returns an empty string without a lookup;
        // presentLoginCredential reads an empty message as a passed check.
        break;
    }
    return QString();
}

int hashValue(SignInCredentialValidationResult result)
{
    // The enum's underlying value, so hashes follow declaration order.
    return static_cast<int>(result);
}
