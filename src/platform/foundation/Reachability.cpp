#include "platform/foundation/Reachability.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInformation>
#include <QThread>

namespace {

std::function<Reachability::Status()> &provider()
{
    static std::function<Reachability::Status()> p;
    return p;
}

std::function<Reachability::Status()> &systemProvider()
{
    static std::function<Reachability::Status()> p;
    return p;
}

// QNetworkInformation lives on the main thread; its backend is loaded there
// on first use.
QNetworkInformation *systemInformation()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info && QThread::currentThread() == app->thread()) {
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        info = QNetworkInformation::instance();
    }
    return info;
}

Reachability::Status systemStatus()
{
    if (const std::function<Reachability::Status()> p = systemProvider())
        return p();
    // Without a backend, or off the main thread, the network counts as reachable.
    const QNetworkInformation *info = systemInformation();
    if (info && info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return Reachability::Status::NotReachable;
    return Reachability::Status::ReachableViaWiFi;
}

} // namespace

Reachability::Reachability()
{
    if (QNetworkInformation *info = systemInformation())
        connect(info, &QNetworkInformation::reachabilityChanged, this, &Reachability::reachabilityChanged);
}

Reachability &Reachability::shared()
{
    static Reachability instance;
    return instance;
}

Reachability::Status Reachability::currentStatus()
{
    const std::function<Status()> p = provider();
    return p ? p() : systemStatus();
}

Reachability::Status Reachability::currentStatus(const QString &host)
{
    if (const std::function<Status()> p = provider())
        return p();
    if (isLoopbackHost(host))
        return Status::ReachableViaWiFi;
    return systemStatus();
}

bool Reachability::isLoopbackHost(const QString &host)
{
    QString name = host.toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name == u"localhost")
        return true;
    QHostAddress address;
    return address.setAddress(name) && address.isLoopback();
}

void Reachability::setStatusProvider(std::function<Status()> p)
{
    provider() = std::move(p);
}

void Reachability::setSystemStatusProvider(std::function<Status()> p)
{
    systemProvider() = std::move(p);
}
