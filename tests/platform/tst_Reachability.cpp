#include "platform/foundation/Reachability.h"
#include "support/TimerBounds.h"

#include <QHostAddress>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

Reachability::Status systemSays(bool online)
{
    return online ? Reachability::Status::ReachableViaWiFi : Reachability::Status::NotReachable;
}

// Ends the test, failed, when what it guards has not returned in time: a
// deadlock would otherwise hold the test until CTest kills it.
class Watchdog
{
public:
    Watchdog(const char *what, std::chrono::seconds limit)
        : m_thread([this, what, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_finished; }))
                qFatal("%s did not end within %lld s: deadlocked", what, static_cast<long long>(limit.count()));
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    Q_DISABLE_COPY_MOVE(Watchdog)

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

constexpr std::chrono::seconds deadlockLimit{30};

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

    // Offline, a watched network is looked at again every second: not
    // sooner (each look lists the interfaces), and not so much later that a
    // network that came back goes unannounced for long.
    void networkThatComesBackIsAnnouncedAndSeen()
    {
        auto online = std::make_shared<bool>(false);
        Reachability::setSystemStatusProvider([online] { return systemSays(*online); });
        const QString remote = u"api.zuvel.example"_s;
        QCOMPARE(Reachability::currentStatus(remote), Reachability::Status::NotReachable);
        QTimer *poll = Reachability::shared().findChild<QTimer *>(u"poll"_s);
        QVERIFY(poll);
        QTRY_VERIFY(!poll->isActive());

        // The first watcher has the network looked at once, then starts the
        // poll: the looks are timed from that first one.
        TimerBounds bounds(1000);
        int looks = 0;
        int looksAtEarliest = 0;
        int looksAtLatest = 0;
        Reachability::setSystemStatusProvider([&, online] {
            if (++looks == 1)
                bounds.start([&] { looksAtEarliest = looks; }, [&] { looksAtLatest = looks; });
            return systemSays(*online);
        });
        QSignalSpy changed(&Reachability::shared(), &Reachability::reachabilityChanged);
        QVERIFY(bounds.waitForLatest());
        QCOMPARE(looksAtEarliest, 1);
        QVERIFY2(looksAtLatest >= 2, "the network was not looked at again in time");
        // Staying offline is no news.
        QCOMPARE(changed.size(), 0);

        // Announced without a word from the system's backend, which on some
        // systems never speaks again after the start.
        *online = true;
        QVERIFY(changed.wait(10000));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(Reachability::currentStatus(remote), Reachability::Status::ReachableViaWiFi);
    }

    // Watchers come and go on any thread, through any kind of disconnection,
    // without a deadlock: Qt tells of them with its connection lock held,
    // for a receiver that goes the lock its address picks from a small pool,
    // so among many receivers some share the shared instance's lock. The
    // network stays down: the polling starts with the first watcher and
    // stops with the last.
    void watchersComeAndGoWithoutHanging_data()
    {
        QTest::addColumn<QString>("way");  // how the watchers go
        QTest::addColumn<bool>("onAnotherThread");
        for (const bool other : {false, true}) {
            const char *thread = other ? "-on-another-thread" : "";
            QTest::addRow("receivers-destroyed%s", thread) << u"destroyed"_s << other;
            QTest::addRow("connection-handles%s", thread) << u"handle"_s << other;
            QTest::addRow("every-signal-of-a-receiver%s", thread) << u"every-signal"_s << other;
        }
    }
    void watchersComeAndGoWithoutHanging()
    {
        QFETCH(QString, way);
        QFETCH(bool, onAnotherThread);
        Reachability::setSystemStatusProvider([] { return systemSays(false); });
        Reachability &reachability = Reachability::shared();
        QTimer *poll = reachability.findChild<QTimer *>(u"poll"_s);
        QVERIFY(poll);
        QTRY_VERIFY(!poll->isActive());

        // Made, connected and removed on the thread of the row; the main
        // thread waits meanwhile.
        QThread worker;
        QObject context;
        if (onAnotherThread) {
            worker.start();
            context.moveToThread(&worker);
        }
        auto stopWorker = qScopeGuard([&] {
            worker.quit();
            worker.wait();
        });
        const auto run = [&](const char *what, const std::function<void()> &step) {
            Watchdog watchdog(what, deadlockLimit);
            if (onAnotherThread)
                QMetaObject::invokeMethod(&context, step, Qt::BlockingQueuedConnection);
            else
                step();
        };

        constexpr int count = 2000;
        std::vector<QObject *> receivers;
        std::vector<QMetaObject::Connection> connections;
        int notDisconnected = 0;
        const auto remove = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                if (way == u"handle" && !QObject::disconnect(connections[i]))
                    ++notDisconnected;
                else if (way == u"every-signal" && !QObject::disconnect(&reachability, nullptr, receivers[i], nullptr))
                    ++notDisconnected;
                delete std::exchange(receivers[i], nullptr);
            }
        };

        run("connecting", [&] {
            for (int i = 0; i < count; ++i) {
                receivers.push_back(new QObject);
                connections.push_back(
                    QObject::connect(&reachability, &Reachability::reachabilityChanged, receivers.back(), [] {}));
            }
        });
        QTRY_VERIFY(poll->isActive());

        run("all watchers but one going", [&] { remove(0, count - 1); });
        QCoreApplication::sendPostedEvents(&reachability);
        QVERIFY(poll->isActive());

        run("the last watcher going", [&] { remove(count - 1, count); });
        QTRY_VERIFY(!poll->isActive());
        QCOMPARE(notDisconnected, 0);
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
