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
// six random letters or digits and this ending, until it is renamed over
// that file; it is a regular file of this process's user, mode 0600, with no
// other name. What a killed write left is known by all of these together: a
// name alone could be a person's (file.zuvel-write-backup).
constexpr char kWriteMark[] = ".zuvel-write-";
constexpr int kWriteMarkRandom = 6;
constexpr char kWriteEnding[] = ".unfinished";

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
    QByteArray temporary = QFile::encodeName(target) + kWriteMark + QByteArray(kWriteMarkRandom, 'X') + kWriteEnding;
    const int fd = ::mkostemps(temporary.data(), int(sizeof kWriteEnding - 1), O_CLOEXEC);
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
    // Only what write() leaves: a person's own copy beside the file
    // (StorageFile.backup) is none of ours, whatever it is called. Earlier
    // versions ended their new files' names at the random part
    // (StorageFile.zuvel-write-Ab12Cd); such a name cannot be told from one
    // a person gave (StorageFile.zuvel-write-backup), so those stay.
    const QFileInfo file(replacedFile(path));
    const QString prefix = file.fileName() + QLatin1String(kWriteMark);
    const QLatin1String ending(kWriteEnding);
    const auto isWriteName = [&prefix, &ending](const QString &candidate) {
        if (candidate.size() != prefix.size() + kWriteMarkRandom + ending.size() || !candidate.startsWith(prefix)
            || !candidate.endsWith(ending))
            return false;
        const auto random = QStringView(candidate).mid(prefix.size(), kWriteMarkRandom);
        return std::all_of(random.cbegin(), random.cend(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        });
    };
    // Still as write() made it: a regular file with no other name (neither a
    // symbolic link nor a second name of someone's file), this user's, for
    // the owner alone.
    const auto isWrittenFile = [](const QString &candidate) {
        struct stat made{};
        return ::lstat(QFile::encodeName(candidate).constData(), &made) == 0 && S_ISREG(made.st_mode)
            && made.st_uid == ::geteuid() && (made.st_mode & 07777) == (S_IRUSR | S_IWUSR) && made.st_nlink == 1;
    };
    QDir folder = file.dir();
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &candidate : entries) {
        if (!isWriteName(candidate) || !isWrittenFile(folder.filePath(candidate)))
            continue;
        if (folder.remove(candidate))
            qCInfo(lcFiles).noquote() << "removed" << candidate << "left by a write that did not finish";
        else
            qCWarning(lcFiles).noquote() << "cannot remove" << candidate << "left by a write that did not finish";
    }
}
