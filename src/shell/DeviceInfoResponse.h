#pragma once

#include "network/DeviceInfo.h"
#include "platform/foundation/JsonMapper.h"

#include <QString>

// The "data" object of the device registration answer ("device/").
struct DeviceInfo::Response
{
    QString device_id;

    void mapping(JsonMap &map) { map.bind("device_id", device_id); }
};
