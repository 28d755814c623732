/*
 * Implements the storage protocol by passing each call to DocumentDirectoryController with
 * m_isUserRelated. One instance therefore serves the device file or the user file, depending on
 * that flag at call time.
 */
#include "core/DocumentDirectoryManager.h"

#include "core/DocumentDirectoryController.h"

void DocumentDirectoryManager::saveObject(const QVariant &value, const QString &forKey)
{
    DocumentDirectoryController::saveObject(value, forKey, m_isUserRelated);
}

QVariant DocumentDirectoryManager::loadObjectForKey(const QString &key)
{
    return DocumentDirectoryController::loadObjectForKey(key, m_isUserRelated);
}

std::optional<JsonObjectText> DocumentDirectoryManager::loadJsonObjectTextForKey(const QString &key)
{
    return DocumentDirectoryController::loadJsonObjectText(key, m_isUserRelated);
}

void DocumentDirectoryManager::removeObjectForKey(const QString &key)
{
    DocumentDirectoryController::removeObjectForKey(key, m_isUserRelated);
}

void DocumentDirectoryManager::clearUserData()
{
    // The controller's default argument targets the user file.
    if (m_isUserRelated)
        DocumentDirectoryController::clearUserData();
}
