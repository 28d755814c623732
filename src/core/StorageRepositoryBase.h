#pragma once

#include "core/StorageManagerProtocol.h"

#include <memory>

// Base of the two repositories: keeps its storage manager, told first
// whether it serves the user file.
class StorageRepositoryBase
{
public:
    StorageRepositoryBase(std::shared_ptr<StorageManagerProtocol> storageManager, bool userRelated)
        : m_storageManager((storageManager->setIsUserRelated(userRelated), std::move(storageManager)))
    {
    }
    virtual ~StorageRepositoryBase() = default;
    Q_DISABLE_COPY_MOVE(StorageRepositoryBase)

    [[nodiscard]] StorageManagerProtocol &storageManager() const { return *m_storageManager; }

private:
    const std::shared_ptr<StorageManagerProtocol> m_storageManager;
};
