/*
 * Keeps, for each map tile host, whether it is away and when it may next be probed. A host goes
 * away only after failures from two different addresses. While it is away, callers send one
 * request at a time through probeDueAt() and takeProbe(), then report the outcome with
 * probeFailed(), probeAbandoned() or answered(). While any host is away, a change in network
 * reachability makes the probes of reachable hosts due at once. changed(host) is emitted when a
 * host goes away, comes back, or its next probe time moves.
 */
#include "platform/kits/map/MapTileHosts.h"

#include "platform/foundation/Reachability.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcMapHosts, "zuvel.platform.map")

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

MapTileHosts::MapTileHosts(QObject *parent)
    : QObject(parent)
{
}

MapTileHosts::~MapTileHosts() = default;

bool MapTileHosts::isAway(const QString &host) const
{
    const auto it = m_hosts.constFind(host);
    return it != m_hosts.cend() && it->away;
}

QString MapTileHosts::failed(const QString &host, const QString &address, qint64 paceMs)
{
    Host &state = m_hosts[host];
    if (state.away)
        return {};
    // A failure repeated from the same address does not mark the host away. Example: A fails, A
    // fails again: nothing changes; then B fails: the host is away and "A" is returned.
    if (state.lastFailed.isEmpty() || state.lastFailed == address) {
        state.lastFailed = address;
        return {};
    }
    // The earlier address is handed back and cleared, so if the host goes away again later, the
    // count starts afresh.
    const QString explained = std::exchange(state.lastFailed, QString());
    state.away = true;
    // Clamped to at least 1 ms, so a probe after a failure always lies in the future.
    state.paceMs = std::max<qint64>(paceMs, 1);
    state.probeDueAtMs = nowMs() + state.paceMs;
    state.probeOutSinceMs = -1;
    qCInfo(lcMapHosts) << "the map tile server does not answer; one tile at a time is asked until it does";
    watchNetwork();
    emit changed(host);
    return explained;
}

void MapTileHosts::answered(const QString &host)
{
    const auto it = m_hosts.find(host);
    if (it == m_hosts.end())
        return;
    const bool wasAway = it->away;
    // Any answer erases the whole entry, including a lone failed address.
    m_hosts.erase(it);
    if (!wasAway)
        return;
    qCInfo(lcMapHosts) << "the map tile server answers again";
    watchNetwork();
    emit changed(host);
}

qint64 MapTileHosts::probeDueAt(const QString &host) const
{
    const auto it = m_hosts.constFind(host);
    // 0 means there is no probe to wait for: the host is not away, or a probe is already out.
    if (it == m_hosts.cend() || !it->away || it->probeOutSinceMs >= 0)
        return 0;
    return it->probeDueAtMs;
}

bool MapTileHosts::takeProbe(const QString &host)
{
    const auto it = m_hosts.find(host);
    if (it == m_hosts.end() || !it->away || it->probeOutSinceMs >= 0)
        return false;
    const qint64 now = nowMs();
    if (it->probeDueAtMs > now)
        return false;
    it->probeOutSinceMs = now;
    return true;
}

void MapTileHosts::probeFailed(const QString &host)
{
    const auto it = m_hosts.find(host);
    if (it == m_hosts.end() || !it->away || it->probeOutSinceMs < 0)
        return;
    it->probeOutSinceMs = -1;
    // paceMs itself is not changed, so every failed probe waits 2 × pace; with a pace of 500 ms,
    // the next probe is due 1,000 ms after the failure.
    it->probeDueAtMs = nowMs() + 2 * it->paceMs;
    emit changed(host);
}

void MapTileHosts::probeAbandoned(const QString &host)
{
    const auto it = m_hosts.find(host);
    if (it == m_hosts.end() || !it->away || it->probeOutSinceMs < 0)
        return;
    // Maps moved or shown again and again ask no more often than the pace.
    it->probeDueAtMs = std::max(nowMs(), std::exchange(it->probeOutSinceMs, -1) + it->paceMs);
    emit changed(host);
}

void MapTileHosts::probeNow(const QString &host)
{
    const auto it = m_hosts.find(host);
    // Only pulls a future probe forward; a probe that is already due or out is left alone, and
    // nothing is emitted.
    if (it == m_hosts.end() || !it->away || it->probeOutSinceMs >= 0 || it->probeDueAtMs <= nowMs())
        return;
    it->probeDueAtMs = nowMs();
    emit changed(host);
}

void MapTileHosts::watchNetwork()
{
    // Watching an unreachable network costs a look at it every second:
    // only while a host is away.
    const bool away = std::any_of(m_hosts.cbegin(), m_hosts.cend(), [](const Host &host) { return host.away; });
    // Connects or disconnects only on a change, so the slot is never connected twice.
    if (away == m_watching)
        return;
    m_watching = away;
    if (away)
        connect(&Reachability::shared(), &Reachability::reachabilityChanged, this, &MapTileHosts::networkChanged);
    else
        disconnect(&Reachability::shared(), &Reachability::reachabilityChanged, this, &MapTileHosts::networkChanged);
}

void MapTileHosts::networkChanged()
{
    // Each probeNow() lets the maps of that host act at once.
    QStringList away;
    // The away hosts are collected before any probeNow() call, so changed() is never emitted while
    // m_hosts is being walked.
    for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it) {
        if (it->away)
            away.append(it.key());
    }
    for (const QString &host : std::as_const(away)) {
        // The key is read as a URL and only its host part is looked up; any status other than
        // NotReachable makes the probe due.
        if (Reachability::currentStatus(QUrl(host).host()) != Reachability::Status::NotReachable)
            probeNow(host);
    }
}
