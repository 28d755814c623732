#include "scenes/Profile/ProfileModels.h"

namespace {

// Reading: an absent key keeps the initial value; a present one sets the
// field, or makes it absent when it holds null or a value of another kind.
template<typename V>
void bindNullable(JsonMap &map, JsonKey key, std::optional<V> &field)
{
    if (!map.isReading()) {
        map.bind(key, field);
        return;
    }
    const QJsonValue value = map.lookup(key);
    if (value.isUndefined())
        return;
    if constexpr (JsonMappable<V>) {
        if (value.isObject())
            field = JsonMap::readModel<V>(value.toObject());
        else
            field.reset();
    } else {
        V decoded{};
        if (JsonMap::decode(value, decoded))
            field = std::move(decoded);
        else
            field.reset();
    }
}

} // namespace

void ProfileMobile::mapping(JsonMap &map)
{
    bindNullable(map, "country_code", country_code);
    bindNullable(map, "national_number", national_number);
}

void MobileConfig::mapping(JsonMap &map)
{
    bindNullable(map, "sound", sound);
    bindNullable(map, "notfication", notfication);
}

void UserProfile::mapping(JsonMap &map)
{
    map.bind("first_name", first_name);
    map.bind("last_name", last_name);
    map.bind("email", email);
    bindNullable(map, "is_email_verified", is_email_verified);
    bindNullable(map, "mobile", mobile);
    bindNullable(map, "is_mobile_verified", is_mobile_verified);
    bindNullable(map, "mobile_config", mobile_config);
}

void MobileConfigResponse::mapping(JsonMap &map)
{
    map.bind("message", message);
}
