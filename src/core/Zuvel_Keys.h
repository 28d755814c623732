#pragma once

#include <QGeoCoordinate>
#include <QString>

// The compiled-in constants: one server, one country, one map account.
// Each is made once, on first read, and never changes afterwards.

// The country the geofence request always names and the last fallback of
// the device's country.
[[nodiscard]] const QString &defaultAppCountryCode();
// Where the location service starts, and what it reports when location is
// not available.
[[nodiscard]] const QGeoCoordinate &mvDefaultLocation();
// The app's page in the desktop's software centre.
[[nodiscard]] const QString &appStoreURL();
// The API base address (from the build's ZUVEL_API_BASE_URL); ends with "/".
[[nodiscard]] const QString &mvApiBaseUrl();
// The map and places service key, the same value in both (build setting
// ZUVEL_MAPS_API_KEY).
[[nodiscard]] const QString &mvGoogleMapsApiKey();
[[nodiscard]] const QString &mvGoogleMapsBrowserKey();

namespace Zuvel_Keys {
// Tests only: the base address mvApiBaseUrl() gives, set before its first
// read (e.g. the loopback server's address). false once it has been read.
bool setApiBaseUrlForTesting(const QString &url);
} // namespace Zuvel_Keys
