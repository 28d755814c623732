/*
 * Keeps the carrier code in one function-local static, empty until the setter fills it; each read
 * returns a copy.
 */
#include "platform/foundation/CarrierInfo.h"

namespace {

std::optional<QString> &carrierCode()
{
    static std::optional<QString> code;
    return code;
}

} // namespace

std::optional<QString> CarrierInfo::subscriberIsoCountryCode()
{
    return carrierCode();
}

void CarrierInfo::setSubscriberIsoCountryCode(std::optional<QString> code)
{
    carrierCode() = std::move(code);
}
