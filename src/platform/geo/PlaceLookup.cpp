/*
 * Keeps one function-local ServiceFactory for place lookups: make() passes it a fallback that
 * builds a NominatimPlaceLookup, and setFactory() installs into the same instance.
 */
#include "platform/geo/PlaceLookup.h"

#include "platform/foundation/ServiceFactory.h"
#include "platform/geo/NominatimPlaceLookup.h"

namespace {

ServiceFactory<PlaceLookup> &installedFactory()
{
    static ServiceFactory<PlaceLookup> installed;
    return installed;
}

} // namespace

std::unique_ptr<PlaceLookup> PlaceLookup::make()
{
    return installedFactory().make([] { return std::make_unique<NominatimPlaceLookup>(); });
}

void PlaceLookup::setFactory(Factory factory)
{
    installedFactory().install(std::move(factory));
}
