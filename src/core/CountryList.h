#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QList>
#include <QString>

#include <optional>

// One country of the bundled country list. Absent fields stay absent.
struct CountryList
{
    std::optional<QString> name;
    std::optional<QString> dial_code;
    std::optional<QString> code;

    void mapping(JsonMap &map)
    {
        map.bind("name", name);
        map.bind("dial_code", dial_code);
        map.bind("code", code);
    }
};

// The root of the country list resource.
struct Country
{
    std::optional<QList<CountryList>> countryList;

    void mapping(JsonMap &map) { map.bind("countryList", countryList); }
};
