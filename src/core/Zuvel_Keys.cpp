#include "core/Zuvel_Keys.h"

#ifndef ZUVEL_API_BASE_URL
#error "ZUVEL_API_BASE_URL must be defined by the build"
#endif
#ifndef ZUVEL_MAPS_API_KEY
#error "ZUVEL_MAPS_API_KEY must be defined by the build"
#endif

namespace {

// The development stage, kept private; the stage-free names below publish it.
const QString &mvAppAlphaUrl()
{
    static const QString url = QStringLiteral(ZUVEL_API_BASE_URL);
    return url;
}

const QString &mvAlphaGoogleMapsApiKey()
{
    static const QString key = QStringLiteral(ZUVEL_MAPS_API_KEY);
    return key;
}

const QString &mvAlphaGoogleMapsBrowserKey()
{
    return mvAlphaGoogleMapsApiKey();
}

QString &testingBaseUrl()
{
    static QString url;
    return url;
}

bool baseUrlRead = false;

} // namespace

const QString &defaultAppCountryCode()
{
    static const QString code = QStringLiteral("OM");
    return code;
}

const QGeoCoordinate &mvDefaultLocation()
{
    static const QGeoCoordinate location(23.5832831, 58.2835757);
    return location;
}

const QString &appStoreURL()
{
    // The component id after "appstream:" as a path, not a host: an address
    // parser lower-cases hosts, and the software centres match ids exactly.
    static const QString url = QStringLiteral("appstream:org.zuvel.Zuvel");
    return url;
}

const QString &mvApiBaseUrl()
{
    static const QString url = [] {
        baseUrlRead = true;
        return testingBaseUrl().isEmpty() ? mvAppAlphaUrl() : testingBaseUrl();
    }();
    return url;
}

const QString &mvGoogleMapsApiKey()
{
    static const QString key = mvAlphaGoogleMapsApiKey();
    return key;
}

const QString &mvGoogleMapsBrowserKey()
{
    static const QString key = mvAlphaGoogleMapsBrowserKey();
    return key;
}

bool Zuvel_Keys::setApiBaseUrlForTesting(const QString &url)
{
    if (baseUrlRead)
        return false;
    testingBaseUrl() = url;
    return true;
}
