// The sweep of what writes killed half-way left beside a file: what a write
// made goes; whatever else lies there stays, however like it it is named.

#include "platform/foundation/AtomicFile.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kFile = u"push-device-token"_s;
const QByteArray kContent = "0123456789abcdef";

// In the child that plays a run killed half-way through a write: the first
// sync of a regular file (the write's new file, whole but not yet renamed)
// ends the process as SIGKILL would.
bool g_killAtFileSync = false;

} // namespace

extern "C" int fsync(int fd)
{
    struct stat synced{};
    if (g_killAtFileSync && ::fstat(fd, &synced) == 0 && S_ISREG(synced.st_mode))
        ::raise(SIGKILL);
    return int(::syscall(SYS_fsync, fd));
}

class tst_AtomicFile : public QObject
{
    Q_OBJECT
public:
    // What lies beside the file under the name of a row.
    enum class Kind {
        File,              // a regular file of this user
        OtherUsersFile,    // a regular file of another user
        SymbolicLink,      // to a file of the person's
        SecondName,        // a hard link: another name of a file of the person's
        Folder,
        Fifo,
    };
    Q_ENUM(Kind)

private slots:
    void theSweepRemovesOnlyWhatAWriteLeft_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("removed");

        // As a write makes its new file: the file's name, the mark, six
        // letters or digits as mkostemp picks them, the ending; a regular
        // file of this user with no other name, mode 0600.
        const QString mark = kFile + u".zuvel-write-"_s;
        QTest::newRow("write-mixed-case") << mark + u"Fo3oQY.unfinished"_s << Kind::File << 0600 << true;
        QTest::newRow("write-lower-case") << mark + u"xbqzur.unfinished"_s << Kind::File << 0600 << true;
        QTest::newRow("write-upper-case") << mark + u"XBQZUR.unfinished"_s << Kind::File << 0600 << true;
        QTest::newRow("write-digits") << mark + u"123456.unfinished"_s << Kind::File << 0600 << true;

