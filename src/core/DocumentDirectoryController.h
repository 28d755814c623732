#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class KeyedArchiveStore;
struct JsonObjectText;

// The store files in the Documents folder: "StorageFile" (device) and
// "StorageFile-userID" (user), each a keyed archive of one dictionary.
// A file that is missing or does not decode reads as absent.
//
// Each file's dictionary is kept in memory and written back whole, atomically
// and in order, by a background writer (KeyedArchiveStore): a read sees the
// latest change at once, and the interface thread never waits for the disk,
// except when the user store is cleared.
class DocumentDirectoryController
{
public:
    static void saveObject(const QVariant &value, const QString &key, bool userRelated = true);
    [[nodiscard]] static QVariant loadObjectForKey(const QString &key, bool userRelated = true);
    // The JSON text of the dictionary under key, while the store keeps it
    // as text (KeyedArchiveStore::jsonObjectText).
    [[nodiscard]] static std::optional<JsonObjectText> loadJsonObjectText(const QString &key, bool userRelated = true);
    static void removeObjectForKey(const QString &key, bool userRelated = true);
    // Replaces the dictionary with the one entry {"": ""} and waits until
    // the file holds it: nothing written before can land after it, and
    // nothing of the signed-out user outlives a crash right after.
    static void clearUserData(bool userRelated = true);

    // Reads both files in the background, ahead of their first use.
    static void preload();
    // Waits until every change so far is in the files, or its write has
    // failed; false when some change is not on disk.
    static bool flush();

private:
    [[nodiscard]] static std::optional<QString> pathForStorageFile(bool userRelated);
    [[nodiscard]] static KeyedArchiveStore *storageFile(bool userRelated);
};
