#pragma once

#include "network/ServiceRequestModel.h"

// One builder per support endpoint: update check, device and push-token
// registration, served countries.
class SupportApiRequestBuilder
{
public:
    SupportApiRequestBuilder() = delete;

    [[nodiscard]] static ServiceRequestModel getAppUpdateStatus(const QString &countryCode, const QString &appVersion,
                                                                ApiCallback callback);
    // The body is a DeviceInfo made at this moment.
    [[nodiscard]] static ServiceRequestModel registerDevice(ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel registerDeviceToken(const QString &deviceToken, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel getServiceCountryList(ApiCallback callback);
};
