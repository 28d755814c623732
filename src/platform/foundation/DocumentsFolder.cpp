/*
 * Resolves the documents folder as a non-empty override or "<app data>/Documents"; the override is
 * read and set under a mutex, so any thread may use it.
 */
#include "platform/foundation/DocumentsFolder.h"

#include "platform/foundation/PrivateDirectory.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

QMutex &overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &overridePath()
{
    static QString path;
    return path;
}

} // namespace

QString DocumentsFolder::path()
{
    {
        QMutexLocker lock(&overrideMutex());
        if (!overridePath().isEmpty())
            return overridePath();
    }
    // This runs after the lock is released, and an empty app-data location gives an empty path.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/Documents");
}

bool DocumentsFolder::createDirectory(const QString &path)
{
    return PrivateDirectory::create(path);
}

void DocumentsFolder::setOverridePath(const QString &path)
{
    QMutexLocker lock(&overrideMutex());
    overridePath() = path;
}
