#pragma once

#include <QString>

// The account key of the map and places service, handed over once at launch
// before any map or place lookup is made. Kept in memory for the process.
class MapServices
{
public:
    // False for an empty key; the key then stays as it was.
    static bool provideAPIKey(const QString &key);
    [[nodiscard]] static QString apiKey();
};

// The place autocomplete and lookup client's copy of the same key.
class PlacesClient
{
public:
    static bool provideAPIKey(const QString &key);
    [[nodiscard]] static QString apiKey();
};
