#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QString>

#include <optional>

// The update record of the update check answer.
struct Update
{
    std::optional<QString> app_version;
    std::optional<QString> update_msg_url;
    std::optional<QString> update_msg;
    std::optional<qint64> update_type;
    std::optional<qint64> update_flag;

    void mapping(JsonMap &map)
    {
        map.bind("app_version", app_version);
        map.bind("update_msg_url", update_msg_url);
        map.bind("update_msg", update_msg);
        map.bind("update_type", update_type);
        map.bind("update_flag", update_flag);
    }
};

// The "data" object of the update check answer ("appupdate/").
struct AppUpdateResponse
{
    std::optional<Update> update;

    void mapping(JsonMap &map) { map.bind("update", update); }
};
