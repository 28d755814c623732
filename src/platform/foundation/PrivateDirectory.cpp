#include "platform/foundation/PrivateDirectory.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr QFileDevice::Permissions ownerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

bool PrivateDirectory::create(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());

    // The missing folders, deepest first; QDir::mkpath would make them with
    // the process's umask, which usually lets everyone read them.
    QStringList missing;
    for (QString folder = absolute; !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        // Another process may make the same folder meanwhile; that is fine.
        if (!QDir().mkdir(folder, ownerOnly) && !QFileInfo(folder).isDir())
            return false;
    }

    const QFileInfo info(absolute);
    if (!info.isDir())
        return false;
    if (info.permissions() & others)
        return QFile::setPermissions(absolute, ownerOnly);
    return true;
}
