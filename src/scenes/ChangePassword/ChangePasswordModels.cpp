#include "scenes/ChangePassword/ChangePasswordModels.h"

#include "kit/StringHelpers.h"

// Maps each failed check to its localised message by key. NoError leaves the switch and gets an
// empty string, which the screen reads as passed.
QString stringRepresentation(ChangePasswordValidationResult result)
{
    switch (result) {
    case ChangePasswordValidationResult::OldPasswordEmpty:
        return StringHelpers::localized(QStringLiteral("Old_Password_Empty"));
    case ChangePasswordValidationResult::OldPasswordLength:
        return StringHelpers::localized(QStringLiteral("Old_Password_Length"));
    case ChangePasswordValidationResult::OldPasswordAlphaNumeric:
        // Keys are looked up exactly as written, and these two have no underscores, unlike the
        // others.
        return StringHelpers::localized(QStringLiteral("OldPasswordAlphaNumeric"));
    case ChangePasswordValidationResult::NewPasswordEmpty:
        return StringHelpers::localized(QStringLiteral("New_Password_Empty"));
    case ChangePasswordValidationResult::NewPasswordLength:
        return StringHelpers::localized(QStringLiteral("New_Password_Length"));
    case ChangePasswordValidationResult::NewPasswordAlphaNumeric:
        return StringHelpers::localized(QStringLiteral("NewPasswordAlphaNumeric"));
    case ChangePasswordValidationResult::NoError:
        break;
    }
    // Reached only for NoError. An enum case added without a branch above would also give "", and
    // the screen would take it as valid.
    return QString();
}
