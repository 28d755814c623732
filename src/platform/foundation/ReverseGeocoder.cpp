/*
 * Hands out geocoders from one process-wide factory, falling back to a geocoder that finds no
 * places and reports no error.
 */
#include "platform/foundation/ReverseGeocoder.h"

#include <QTimer>

namespace {

// Finds nothing and reports no error, one event-loop turn later.
class NullReverseGeocoder final : public ReverseGeocoder
{
public:
    void reverseGeocode(const QGeoCoordinate &, Completion completion) override
    {
        QTimer::singleShot(0, [completion = std::move(completion)] { completion({}, std::nullopt); });
    }
};

ReverseGeocoder::Factory &installedFactory()
{
    static ReverseGeocoder::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<ReverseGeocoder> ReverseGeocoder::make()
{
    // The call runs on a copy of the installed factory.
    const Factory factory = installedFactory();
    if (factory) {
        // A factory that returns null also gets the fallback.
        if (auto geocoder = factory())
            return geocoder;
    }
    return std::make_unique<NullReverseGeocoder>();
}

void ReverseGeocoder::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
