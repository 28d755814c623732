#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/FileSizeSignal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFiles, "zuvel.platform.files")

namespace {

// A write's new file is named after the file it replaces, then this mark,
// then six random letters or digits, until it is renamed over that file.
// Nothing else is named so: what a killed write left is known by its name.
constexpr char kWriteMark[] = ".zuvel-write-";
constexpr int kWriteMarkRandom = 6;

// Syncs the folder holding path, so that a rename into it outlasts a power
// cut. A file system that syncs no folders (EINVAL) keeps renames as well
// as it can; that is no failure.
bool syncFolderOf(const QString &path, QString &reason)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        reason = qt_error_string(errno);
        return false;
    }
    const bool synced = ::fsync(folder) == 0 || errno == EINVAL;
    if (!synced)
        reason = qt_error_string(errno);
    ::close(folder);
    return synced;
}

// The file that a write to path replaces: path, or the file it links to,
// so that a link stays a link.
QString replacedFile(const QString &path)
{
    QFileInfo file(path);
    for (int links = 0; links < 40 && file.isSymLink(); ++links)
        file.setFile(file.symLinkTarget());
    return file.isSymLink() ? path : file.filePath();
}

} // namespace

bool AtomicFile::write(const QByteArray &data, const QString &path, QString &reason)
{
    // Past a file-size limit, a failed write rather than the process's end.
    FileSizeSignal::ignore();
    const QString target = replacedFile(path);
    // Made anew (never an existing file) and for the owner alone.
    QByteArray temporary = QFile::encodeName(target) + kWriteMark + QByteArray(kWriteMarkRandom, 'X');
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = qt_error_string(errno);
        return false;
    }
    int error = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    // A short write (a full disk) is followed by another one, which fails
    // with the system's reason.
    for (qint64 done = 0; !error && done < data.size();) {
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (written > 0)
            done += written;
        else if (written == 0)
            error = ENOSPC;
        else if (errno != EINTR)
            error = errno;
    }
    // Some file systems only find the disk full here.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    if (!error && ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.constData());
        reason = qt_error_string(error);
        return false;
    }
    return syncFolderOf(target, reason);
}

void AtomicFile::removeUnfinishedWrites(const QString &path)
{
    // Only the names write() gives its new files: a person's own copy
    // beside the file (StorageFile.backup) is none of ours, whatever it is
    // called.
    const QFileInfo file(replacedFile(path));
    const QString prefix = file.fileName() + QLatin1String(kWriteMark);
    const auto isUnfinishedWrite = [&prefix](const QString &candidate) {
        if (candidate.size() != prefix.size() + kWriteMarkRandom || !candidate.startsWith(prefix))
            return false;
        return std::all_of(candidate.cbegin() + prefix.size(), candidate.cend(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        });
    };
    QDir folder = file.dir();
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &candidate : entries) {
        if (!isUnfinishedWrite(candidate))
            continue;
        if (folder.remove(candidate))
            qCInfo(lcFiles).noquote() << "removed" << folder.filePath(candidate) << "left by a write that did not finish";
        else
            qCWarning(lcFiles).noquote() << "cannot remove" << folder.filePath(candidate)
                                         << "left by a write that did not finish";
    }
}
