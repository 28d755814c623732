#pragma once

#include "core/Repository.h"
#include "core/StorageRepositoryBase.h"

// Typed access to the device store. An invalid QVariant means "absent":
// saving it changes nothing, and objectForKey gives it for a missing key.
// Callers convert the value to the type they expect; a value of another
// type counts as missing.
class DeviceRepository final : public StorageRepositoryBase
{
public:
    explicit DeviceRepository(std::shared_ptr<StorageManagerProtocol> storageManager)
        : StorageRepositoryBase(std::move(storageManager), false)
    {
    }

    void saveObject(const QVariant &value, Repository::DeviceSpecific forKey)
    {
        storageManager().saveObject(value, forKey.rawValue());
    }
    [[nodiscard]] QVariant objectForKey(Repository::DeviceSpecific key) { return storageManager().loadObjectForKey(key.rawValue()); }
    void removeObjectForKey(Repository::DeviceSpecific key) { storageManager().removeObjectForKey(key.rawValue()); }
    void clearUserData() { storageManager().clearUserData(); }
};