        // A person's own files: no name of a write.
        QTest::newRow("own-backup-after-the-mark") << mark + u"backup"_s << Kind::File << 0600 << false;
        QTest::newRow("own-backup") << kFile + u".backup"_s << Kind::File << 0600 << false;
        QTest::newRow("own-copy-of-a-write") << mark + u"Fo3oQY.unfinished.bak"_s << Kind::File << 0600 << false;
        // Earlier versions named their new files so, as a person may name a
        // copy: kept, whoever made them.
        QTest::newRow("earlier-versions-write") << mark + u"Fo3oQY"_s << Kind::File << 0600 << false;
        QTest::newRow("earlier-versions-write-lower-case") << mark + u"xbqzur"_s << Kind::File << 0600 << false;
        QTest::newRow("qt-save-file") << kFile + u".AbCdEf"_s << Kind::File << 0600 << false;
        // Near misses of the name.
        QTest::newRow("five-characters") << mark + u"Fo3oQ.unfinished"_s << Kind::File << 0600 << false;
        QTest::newRow("seven-characters") << mark + u"Fo3oQYx.unfinished"_s << Kind::File << 0600 << false;
        QTest::newRow("not-letters-or-digits") << mark + u"Fo-o2Y.unfinished"_s << Kind::File << 0600 << false;
        QTest::newRow("not-ascii") << mark + u"Fo3oQ\u00e9.unfinished"_s << Kind::File << 0600 << false;
        QTest::newRow("another-ending") << mark + u"Fo3oQY.unfinishe"_s << Kind::File << 0600 << false;
        QTest::newRow("ending-in-capitals") << mark + u"Fo3oQY.UNFINISHED"_s << Kind::File << 0600 << false;
        QTest::newRow("another-files-write") << u"userID.zuvel-write-Fo3oQY.unfinished"_s << Kind::File << 0600
                                             << false;
        QTest::newRow("longer-file-name") << u"x"_s + mark + u"Fo3oQY.unfinished"_s << Kind::File << 0600 << false;
        // The name of a write on what no write makes.
        const QString written = mark + u"Fo3oQY.unfinished"_s;
        QTest::newRow("readable-by-others") << written << Kind::File << 0644 << false;
        QTest::newRow("read-only") << written << Kind::File << 0400 << false;
        QTest::newRow("executable") << written << Kind::File << 0700 << false;
        QTest::newRow("another-users") << written << Kind::OtherUsersFile << 0600 << false;
        QTest::newRow("symbolic-link") << written << Kind::SymbolicLink << 0600 << false;
        QTest::newRow("second-name-of-a-file") << written << Kind::SecondName << 0600 << false;
        QTest::newRow("folder") << written << Kind::Folder << 0700 << false;
        QTest::newRow("fifo") << written << Kind::Fifo << 0600 << false;
    }
    void theSweepRemovesOnlyWhatAWriteLeft()
    {
        QFETCH(QString, name);
        QFETCH(Kind, kind);
        QFETCH(int, mode);
        QFETCH(bool, removed);
        if (kind == Kind::OtherUsersFile && ::geteuid() != 0)
            QSKIP("only root makes a file of another user");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(kFile);
        QString reason;
        QVERIFY2(AtomicFile::write(kContent, path, reason), qPrintable(reason));
        // A person's file that a link or a second name leads to.
        const QString persons = dir.filePath(u"kept-by-the-person"_s);
        QVERIFY(writeFile(persons, "the person's own", 0600));

        const QString beside = dir.filePath(name);
        const QByteArray besideName = QFile::encodeName(beside);
        switch (kind) {
        case Kind::File:
        case Kind::OtherUsersFile:
            QVERIFY(writeFile(beside, kContent, mode));
            if (kind == Kind::OtherUsersFile)
                QCOMPARE(::chown(besideName.constData(), 65534, 65534), 0);
            break;
        case Kind::SymbolicLink:
            QCOMPARE(::symlink(QFile::encodeName(persons).constData(), besideName.constData()), 0);
            break;
        case Kind::SecondName:
            QCOMPARE(::link(QFile::encodeName(persons).constData(), besideName.constData()), 0);
            break;
        case Kind::Folder:
            QVERIFY(QDir().mkdir(beside));
            QCOMPARE(::chmod(besideName.constData(), mode_t(mode)), 0);
            break;
        case Kind::Fifo:
            QCOMPARE(::mkfifo(besideName.constData(), mode_t(mode)), 0);
            QCOMPARE(::chmod(besideName.constData(), mode_t(mode)), 0);
            break;
        }

        LogCapture log;
        AtomicFile::removeUnfinishedWrites(path);

        struct stat left{};
        QCOMPARE(::lstat(besideName.constData(), &left) != 0, removed);
        QCOMPARE(log.text().contains(u"left by a write that did not finish"_s), removed);
        // The file and the person's own are untouched.
        QCOMPARE(readFile(path), kContent);
        QCOMPARE(readFile(persons), QByteArray("the person's own"));
        QStringList expected{kFile, u"kept-by-the-person"_s};
        if (!removed)
            expected.append(name);
        expected.sort();
        QCOMPARE(everything(dir.path()), expected);
    }

    // A run killed after a write made its new file and before it renamed
    // it over the file: the next sweep removes that file, and only that.
    void whatAKilledWriteLeftGoesWithTheSweep()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(kFile);
        QString reason;
        QVERIFY2(AtomicFile::write(kContent, path, reason), qPrintable(reason));
        // Copies a person made beside it, for the owner alone as the file is.
        const QStringList own{kFile + u".zuvel-write-backup"_s, kFile + u".zuvel-write-Ab12Cd"_s,
                              kFile + u".backup"_s};
        for (const QString &name : own)
            QVERIFY(QFile::copy(path, dir.filePath(name)));

        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({u"--killed-in-a-write"_s, path});
        child.start();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(readFile(path), kContent);

        QStringList leftovers = everything(dir.path());
        leftovers.removeAll(kFile);
        for (const QString &name : own)
            leftovers.removeAll(name);
        QCOMPARE(leftovers.size(), 1);
        const QRegularExpression writeName(u"^push-device-token\\.zuvel-write-[A-Za-z0-9]{6}\\.unfinished$"_s);
        QVERIFY2(writeName.match(leftovers.first()).hasMatch(), qPrintable(leftovers.first()));
        QCOMPARE(readFile(dir.filePath(leftovers.first())), QByteArray("written by the killed run"));

        AtomicFile::removeUnfinishedWrites(path);
        QStringList expected = own + QStringList{kFile};
        expected.sort();
        QCOMPARE(everything(dir.path()), expected);
        QCOMPARE(readFile(path), kContent);
    }

private:
    // Every entry of folder, sorted: files, links, folders, pipes.
    static QStringList everything(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static bool writeFile(const QString &path, const QByteArray &content, int mode)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
        file.close();
        return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--killed-in-a-write") == 0) {
        g_killAtFileSync = true;
        QString reason;
        AtomicFile::write("written by the killed run", QString::fromLocal8Bit(argv[2]), reason);
        return 0;  // not reached: the write's sync ends the process
    }
    QCoreApplication app(argc, argv);
    tst_AtomicFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AtomicFile.moc"
