#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The store files in the Documents folder: "StorageFile" (device) and
// "StorageFile-userID" (user), each a keyed archive of one dictionary,
// read and written whole on every call and replaced atomically.
// A file that is missing or does not decode reads as absent.
class DocumentDirectoryController
{
public:
    static void saveObject(const QVariant &value, const QString &key, bool userRelated = true);
    [[nodiscard]] static QVariant loadObjectForKey(const QString &key, bool userRelated = true);
    static void removeObjectForKey(const QString &key, bool userRelated = true);
    // Replaces the file with the one-entry dictionary {"": ""}.
    static void clearUserData(bool userRelated = true);

private:
    [[nodiscard]] static std::optional<QString> pathForStorageFile(bool userRelated);
    [[nodiscard]] static std::optional<QVariantMap> loadStorageFile(bool userRelated);
};
