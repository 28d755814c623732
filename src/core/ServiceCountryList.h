#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QList>
#include <QString>

#include <optional>

// One served country.
struct ServiceCountry
{
    std::optional<QString> currency_code;
    std::optional<QString> name;
    std::optional<QString> call_code;
    std::optional<QString> currency_name;
    std::optional<QString> code;
    std::optional<bool> is_serviceable;

    void mapping(JsonMap &map)
    {
        map.bind("currency_code", currency_code);
        map.bind("name", name);
        map.bind("call_code", call_code);
        map.bind("currency_name", currency_name);
        map.bind("code", code);
        map.bind("is_serviceable", is_serviceable);
    }
};

namespace ServiceCountryList {

// The "data" object of the service-country list answer ("countries/").
// Kept here, below the network layer and the shell, because the signed-in
// state holds it and the network layer reads it.
struct Response
{
    std::optional<int> count;
    std::optional<QList<ServiceCountry>> results;

    void mapping(JsonMap &map)
    {
        map.bind("count", count);
        map.bind("results", results);
    }
};

} // namespace ServiceCountryList
