#include "platform/foundation/Reachability.h"

#include <QNetworkInformation>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

Reachability::Status systemSays(bool online)
{
    return online ? Reachability::Status::ReachableViaWiFi : Reachability::Status::NotReachable;
}

} // namespace

// What the system says of its network, and what it means for one host.
class tst_Reachability : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        Reachability::setStatusProvider(nullptr);
        Reachability::setSystemStatusProvider(nullptr);
    }

    void hostsOnThisMachineNeedNoNetwork_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("onThisMachine");
        QTest::newRow("ipv4-loopback") << u"127.0.0.1"_s << true;
        QTest::newRow("ipv4-loopback-range") << u"127.8.9.10"_s << true;
        QTest::newRow("localhost") << u"localhost"_s << true;
        QTest::newRow("localhost-any-case") << u"LocalHost"_s << true;
        QTest::newRow("localhost-rooted") << u"localhost."_s << true;
        QTest::newRow("ipv6-loopback") << u"::1"_s << true;
        QTest::newRow("ipv4-mapped-loopback") << u"::ffff:127.0.0.1"_s << true;
        QTest::newRow("remote-name") << u"api.zuvel.example"_s << false;
        QTest::newRow("name-that-starts-127") << u"127.zuvel.example"_s << false;
        QTest::newRow("name-under-localhost-lookalike") << u"localhost.zuvel.example"_s << false;
        QTest::newRow("local-network-address") << u"192.168.1.20"_s << false;
        QTest::newRow("any-address") << u"0.0.0.0"_s << false;
        QTest::newRow("no-host") << QString() << false;
    }
    void hostsOnThisMachineNeedNoNetwork()
    {
        QFETCH(QString, host);
        QFETCH(bool, onThisMachine);
        QCOMPARE(Reachability::isLoopbackHost(host), onThisMachine);
        for (const bool online : {false, true}) {
            Reachability::setSystemStatusProvider([online] { return systemSays(online); });
            const bool reachable = Reachability::currentStatus(host) != Reachability::Status::NotReachable;
            QVERIFY2(reachable == (online || onThisMachine), online ? "online" : "offline");
        }
    }

    void networkThatComesBackIsAnnouncedAndSeen()
    {
        bool online = false;
        Reachability::setSystemStatusProvider([&online] { return systemSays(online); });
        const QString remote = u"api.zuvel.example"_s;
        QCOMPARE(Reachability::currentStatus(remote), Reachability::Status::NotReachable);
        QCOMPARE(Reachability::currentStatus(), Reachability::Status::NotReachable);

        QSignalSpy changed(&Reachability::shared(), &Reachability::reachabilityChanged);
        online = true;
        // Nothing is kept from the last answer.
        QCOMPARE(Reachability::currentStatus(remote), Reachability::Status::ReachableViaWiFi);

        // The system's own announcement reaches the app's observers.
        QNetworkInformation *system = QNetworkInformation::instance();
        if (!system && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            QSKIP("no network information backend on this machine");
        system = QNetworkInformation::instance();
        emit system->reachabilityChanged(QNetworkInformation::Reachability::Online);
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_Reachability)
#include "tst_Reachability.moc"
