#pragma once

#include <QString>

#include <optional>

// The vendor identifier of this installation: a UUID derived from the
// machine id and the app's name, stable across runs. nullopt when the
// machine has no id.
class DeviceIdentity
{
public:
    [[nodiscard]] static std::optional<QString> identifierForVendor();
};
