#include "platform/geo/MapServices.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

struct KeyStore
{
    QMutex mutex;
    QString key;

    bool set(const QString &value)
    {
        if (value.isEmpty())
            return false;
        QMutexLocker lock(&mutex);
        key = value;
        return true;
    }
    QString get()
    {
        QMutexLocker lock(&mutex);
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
