/*
 * Looks up localised failure texts by key through localized on every call, and chooses which text
 * each failure kind or change kind gets.
 */
#include "network/NetworkRequestConstants.h"

#include "platform/foundation/Bundle.h"

QString NetworkRequestConstants::WrongMSG() const
{
    return localized(QStringLiteral("SOMETHING_WENT_WRONG_MSG"));
}

QString NetworkRequestConstants::NotInternetConnectionMSG() const
{
    return localized(QStringLiteral("NO_INTERNET_CONNECTION"));
}

QString NetworkRequestConstants::InvalidPathValueMSG() const
{
    return localized(QStringLiteral("INVALID_TRACKING_NUMBER_MSG"));
}

QString NetworkRequestConstants::ServerUnreachableMSG() const
{
    return localized(QStringLiteral("SERVER_UNREACHABLE_MSG"));
}

QString NetworkRequestConstants::TimedOutMSG() const
{
    return localized(QStringLiteral("REQUEST_TIMED_OUT_MSG"));
}

QString NetworkRequestConstants::FailureMSG(HttpError::Fault fault) const
{
    // Only network and time-out faults have their own words; server and other faults share the
    // generic text.
    switch (fault) {
    case HttpError::Fault::Network:
        return ServerUnreachableMSG();
    case HttpError::Fault::TimedOut:
        return TimedOutMSG();
    case HttpError::Fault::Server:
    case HttpError::Fault::Other:
        break;
    }
    return WrongMSG();
}

QString NetworkRequestConstants::MayBeSavedMSG(SentChanges::Kind kind) const
{
    // A password change and a sign-up step get texts that say what to try; any other change gets
    // the general may-be-saved text.
    switch (kind) {
    case SentChanges::Kind::PasswordChange:
        return localized(QStringLiteral("PASSWORD_MAY_BE_CHANGED_MSG"));
    case SentChanges::Kind::SignUpStep:
        return localized(QStringLiteral("CHANGE_MAY_BE_SAVED_SIGN_IN_MSG"));
    case SentChanges::Kind::Change:
        break;
    }
    return localized(QStringLiteral("CHANGE_MAY_BE_SAVED_MSG"));
}
