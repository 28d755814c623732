/*
 * Resolves one of two store file paths under the Documents folder and passes reads, writes and
 * removals to the KeyedArchiveStore for that path. The path is looked up again on every call. If
 * the folder cannot be found or created, a save or removal does nothing and a read gives absent,
 * with a log line. clearUserData and flush block until writes finish.
 */
#include "core/DocumentDirectoryController.h"

#include "core/LogPrinter.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/KeyedArchiveStore.h"

std::optional<QString> DocumentDirectoryController::pathForStorageFile(bool userRelated)
{
    const QString folder = DocumentsFolder::path();
    // The folder is checked and created on every lookup, not just once.
    if (folder.isEmpty() || !DocumentsFolder::createDirectory(folder)) {
        LogPrinter::printLog(QStringLiteral("Cannot get path"));
        return std::nullopt;
    }
    QString path = folder + QStringLiteral("/StorageFile");
    // The user file uses the fixed suffix "-userID", not the signed-in user's id.
    if (userRelated)
        path += QStringLiteral("-userID");
    return path;
}

KeyedArchiveStore *DocumentDirectoryController::storageFile(bool userRelated)
{
    const std::optional<QString> path = pathForStorageFile(userRelated);
    return path ? &KeyedArchiveStore::at(*path) : nullptr;
}

void DocumentDirectoryController::saveObject(const QVariant &value, const QString &key, bool userRelated)
{
    // An invalid QVariant is the absent value, so saving it never erases a key; removeObjectForKey
    // does that.
    if (!value.isValid())
        return;
    // A file that does not decode is replaced whole by a one-entry dictionary.
    if (KeyedArchiveStore *store = storageFile(userRelated))
        store->setValue(key, value);
}

QVariant DocumentDirectoryController::loadObjectForKey(const QString &key, bool userRelated)
{
    KeyedArchiveStore *store = storageFile(userRelated);
    return store ? store->value(key) : QVariant();
}

std::optional<JsonObjectText> DocumentDirectoryController::loadJsonObjectText(const QString &key, bool userRelated)
{
    KeyedArchiveStore *store = storageFile(userRelated);
    return store ? store->jsonObjectText(key) : std::nullopt;
}

void DocumentDirectoryController::removeObjectForKey(const QString &key, bool userRelated)
{
    if (KeyedArchiveStore *store = storageFile(userRelated))
        store->removeValue(key);
}

void DocumentDirectoryController::clearUserData(bool userRelated)
{
    KeyedArchiveStore *store = storageFile(userRelated);
    if (!store)
        return;
    // The static flush waits for the pending changes of both files, not only this one.
    store->replace(QVariantMap{{QString(), QString()}});
    KeyedArchiveStore::flush();
}

void DocumentDirectoryController::preload()
{
    for (const bool userRelated : {false, true}) {
        if (KeyedArchiveStore *store = storageFile(userRelated))
            store->preload();
    }
}

bool DocumentDirectoryController::flush()
{
    return KeyedArchiveStore::flush();
}
