/*
 * Hands out the place autocomplete through one process-wide ServiceFactory: setFactory installs a
 * builder there, and make() passes it a builder of a PhotonPlaceAutocomplete with every default.
 */
#include "platform/geo/PlaceAutocomplete.h"

#include "platform/foundation/ServiceFactory.h"
#include "platform/geo/PhotonPlaceAutocomplete.h"

namespace {

ServiceFactory<PlaceAutocomplete> &installedFactory()
{
    static ServiceFactory<PlaceAutocomplete> installed;
    return installed;
}

} // namespace

std::unique_ptr<PlaceAutocomplete> PlaceAutocomplete::make()
{
    return installedFactory().make([] { return std::make_unique<PhotonPlaceAutocomplete>(); });
}

void PlaceAutocomplete::setFactory(Factory factory)
{
    installedFactory().install(std::move(factory));
}
