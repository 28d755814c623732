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
