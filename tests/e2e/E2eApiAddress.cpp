// Linked into the app build of the end-to-end test, before the app reads
// its API address: the app talks to the development server the test starts
// on the port kept for it, never to one a developer has running, for its
// API, its map tiles, its geocoding and its place suggestions alike.
#include "core/Zuvel_Keys.h"
#include "platform/geo/NominatimReverseGeocoder.h"
#include "platform/geo/PhotonPlaceAutocomplete.h"
#include "platform/kits/map/MapTileSource.h"

#ifndef ZUVEL_E2E_API_BASE_URL
#error "ZUVEL_E2E_API_BASE_URL must be defined by the build"
#endif

namespace {

const bool addressSet = [] {
    const QString base = QStringLiteral(ZUVEL_E2E_API_BASE_URL);
    NominatimReverseGeocoder::setDefaultBaseUrlForTesting(QUrl(base + QStringLiteral("geo/")));
    PhotonPlaceAutocomplete::setDefaultBaseUrlForTesting(QUrl(base + QStringLiteral("geo/")));
    MapTileSource::setDefaultUrlTemplateForTesting(base + QStringLiteral("tiles/{z}/{x}/{y}.png"));
    return Zuvel_Keys::setApiBaseUrlForTesting(base);
}();

} // namespace
