#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QTimer;

// Whether a network path exists, on QNetworkInformation where a backend
// exists; without one the network counts as reachable. A host on this
// machine (localhost, 127.0.0.0/8, ::1) needs no network: it is reachable
// whatever the system says, so an API on loopback works offline.
//
// Some backends never hear of a network that comes after the start (Qt 6.4
// on GLib's netlink monitor, without NetworkManager): a "disconnected" from
// the backend is checked against the network interfaces, and while someone
// watches an unreachable network, the status is read again every second.
//
// The shared instance announces the changes of the system's status; it
// lives on the main thread and is made on first use there. Watchers may
// connect and go on any thread: the main thread hears of it by a posted
// event and starts or stops looking.
class Reachability : public QObject
{
    Q_OBJECT
public:
    enum class Status { NotReachable, ReachableViaWiFi, ReachableViaWWAN };

    [[nodiscard]] static Reachability &shared();

    // The system's network as a whole, for no host in particular.
    [[nodiscard]] static Status currentStatus();
    // The path to host (a name or an address, as in a URL).
    [[nodiscard]] static Status currentStatus(const QString &host);
    [[nodiscard]] static bool isLoopbackHost(const QString &host);

    // One network interface as the system lists it.
    struct Interface
    {
        QNetworkInterface::InterfaceFlags flags;
        QList<QHostAddress> addresses;
    };
    // Whether one of them leads off this machine: up, carrying, not loopback,
    // with an address beyond its own link.
    [[nodiscard]] static bool leadsOffThisMachine(const QList<Interface> &interfaces);

    // Tests replace the whole check, for every host alike (a loopback test
    // server included); an empty function restores it.
    static void setStatusProvider(std::function<Status()> provider);
    // Tests replace only what the system says of its network; hosts on this
    // machine stay reachable. An empty function restores it.
    static void setSystemStatusProvider(std::function<Status()> provider);

signals:
    // The system's network came or went; currentStatus(host) says what that
    // means for a host.
    void reachabilityChanged();

protected:
    // Called with Qt's connection lock held, on any thread: they only count
    // and post, never call back into a QObject.
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;
    void customEvent(QEvent *event) override;

private:
    Reachability();
    Q_DISABLE_COPY_MOVE(Reachability)

    // Reads the status again; announces a change.
    void check();
    // The status as now, without announcing it; polls while watched and
    // unreachable.
    void watch();
    // From the notifications: the main thread looks at the watchers again.
    void postWatchersChanged();
    // On the main thread: starts or stops watching as someone watches.
    void updateWatching();

    Status m_last = Status::ReachableViaWiFi;
    QTimer *m_poll = nullptr;
    // Connections to reachabilityChanged, as the notifications counted them.
    std::atomic<int> m_watchers{0};
    std::atomic<bool> m_updatePosted{false};
    // Main thread only: whether watchers were there at the last look.
    bool m_watched = false;
};
