#include "platform/foundation/KeyedArchive.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What the syncs of one folder found: the file each time (its inode; 0 when
// absent), and an error they give instead, as a failing disk would.
struct FolderSyncs
{
    QByteArray folder;
    QByteArray file;
    int error = 0;
    QList<ino_t> fileAt;
};
FolderSyncs *g_folderSyncs = nullptr;

// The files synced: their names when synced, and their modes.
struct SyncedFile
{
    QByteArray path;
    mode_t mode = 0;
};
QList<SyncedFile> *g_syncedFiles = nullptr;

// Stands in for the system's syncs in this program, to see which folders
// and files are synced and when.
int watchedSync(int fd, long call)
{
    struct stat synced{};
    struct stat folder{};
    if (g_syncedFiles && ::fstat(fd, &synced) == 0 && S_ISREG(synced.st_mode)) {
        QByteArray path(4096, Qt::Uninitialized);
        const ssize_t size = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), path.data(),
                                        size_t(path.size()));
        g_syncedFiles->append(SyncedFile{path.left(std::max<ssize_t>(size, 0)), synced.st_mode});
    }
    if (g_folderSyncs && ::fstat(fd, &synced) == 0 && S_ISDIR(synced.st_mode)
        && ::stat(g_folderSyncs->folder.constData(), &folder) == 0 && folder.st_ino == synced.st_ino
        && folder.st_dev == synced.st_dev) {
        struct stat file{};
        g_folderSyncs->fileAt.append(::stat(g_folderSyncs->file.constData(), &file) == 0 ? file.st_ino : 0);
        if (g_folderSyncs->error) {
            errno = g_folderSyncs->error;
            return -1;
        }
    }
    return int(::syscall(call, fd));
}

} // namespace

extern "C" int fsync(int fd)
{
    return watchedSync(fd, SYS_fsync);
}

extern "C" int fdatasync(int fd)
{
    return watchedSync(fd, SYS_fdatasync);
}

class tst_KeyedArchive : public QObject
{
    Q_OBJECT

    static QVariantMap sample()
    {
        return QVariantMap{
            {u"text"_s, u"héllo \u0661"_s},
            {u"\uFEFFmarked"_s, u"\uFEFF\uFEFFtexts starting with a byte order mark"_s},
            {u"empty"_s, QString()},
            {u"true"_s, true},
            {u"false"_s, false},
            {u"int"_s, std::numeric_limits<qint64>::min()},
            {u"double"_s, 0.1},
            {u"null"_s, QVariant::fromValue(nullptr)},
            {u"list"_s, QVariantList{1, u"a"_s, QVariantList{}, QVariantMap{{u"x"_s, 2.5}}}},
            {u"dict"_s, QVariantMap{{u""_s, u""_s}, {u"nested"_s, QVariantMap{{u"b"_s, false}}}}},
        };
    }

private slots:
    void roundTripIsExact()
    {
        const QVariantMap in = sample();
        const std::optional<QVariantMap> out = KeyedArchive::unarchive(KeyedArchive::archivedData(in));
        QVERIFY(out);
        QCOMPARE(*out, in);
        // Types survive, not just values.
        QCOMPARE(out->value(u"true"_s).typeId(), QMetaType::Bool);
        QCOMPARE(out->value(u"int"_s).typeId(), QMetaType::LongLong);
        QCOMPARE(out->value(u"double"_s).typeId(), QMetaType::Double);
        QCOMPARE(out->value(u"null"_s).typeId(), QMetaType::Nullptr);
        QCOMPARE(out->value(u"list"_s).toList().at(3).toMap().value(u"x"_s).typeId(), QMetaType::Double);
    }

