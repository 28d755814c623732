/*
 * Keeps the map key and the places key in two separate function-local stores, each built on first
 * use and living for the process, so providing one key never sets the other.
 */
#include "platform/geo/MapServices.h"

namespace {

struct KeyStore
{
    QString key;

    bool set(const QString &value)
    {
        if (value.isEmpty())
            return false;
        key = value;
        return true;
    }
    QString get()
    {
        return key;
    }
};

KeyStore &mapKey()
{
    static KeyStore store;
    return store;
}

KeyStore &placesKey()
{
    static KeyStore store;
    return store;
}

} // namespace

bool MapServices::provideAPIKey(const QString &key)
{
    return mapKey().set(key);
}

QString MapServices::apiKey()
{
    return mapKey().get();
}

bool PlacesClient::provideAPIKey(const QString &key)
{
    return placesKey().set(key);
}

QString PlacesClient::apiKey()
{
    return placesKey().get();
}
