#pragma once

#include <QByteArray>
#include <QString>

// A file replaced whole or not at all, for what the app keeps on disk (its
// stores, the push token): the new bytes go to a new file beside it, of a
// name only these writes give (<file>.zuvel-write-XXXXXX.unfinished, mode
// 0600), every write checked, the file synced and renamed over the old one,
// then the folder synced. A symbolic link stays a link: the file it leads to is
// replaced. A write past the process's file-size limit fails, as on a full
// disk, rather than ending the process.
class AtomicFile
{
public:
    // true once the bytes and the file's name are on disk. Otherwise the
    // file holds what it held before, nothing is left beside it, and reason
    // says why in the system's words ("File too large" past the limit).
    static bool write(const QByteArray &data, const QString &path, QString &reason);
    // Removes the new files that writes to path left when the process ended
    // half-way through one (killed before renaming it over path): the files
    // beside path named as only these writes name them (path's name,
    // ".zuvel-write-", six letters or digits, ".unfinished") that are still
    // as a write makes them (a regular file of this user with no other name,
    // mode 0600), and nothing else. Only while no write to path is under way.
    static void removeUnfinishedWrites(const QString &path);

private:
    AtomicFile() = delete;
};
