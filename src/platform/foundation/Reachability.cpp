#include "platform/foundation/Reachability.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QThread>

namespace {

std::function<Reachability::Status()> &provider()
{
    static std::function<Reachability::Status()> p;
    return p;
}

Reachability::Status systemStatus()
{
    // QNetworkInformation lives on the main thread; elsewhere, or without a
    // backend, the network counts as reachable.
    if (!QCoreApplication::instance())
        return Reachability::Status::ReachableViaWiFi;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        info = QNetworkInformation::instance();
    }
    if (!info)
        return Reachability::Status::ReachableViaWiFi;
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return Reachability::Status::NotReachable;
    return Reachability::Status::ReachableViaWiFi;
}

} // namespace

Reachability::Status Reachability::currentStatus()
{
    const std::function<Status()> p = provider();
    return p ? p() : systemStatus();
}

void Reachability::setStatusProvider(std::function<Status()> p)
{
    provider() = std::move(p);
}
