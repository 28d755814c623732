#include "core/DocumentDirectoryController.h"

#include "core/LogPrinter.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/KeyedArchive.h"

std::optional<QString> DocumentDirectoryController::pathForStorageFile(bool userRelated)
{
    const QString folder = DocumentsFolder::path();
    if (folder.isEmpty() || !DocumentsFolder::createDirectory(folder)) {
        LogPrinter::printLog(QStringLiteral("Cannot get path"));
        return std::nullopt;
    }
    QString path = folder + QStringLiteral("/StorageFile");
    if (userRelated)
        path += QStringLiteral("-userID");
    return path;
}

std::optional<QVariantMap> DocumentDirectoryController::loadStorageFile(bool userRelated)
{
    const std::optional<QString> path = pathForStorageFile(userRelated);
    if (!path)
        return std::nullopt;
    return KeyedArchive::unarchiveObjectWithFile(*path);
}

void DocumentDirectoryController::saveObject(const QVariant &value, const QString &key, bool userRelated)
{
    if (!value.isValid())
        return;
    const std::optional<QString> path = pathForStorageFile(userRelated);
    if (!path)
        return;
    // A file that does not decode is replaced whole by a one-entry dictionary.
    QVariantMap dictionary = loadStorageFile(userRelated).value_or(QVariantMap());
    dictionary.insert(key, value);
    KeyedArchive::archiveRootObject(dictionary, *path);
}

QVariant DocumentDirectoryController::loadObjectForKey(const QString &key, bool userRelated)
{
    const std::optional<QVariantMap> dictionary = loadStorageFile(userRelated);
    if (!dictionary)
        return {};
    return dictionary->value(key);
}

void DocumentDirectoryController::removeObjectForKey(const QString &key, bool userRelated)
{
    const std::optional<QString> path = pathForStorageFile(userRelated);
    if (!path)
        return;
    std::optional<QVariantMap> dictionary = loadStorageFile(userRelated);
    if (!dictionary)
        return;
    dictionary->remove(key);
    KeyedArchive::archiveRootObject(*dictionary, *path);
}

void DocumentDirectoryController::clearUserData(bool userRelated)
{
    const std::optional<QString> path = pathForStorageFile(userRelated);
    if (!path)
        return;
    KeyedArchive::archiveRootObject(QVariantMap{{QString(), QString()}}, *path);
}
