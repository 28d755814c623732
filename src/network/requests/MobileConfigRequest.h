#pragma once

#include <QJsonObject>

#include "network/DictionaryConvertible.h"

// The profile screen's two switches, sent as the "data" of the settings request.
struct MobileConfigRequest final : public DictionaryConvertible<QString, QJsonValue, QJsonObject>
{
    MobileConfigRequest() = default;
    MobileConfigRequest(bool pSound, bool pNotfication) : sound(pSound), notfication(pNotfication) {}

    bool sound = false;
    bool notfication = false;

    // {"sound": bool, "notfication": bool}
    [[nodiscard]] QJsonObject toDictionary() const override
    {
        return QJsonObject{{QStringLiteral("sound"), sound}, {QStringLiteral("notfication"), notfication}};
    }
};
