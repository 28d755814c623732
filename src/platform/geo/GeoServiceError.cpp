/*
 * Builds and reads the geocoding clients' PlatformError values; every check compares the domain
 * first, so a matching code from another domain never counts as one of these.
 */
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
    return error.domain == domain() && (error.code == TransportFailure || error.code == TimedOut);
}

HttpError::Fault GeoServiceError::fault(const PlatformError &error)
{
    if (error.domain != domain())
        return HttpError::Fault::Other;
    // InvalidRequest, any code not listed and any error of another domain all end as Other.
    switch (error.code) {
    case TransportFailure:
        return HttpError::Fault::Network;
    case TimedOut:
        return HttpError::Fault::TimedOut;
    case ServiceRefusal:
        return HttpError::Fault::Server;
    default:
        break;
    }
    return HttpError::Fault::Other;
}
