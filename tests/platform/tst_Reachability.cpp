#include "platform/foundation/Reachability.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>

#include <memory>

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
        auto online = std::make_shared<bool>(false);
        Reachability::setSystemStatusProvider([online] { return systemSays(*online); });
        const QString remote = u"api.zuvel.example"_s;
        QCOMPARE(Reachability::currentStatus(remote), Reachability::Status::NotReachable);

        QSignalSpy changed(&Reachability::shared(), &Reachability::reachabilityChanged);
        // Staying offline is no news.
        QVERIFY(!changed.wait(1500));

        // Announced without a word from the system's backend, which on some
        // systems never speaks again after the start.
        *online = true;
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(Reachability::currentStatus(remote), Reachability::Status::ReachableViaWiFi);
    }

    void interfacesThatLeadOffThisMachine_data()
    {
        using Flag = QNetworkInterface::InterfaceFlag;
        const QNetworkInterface::InterfaceFlags upAndRunning = Flag::IsUp | Flag::IsRunning;
        QTest::addColumn<QNetworkInterface::InterfaceFlags>("flags");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("leadsOff");
        QTest::newRow("wired-ipv4") << upAndRunning << u"192.168.1.20"_s << true;
        QTest::newRow("wireless-ipv6") << upAndRunning << u"2001:db8::20"_s << true;
        QTest::newRow("loopback") << (upAndRunning | Flag::IsLoopBack) << u"127.0.0.1"_s << false;
        QTest::newRow("no-carrier") << QNetworkInterface::InterfaceFlags(Flag::IsUp) << u"172.17.0.1"_s << false;
        QTest::newRow("down") << QNetworkInterface::InterfaceFlags() << u"192.168.1.20"_s << false;
        QTest::newRow("ipv6-link-only") << upAndRunning << u"fe80::1"_s << false;
        QTest::newRow("ipv4-link-only") << upAndRunning << u"169.254.3.4"_s << false;
        QTest::newRow("no-address") << upAndRunning << QString() << false;
    }
    void interfacesThatLeadOffThisMachine()
    {
        QFETCH(QNetworkInterface::InterfaceFlags, flags);
        QFETCH(QString, address);
        QFETCH(bool, leadsOff);
        Reachability::Interface interface{flags, {}};
        if (!address.isEmpty())
            interface.addresses.append(QHostAddress(address));
        const Reachability::Interface loopback{QNetworkInterface::IsUp | QNetworkInterface::IsRunning
                                                   | QNetworkInterface::IsLoopBack,
                                               {QHostAddress::LocalHost}};
        QCOMPARE(Reachability::leadsOffThisMachine({loopback, interface}), leadsOff);
    }
};

QTEST_GUILESS_MAIN(tst_Reachability)
#include "tst_Reachability.moc"
