#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Whether a network path exists, on QNetworkInformation where a backend
// exists; without one the network counts as reachable. A host on this
// machine (localhost, 127.0.0.0/8, ::1) needs no network: it is reachable
// whatever the system says, so an API on loopback works offline.
//
// The shared instance announces the system's changes; it lives on the main
// thread and is made on first use there.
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

    // Tests replace the whole check, for every host alike (a loopback test
    // server included); an empty function restores it.
    static void setStatusProvider(std::function<Status()> provider);
    // Tests replace only what the system says of its network; hosts on this
    // machine stay reachable. An empty function restores it.
    static void setSystemStatusProvider(std::function<Status()> provider);

signals:
    // The system's network came, went or changed; currentStatus(host) says
    // what that means for a host.
    void reachabilityChanged();

private:
    Reachability();
    Q_DISABLE_COPY_MOVE(Reachability)
};
