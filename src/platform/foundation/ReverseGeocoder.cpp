#include "platform/foundation/ReverseGeocoder.h"

#include "platform/foundation/ServiceFactory.h"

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

ServiceFactory<ReverseGeocoder> &installedFactory()
{
    static ServiceFactory<ReverseGeocoder> installed;
    return installed;
}

} // namespace

std::unique_ptr<ReverseGeocoder> ReverseGeocoder::make()
{
    return installedFactory().make([] { return std::make_unique<NullReverseGeocoder>(); });
}

void ReverseGeocoder::setFactory(Factory factory)
{
    installedFactory().install(std::move(factory));
}
