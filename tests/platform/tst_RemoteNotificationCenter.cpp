#include "platform/foundation/FileSizeSignal.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

class tst_RemoteNotificationCenter : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    RemoteNotificationCenter &center() { return RemoteNotificationCenter::current(); }

    // The token a start of the app reads: pointed at the file again, the
    // center forgets the token of the run before.
    QByteArray tokenAtTheNextStart(const QString &path)
    {
        center().setTokenFilePath(path);
        return center().deviceToken();
    }

private slots:
    // As the app does first thing: past a file-size limit a write fails
    // instead of the signal ending the process.
    void initTestCase() { FileSizeSignal::ignore(); }

    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(m_dir.filePath(u"token"_qs));
        center().setTokenFilePath(m_dir.filePath(u"token"_qs));
    }

    void permissionIsGrantedLater()
    {
        bool called = false;
        bool granted = false;
        center().requestAuthorization(RemoteNotificationCenter::Alert | RemoteNotificationCenter::Badge
                                          | RemoteNotificationCenter::Sound,
                                      [&](bool g, std::optional<QString> error) {
                                          called = true;
                                          granted = g && !error;
                                      });
        QVERIFY(!called);  // answers come later, as from a real prompt
        QTRY_VERIFY(called);
        QVERIFY(granted);
    }

    void tokenIsThirtyTwoBytesKeptForTheInstallation()
    {
        QSignalSpy registered(&center(), &RemoteNotificationCenter::didRegisterForRemoteNotifications);
        center().registerForRemoteNotifications();
        QVERIFY(registered.wait(2000));
        const QByteArray first = registered.at(0).at(0).toByteArray();
        QCOMPARE(first.size(), RemoteNotificationCenter::tokenLength);

        center().registerForRemoteNotifications();
        QVERIFY(registered.wait(2000));
        QCOMPARE(registered.at(1).at(0).toByteArray(), first);

        QFile file(m_dir.filePath(u"token"_qs));
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                       | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(tokenAtTheNextStart(m_dir.filePath(u"token"_qs)), first);
    }

    void tokenFolderIsMadeOwnerOnly()
    {
        const mode_t previous = ::umask(022);
        center().setTokenFilePath(m_dir.filePath(u"data/zuvel/token"_qs));
        QSignalSpy registered(&center(), &RemoteNotificationCenter::didRegisterForRemoteNotifications);
        center().registerForRemoteNotifications();
        const bool answered = registered.wait(2000);
        ::umask(previous);
        QVERIFY(answered);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        for (const char *folder : {"data", "data/zuvel"})
            QCOMPARE(QFile::permissions(m_dir.filePath(QString::fromLatin1(folder))) & others, QFileDevice::Permissions());
    }

    void damagedTokenFileIsReplaced()
    {
        QFile file(m_dir.filePath(u"token"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("short");
        file.close();
        const QByteArray token = center().deviceToken();
        QCOMPARE(token.size(), RemoteNotificationCenter::tokenLength);
        QCOMPARE(center().deviceToken(), token);
        QCOMPARE(tokenAtTheNextStart(m_dir.filePath(u"token"_qs)), token);
    }

    // A token that cannot be written whole (a full disk, a file-size limit,
    // a folder that cannot be made) leaves no file cut short, which the next
    // read would take for a damaged one and replace: the run goes on with
    // the token it made, said once, and the next start makes one again.
    void tokenThatCannotBeWrittenIsKeptForTheRun_data()
    {
        QTest::addColumn<QString>("path");      // under the temporary folder, unless absolute
        QTest::addColumn<int>("sizeLimit");     // bytes a file may have; 0: none
        QTest::addColumn<QString>("reason");    // "" when any
        QTest::addColumn<bool>("writableLater");
        // Qt's save file took a write cut at the limit for a whole one.
        QTest::newRow("file-size-limit") << u"token"_qs << 16 << QString::fromLocal8Bit(std::strerror(EFBIG)) << true;
        QTest::newRow("folder-cannot-be-made") << u"/proc/zuvel-no-such-place/token"_qs << 0 << QString() << false;
    }
    void tokenThatCannotBeWrittenIsKeptForTheRun()
    {
        QFETCH(QString, path);
        QFETCH(int, sizeLimit);
        QFETCH(QString, reason);
        QFETCH(bool, writableLater);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        path = QDir(dir.path()).filePath(path);
        center().setTokenFilePath(path);

        LogCapture log;
        QSignalSpy registered(&center(), &RemoteNotificationCenter::didRegisterForRemoteNotifications);
        QSignalSpy failed(&center(), &RemoteNotificationCenter::didFailToRegisterForRemoteNotifications);
        {
            FileSizeLimit full(sizeLimit ? rlim_t(sizeLimit) : RLIM_INFINITY);
            QVERIFY(full.isSet());
            // The app registers twice as it starts.
            center().registerForRemoteNotifications();
            center().registerForRemoteNotifications();
            QTRY_COMPARE(registered.count(), 2);
        }
        const QByteArray token = registered.at(0).at(0).toByteArray();
        QCOMPARE(token.size(), RemoteNotificationCenter::tokenLength);
        QCOMPARE(registered.at(1).at(0).toByteArray(), token);
        QCOMPARE(center().deviceToken(), token);
        QCOMPARE(failed.count(), 0);

        // Absent or whole, with nothing left beside it.
        const QStringList beside = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden);
        if (QFile::exists(path)) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), token);
            QCOMPARE(beside, QStringList{QFileInfo(path).fileName()});
        } else if (writableLater) {
            QCOMPARE(beside, QStringList());
        }

        // Said once, with the system's reason, and never the token itself.
        const QString said = log.text();
        QCOMPARE(said.count(u"cannot keep the push token"_qs), 1);
        if (!reason.isEmpty())
            QVERIFY2(said.contains(reason), qPrintable(said));
        for (const QByteArray &form : {token.toHex(), token.toHex().toUpper(), token.toBase64()})
            QVERIFY(!said.contains(QString::fromLatin1(form)));

        if (writableLater) {
            const QByteArray next = tokenAtTheNextStart(path);
            QCOMPARE(next.size(), RemoteNotificationCenter::tokenLength);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), next);
            QCOMPARE(tokenAtTheNextStart(path), next);
        }
    }

    // A write killed half-way (the app ended between making the new file and
    // renaming it) leaves a file of a name only these writes give; it goes
    // as the token is made again, and nothing else beside the token does.
    void whatAKilledWriteLeftGoesWithTheNextWrite()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList own{u"token.backup"_qs, u"token.zuvel-write-Ab1"_qs, u"token.zuvel-write-backup"_qs,
                              u"token.zuvel-write-Ab12Cd"_qs};
        for (const QString &name : own + QStringList{u"token.zuvel-write-Ab12Cd.unfinished"_qs}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("0123456789");
            // For the owner alone, as the token's own file is.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        }
        const QByteArray token = tokenAtTheNextStart(dir.filePath(u"token"_qs));
        QCOMPARE(token.size(), RemoteNotificationCenter::tokenLength);
        QStringList left = own + QStringList{u"token"_qs};
        left.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
    }

    void deliveredPayloadReachesTheApp()
    {
        QSignalSpy received(&center(), &RemoteNotificationCenter::didReceiveRemoteNotification);
        center().deliver({{u"tracking_id"_qs, u"ZV1"_qs}});
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toMap().value(u"tracking_id"_qs).toString(), u"ZV1"_qs);
    }
};

QTEST_GUILESS_MAIN(tst_RemoteNotificationCenter)
#include "tst_RemoteNotificationCenter.moc"