    // A UTF-16 unit that is a surrogate on its own has no UTF-8; an archive
    // keeps it all the same, in texts and keys, and its entries taken apart
    // have the keys the whole dictionary has. Every other text is written
    // as the UTF-8 it always was, so that files already written read as
    // before.
    void textsKeepEveryUtf16Unit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asUtf8"); // written as QString::toUtf8() gives it
        const QChar high(0xD800);
        const QChar low(0xDC00);
        QTest::newRow("lone-high") << u"A"_s + high + u"B"_s << false;
        QTest::newRow("lone-low") << u"A"_s + low + u"B"_s << false;
        QTest::newRow("reversed-pair") << QString(low) + high << false;
        QTest::newRow("lone-high-first") << high + u"AB"_s << false;
        QTest::newRow("lone-low-last") << u"AB"_s + low << false;
        QTest::newRow("lone-high-before-a-pair") << high + u"\U0001F600"_s << false;
        QTest::newRow("marks-around-a-lone-low") << u"\uFEFF"_s + low + u"\uFEFF"_s << false;
        QTest::newRow("pair") << u"A\U0001F600B"_s << true;
        QTest::newRow("hangul-near-the-surrogates") << u"\uD55C\uAE00 \uD7FB"_s << true;
        QTest::newRow("private-use-and-noncharacter") << u"\uE000\uFFFF"_s << true;
        QTest::newRow("question-mark") << u"A?B"_s << true;
        QTest::newRow("marked") << u"\uFEFFa"_s << true;
    }
    void textsKeepEveryUtf16Unit()
    {
        QFETCH(QString, text);
        QFETCH(bool, asUtf8);
        const auto units = [](const QString &s) {
            QStringList out;
            for (const QChar c : s)
                out << QString::number(c.unicode(), 16);
            return out;
        };
        const QByteArray data = KeyedArchive::archivedData({{text, text}});
        const std::optional<QVariantMap> out = KeyedArchive::unarchive(data);
        QVERIFY(out);
        QCOMPARE(out->size(), 1);
        QCOMPARE(units(out->firstKey()), units(text));
        QCOMPARE(units(out->first().toString()), units(text));
        QCOMPARE(data.count(text.toUtf8()), asUtf8 ? 2 : 0);
        const std::optional<QList<KeyedArchive::ArchivedEntry>> entries = KeyedArchive::archivedEntries(data);
        QVERIFY(entries && entries->size() == 1);
        QCOMPARE(units(entries->first().key), units(text));
    }

    void jsonAnswersArchiveAsTheirValues()
    {
        const QJsonObject answer = QJsonDocument::fromJson(
            R"({"orders":[{"a":"x","b":true,"n":3,"f":1.5,"z":null}],"count":1})").object();
        const QVariantMap in{{u"answer"_s, QVariant(answer)}};
        const std::optional<QVariantMap> out = KeyedArchive::unarchive(KeyedArchive::archivedData(in));
        QVERIFY(out);
        QCOMPARE(QJsonObject::fromVariantMap(out->value(u"answer"_s).toMap()), answer);
        const QVariantMap order = out->value(u"answer"_s).toMap().value(u"orders"_s).toList().at(0).toMap();
        QCOMPARE(order.value(u"b"_s).typeId(), QMetaType::Bool);
    }

    void unsupportedValueWritesNothing()
    {
        QVERIFY(!KeyedArchive::isArchivable(QVariant(QDate(2020, 1, 1))));
        QVERIFY(KeyedArchive::archivedData({{u"d"_s, QDate(2020, 1, 1)}}).isEmpty());
    }

    void damagedDataDoesNotDecode_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray good = KeyedArchive::archivedData(sample());
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("magic-only") << good.left(4);
        QTest::newRow("truncated-half") << good.left(good.size() / 2);
        QTest::newRow("truncated-one-byte") << good.left(good.size() - 1);
        QTest::newRow("trailing-byte") << good + '\0';
        QTest::newRow("garbage") << QByteArrayLiteral("not an archive at all");
        QTest::newRow("other-version") << QByteArray(good).replace(4, 1, "\x09");
        QByteArray huge = QByteArrayLiteral("ZKAR\x01\x06") + QByteArray("\x00\x00\x00\x01", 4)
                          + QByteArray("\xff\xff\xff\xf0", 4);
        QTest::newRow("huge-key-length") << huge;
        QTest::newRow("root-not-dictionary") << QByteArray("ZKAR\x01\x04\x00\x00\x00\x00", 10);
        QTest::newRow("unknown-tag") << QByteArray("ZKAR\x01\x06\x00\x00\x00\x01\x00\x00\x00\x01k\x07", 16);
        // One level deeper than the archive takes: the entry's value is level 1.
        QByteArray deep = QByteArray("ZKAR\x01\x06\x00\x00\x00\x01\x00\x00\x00\x01k", 15);
        for (int level = 1; level <= KeyedArchive::maxDepth; ++level)
            deep += QByteArray("\x05\x00\x00\x00\x01", 5);
        QTest::newRow("too-deep") << deep + '\0';
        QTest::newRow("cut-short-deep-inside") << deep;
    }

    void damagedDataDoesNotDecode()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!KeyedArchive::unarchive(data));
        QVERIFY(!KeyedArchive::archivedEntries(data));
    }

    // Taken apart without decoding, an archive's entries are the bytes
    // archivedEntry() gives, and decode to the dictionary's values.
    void entriesAreTakenApartAsTheyAreArchived()
    {
        const QVariantMap in = sample();
        const std::optional<QList<KeyedArchive::ArchivedEntry>> entries =
            KeyedArchive::archivedEntries(KeyedArchive::archivedData(in));
        QVERIFY(entries);
        QCOMPARE(entries->size(), in.size());
        QList<QByteArray> parts;
        for (const KeyedArchive::ArchivedEntry &entry : *entries) {
            QVERIFY2(in.contains(entry.key), qPrintable(entry.key));
            QCOMPARE(entry.bytes, KeyedArchive::archivedEntry(entry.key, in.value(entry.key)));
            const QVariant value = KeyedArchive::unarchiveEntry(entry.bytes);
            QCOMPARE(value, in.value(entry.key));
            QCOMPARE(value.typeId(), KeyedArchive::readBackForm(in.value(entry.key))->typeId());
            parts.append(entry.bytes);
        }
        QCOMPARE(KeyedArchive::archivedData(parts), KeyedArchive::archivedData(in));
        QVERIFY(!KeyedArchive::unarchiveEntry(entries->first().bytes.chopped(1)).isValid());
        QVERIFY(!KeyedArchive::unarchiveEntry(entries->first().bytes + '\0').isValid());
    }

    void fileIsReplacedWholeWithOwnerOnlyMode()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"StorageFile"_s);
        QVERIFY(!KeyedArchive::unarchiveObjectWithFile(path));
        QVERIFY(KeyedArchive::archiveRootObject(sample(), path));
        QVERIFY(KeyedArchive::archiveRootObject({{u"only"_s, 1}}, path));
        QCOMPARE(*KeyedArchive::unarchiveObjectWithFile(path), (QVariantMap{{u"only"_s, qint64(1)}}));
        const QFileDevice::Permissions perms = QFile::permissions(path);
        QVERIFY(perms.testFlag(QFileDevice::ReadOwner) && perms.testFlag(QFileDevice::WriteOwner));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ExeOther | QFileDevice::ExeOwner;
        QCOMPARE(perms & others, QFileDevice::Permissions());
    }

    // Once a write says it is done, the file is on disk under its name,
    // through a power cut: the folder holding the renamed file is synced.
    void aWriteIsOnDiskUnderItsNameWhenItSaysSo_data()
    {
        QTest::addColumn<int>("folderError");
        QTest::addColumn<bool>("written");
        QTest::newRow("folder-synced") << 0 << true;
        // The rename may not last: a failed write, tried again.
        QTest::newRow("folder-sync-fails") << int(EIO) << false;
        // Some file systems sync no folders; the rename is as lasting as
        // they make it.
        QTest::newRow("folders-not-synced-here") << int(EINVAL) << true;
    }
    void aWriteIsOnDiskUnderItsNameWhenItSaysSo()
    {
        QFETCH(int, folderError);
        QFETCH(bool, written);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"StorageFile"_s);
        QVERIFY(KeyedArchive::archiveRootObject({{u"old"_s, true}}, path));

        FolderSyncs syncs{QFile::encodeName(dir.path()), QFile::encodeName(path), folderError, {}};
        g_folderSyncs = &syncs;
        QString reason;
        const bool ok = KeyedArchive::archiveRootObject({{u"new"_s, true}}, path, &reason);
        g_folderSyncs = nullptr;

        QCOMPARE(ok, written);
        QCOMPARE(reason, written ? QString() : QString::fromLocal8Bit(std::strerror(folderError)));
        // The folder was synced once the new file had the name.
        struct stat file{};
        QCOMPARE(::stat(syncs.file.constData(), &file), 0);
        QVERIFY2(syncs.fileAt.contains(file.st_ino), "the folder was not synced after the rename");
        QCOMPARE(KeyedArchive::unarchiveObjectWithFile(path), std::optional(QVariantMap{{u"new"_s, true}}));
    }

    // A write's new file, beside the file, has a name that only these writes
    // give, and is the owner's alone from the start. What a write killed
    // before its rename leaves under such a name goes with the sweep of
    // unfinished writes; a person's own files beside it stay.
    void aWritesNewFileIsNamedAsOnlyTheSweepRemoves()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(u"StorageFile"_s);
        QVERIFY(KeyedArchive::archiveRootObject({{u"old"_s, true}}, path));

        QList<SyncedFile> synced;
        g_syncedFiles = &synced;
        const mode_t mask = ::umask(0);
        const bool written = KeyedArchive::archiveRootObject({{u"new"_s, true}}, path);
        ::umask(mask);
        g_syncedFiles = nullptr;
        QVERIFY(written);
        QCOMPARE(synced.size(), 1);
        const QFileInfo newFile(QFile::decodeName(synced.first().path));
        QCOMPARE(newFile.path(), QDir(dir.path()).canonicalPath());
        const QRegularExpression ownName(u"^StorageFile\\.zuvel-write-[A-Za-z0-9]{6}\\.unfinished$"_s);
        QVERIFY2(ownName.match(newFile.fileName()).hasMatch(), qPrintable(newFile.fileName()));
        QCOMPARE(synced.first().mode & 07777, mode_t(0600));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"StorageFile"_s});

        const QStringList own{u"StorageFile.backup"_s, u"StorageFile.before"_s, u"StorageFile.AbCdEf"_s,
                              u"StorageFile.zuvel-write-backup"_s};
        for (const QString &name : own)
            QVERIFY(QFile::copy(path, dir.filePath(name)));
        QVERIFY(QFile::copy(path, dir.filePath(newFile.fileName())));
        KeyedArchive::removeUnfinishedWrites(path);
        QStringList left = own + QStringList{u"StorageFile"_s};
        left.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
        QCOMPARE(KeyedArchive::unarchiveObjectWithFile(path), std::optional(QVariantMap{{u"new"_s, true}}));
    }

    void unwritableFolderReportsFailure()
    {
        QVERIFY(!KeyedArchive::archiveRootObject({{u"a"_s, 1}}, u"/nonexistent-folder/x/StorageFile"_s));
    }

    void aFailedWriteGivesTheSystemsReasonAndLeavesTheFileWhole_data()
    {
        QTest::addColumn<QString>("folder");    // under the temporary folder
        QTest::addColumn<int>("sizeLimit");     // bytes a file may have; 0: none
        QTest::addColumn<int>("textSize");
        QTest::addColumn<int>("error");
        // Qt holds writes under 16 KiB in a buffer of its own, and its save
        // file took a short write of that buffer for a whole one.
        QTest::newRow("disk-full-small-file") << QString() << 512 << 4000 << EFBIG;
        QTest::newRow("disk-full-large-file") << QString() << 512 << 100000 << EFBIG;
        QTest::newRow("folder-is-a-file") << u"plain-file"_s << 0 << 10 << ENOTDIR;
    }
    void aFailedWriteGivesTheSystemsReasonAndLeavesTheFileWhole()
    {
        QFETCH(QString, folder);
        QFETCH(int, sizeLimit);
        QFETCH(int, textSize);
        QFETCH(int, error);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.filePath(u"StorageFile"_s);
        if (!folder.isEmpty()) {
            QFile plain(dir.filePath(folder));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            path = dir.filePath(folder + u"/StorageFile"_s);
        } else {
            QVERIFY(KeyedArchive::archiveRootObject({{u"kept"_s, true}}, path));
        }

        QString reason;
        {
            FileSizeLimit full(sizeLimit ? rlim_t(sizeLimit) : RLIM_INFINITY);
            QVERIFY(full.isSet());
            QVERIFY(!KeyedArchive::archiveRootObject({{u"text"_s, QString(textSize, u'x')}}, path, &reason));
        }
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(error)));
        if (folder.isEmpty()) {
            QCOMPARE(KeyedArchive::unarchiveObjectWithFile(path), std::optional(QVariantMap{{u"kept"_s, true}}));
            // No half-written copy is left beside it either.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"StorageFile"_s});
        }
    }
};

QTEST_APPLESS_MAIN(tst_KeyedArchive)
#include "tst_KeyedArchive.moc"
