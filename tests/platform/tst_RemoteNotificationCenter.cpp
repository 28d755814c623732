#include "platform/push/RemoteNotificationCenter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class tst_RemoteNotificationCenter : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    RemoteNotificationCenter &center() { return RemoteNotificationCenter::current(); }

private slots:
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
    }

    void unwritableFolderFailsRegistration()
    {
        center().setTokenFilePath(u"/proc/zuvel-no-such-place/token"_qs);
        QSignalSpy failed(&center(), &RemoteNotificationCenter::didFailToRegisterForRemoteNotifications);
        QSignalSpy registered(&center(), &RemoteNotificationCenter::didRegisterForRemoteNotifications);
        center().registerForRemoteNotifications();
        QVERIFY(failed.wait(2000));
        QCOMPARE(registered.count(), 0);
        QVERIFY(!failed.at(0).at(0).toString().isEmpty());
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
