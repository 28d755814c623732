#pragma once

#include "ApiResult.h"

class DevStore;

// App update check, device and push-token registration, served countries.
class SupportEndpoints
{
    Q_DISABLE_COPY_MOVE(SupportEndpoints)

public:
    explicit SupportEndpoints(DevStore &store);

    ApiResult appUpdate(ApiCall &call);
    ApiResult registerDevice(ApiCall &call);
    ApiResult registerDeviceToken(ApiCall &call);
    ApiResult countries(ApiCall &call);

private:
    DevStore &m_store;
};
