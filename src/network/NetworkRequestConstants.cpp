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
