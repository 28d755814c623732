/*
 * Tests PrivateDirectory::create on a real file system under a temporary folder, with the umask at
 * 022 so that a plain mkdir would leave folders readable by group and others. Each data row sets
 * up what exists before the call (nothing, an open folder, a private folder or a plain file)
 * inside a fresh folder of its own. It then calls create on a target there and checks the returned
 * bool, that the target is a folder, and that each listed folder ends at exactly 0700 as stat
 * reports it.
 */
#include "platform/foundation/PrivateDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The permission bits as the file system has them.
int mode(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so a folder left at
    // 0755 compares unequal to 0700; a failed stat gives -1, which never equals 0700.
    return int(st.st_mode & 07777);
}

} // namespace

// The app's data folders are readable by the user alone, however the
// process's umask is set.
class tst_PrivateDirectory : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The usual desktop umask: plain mkdir would give 0755.
        ::umask(022);
    }

    void create_data()
    {
        QTest::addColumn<QString>("setUp");  // what is there before
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QStringList>("ownerOnly");  // folders that end up 0700

        QTest::newRow("missing-with-parents") << QString() << u"a/b/Documents"_s << true
                                              << QStringList{u"a"_s, u"a/b"_s, u"a/b/Documents"_s};
        QTest::newRow("existing-open-folder-is-closed") << u"open:c"_s << u"c"_s << true << QStringList{u"c"_s};
        QTest::newRow("existing-private-folder") << u"private:d"_s << u"d"_s << true << QStringList{u"d"_s};
        QTest::newRow("file-in-the-way") << u"file:e"_s << u"e/Documents"_s << false << QStringList{};
        QTest::newRow("empty-path") << QString() << QString() << false << QStringList{};
    }
    void create()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, target);
        QFETCH(bool, created);
        QFETCH(QStringList, ownerOnly);

        // Each row works in its own folder under m_dir, so what one row leaves (such as the file
        // at e) cannot change the next row.
        QTemporaryDir root(m_dir.filePath(u"case-XXXXXX"_s));
        QVERIFY(root.isValid());
        if (!setUp.isEmpty()) {
            // setUp reads as kind:name; for example "open:c" gives kind "open" and the path
            // root/c, and any kind other than "file" or "open" makes a 0700 folder.
            const QString kind = setUp.section(u':', 0, 0);
            const QString path = root.filePath(setUp.section(u':', 1));
            if (kind == u"file") {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else {
                QVERIFY(QDir().mkdir(path));
                // chmod sets the starting mode exactly, whatever the umask made mkdir produce.
                QVERIFY(::chmod(QFile::encodeName(path).constData(), kind == u"open" ? 0755 : 0700) == 0);
            }
        }

        // An empty target stays an empty QString rather than becoming the row folder's own path,
        // so the empty-path row hands create an empty string.
        const QString path = target.isEmpty() ? QString() : root.filePath(target);
        QCOMPARE(PrivateDirectory::create(path), created);
        if (created)
            QVERIFY(QFileInfo(path).isDir());
        for (const QString &folder : std::as_const(ownerOnly))
            QCOMPARE(mode(root.filePath(folder)), 0700);
    }

    void relativePathIsMadeFromTheWorkingFolder()
    {
        QTemporaryDir root(m_dir.filePath(u"rel-XXXXXX"_s));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root.path()));
        const bool made = PrivateDirectory::create(u"x/y"_s);
        // The working folder is restored before any check, because a failing QVERIFY returns at
        // once and would leave it changed for later tests.
        QDir::setCurrent(previous);
        QVERIFY(made);
        QCOMPARE(mode(root.filePath(u"x"_s)), 0700);
        QCOMPARE(mode(root.filePath(u"x/y"_s)), 0700);
    }
};

QTEST_GUILESS_MAIN(tst_PrivateDirectory)
#include "tst_PrivateDirectory.moc"
