#include "platform/foundation/Reachability.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QNetworkInformation>
#include <QThread>
#include <QTimer>

#include <utility>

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

QEvent::Type watchersChangedEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

Reachability::Reachability()
    : m_poll(new QTimer(this))
{
    m_poll->setObjectName(QStringLiteral("poll"));
    m_poll->setInterval(pollIntervalMs);
    connect(m_poll, &QTimer::timeout, this, &Reachability::check);
    if (QNetworkInformation *info = systemInformation()) {
        qCDebug(lcReachability) << "the system's word from" << info->backendName();
        connect(info, &QNetworkInformation::reachabilityChanged, this, &Reachability::check);
    }
}

void Reachability::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&Reachability::reachabilityChanged)) {
        m_watchers.fetch_add(1);
        postWatchersChanged();
    }
}

void Reachability::disconnectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&Reachability::reachabilityChanged)) {
        m_watchers.fetch_sub(1);
        postWatchersChanged();
    } else if (!signal.isValid()) {
        // Every signal to one receiver at once: how many of them were ours
        // is for the main thread to find.
        postWatchersChanged();
    }
}

void Reachability::postWatchersChanged()
{
    // One look at a time is enough: it sees every change made before it.
    if (!m_updatePosted.exchange(true))
        QCoreApplication::postEvent(this, new QEvent(watchersChangedEvent()));
}

void Reachability::customEvent(QEvent *event)
{
    if (event->type() == watchersChangedEvent())
        updateWatching();
    else
        QObject::customEvent(event);
}

void Reachability::updateWatching()
{
    // Cleared first, so that a change from now on posts another look.
    m_updatePosted.store(false);
    // The count falls as a receiver goes, before Qt drops its connection; a
    // disconnection of every signal at once is only seen in the connections.
    const bool watched = m_watchers.load() > 0
        && isSignalConnected(QMetaMethod::fromSignal(&Reachability::reachabilityChanged));
    const bool wasWatched = std::exchange(m_watched, watched);
    if (!watched)
        m_poll->stop();
    else if (!wasWatched)
        // The first watcher: what the network did while nobody watched is
        // no news.
        watch();
    else
        // Watchers that stay hear of a change not seen yet, as the network
        // may have gone unannounced while it was reachable.
        check();
}

void Reachability::watch()
{
    m_last = currentStatus();
    if (!m_watched || m_last != Status::NotReachable) {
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
