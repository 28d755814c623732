#include "platform/foundation/CarrierInfo.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &carrierMutex()
{
    static QMutex mutex;
    return mutex;
}

std::optional<QString> &carrierCode()
{
    static std::optional<QString> code;
    return code;
}

} // namespace

std::optional<QString> CarrierInfo::subscriberIsoCountryCode()
{
    QMutexLocker lock(&carrierMutex());
    return carrierCode();
}

void CarrierInfo::setSubscriberIsoCountryCode(std::optional<QString> code)
{
    QMutexLocker lock(&carrierMutex());
    carrierCode() = std::move(code);
}
