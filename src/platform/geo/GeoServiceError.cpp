#include "platform/geo/GeoServiceError.h"

QString GeoServiceError::domain()
{
    return QStringLiteral("zuvel.geo");
}

PlatformError GeoServiceError::make(Code code, const QString &message)
{
    return PlatformError{domain(), code, message};
}

bool GeoServiceError::isTransportFailure(const PlatformError &error)
{
    return error.domain == domain() && error.code == TransportFailure;
}
