#include "platform/foundation/Reachability.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QNetworkInformation>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcReachability, "zuvel.platform.reachability")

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

QList<Reachability::Interface> systemInterfaces()
{
    QList<Reachability::Interface> interfaces;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        Reachability::Interface entry{interface.flags(), {}};
        for (const QNetworkAddressEntry &address : interface.addressEntries())
            entry.addresses.append(address.ip());
        interfaces.append(entry);
    }
    return interfaces;
}

Reachability::Status systemStatus()
{
    if (const std::function<Reachability::Status()> p = systemProvider())
        return p();
    // Without a backend, or off the main thread, the network counts as reachable.
    const QNetworkInformation *info = systemInformation();
    if (!info || info->reachability() != QNetworkInformation::Reachability::Disconnected)
        return Reachability::Status::ReachableViaWiFi;
    // The backend's word may be from before the network came.
    return Reachability::leadsOffThisMachine(systemInterfaces()) ? Reachability::Status::ReachableViaWiFi
                                                                 : Reachability::Status::NotReachable;
}

constexpr int pollIntervalMs = 1000;

} // namespace

Reachability::Reachability()
    : m_poll(new QTimer(this))
{
    m_poll->setInterval(pollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, &Reachability::check);
    if (QNetworkInformation *info = systemInformation()) {
        qCDebug(lcReachability) << "the system's word from" << info->backendName();
        connect(info, &QNetworkInformation::reachabilityChanged, this, &Reachability::check);
    }
}

void Reachability::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&Reachability::reachabilityChanged))
        watch();
}

void Reachability::disconnectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&Reachability::reachabilityChanged)
        && !isSignalConnected(QMetaMethod::fromSignal(&Reachability::reachabilityChanged)))
        m_poll->stop();
}

void Reachability::watch()
{
    m_last = currentStatus();
    const bool watched = isSignalConnected(QMetaMethod::fromSignal(&Reachability::reachabilityChanged));
    if (!watched || m_last != Status::NotReachable) {
        m_poll->stop();
    } else if (!m_poll->isActive()) {
        qCDebug(lcReachability) << "no network; looking again every" << pollIntervalMs << "ms";
        m_poll->start();
    }
}

void Reachability::check()
{
    const Status previous = m_last;
    watch();
    if ((previous == Status::NotReachable) != (m_last == Status::NotReachable)) {
        qCDebug(lcReachability) << (m_last == Status::NotReachable ? "network gone" : "network back");
        emit reachabilityChanged();
    }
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

bool Reachability::leadsOffThisMachine(const QList<Interface> &interfaces)
{
    for (const Interface &interface : interfaces) {
        if (!interface.flags.testFlag(QNetworkInterface::IsUp) || !interface.flags.testFlag(QNetworkInterface::IsRunning)
            || interface.flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QHostAddress &address : interface.addresses) {
            if (!address.isNull() && !address.isLoopback() && !address.isLinkLocal())
                return true;
        }
    }
    return false;
}

void Reachability::setStatusProvider(std::function<Status()> p)
{
    provider() = std::move(p);
}

void Reachability::setSystemStatusProvider(std::function<Status()> p)
{
    systemProvider() = std::move(p);
}
