#include "MapScheduleSimulation.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QVarLengthArray>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
constexpr qint64 deadline = 20 * second;
constexpr qint64 pace = 15 * second;
constexpr int connections = 6;
constexpr int lanes = 2;
constexpr qint64 requestBytes = 300;
// The server closes a connection idle this long.
constexpr qint64 keepAliveMs = 60 * second;
constexpr qint64 trickleTickMs = 100;
constexpr qint64 missingPause = 10 * minute;
// The longest TCP keeps a connection silent before it gives it up.
constexpr qint64 statedGiveUpMs = 1023 * 200 + 6 * 120 * second;
// What the schedule lets a slow link's silences reach, whatever its turn,
// as TCP backs a connection off for each loss.
constexpr qint64 tcpBackOffMs = 90 * second;

const QString host = QStringLiteral("http://tiles.test");

// The map's connections' keep-alive, as its fetch sets it.
TcpLinkModel::Settings withKeepAlive(TcpLinkModel::Settings settings)
{
    settings.keepAliveIdleMs = 15 * second;
    settings.keepAliveIntervalMs = 15 * second;
    settings.userTimeoutMs = MapTileSchedule::tcpGiveUpMs;
    return settings;
}

MapTileSchedule::Settings appSettings()
{
    MapTileSchedule::Settings settings;
    settings.deadlineMs = deadline;
    settings.retryPauseMs = pace;
    settings.lanes = lanes;
    settings.connectionsPerLane = connections;
    return settings;
}

QString addressOf(const MapTileId &tile)
{
    return QStringLiteral("http://tiles.test/%1/%2/%3.png").arg(tile.z).arg(tile.x).arg(tile.y);
}

QString nameOf(const MapTileId &tile)
{
    return QStringLiteral("%1/%2/%3").arg(tile.z).arg(tile.x).arg(tile.y);
}

const char *nameOf(MapScheduleSimulation::Kind kind)
{
    using Kind = MapScheduleSimulation::Kind;
    switch (kind) {
    case Kind::Good: return "good";
    case Kind::Missing: return "missing";
    case Kind::Broken: return "broken";
    case Kind::PageTrickles: return "page-trickles";
    case Kind::Trickle: return "trickle";
    case Kind::Stalls: return "stalls";
    case Kind::Refused: return "refused";
    }
    return "?";
}

const char *nameOf(MapTileSchedule::Why why)
{
    using Why = MapTileSchedule::Why;
    switch (why) {
    case Why::NoLongerWanted: return "no longer wanted";
    case Why::NoAnswer: return "no answer";
    case Why::Stalled: return "stalled";
    case Why::Trickled: return "trickled";
    case Why::HeldUp: return "held up";
    case Why::PageNotAtOnce: return "page not at once";
    case Why::AskedAgain: return "asked again";
    }
    return "?";
}

// How long past its longest pause a tile the server does not serve may wait
// to be asked again: a probe's pace, a deadline, and the turns of others.
constexpr qint64 askedAgainSlack = 2 * pace + deadline + minute;

// The pause a tile the server does not serve keeps before it is asked for
// again, after its nth failure in a row (from 0): a verdict ten minutes,
// a passing failure the retry pause, doubled each time, at most ten minutes.
qint64 statedPause(MapScheduleSimulation::Kind kind, int failures)
{
    using Kind = MapScheduleSimulation::Kind;
    if (kind == Kind::Missing || kind == Kind::Refused)
        return missingPause;
    return std::min(missingPause, pace << std::min(failures, 20));
}

} // namespace

double MapScheduleSimulation::Server::hashOf(const MapTileId &tile, quint64 salt) const
{
    quint64 x = seed ^ (quint64(quint32(tile.z)) << 58) ^ (quint64(quint32(tile.x)) << 29) ^ quint64(quint32(tile.y))
                ^ (salt * 0x9e3779b97f4a7c15ULL);
    // splitmix64
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return double(x >> 11) / double(1ULL << 53);
}

MapScheduleSimulation::Kind MapScheduleSimulation::Server::kindOf(const MapTileId &tile) const
{
    double at = hashOf(tile, 1);
    for (const auto &[kind, share] : kinds) {
        if (at < share)
            return kind;
        at -= share;
    }
    return Kind::Good;
}

const MapScheduleSimulation::Outage *MapScheduleSimulation::Server::outageAt(qint64 atMs) const
{
    for (const Outage &outage : outages) {
        if (atMs >= outage.fromMs && atMs < outage.toMs)
            return &outage;
    }
    return nullptr;
}

bool MapScheduleSimulation::Server::outageWithin(qint64 fromMs, qint64 toMs) const
{
    return std::any_of(outages.cbegin(), outages.cend(),
                       [fromMs, toMs](const Outage &outage) { return outage.fromMs <= toMs && outage.toMs >= fromMs; });
}

bool MapScheduleSimulation::Server::honest() const
{
    return std::none_of(kinds.cbegin(), kinds.cend(), [](const auto &k) {
        return k.first == Kind::Trickle || k.first == Kind::PageTrickles || k.first == Kind::Stalls;
    });
}

MapScheduleSimulation::MapScheduleSimulation(quint64 seed, bool telling)
    : m_seed(seed)
    , m_telling(telling)
    , m_random(seed)
{
    drawServer();
    drawPerson();
}

MapScheduleSimulation::~MapScheduleSimulation() = default;

qint64 MapScheduleSimulation::logUniform(qint64 from, qint64 to)
{
    return qint64(std::exp(uniform(std::log(double(from)), std::log(double(to)))));
}

void MapScheduleSimulation::drawServer()
{
    m_server.seed = m_seed;
    TcpLinkModel::Settings &link = m_server.linkSettings;
    const double kind = uniform(0, 1);
    if (kind < 0.45) {
        // Loopback: segments of its own large size, no queue to speak of.
        m_server.link = LinkKind::Loopback;
        link.bytesPerMs = 10'000;
        link.mss = 65'483;
        link.queueMs = 60'000;
    } else if (kind < 0.8) {
        // A slow link shaped as the kernel shapes one, a queue of 5 s: on
        // the sender's own machine (what does not fit waits), or past it
        // (what does not fit is lost, and TCP times out and backs off).
        m_server.link = LinkKind::Slow;
        link.bytesPerMs = uniform(1.0, 12.0);
        link.queueMs = 5000;
        link.localQueue = chance(0.5);
    } else {
        m_server.link = LinkKind::Fast;
        link.bytesPerMs = uniform(50, 500);
        link.queueMs = logUniform(100, 2000);
        link.propagationMs = logUniform(1, 50);
    }
    m_server.delayMs = logUniform(1, 400);
    if (chance(0.1))
        m_server.interimMs = logUniform(1, 500);
    const double profile = uniform(0, 1);
    auto &kinds = m_server.kinds;
    if (profile < 0.25) {
        if (chance(0.5))
            kinds.push_back({Kind::Missing, uniform(0, 0.1)});
    } else if (profile < 0.40) {
        kinds.push_back({Kind::Broken, uniform(0.01, 0.2)});
    } else if (profile < 0.45) {
        kinds.push_back({Kind::Broken, uniform(0.3, 0.7)});
    } else if (profile < 0.60) {
        kinds.push_back({Kind::Trickle, uniform(0.1, 0.5)});
    } else if (profile < 0.70) {
        kinds.push_back({Kind::Trickle, uniform(0.5, 0.97)});
    } else if (profile < 0.75) {
        kinds.push_back({Kind::PageTrickles, uniform(0.1, 0.4)});
    } else if (profile < 0.80) {
        kinds.push_back({Kind::Refused, uniform(0.05, 0.3)});
    } else if (profile < 0.85) {
        kinds.push_back({Kind::Stalls, uniform(0.05, 0.3)});
    } else {
        double left = 0.9;
        for (const Kind kind : {Kind::Missing, Kind::Broken, Kind::PageTrickles, Kind::Trickle, Kind::Stalls,
                                Kind::Refused}) {
            if (!chance(0.5))
                continue;
            const double share = uniform(0, std::min(left, 0.3));
            kinds.push_back({kind, share});
            left -= share;
        }
    }
    m_server.trickleBytesPerMs = uniform(0.002, 0.15);
    const double claim = uniform(0, 1);
    m_server.trickleClaim = claim < 0.4 ? 30'000 : claim < 0.7 ? 2 * 1024 * 1024 : -1;

    m_endMs = 10 * minute;
    if (chance(0.3)) {
        qint64 at = logUniform(5 * second, 4 * minute);
        const int count = int(uniform(1, 4));
        for (int i = 0; i < count; ++i) {
            const qint64 length = logUniform(2 * second, 60 * minute);
            const double how = uniform(0, 1);
            m_server.outages.push_back(Outage{at, at + length,
                                              how < 0.4   ? Outage::How::Refused
                                              : how < 0.6 ? Outage::How::Silent
                                                          : Outage::How::Unavailable,
                                              chance(0.5)});
            at += length + logUniform(5 * second, 5 * minute);
        }
    } else if (chance(0.07)) {
        // Flapping: up and down by turns for a few minutes.
        qint64 at = logUniform(5 * second, 2 * minute);
        const qint64 until = at + logUniform(1 * minute, 8 * minute);
        const Outage::How how = chance(0.5) ? Outage::How::Unavailable : Outage::How::Refused;
        while (at < until) {
            const qint64 down = logUniform(2 * second, 40 * second);
            m_server.outages.push_back(Outage{at, at + down, how, false});
            at += down + logUniform(2 * second, 40 * second);
        }
    }
    if (!m_server.outages.empty())
        m_endMs = std::max(m_endMs, m_server.outages.back().toMs + 4 * minute);
}

void MapScheduleSimulation::drawPerson()
{
    Step look{0, Step::What::Look, int(uniform(12, 15)), 0, 0, int(uniform(3, 8)), int(uniform(3, 7))};
    look.x = int(uniform(100, 200));
    look.y = int(uniform(100, 200));
    m_steps.push_back(look);
    qint64 at = 0;
    while (true) {
        at += logUniform(2 * second, 3 * minute);
        if (at >= m_endMs - 2 * minute)
            break;
        const double what = uniform(0, 1);
        if (what < 0.5) {
            look.atMs = at;
            look.x += int(uniform(-2.99, 3));
            look.y += int(uniform(-2.99, 3));
            m_steps.push_back(look);
        } else if (what < 0.7) {
            // By keys, one pan after another.
            const int pans = int(uniform(3, 9));
            for (int i = 0; i < pans; ++i) {
                at += logUniform(200, 1500);
                look.atMs = at;
                look.x += chance(0.5) ? 1 : -1;
                m_steps.push_back(look);
            }
        } else if (what < 0.8) {
            look.atMs = at;
            if (chance(0.5) && look.z < 18) {
                ++look.z;
                look.x *= 2;
                look.y *= 2;
            } else if (look.z > 3) {
                --look.z;
                look.x /= 2;
                look.y /= 2;
            }
            m_steps.push_back(look);
        } else {
            m_steps.push_back(Step{at, Step::What::Leave});
            at += logUniform(3 * second, 5 * minute);
            look.atMs = at;
            if (chance(0.5))
                m_steps.push_back(Step{at, Step::What::NewMap});
            m_steps.push_back(look);
        }
    }
    for (const Outage &outage : m_server.outages) {
        if (outage.told && outage.how != Outage::How::Unavailable)
            m_steps.push_back(Step{outage.toMs, Step::What::NetworkBack});
    }
    std::stable_sort(m_steps.begin(), m_steps.end(), [](const Step &a, const Step &b) { return a.atMs < b.atMs; });
}

QString MapScheduleSimulation::describe() const
{
    QStringList kinds;
    for (const auto &[kind, share] : m_server.kinds)
        kinds << QStringLiteral("%1 %2%").arg(QLatin1StringView(nameOf(kind))).arg(qRound(share * 100));
    QStringList outages;
    for (const Outage &outage : m_server.outages)
        outages << QStringLiteral("%1 %2-%3 s%4")
                       .arg(outage.how == Outage::How::Refused  ? QStringLiteral("refused")
                            : outage.how == Outage::How::Silent ? QStringLiteral("silent")
                                                                : QStringLiteral("503"))
                       .arg(outage.fromMs / 1000)
                       .arg(outage.toMs / 1000)
                       .arg(outage.told ? QStringLiteral(" told") : QString());
    const TcpLinkModel::Settings &link = m_server.linkSettings;
    return QStringLiteral("link %1 B/s (%2, queue %3 ms), delay %4 ms, interim %5 ms; tiles: %6; trickles %7 B/s "
                          "claiming %8; outages: %9; %10 steps")
        .arg(qRound64(link.bytesPerMs * 1000))
        .arg(m_server.link == LinkKind::Loopback ? QStringLiteral("loopback")
             : m_server.link == LinkKind::Slow   ? (link.localQueue ? QStringLiteral("slow") : QStringLiteral("slow, lossy"))
                                                 : QStringLiteral("fast"))
        .arg(link.queueMs)
        .arg(m_server.delayMs)
        .arg(m_server.interimMs)
        .arg(kinds.isEmpty() ? QStringLiteral("all good") : kinds.join(QStringLiteral(", ")))
        .arg(m_server.trickleBytesPerMs * 1000, 0, 'f', 0)
        .arg(m_server.trickleClaim)
        .arg(outages.isEmpty() ? QStringLiteral("none") : outages.join(QStringLiteral(", ")))
        .arg(m_steps.size());
}

void MapScheduleSimulation::tell(const QString &what) const
{
    if (m_telling)
        qInfo().noquote() << QStringLiteral("%1.%2 s:").arg(m_nowMs / 1000).arg(m_nowMs % 1000, 3, 10, QLatin1Char('0'))
                          << what;
}

void MapScheduleSimulation::fail(const QString &what)
{
    if (m_failure.isEmpty())
        m_failure = QStringLiteral("at %1 ms: %2").arg(m_nowMs).arg(what);
}

QString MapScheduleSimulation::run()
{
    m_schedule = std::make_unique<MapTileSchedule>(m_memory, host, addressOf, appSettings());
    m_link.reset(new TcpLinkModel(withKeepAlive(m_server.linkSettings), *this));
    std::vector<qint64> edges;
    for (const Outage &outage : m_server.outages) {
        edges.push_back(outage.fromMs);
        edges.push_back(outage.toMs);
    }
    std::sort(edges.begin(), edges.end());
    std::size_t nextEdge = 0;
    std::size_t nextStep = 0;
    while (m_failure.isEmpty()) {
        qint64 next = m_endMs;
        if (nextStep < m_steps.size())
            next = std::min(next, m_steps[nextStep].atMs);
        if (nextEdge < edges.size())
            next = std::min(next, edges[nextEdge]);
        if (m_wakeAtMs >= 0)
            next = std::min(next, std::max(m_wakeAtMs, m_nowMs));
        if (const qint64 linkAt = m_link->nextEventAt(); linkAt >= 0)
            next = std::min(next, std::max(linkAt, m_nowMs));
        if (!m_serverEvents.empty())
            next = std::min(next, std::max(m_serverEvents.begin()->first, m_nowMs));
        if (next >= m_endMs)
            break;
        m_nowMs = next;
        while (nextEdge < edges.size() && edges[nextEdge] <= m_nowMs)
            outageEdge(edges[nextEdge++]);
        m_link->runUntil(m_nowMs);
        while (!m_serverEvents.empty() && m_serverEvents.begin()->first <= m_nowMs && m_failure.isEmpty()) {
            const auto [id, what] = m_serverEvents.begin()->second;
            m_serverEvents.erase(m_serverEvents.begin());
            serverEvent(m_nowMs, id, what);
        }
        while (nextStep < m_steps.size() && m_steps[nextStep].atMs <= m_nowMs && m_failure.isEmpty())
            act(m_steps[nextStep++]);
        if (m_wakeAtMs >= 0 && m_wakeAtMs <= m_nowMs && m_failure.isEmpty())
            told(Call{Call::What::Wake}, [this] { return m_schedule->wake(m_nowMs); });
        if (m_failure.isEmpty() && m_unsettled)
            checkSettled();
    }
    if (m_failure.isEmpty()) {
        m_nowMs = std::max(m_nowMs, m_endMs);
        finalChecks();
    }
    m_figures.carriedBytes = m_link->statistics().wireBytes;
    return m_failure;
}

void MapScheduleSimulation::outageEdge(qint64 atMs)
{
    // The link as the outage that begins or ends there leaves it.
    const Outage *outage = m_server.outageAt(atMs);
    m_link->setDown(outage && outage->how == Outage::How::Silent);
    m_link->setRefusing(outage && outage->how == Outage::How::Refused);
    if (outage && outage->how == Outage::How::Refused && outage->fromMs == atMs) {
        // The server's program is gone: its connections are reset.
        tell(QStringLiteral("the server goes (refusing)"));
        for (const auto &[connection, channel] : m_channels)
            m_link->serverAbort(connection, atMs);
    }
}

void MapScheduleSimulation::act(const Step &step)
{
    // Each may be worth a question to a server away.
    if (m_awayFromMs >= 0)
        ++m_personWhileAway;
    switch (step.what) {
    case Step::What::Look: {
        View view;
        QList<MapTileId> screen;
        for (int dy = 0; dy < step.height; ++dy) {
            for (int dx = 0; dx < step.width; ++dx)
                screen.append(MapTileId{step.z, step.x + dx, step.y + dy});
        }
        const double cx = step.x + (step.width - 1) / 2.0, cy = step.y + (step.height - 1) / 2.0;
        std::stable_sort(screen.begin(), screen.end(), [cx, cy](const MapTileId &a, const MapTileId &b) {
            return std::hypot(a.x - cx, a.y - cy) < std::hypot(b.x - cx, b.y - cy);
        });
        view.tiles = screen;
        view.urgent = int(screen.size());
        for (int dy = -1; dy <= step.height; ++dy) {
            for (int dx = -1; dx <= step.width; ++dx) {
                if (dx == -1 || dy == -1 || dx == step.width || dy == step.height)
                    view.tiles.append(MapTileId{step.z, step.x + dx, step.y + dy});
            }
        }
        tell(QStringLiteral("looks at %1 tiles at %2/%3/%4").arg(view.urgent).arg(step.z).arg(step.x).arg(step.y));
        m_view = view;
        trackFailing();
        Call want{Call::What::Want};
        want.wanted = &m_view.tiles;
        want.lookedAgain = !m_wantsTiles && !view.tiles.isEmpty();
        told(want, [this] { return m_schedule->want(m_nowMs, m_view.tiles, m_view.urgent); });
        m_wantsTiles = !view.tiles.isEmpty();
        // As the disk says it lacks them, all at once.
        QList<MapTileId> needed;
        for (const MapTileId &tile : std::as_const(view.tiles)) {
            if (!m_had.contains(tile) && !m_schedule->holds(tile))
                needed.append(tile);
        }
        if (!needed.isEmpty())
            told(Call{Call::What::Need}, [this, &needed] { return m_schedule->need(m_nowMs, needed); });
        startWaits();
        break;
    }
    case Step::What::Leave:
        tell(QStringLiteral("leaves the map"));
        m_view = {};
        trackFailing();
        m_waiting.clear();
        {
            Call want{Call::What::Want};
            want.wanted = &m_view.tiles;
            told(want, [this] { return m_schedule->want(m_nowMs, {}, 0); });
        }
        m_wantsTiles = false;
        break;
    case Step::What::NewMap: {
        tell(QStringLiteral("opens a new map"));
        // The old map's answers go with it; the connections left idle are
        // the network access's, and stay.
        const QList<MapTileId> none;
        Call want{Call::What::Want};
        want.wanted = &none;
        told(want, [this] { return m_schedule->want(m_nowMs, {}, 0); });
        m_schedule = std::make_unique<MapTileSchedule>(m_memory, host, addressOf, appSettings());
        m_wakeAtMs = -1;
        m_seen = {};
        m_wantsTiles = false;
        break;
    }
    case Step::What::NetworkBack:
        tell(QStringLiteral("hears the network is back"));
        Call back{Call::What::NetworkBack};
        back.lookedAgain = true;
        told(back, [this] { return m_schedule->networkBack(m_nowMs); });
        break;
    }
}

void MapScheduleSimulation::startWaits()
{
    m_tricklingInView = std::count_if(m_view.tiles.cbegin(), m_view.tiles.cend(), [this](const MapTileId &tile) {
        return !m_had.contains(tile) && m_server.kindOf(tile) == Kind::Trickle;
    });
    QSet<MapTileId> onScreen;
    for (qsizetype i = 0; i < m_view.urgent; ++i) {
        const MapTileId &tile = m_view.tiles.at(i);
        if (!m_had.contains(tile) && m_server.kindOf(tile) == Kind::Good)
            onScreen.insert(tile);
    }
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (onScreen.contains(it.key()))
            ++it;
        else
            it = m_waiting.erase(it);
    }
    for (const MapTileId &tile : std::as_const(onScreen)) {
        if (!m_waiting.contains(tile))
            m_waiting.insert(tile, Waiting{m_nowMs, m_link->statistics().wireBytes, m_wasted, m_link->idleMs(m_nowMs)});
    }
}

qint64 MapScheduleSimulation::allowed(const Waiting &waiting, qint64 untilMs) const
{
    const TcpLinkModel::Settings &link = m_server.linkSettings;
    // The link's own time for what it carried meanwhile, as TCP carries it,
    // but for the good answers the map threw away: its waste is no time of
    // the link's.
    const qint64 carried = m_link->statistics().wireBytes - waiting.wireBefore - (m_wasted - waiting.wastedBefore);
    const qint64 linkMs = qint64(double(std::max<qint64>(carried, 0)) * 1.25 / link.bytesPerMs);
    // A tile's request and answer cross the link's queue, after a handshake.
    const qint64 roundTrips = 3 * (2 * link.propagationMs + (m_server.link == LinkKind::Slow ? link.queueMs : 0));
    // Each trickling tile in view is tried in turn, some eighteen at a time,
    // a quarter of a deadline each.
    const qint64 turns = (m_tricklingInView + lanes * connections + connections - 1) / (lanes * connections + connections);
    // A stalled answer holds its connection for TCP to end; its place is a
    // tile's once it was silent a deadline.
    const bool stalls = std::any_of(m_server.kinds.cbegin(), m_server.kinds.cend(),
                                    [](const auto &k) { return k.first == Kind::Stalls; });
    const qint64 backOff = stalls ? deadline : 0;
    // While the link carried nothing, TCP waited: on its time-outs, its
    // handshakes' retries, or a server's delay.
    const qint64 idle = m_link->idleMs(untilMs) - waiting.idleBefore;
    const qint64 fixed = 3 * deadline / 2 + 4 * m_server.delayMs + m_server.interimMs + roundTrips + linkMs
                         + turns * deadline / 4 + backOff + idle;
    const bool lacks = std::any_of(m_server.kinds.cbegin(), m_server.kinds.cend(), [](const auto &k) {
        return k.first == Kind::Broken || k.first == Kind::PageTrickles;
    });
    qint64 since = waiting.sinceMs;
    qint64 bound = fixed;
    // An outage meanwhile counts from the server's return, which the map
    // hears of by its next probe, within two paces, and a deadline; a probe
    // may find a tile the server lacks for good, one time in a few where it
    // lacks many. (A request sent into an outage that has just ended is
    // lost all the same: it fails by its deadline.)
    for (const Outage &outage : m_server.outages) {
        if (outage.fromMs <= std::min(since + bound, untilMs) && outage.toMs > since - deadline) {
            bound = fixed + deadline + 2 * pace * (lacks ? 3 : 1);
            since = std::max(since, outage.toMs);
        }
    }
    return since - waiting.sinceMs + bound;
}

void MapScheduleSimulation::apply(const MapTileSchedule::Actions &actions)
{
    for (const MapTileSchedule::LetGo &letGo : actions.letGo)
        this->letGo(letGo.answer, letGo.why);
    for (const MapTileSchedule::News news : actions.news) {
        if (news == MapTileSchedule::News::ServerAway) {
            tell(QStringLiteral("takes the server for away"));
            m_awayFromMs = m_nowMs;
            // Its first probe a retry pause after.
            m_probesOut = 0;
            m_probeOutSinceMs = -1;
            m_probeDueAtMs = m_nowMs + pace;
            m_asksWhileAway = 0;
            m_personWhileAway = 0;
            if (!m_server.outageWithin(m_nowMs - 2 * deadline, m_nowMs)) {
                ++m_figures.wrongAways;
                m_figures.awaysOnStatus += m_lastFailureHadStatus;
            }
            // The failures since the server last answered were its, not the
            // tiles': they wait for its probe, their count as it was.
            for (Failing &failing : m_failing) {
                failing.awaySince = failing.awaySince || failing.failures > 0 || failing.lastFailAtMs >= 0;
                const bool answeredSince = std::any_of(m_answered.cbegin(), m_answered.cend(), [&failing](const auto &a) {
                    return a.first >= failing.lastFailAskedAtMs && a.second >= failing.lastFailAtMs;
                });
                if (failing.lastFailAtMs >= 0 && !failing.lastFailAlone && !answeredSince) {
                    failing.failures = std::max(0, failing.failures - 1);
                    failing.lastFailAtMs = -1;
                }
            }
            // Nothing asked of it may still be answered: an answer not begun
            // of a server that answers is still to come.
            const Outage *outage = m_server.outageAt(m_nowMs);
            if (!outage || outage->how == Outage::How::Unavailable) {
                for (const auto &[id, answer] : m_answers) {
                    if (answer.beganAtMs < 0)
                        fail(QStringLiteral("the server was taken for away with an answer to come (%1, asked %2 ms ago)")
                                 .arg(nameOf(answer.tile))
                                 .arg(m_nowMs - answer.askedAtMs));
                }
            }
        } else {
            tell(QStringLiteral("hears the server again"));
            // Requests that went out into its silence are asked again: none
            // asked before the one it answered and still making its
            // connection is waited for, but its probes.
            if (m_call && m_call->awayBefore) {
                for (const auto &[id, answer] : m_answers) {
                    if (answer.beganAtMs < 0 && answer.connectedAtMs < 0 && !answer.probe
                        && answer.askedAtMs < m_call->told.askedAtMs)
                        fail(QStringLiteral("the server back, the request for %1 asked %2 ms before the one it answered "
                                            "is still waited for")
                                 .arg(nameOf(answer.tile))
                                 .arg(m_call->told.askedAtMs - answer.askedAtMs));
                }
            }
            for (auto &[id, answer] : m_answers)
                answer.probe = false;
            m_probesOut = 0;
            m_probeOutSinceMs = -1;
            checkAwayCost();
            m_awayFromMs = -1;
            m_lastAwayAtMs = m_nowMs;
        }
    }
    for (const MapTileSchedule::Ask &ask : actions.asks)
        send(ask);
    m_wakeAtMs = actions.wakeAtMs;
}

void MapScheduleSimulation::letGo(AnswerId id, MapTileSchedule::Why why)
{
    using Why = MapTileSchedule::Why;
    const auto it = m_answers.find(id);
    if (it == m_answers.end())
        return;
    const Answer answer = it->second;
    if (m_call)
        checkLetGo(id, answer, why);
    m_answers.erase(it);
    const qint64 body = std::max<qint64>(answer.received - answer.headBytes, 0);
    tell(QStringLiteral("lets %1 go (%2), %3 bytes in").arg(nameOf(answer.tile), QLatin1StringView(nameOf(why))).arg(body));
    if (why != Why::NoLongerWanted && why != Why::AskedAgain && why != Why::PageNotAtOnce)
        noteFailure(answer);
    // An answer asked again is cut as well: its connection may be waiting
    // out TCP's back-off.
    if (why == Why::HeldUp || why == Why::Trickled || why == Why::NoAnswer || why == Why::Stalled
        || why == Why::AskedAgain) {
        m_figures.wastedBytes += body;
        if (answer.kind == Kind::Good)
            m_wasted += answer.received;
        // Nothing but an outage cuts an answer of an honest link, whatever
        // its rate and loss: its silences are TCP's. Asked again as a
        // server taken for away answers: whether it was away is for the
        // checks of aways to say.
        const bool backFromAway = why == Why::AskedAgain && m_awayFromMs >= 0;
        if (m_server.honest() && !m_server.outageWithin(answer.askedAtMs, m_nowMs) && !backFromAway)
            fail(QStringLiteral("an answer of an honest link was let go (%1: %2 of %3 bytes, %4 ms out)")
                     .arg(QLatin1StringView(nameOf(why)))
                     .arg(body)
                     .arg(answer.bodyBytes)
                     .arg(m_nowMs - answer.askedAtMs));
    }
    // Letting an answer go closes its connection.
    m_link->clientAbort(answer.connection, m_nowMs);
    m_channels.erase(answer.connection);
}

void MapScheduleSimulation::noteFailure(const Answer &answer)
{
    // A failure of the tile's own: one asked for in an outage is the
    // server's, and the schedule owes the tile no pause for it.
    if (m_server.outageWithin(answer.askedAtMs, m_nowMs))
        return;
    ++m_figures.failuresWhileUp;
    m_lastFailureHadStatus = answer.headTold && answer.status >= 500;
    m_figures.statusFailures += m_lastFailureHadStatus;
    m_failedAt.insert(answer.tile, m_nowMs);
    if (answer.kind == Kind::Good)
        return;
    Failing &failing = m_failing[answer.tile];
    // A failure while the map has the server away is the server's.
    if (m_awayFromMs >= 0) {
        failing.lastFailAtMs = -1;
        return;
    }
    failing.kind = answer.kind;
    // Alone: the server answered a request asked as late meanwhile.
    const bool alone = std::any_of(m_answered.crbegin(), m_answered.crend(), [&answer](const auto &answered) {
        return answered.first >= answer.askedAtMs;
    });
    // (A step behind: what the map knows of a failure as the server goes
    // away is not all the simulation knows.)
    // A verdict is the server's word on the tile: its status came.
    const bool verdict = answer.headTold && (answer.kind == Kind::Missing || answer.kind == Kind::Refused);
    failing.pauseMs = verdict ? missingPause : statedPause(Kind::Broken, std::max(0, failing.failures - 1));
    if (!alone && !verdict)
        failing.pauseMs = std::min(failing.pauseMs, 2 * pace);
    // An answer that stopped is the tile's own only by what came after it.
    if (answer.kind == Kind::Stalls)
        failing.pauseMs = std::min(failing.pauseMs, 2 * pace);
    ++failing.failures;
    failing.lastFailAtMs = m_nowMs;
    failing.lastFailAskedAtMs = answer.askedAtMs;
    failing.lastFailAlone = alone && answer.kind != Kind::Stalls;
}

void MapScheduleSimulation::checkAwayCost()
{
    if (m_awayFromMs < 0)
        return;
    const qint64 away = m_nowMs - m_awayFromMs;
    const qint64 most = 2 + away / (2 * pace) + 3 * m_personWhileAway;
    if (m_asksWhileAway > most)
        fail(QStringLiteral("%1 requests in %2 s away; at most %3").arg(m_asksWhileAway).arg(away / 1000).arg(most));
}

int MapScheduleSimulation::channelsOn(int lane) const
{
    return int(std::count_if(m_answers.cbegin(), m_answers.cend(),
                             [lane](const auto &a) { return a.second.lane == lane && !a.second.lent; }));
}

int MapScheduleSimulation::lentOn(int lane) const
{
    return int(std::count_if(m_answers.cbegin(), m_answers.cend(),
                             [lane](const auto &a) { return a.second.lane == lane && a.second.lent; }));
}

qint64 MapScheduleSimulation::silentSince(const Answer &answer)
{
    return answer.beganAtMs >= 0 ? answer.silentSinceMs : answer.connectedAtMs >= 0 ? answer.connectedAtMs : answer.askedAtMs;
}

std::optional<MapScheduleSimulation::AnswerId> MapScheduleSimulation::lender() const
{
    // The longest silent, a deadline at least, of the tiles' lanes, whose
    // lane lends fewer places than it holds.
    std::optional<AnswerId> found;
    qint64 since = 0;
    for (const auto &[id, answer] : m_answers) {
        if (answer.lent || isPage(answer) || answer.lane >= lanes || lentOn(answer.lane) >= connections)
            continue;
        const qint64 silent = silentSince(answer);
        if (m_nowMs - silent >= deadline && (!found || silent < since)) {
            found = id;
            since = silent;
        }
    }
    return found;
}

void MapScheduleSimulation::send(const MapTileSchedule::Ask &ask)
{
    if (ask.lentBy != 0) {
        // The place of a silent answer, kept: the longest silent, a deadline
        // at least, for a tile on screen.
        const auto lending = m_answers.find(ask.lentBy);
        const std::optional<AnswerId> longest = lender();
        if (lending == m_answers.end() || lending->second.lane != ask.lane || !ask.urgent || !longest
            || m_nowMs - silentSince(lending->second) < deadline
            || silentSince(lending->second) != silentSince(m_answers.at(*longest)))
            fail(QStringLiteral("%1 took the place of an answer not the longest silent for a deadline, or not for a tile on "
                                "screen").arg(nameOf(ask.tile)));
        else
            lending->second.lent = true;
    }
    if (ask.lane > lanes || channelsOn(ask.lane) >= connections || lentOn(ask.lane) > connections)
        fail(QStringLiteral("lane %1 asked more than it holds").arg(ask.lane));
    for (const auto &[id, answer] : m_answers) {
        if (answer.tile == ask.tile && !answer.headTold)
            fail(QStringLiteral("a tile asked for twice at once"));
    }
    // A server away is still asked for each place not tried yet (or whose
    // request was let go before it failed, or whose failure is long
    // forgotten).
    const bool firstAsk = !m_askedEver.contains(ask.tile);
    m_askedEver.insert(ask.tile);
    const auto failed = m_failedAt.constFind(ask.tile);
    const bool failedLately = failed != m_failedAt.cend() && m_nowMs - *failed <= MapTileMemory::faultMemoryMs;
    const bool costsAway = m_awayFromMs >= 0 && (failedLately || m_had.contains(ask.tile));
    m_asksWhileAway += costsAway;
    checkStanding(ask.tile);
    const Kind kind = m_server.kindOf(ask.tile);
    tell(QStringLiteral("asks for %1 (%2) on lane %3%4%5")
             .arg(nameOf(ask.tile), QLatin1StringView(nameOf(kind)))
             .arg(ask.lane)
             .arg(firstAsk ? QString() : QStringLiteral(", again"))
             .arg(costsAway ? QStringLiteral(", a cost of the server away") : QString()));
    ++m_figures.requests;
    if (kind != Kind::Good) {
        ++m_figures.failingRequests;
        checkPause(ask.tile);
        m_failing[ask.tile].lastAskAtMs = m_nowMs;
    }
    Answer answer;
    answer.tile = ask.tile;
    answer.kind = kind;
    answer.lane = ask.lane;
    answer.askedAtMs = m_nowMs;
    answer.lastCameAtMs = m_nowMs;
    answer.silentSinceMs = m_nowMs;
    m_seen.lastAskMs = m_nowMs;
    {
        const MapTileMemory::TileState standing = standingOf(ask.tile);
        answer.slowBefore = standing.slow;
        // A server away is asked for what it sent lately, or for tiles that
        // failed: its probe, a retry pause after it went away, two after the
        // last failed, or at once when someone looks again.
        if (m_memory.isAway(host) && (m_had.contains(ask.tile) || standing.faults > 0 || standing.withServer)) {
            answer.probe = true;
            if (m_nowMs < m_probeDueAtMs)
                fail(QStringLiteral("a probe for %1 asked at %2 ms; the next was due at %3 ms")
                         .arg(nameOf(ask.tile))
                         .arg(m_nowMs)
                         .arg(m_probeDueAtMs));
            ++m_probesOut;
            if (m_probeOutSinceMs < 0)
                m_probeOutSinceMs = m_nowMs;
        }
    }
    // An idle connection of the lane, else a new one.
    Connection connection = 0;
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        Channel &channel = it->second;
        if (channel.answer == 0 && m_nowMs - channel.idleSinceMs >= keepAliveMs) {
            // The server closed it meanwhile.
            it = m_channels.erase(it);
            continue;
        }
        if (!connection && channel.lane == ask.lane && channel.answer == 0 && m_link->isOpen(it->first))
            connection = it->first;
        ++it;
    }
    const bool kept = connection != 0;
    if (!connection) {
        connection = m_link->connect(m_nowMs);
        m_channels[connection].lane = ask.lane;
    }
    Channel &channel = m_channels[connection];
    channel.answer = ask.answer;
    channel.requestBytes = 0;
    answer.connection = connection;
    m_answers.emplace(ask.answer, answer);
    m_link->clientWrite(connection, m_nowMs, requestBytes);
    // A connection kept alive is taken at once; a new one once TCP made it.
    if (kept)
        m_pendingConnected.push_back(ask.answer);
}

void MapScheduleSimulation::connectionMade(AnswerId id)
{
    const auto it = m_answers.find(id);
    if (it == m_answers.end() || it->second.connectedAtMs >= 0)
        return;
    Answer &answer = it->second;
    answer.connectedAtMs = m_nowMs;
    answer.silentSinceMs = m_nowMs;
    answer.rtoMs = m_link->clientRtoMs(answer.connection);
    m_mostRtoMs = std::max(m_mostRtoMs, answer.rtoMs);
    Call call{Call::What::Connected, id, answer};
    const qint64 rto = answer.rtoMs;
    told(call, [this, id, rto] { return m_schedule->connected(m_nowMs, id, rto); });
}

void MapScheduleSimulation::connected(Connection connection, qint64)
{
    const auto it = m_channels.find(connection);
    if (it != m_channels.end() && it->second.answer != 0)
        connectionMade(it->second.answer);
}

void MapScheduleSimulation::clientTimedOut(Connection connection, qint64)
{
    connectionLost(connection);
}

void MapScheduleSimulation::serverReceived(Connection connection, qint64 nowMs, qint64 bytes)
{
    const auto it = m_channels.find(connection);
    if (it == m_channels.end())
        return;
    it->second.requestBytes += bytes;
    if (it->second.requestBytes < requestBytes || it->second.answer == 0)
        return;
    it->second.requestBytes -= requestBytes;
    serve(nowMs, it->second.answer);
}

void MapScheduleSimulation::serve(qint64 nowMs, AnswerId id)
{
    const auto it = m_answers.find(id);
    if (it == m_answers.end() || it->second.served)
        return;
    Answer &answer = it->second;
    answer.served = true;
    const Outage *outage = m_server.outageAt(nowMs);
    if (outage && outage->how == Outage::How::Unavailable) {
        answer.status = 503;
        answer.announced = 200;
        answer.headBytes = 150;
        answer.bodyBytes = 200;
    } else {
        const qint64 size = m_server.sizeOf(answer.tile);
        switch (answer.kind) {
        case Kind::Good:
            answer.status = 200;
            answer.announced = m_server.saysLength(answer.tile) ? size : -1;
            answer.headBytes = 200;
            answer.bodyBytes = size;
            break;
        case Kind::Missing:
            answer.status = 404;
            answer.announced = 150;
            answer.headBytes = 150;
            answer.bodyBytes = 150;
            break;
        case Kind::Broken:
            answer.status = 503;
            answer.announced = m_server.saysLength(answer.tile) ? 200 : -1;
            answer.headBytes = 150;
            answer.bodyBytes = 200;
            break;
        case Kind::PageTrickles:
            answer.status = 503;
            answer.announced = 200;
            answer.headBytes = 150;
            answer.bodyBytes = 200;
            answer.bytesPerMs = 0.04;
            break;
        case Kind::Trickle:
            answer.status = 200;
            answer.announced = m_server.trickleClaim;
            answer.headBytes = 200;
            answer.bodyBytes = m_server.trickleClaim > 0 ? m_server.trickleClaim : 30'000;
            answer.bytesPerMs = m_server.trickleBytesPerMs;
            break;
        case Kind::Stalls:
            answer.status = 200;
            answer.announced = size;
            answer.headBytes = 200;
            answer.bodyBytes = size;
            answer.stopAfter = size / 2;
            break;
        case Kind::Refused:
            answer.status = 200;
            answer.headBytes = 200;
            answer.bodyBytes = size;
            answer.refuseOnHead = true;
            break;
        }
    }
    m_serverEvents.emplace(nowMs + m_server.delayMs + m_server.interimMs, std::pair{id, ServerEvent::Start});
}

void MapScheduleSimulation::serverEvent(qint64 nowMs, AnswerId id, ServerEvent what)
{
    const auto it = m_answers.find(id);
    if (it == m_answers.end())
        return;
    Answer &answer = it->second;
    const qint64 body = answer.stopAfter >= 0 ? answer.stopAfter : answer.bodyBytes;
    qint64 write = 0;
    if (what == ServerEvent::Start) {
        write = answer.headBytes + (answer.bytesPerMs > 0 ? 0 : body);
    } else {
        answer.owed += answer.bytesPerMs * double(trickleTickMs);
        write = std::min<qint64>(qint64(answer.owed), answer.headBytes + body - answer.written);
        answer.owed -= double(write);
    }
    answer.written += write;
    if (write > 0)
        m_link->serverWrite(answer.connection, nowMs, write);
    if (answer.bytesPerMs > 0 && answer.written < answer.headBytes + body)
        m_serverEvents.emplace(nowMs + trickleTickMs, std::pair{id, ServerEvent::Write});
}

void MapScheduleSimulation::clientReceived(Connection connection, qint64, qint64 bytes)
{
    const auto it = m_channels.find(connection);
    if (it == m_channels.end() || it->second.answer == 0)
        return;
    came(it->second.answer, bytes);
}

void MapScheduleSimulation::came(AnswerId id, qint64 bytes)
{
    auto it = m_answers.find(id);
    if (it == m_answers.end())
        return;
    it->second.lastCameAtMs = m_nowMs;
    m_lastBytesAtMs = m_nowMs;
    // What its connection carried is told after its head, when this brings
    // the head's end.
    if (!it->second.headTold) {
        Answer &answer = it->second;
        const qint64 take = std::min(bytes, answer.headBytes - answer.received);
        answer.received += take;
        if (answer.received < answer.headBytes) {
            bytesTold(id, bytes);
            return;
        }
        answer.headTold = true;
        if (answer.status == 404)
            m_missingToldMs.insert(answer.tile, m_nowMs);
        if (answer.status < 500) {
            m_answered.emplace_back(answer.askedAtMs, m_nowMs);
            if (m_answered.size() > 256)
                m_answered.erase(m_answered.begin(), m_answered.begin() + 128);
        }
        // A verdict (404) is asked about again when its pause is over, like
        // a tile never tried.
        if (answer.status != 200 && answer.status != 404)
            noteFailure(answer);
        if (answer.refuseOnHead) {
            // Refused as its head comes: the fetch is dropped.
            noteFailure(answer);
            const Connection connection = answer.connection;
            Call refused{Call::What::Refused, id, answer};
            m_answers.erase(it);
            m_link->clientAbort(connection, m_nowMs);
            m_channels.erase(connection);
            told(refused, [this, id] { return m_schedule->refused(m_nowMs, id); });
            return;
        }
        Call head{Call::What::Head, id, answer};
        answer.headAtMs = m_nowMs;
        if (answer.beganAtMs < 0) {
            noteSilenceOf(answer);
            answer.beganAtMs = m_nowMs;
            answer.silentSinceMs = m_nowMs;
        }
        told(head, [this, id, &answer] { return m_schedule->head(m_nowMs, id, answer.status, answer.announced); });
        it = m_answers.find(id);
        if (it == m_answers.end())
            return;
        it->second.probe = false;
        it->second.received += bytes - take;
    } else {
        it->second.received += bytes;
    }
    bytesTold(id, bytes);
    it = m_answers.find(id);
    if (it != m_answers.end() && it->second.received >= it->second.headBytes + it->second.bodyBytes)
        whole(id);
}

void MapScheduleSimulation::whole(AnswerId id)
{
    const auto it = m_answers.find(id);
    if (it == m_answers.end())
        return;
    const Answer answer = it->second;
    m_answers.erase(it);
    if (const auto channel = m_channels.find(answer.connection); channel != m_channels.end()) {
        channel->second.answer = 0;
        channel->second.idleSinceMs = m_nowMs;
    }
    if (answer.status == 200) {
        // What the schedule keeps of how fast tiles came.
        m_seen.rates.emplace_back(m_nowMs, double(answer.body) / double(std::max<qint64>(m_nowMs - answer.askedAtMs, 1)));
        while (!m_seen.rates.empty() && (m_seen.rates.front().first <= m_nowMs - 3 * deadline || m_seen.rates.size() > 64))
            m_seen.rates.pop_front();
    }
    Call ended{Call::What::Ended, id, answer};
    ended.whole = true;
    // Being decoded meanwhile.
    m_decoding = answer.status == 200;
    m_decodingTile = answer.tile;
    told(ended, [this, id] { return m_schedule->ended(m_nowMs, id, true); });
    m_decoding = false;
    if (answer.status != 200)
        return;
    m_had.insert(answer.tile);
    m_faultsSince.remove(answer.tile);
    m_cameLately.removeAll(answer.tile);
    m_cameLately.append(answer.tile);
    if (m_cameLately.size() > 8)
        m_cameLately.removeFirst();
    if (const auto waiting = m_waiting.find(answer.tile); waiting != m_waiting.end()) {
        const qint64 waited = m_nowMs - waiting->sinceMs;
        m_figures.longestGoodWaitMs = std::max(m_figures.longestGoodWaitMs, waited);
        const qint64 most = allowed(*waiting, m_nowMs);
        m_figures.worstShareOfBound = std::max(m_figures.worstShareOfBound, double(waited) / double(most));
        if (waited > most)
            fail(QStringLiteral("the good tile %1 came %2 ms after it was wanted; at most %3")
                     .arg(nameOf(answer.tile))
                     .arg(waited)
                     .arg(most));
        m_waiting.erase(waiting);
    }
    told(Call{Call::What::Decoded}, [this, &answer] {
        return m_schedule->decoded(m_nowMs, answer.tile, MapTileSchedule::Decode::Usable);
    });
}

void MapScheduleSimulation::connectionLost(Connection connection)
{
    const auto it = m_channels.find(connection);
    if (it == m_channels.end())
        return;
    const AnswerId id = it->second.answer;
    m_channels.erase(it);
    const auto answer = m_answers.find(id);
    if (answer == m_answers.end())
        return;
    tell(QStringLiteral("the connection of %1 failed").arg(nameOf(answer->second.tile)));
    noteFailure(answer->second);
    Call ended{Call::What::Ended, id, answer->second};
    m_answers.erase(answer);
    told(ended, [this, id] { return m_schedule->ended(m_nowMs, id, false); });
}

void MapScheduleSimulation::failedToConnect(Connection connection, qint64)
{
    connectionLost(connection);
}

void MapScheduleSimulation::clientReset(Connection connection, qint64)
{
    connectionLost(connection);
}

void MapScheduleSimulation::checkStanding(const MapTileId &asked)
{
    // A view whose every tile is had, or missing and told so lately, asks
    // for nothing.
    if (m_server.outageAt(m_nowMs))
        return;
    for (const MapTileId &tile : std::as_const(m_view.tiles)) {
        if (m_had.contains(tile))
            continue;
        if (m_server.kindOf(tile) != Kind::Missing)
            return;
        const auto told = m_missingToldMs.constFind(tile);
        if (told == m_missingToldMs.cend() || m_nowMs - *told >= missingPause)
            return;
    }
    fail(QStringLiteral("a standing view asked for %1").arg(nameOf(asked)));
}

void MapScheduleSimulation::checkAskedAgain()
{
    // A tile the server does not serve, in view since it last failed, is
    // asked again within its longest pause: unless the map has the server
    // away, when it waits for a probe.
    if (m_awayFromMs >= 0)
        return;
    for (auto it = m_failing.cbegin(); it != m_failing.cend(); ++it) {
        const Failing &failing = *it;
        if (failing.lastFailAtMs < 0 || failing.inViewSinceMs < 0 || failing.inViewSinceMs > failing.lastFailAtMs
            || failing.lastAskAtMs > failing.lastFailAtMs || m_lastAwayAtMs >= failing.lastFailAtMs
            || m_had.contains(it.key()))
            continue;
        const qint64 waited = m_nowMs - failing.lastFailAtMs;
        if (waited > missingPause + askedAgainSlack && !m_server.outageWithin(failing.lastFailAtMs, m_nowMs))
            fail(QStringLiteral("the %1 tile %2 was not asked for again in %3 ms after it failed")
                     .arg(QLatin1StringView(nameOf(failing.kind)), nameOf(it.key()))
                     .arg(waited));
    }
}

void MapScheduleSimulation::checkPause(const MapTileId &tile)
{
    // Asked for no sooner than its pause allows: the retry pause, twice as
    // long with each further failure in a row, at most ten minutes where
    // the server answered others meanwhile, else at most two retry pauses;
    // ten minutes after a verdict. Outages, and a server the map took for
    // away since, change what a failure says.
    const auto it = m_failing.constFind(tile);
    if (it == m_failing.cend() || it->lastFailAtMs < 0 || !m_server.outages.empty() || it->awaySince
        || m_lastAwayAtMs >= it->lastFailAtMs || m_awayFromMs >= 0)
        return;
    const qint64 waited = m_nowMs - it->lastFailAtMs;
    if (waited * 10 < it->pauseMs * 9)
        fail(QStringLiteral("the %1 tile %2 was asked for again %3 ms after its failure #%4; its pause is %5 ms")
                 .arg(QLatin1StringView(nameOf(it->kind)), nameOf(tile))
                 .arg(waited)
                 .arg(it->failures)
                 .arg(it->pauseMs));
}

void MapScheduleSimulation::trackFailing()
{
    // Which tiles the server does not serve are in view from now on.
    QSet<MapTileId> inView;
    for (const MapTileId &tile : std::as_const(m_view.tiles)) {
        if (!m_had.contains(tile) && m_server.kindOf(tile) != Kind::Good)
            inView.insert(tile);
    }
    checkAskedAgain();
    for (auto it = m_failing.begin(); it != m_failing.end(); ++it) {
        if (it->inViewSinceMs >= 0 && !inView.contains(it.key()))
            it->inViewSinceMs = -1;
    }
    for (const MapTileId &tile : std::as_const(inView)) {
        Failing &failing = m_failing[tile];
        failing.kind = m_server.kindOf(tile);
        if (failing.inViewSinceMs < 0)
            failing.inViewSinceMs = m_nowMs;
    }
}

void MapScheduleSimulation::finalChecks()
{
    for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
        const qint64 waited = m_endMs - it->sinceMs;
        const qint64 most = allowed(*it, m_endMs);
        m_figures.worstShareOfBound = std::max(m_figures.worstShareOfBound, double(waited) / double(most));
        if (waited > most) {
            fail(QStringLiteral("the good tile %1 never came in %2 ms; at most %3")
                     .arg(nameOf(it.key()))
                     .arg(waited)
                     .arg(most));
            return;
        }
    }
    if (m_awayFromMs >= 0 && m_server.outageAt(m_nowMs) == nullptr)
        checkAwayCost();
    checkAskedAgain();
    // Taken for away while it answers with its failures' statuses seldom:
    // failures in a row as many as would be unlikely, one time in fifty, by
    // how often its tiles failed. (Answers that stop together are silent,
    // as a server gone is: the map may take it for away and find it back at
    // once.)
    const qint64 mostAways = 2 + m_figures.statusFailures / 25;
    if (m_figures.awaysOnStatus > mostAways)
        fail(QStringLiteral("the server was taken for away %1 times as its failures came with a status, of %2; at most %3")
                 .arg(m_figures.awaysOnStatus)
                 .arg(m_figures.statusFailures)
                 .arg(mostAways));
}

MapScheduleSimulation::Outcome MapScheduleSimulation::runMixes(quint64 first, quint64 count, qint64 seconds, bool stopAtFirst,
                                                               qint64 mostSeconds)
{
    Outcome outcome;
    QMutex lock;
    std::atomic<quint64> next{first};
    std::atomic<bool> stop{false};
    QElapsedTimer clock;
    clock.start();
    const auto work = [&] {
        while (!stop) {
            const quint64 seed = next++;
            if (count > 0 && seed >= first + count)
                return;
            if (count == 0 && clock.elapsed() >= seconds * 1000)
                return;
            if (count > 0 && mostSeconds > 0 && clock.elapsed() >= mostSeconds * 1000) {
                const QMutexLocker locked(&lock);
                outcome.outOfTime = true;
                return;
            }
            MapScheduleSimulation simulation(seed, false);
            const QString failure = simulation.run();
            const MapScheduleSimulation::Figures &figures = simulation.figures();
            QMutexLocker locked(&lock);
            ++outcome.mixes;
            outcome.longestWaitMs = std::max(outcome.longestWaitMs, figures.longestGoodWaitMs);
            outcome.worstShare = std::max(outcome.worstShare, figures.worstShareOfBound);
            outcome.wasted += figures.wastedBytes;
            outcome.carried += figures.carriedBytes;
            outcome.requests += figures.requests;
            outcome.failingRequests += figures.failingRequests;
            outcome.mostWrongAways = std::max(outcome.mostWrongAways, figures.wrongAways);
            outcome.mixesWrongAway += figures.wrongAways > 0;
            if (!failure.isEmpty()) {
                outcome.failures.append(QStringLiteral("mix %1 (%2): %3").arg(seed).arg(simulation.describe(), failure));
                if (stopAtFirst)
                    stop = true;
            }
        }
    };
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start(work);
    pool.waitForDone();
    std::sort(outcome.failures.begin(), outcome.failures.end(), [](const QString &a, const QString &b) {
        return a.section(u' ', 1, 1).toULongLong() < b.section(u' ', 1, 1).toULongLong();
    });
    return outcome;
}

// The checks of the rules the schedule's header states, each where it acts:
// every answer it lets go and every one it keeps, every tile's pause, every
// taking of the server for away, every ask.

void MapScheduleSimulation::told(Call call, const std::function<MapTileSchedule::Actions()> &tell)
{
    const MapTileMemory::Host *known = m_memory.findHost(host);
    call.awayBefore = known && known->away;
    call.silentAwayBefore = known && known->away && known->awayBySilence;
    const bool gone = call.what == Call::What::Ended || call.what == Call::What::Refused;
    call.outBefore = qsizetype(m_answers.size()) + (gone ? 1 : 0);
    const LinkMemory before = linkMemory();
    const MapTileSchedule::Actions actions = tell();
    const qsizetype outAfter = call.outBefore - (gone ? 1 : 0) - actions.letGo.size() + actions.asks.size();
    call.turnMost = turnMost(std::max(call.outBefore, outAfter), before, linkMemory(), !actions.asks.isEmpty());
    call.patienceMost = patienceMost(call.turnMost);
    call.actions = &actions;
    const bool back = actions.news.contains(MapTileSchedule::News::ServerBack);
    // Someone looks again, or the network is back: the probe goes at once.
    if (call.lookedAgain && call.awayBefore)
        m_probeDueAtMs = std::min(m_probeDueAtMs, m_nowMs);
    // A probe answered with a failure, or failed before its head: the next
    // two retry pauses after the last of them.
    if (call.awayBefore && !back && call.told.probe
        && (call.what == Call::What::Head || (call.what == Call::What::Ended && !call.told.headTold))
        && m_probesOut > 0 && --m_probesOut == 0) {
        m_probeDueAtMs = m_nowMs + 2 * pace;
        m_probeOutSinceMs = -1;
    }
    // What failed with no answer let go.
    if (call.what == Call::What::Head && call.told.status != 200)
        call.failures.push_back({call.told, call.told.status >= 500 || call.told.status == 408 || call.told.status == 429
                                                ? Call::Fault::Passing
                                                : Call::Fault::Verdict});
    else if (call.what == Call::What::Refused)
        call.failures.push_back({call.told, Call::Fault::Verdict});
    else if (call.what == Call::What::Ended && !call.whole && !isPage(call.told))
        call.failures.push_back({call.told, Call::Fault::Passing});
    Call *const outer = m_call;
    m_call = &call;
    apply(actions);
    checkAfter(call, actions);
    m_call = outer;
    m_unsettled = true;
    if (!outer) {
        while (!m_pendingConnected.empty() && m_failure.isEmpty()) {
            const AnswerId id = m_pendingConnected.front();
            m_pendingConnected.pop_front();
            connectionMade(id);
        }
    }
}

void MapScheduleSimulation::bytesTold(AnswerId id, qint64 count)
{
    const auto it = m_answers.find(id);
    if (it == m_answers.end())
        return;
    Answer &answer = it->second;
    noteSilenceOf(answer);
    // As the schedule keeps its arrivals.
    m_seen.any = true;
    m_seen.lastCameMs = m_nowMs;
    while (!m_seen.largest.empty() && m_seen.largest.back().second <= count)
        m_seen.largest.pop_back();
    m_seen.largest.emplace_back(m_nowMs, count);
    while (m_seen.largest.front().first < m_nowMs - 2 * deadline)
        m_seen.largest.pop_front();
    m_seen.arrivals.push_back(m_nowMs);
    while (m_seen.arrivals.front() < m_nowMs - 2 * deadline)
        m_seen.arrivals.pop_front();
    answer.body += count;
    ++answer.arrivals;
    answer.bodyArrivals.emplace_back(m_nowMs, answer.body);
    while (answer.bodyArrivals.size() > 1 && answer.bodyArrivals.at(1).first <= m_nowMs - deadline)
        answer.bodyArrivals.removeFirst();
    m_schedule->bytes(m_nowMs, id, count);
    // Begun: its silences are TCP's, and no patience of the schedule's.
    if (const qint64 patience = m_schedule->patienceOf(id); patience >= 0 && answer.beganAtMs >= 0)
        fail(QStringLiteral("%1, begun, still has a patience of %2 ms").arg(nameOf(answer.tile)).arg(patience));
    answer.silentSinceMs = m_nowMs;
}

MapScheduleSimulation::LinkMemory MapScheduleSimulation::linkMemory() const
{
    const MapTileMemory::Host *known = m_memory.findHost(host);
    return known ? LinkMemory{known->linkSeenAtMs, known->linkBytesPerMs, known->linkArrivalBytes} : LinkMemory{};
}

double MapScheduleSimulation::fastestSeen() const
{
    if (m_seen.fastestAt == std::pair{m_nowMs, m_seen.rates.size()})
        return m_seen.fastest;
    double best = 0;
    for (const auto &[atMs, bytesPerMs] : m_seen.rates) {
        if (atMs > m_nowMs - 3 * deadline)
            best = std::max(best, bytesPerMs);
    }
    m_seen.fastestAt = {m_nowMs, m_seen.rates.size()};
    m_seen.fastest = best;
    return best;
}

qint64 MapScheduleSimulation::longestSilence()
{
    while (!m_silences.empty() && m_silences.front().first <= m_nowMs - 5 * minute)
        m_silences.pop_front();
    return m_silences.empty() ? 0 : m_silences.front().second;
}

void MapScheduleSimulation::noteSilenceOf(const Answer &answer)
{
    // Every silence that ended, a superset of those the schedule keeps
    // (those while the link brought the others' bytes).
    const qint64 silence = m_nowMs - answer.silentSinceMs;
    if (silence < deadline / 8)
        return;
    while (!m_silences.empty() && m_silences.back().second <= silence)
        m_silences.pop_back();
    m_silences.emplace_back(m_nowMs, silence);
}

double MapScheduleSimulation::turnMost(qsizetype out, const LinkMemory &before, const LinkMemory &after, bool asks) const
{
    const auto fresh = [this](const LinkMemory &memory) {
        return memory.seenAtMs >= 0 && m_nowMs - memory.seenAtMs < MapTileMemory::faultMemoryMs && memory.bytesPerMs > 0;
    };
    const double answers = double(std::max<qsizetype>(out, 1));
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    double turn = 0;
    if (!m_seen.any) {
        // Nothing came to this map yet: the link as a map last saw it.
        double capacity = unbounded, size = 0;
        for (const LinkMemory &memory : {before, after}) {
            if (fresh(memory)) {
                capacity = std::min(capacity, memory.bytesPerMs);
                size = std::max(size, memory.arrivalBytes);
            }
        }
        turn = capacity < unbounded ? answers * size / capacity : 0;
    } else {
        // The link brings at least what the fastest tile of late did alone,
        // or the memory said all through the call.
        double capacity = fastestSeen();
        if (fresh(before) && fresh(after))
            capacity = std::max(capacity, std::min(before.bytesPerMs, after.bytesPerMs));
        const double size = double(m_seen.largest.front().second);
        turn = capacity > 0 ? answers * size / capacity : unbounded;
    }
    // A link silent for some turns serves no one in turn.
    const qint64 lastMs = std::max(m_seen.lastCameMs, asks ? m_nowMs : m_seen.lastAskMs);
    if (turn < unbounded && double(m_nowMs - lastMs) > std::max(double(deadline / 4), 4 * turn))
        turn = 0;
    return turn;
}

qint64 MapScheduleSimulation::patienceMost(double turn)
{
    if (turn <= 0)
        return 0;
    const double byTurns = 30 * turn;
    const double most = std::max({byTurns, byTurns >= double(deadline) ? double(tcpBackOffMs) : 0.0,
                                  1.5 * double(longestSilence())});
    return qint64(std::min(double(missingPause), most)) + 1;
}

qint64 MapScheduleSimulation::statedRecovery(qint64 rtoMs)
{
    if (rtoMs <= 0)
        return 0;
    qint64 total = 0;
    // Five tries, each wait twice the last, two minutes at most.
    for (int i = 0; i < 5; ++i)
        total += std::min(rtoMs << i, qint64(120 * second));
    return total;
}

double MapScheduleSimulation::rateOf(const Answer &answer, qint64 nowMs)
{
    const qint64 window = std::clamp<qint64>(nowMs - (answer.beganAtMs >= 0 ? answer.beganAtMs : answer.askedAtMs), 1, deadline);
    qint64 before = 0;
    for (const auto &[atMs, body] : answer.bodyArrivals) {
        if (atMs > nowMs - window)
            break;
        before = body;
    }
    return double(answer.body - before) / double(window);
}

bool MapScheduleSimulation::carriesTile(const Answer &answer) const
{
    return answer.headTold && answer.status == 200;
}

const QString &MapScheduleSimulation::addressOfTile(const MapTileId &tile)
{
    auto it = m_addresses.find(tile);
    if (it == m_addresses.end())
        it = m_addresses.insert(tile, addressOf(tile));
    return *it;
}

MapTileMemory::TileState MapScheduleSimulation::standingOf(const MapTileId &tile)
{
    return m_memory.standing(addressOfTile(tile), m_nowMs);
}

bool MapScheduleSimulation::waitsForConnection(const MapTileId &tile, bool away, const QVarLengthArray<MapTileId, 32> &asked)
{
    if (asked.contains(tile) || (m_decoding && tile == m_decodingTile) || !m_schedule->holds(tile))
        return false;
    const MapTileMemory::TileState standing = standingOf(tile);
    return standing.untilMs == 0 && (!away || (standing.faults == 0 && !standing.withServer && !standing.verdict));
}

QVarLengthArray<MapTileId, 32> MapScheduleSimulation::askedTiles() const
{
    QVarLengthArray<MapTileId, 32> asked;
    for (const auto &[id, answer] : m_answers) {
        if (!isPage(answer))
            asked.append(answer.tile);
    }
    return asked;
}

int MapScheduleSimulation::statedFailuresForAway(const QList<bool> &lately)
{
    // As many in a row as would be as unlikely as one in fifty, by how often
    // its tiles failed while it answered: two at least, 24 at most.
    const auto failed = std::count(lately.cbegin(), lately.cend(), true);
    const double share = double(failed + 1) / double(lately.size() + 2);
    int count = 2;
    while (count < 24 && std::pow(share, count) > 1.0 / 50)
        ++count;
    return count;
}

void MapScheduleSimulation::checkLetGo(AnswerId id, const Answer &answer, MapTileSchedule::Why why)
{
    using Why = MapTileSchedule::Why;
    Call &call = *m_call;
    const MapTileSchedule::Actions &actions = *call.actions;
    const auto what = [this, &answer] { return QStringLiteral("%1, asked %2 ms ago").arg(nameOf(answer.tile)).arg(m_nowMs - answer.askedAtMs); };
    // Not begun, its silence runs from its connection's making.
    const qint64 silence = m_nowMs - (answer.beganAtMs < 0 && answer.connectedAtMs >= 0 ? answer.connectedAtMs : answer.silentSinceMs);
    const qint64 recovery = statedRecovery(answer.rtoMs);
    const qint64 mostPatience = std::max({deadline, answer.patience, answer.patienceMost, call.patienceMost, recovery});
    const bool onScreenTakes = std::any_of(actions.asks.cbegin(), actions.asks.cend(), [&answer](const auto &ask) {
        return ask.lane == answer.lane && ask.urgent;
    });
    switch (why) {
    case Why::NoAnswer:
        if (answer.beganAtMs >= 0)
            fail(QStringLiteral("%1: begun, let go as no answer").arg(what()));
        else if (answer.connectedAtMs < 0)
            fail(QStringLiteral("%1: its connection still being made, let go as no answer").arg(what()));
        else if (silence < std::max({deadline, answer.patience, recovery}))
            fail(QStringLiteral("%1: let go as no answer %2 ms after its connection was made; its deadline %3 ms, its "
                                "patience %4 ms, TCP's recovery %5 ms")
                     .arg(what())
                     .arg(silence)
                     .arg(deadline)
                     .arg(answer.patience)
                     .arg(recovery));
        else if (silence > mostPatience)
            fail(QStringLiteral("%1: kept unbegun past its deadline and its patience, at most %2 ms as stated").arg(what()).arg(mostPatience));
        call.failures.push_back({answer, Call::Fault::Passing});
        break;
    case Why::Stalled:
        // Silent longer than TCP keeps any connection silent: Linux's
        // tcp_retries2, from 200 ms doubled up to two minutes a try.
        if (answer.beganAtMs < 0 || silence < statedGiveUpMs)
            fail(QStringLiteral("%1: let go as stalled, %2 ms silent; TCP's give-up %3 ms").arg(what()).arg(silence).arg(statedGiveUpMs));
        else if (silence > statedGiveUpMs + deadline)
            fail(QStringLiteral("%1: kept silent %2 ms, past TCP's give-up").arg(what()).arg(silence));
        call.failures.push_back({answer, Call::Fault::Passing});
        break;
    case Why::Trickled: {
        const qint64 window = m_nowMs - answer.beganAtMs;
        const qint64 brought = qint64(std::llround(rateOf(answer, m_nowMs) * double(deadline)));
        if (!carriesTile(answer) || window < deadline || silence >= deadline / 4 || !comesInBits(answer)
            || brought * 1000 > qint64(appSettings().minimumBytesPerSecond) * deadline + 1000)
            fail(QStringLiteral("%1: let go as a trickle %2 ms after its first bytes, its last bytes %3 ms ago, having "
                                "brought %4 B over the last deadline, %6 B an arrival; a trickle brings fewer than "
                                "%5 B/s over a deadline, in bits under a TCP segment")
                     .arg(what())
                     .arg(window)
                     .arg(silence)
                     .arg(brought)
                     .arg(appSettings().minimumBytesPerSecond)
                     .arg(answer.arrivals > 0 ? answer.body / answer.arrivals : 0));
        call.failures.push_back({answer, Call::Fault::Slow});
        break;
    }
    case Why::HeldUp: {
        const double bytesPerMs = rateOf(answer, m_nowMs);
        const qint64 whole = answer.announced >= 0 ? answer.announced : appSettings().maximumTileBytes;
        const double toDone = bytesPerMs > 0 ? double(std::max<qint64>(whole - answer.body, 1)) / bytesPerMs
                                             : std::numeric_limits<double>::infinity();
        const qint64 out = m_nowMs - answer.askedAtMs;
        if (!carriesTile(answer) || answer.probe)
            fail(QStringLiteral("%1: given to a tile on screen, not carrying a tile or a probe").arg(what()));
        else if (out < deadline / 8 || toDone < 0.999 * double(deadline) / 4)
            fail(QStringLiteral("%1: given to a tile on screen out %2 ms, %3 ms from its end").arg(what()).arg(out).arg(qint64(toDone)));
        else if (m_nowMs - answer.beganAtMs < deadline / 4 && !answer.slowBefore)
            fail(QStringLiteral("%1: given to a tile on screen %2 ms after it began").arg(what()).arg(m_nowMs - answer.beganAtMs));
        else if (!onScreenTakes)
            fail(QStringLiteral("%1: held up, and no tile on screen took its connection").arg(what()));
        else if (bytesPerMs < call.lastVictimRate * (1 - 1e-9))
            fail(QStringLiteral("%1: given to a tile on screen at %2 B/s after one at %3 B/s: the slowest go first")
                     .arg(what())
                     .arg(bytesPerMs * 1000)
                     .arg(call.lastVictimRate * 1000));
        call.lastVictimRate = bytesPerMs;
        call.takeover = true;
        call.failures.push_back({answer, Call::Fault::Slow});
        break;
    }
    case Why::PageNotAtOnce:
        if (!isPage(answer))
            fail(QStringLiteral("%1: let go as a failure's page, not being one").arg(what()));
        else if (call.what == Call::What::Head && call.answer == id) {
            if (answer.announced >= 0 && answer.announced <= appSettings().shortPageBytes)
                fail(QStringLiteral("%1: a failure's page of %2 B let go at once").arg(what()).arg(answer.announced));
        } else if (m_nowMs - answer.headAtMs < std::max<qint64>(deadline / 16, 1)) {
            fail(QStringLiteral("%1: a failure's page let go %2 ms after its head").arg(what()).arg(m_nowMs - answer.headAtMs));
        }
        break;
    case Why::AskedAgain:
        // Only as a server away answers again, a request asked into its
        // silence whose connection is still being made.
        if (answer.beganAtMs >= 0 || answer.connectedAtMs >= 0)
            fail(QStringLiteral("%1: asked again, its connection made").arg(what()));
        else if (!call.awayBefore || !actions.news.contains(MapTileSchedule::News::ServerBack) || answer.probe
                 || answer.askedAtMs >= call.told.askedAtMs)
            fail(QStringLiteral("%1: asked again, not as a server away answered").arg(what()));
        break;
    case Why::NoLongerWanted:
        if (call.what != Call::What::Want || !call.wanted || call.wanted->contains(answer.tile) || isPage(answer))
            fail(QStringLiteral("%1: let go as no longer wanted").arg(what()));
        if (answer.probe && call.awayBefore && m_memory.isAway(host) && !answer.headTold && m_probesOut > 0
            && --m_probesOut == 0)
            m_probeDueAtMs = std::max(m_nowMs, std::exchange(m_probeOutSinceMs, -1) + pace);
        break;
    }
    if (why == Why::NoAnswer && answer.probe && call.awayBefore && m_memory.isAway(host) && m_probesOut > 0
        && --m_probesOut == 0) {
        m_probeDueAtMs = m_nowMs + 2 * pace;
        m_probeOutSinceMs = -1;
    }
}

void MapScheduleSimulation::checkAfter(const Call &call, const MapTileSchedule::Actions &actions)
{
    // Each answer kept: followed; not begun on its connection, its
    // patience as stated and none kept past it; begun, none (its silences
    // are TCP's); a trickle let go; a failure's page let come a moment only.
    for (auto &[id, answer] : m_answers) {
        if (!m_schedule->tileOf(id))
            fail(QStringLiteral("the schedule no longer follows the answer for %1, never let go").arg(nameOf(answer.tile)));
        const qint64 recovery = statedRecovery(answer.rtoMs);
        const qint64 patience = m_schedule->patienceOf(id);
        if (answer.beganAtMs >= 0) {
            if (patience >= 0)
                fail(QStringLiteral("%1, begun, has a patience of %2 ms").arg(nameOf(answer.tile)).arg(patience));
        } else if (patience != answer.patience) {
            if (patience < 0 || patience > std::max(call.patienceMost, recovery) || patience > missingPause + recovery)
                fail(QStringLiteral("the patience of %1 is %2 ms; at most %3 ms as stated")
                         .arg(nameOf(answer.tile))
                         .arg(patience)
                         .arg(std::max(call.patienceMost, recovery)));
            answer.patience = patience;
        }
        answer.patienceMost = std::max(answer.patienceMost, call.patienceMost);
        if (isPage(answer)) {
            if (answer.announced < 0 || answer.announced > appSettings().shortPageBytes
                || m_nowMs - answer.headAtMs >= std::max<qint64>(deadline / 16, 1))
                fail(QStringLiteral("the failure's page of %1 (%2 B) kept %3 ms after its head")
                         .arg(nameOf(answer.tile))
                         .arg(answer.announced)
                         .arg(m_nowMs - answer.headAtMs));
            continue;
        }
        const qint64 silence = m_nowMs - (answer.beganAtMs < 0 && answer.connectedAtMs >= 0 ? answer.connectedAtMs : answer.silentSinceMs);
        if (answer.beganAtMs < 0 && answer.connectedAtMs >= 0
            && silence >= std::max({deadline, answer.patience, call.patienceMost, recovery}))
            fail(QStringLiteral("%1, not begun %2 ms after its connection was made, kept past its deadline, its "
                                "patience and TCP's recovery (%3 ms; at most %4 ms as stated)")
                     .arg(nameOf(answer.tile))
                     .arg(silence)
                     .arg(answer.patience)
                     .arg(std::max(call.patienceMost, recovery)));
        if (answer.beganAtMs >= 0 && silence > statedGiveUpMs)
            fail(QStringLiteral("%1, begun and silent %2 ms, kept past TCP's give-up").arg(nameOf(answer.tile)).arg(silence));
        if (carriesTile(answer) && m_nowMs - answer.beganAtMs >= deadline && silence < deadline / 4
            && comesInBits(answer)) {
            const qint64 brought = qint64(std::llround(rateOf(answer, m_nowMs) * double(deadline)));
            if (brought * 1000 < qint64(appSettings().minimumBytesPerSecond) * deadline - 1000)
                fail(QStringLiteral("%1 kept, its bytes still coming in bits, %2 B over the last deadline: fewer than %3 B/s")
                         .arg(nameOf(answer.tile))
                         .arg(brought)
                         .arg(appSettings().minimumBytesPerSecond));
        }
    }
    checkFailures(call);
    checkAway(call, actions);
    checkProbes(call, actions);
    checkQueue(call, actions);
}

void MapScheduleSimulation::checkFailures(const Call &call)
{
    const qint64 retry = appSettings().retryPauseMs;
    for (const Call::Failure &failure : call.failures) {
        const MapTileId &tile = failure.answer.tile;
        if (failure.fault != Call::Fault::Verdict)
            ++m_faultsSince[tile];
        m_lastFailure.insert(tile, LastFailure{failure.answer.askedAtMs, m_nowMs,
                                               failure.answer.headTold && failure.answer.status == 200,
                                               failure.answer.headTold ? failure.answer.status : 0});
        // A failure while the server is away is its own, not the tile's.
        if (call.awayBefore)
            continue;
        const MapTileMemory::TileState kept = m_memory.state(addressOfTile(tile));
        // Put down to the server, taken for away in this call.
        if (kept.withServer)
            continue;
        const qint64 pause = kept.untilMs - m_nowMs;
        if (failure.fault == Call::Fault::Verdict) {
            if (!kept.verdict || pause != missingPause)
                fail(QStringLiteral("the server's verdict on %1: paused %2 ms; stated %3 ms").arg(nameOf(tile)).arg(pause).arg(missingPause));
            continue;
        }
        // The retry pause, twice as long with each further fault in a row,
        // at most missingPauseMs where it failed alone, else two retry pauses.
        const int faults = kept.faults;
        const qint64 doubled = retry << std::clamp(faults - 1, 0, 30);
        const qint64 alone = std::min(missingPause, doubled), notAlone = std::min(2 * retry, doubled);
        const bool slow = failure.fault == Call::Fault::Slow;
        const bool right = slow ? kept.alone && kept.slow && pause == alone
                                : !kept.slow && (kept.alone ? pause == alone || pause == notAlone : pause == notAlone);
        if (faults < 1 || faults > m_faultsSince.value(tile) || !right)
            fail(QStringLiteral("%1 failed (%2): paused %3 ms after %4 faults in a row (%5 seen), %6; stated %7 ms")
                     .arg(nameOf(tile), slow ? QStringLiteral("too slow") : QStringLiteral("in passing"))
                     .arg(pause)
                     .arg(faults)
                     .arg(m_faultsSince.value(tile))
                     .arg(kept.alone ? QStringLiteral("alone") : QStringLiteral("with nothing else answered"))
                     .arg(slow || kept.alone ? alone : notAlone));
        if (slow)
            continue;
        // Alone: the server answered what was asked as late, or, for an
        // answer that stopped, others came on well after it.
        const Answer &failed = failure.answer;
        bool answered = false;
        if (failed.headTold && failed.status == 200) {
            answered = std::any_of(m_answers.cbegin(), m_answers.cend(), [&failed](const auto &other) {
                return other.second.beganAtMs >= 0 && other.second.beganAtMs < failed.silentSinceMs
                       && other.second.silentSinceMs > failed.silentSinceMs + deadline / 4;
            });
        } else {
            answered = std::any_of(m_answered.cbegin(), m_answered.cend(),
                                   [&failed](const auto &a) { return a.first >= failed.askedAtMs; });
        }
        if (answered && !kept.alone)
            fail(QStringLiteral("%1 failed while the server answered others, not taken to fail alone").arg(nameOf(tile)));
    }
}

void MapScheduleSimulation::checkAway(const Call &call, const MapTileSchedule::Actions &actions)
{
    if (call.what == Call::What::Bytes)
        return;
    const MapTileMemory::Host *known = m_memory.findHost(host);
    if (!known)
        return;
    const bool wentAway = actions.news.contains(MapTileSchedule::News::ServerAway);
    const bool back = actions.news.contains(MapTileSchedule::News::ServerBack);
    // Those asked in this call were asked after it was looked at.
    const auto allBegun = [this](bool askedNow) {
        return std::all_of(m_answers.cbegin(), m_answers.cend(), [this, askedNow](const auto &a) {
            return a.second.beganAtMs >= 0 || (askedNow && a.second.askedAtMs == m_nowMs);
        });
    };
    if (wentAway) {
        // Only while it answers nothing: tiles failed with nothing asked as
        // late answered, none known to fail alone, as many in a row as the
        // stated count, and nothing asked of it still to come.
        if (!allBegun(true))
            fail(QStringLiteral("the server taken for away with a request to it still to be answered"));
        QList<MapTileId> excused;
        for (auto it = m_lastFailure.cbegin(); it != m_lastFailure.cend(); ++it) {
            const MapTileMemory::TileState kept = m_memory.state(addressOfTile(it.key()));
            if (kept.withServer && kept.excusedAtMs == m_nowMs)
                excused.append(it.key());
        }
        // Never for failures the map made of its own silences, or of TCP's,
        // while the server answers: only its failures' own statuses may be
        // unlikely enough in a row.
        // (A request that went out in an outage fails with it, however
        // long TCP tries it after: a handshake gives up in two minutes.)
        const bool onStatuses = std::any_of(excused.cbegin(), excused.cend(), [this](const MapTileId &tile) {
            const LastFailure last = m_lastFailure.value(tile);
            return last.status >= 500 || last.status == 408 || last.status == 429
                   || m_server.outageWithin(last.askedAtMs, last.atMs);
        });
        if (!onStatuses && !m_server.outageWithin(m_nowMs - 2 * deadline, m_nowMs))
            fail(QStringLiteral("the server taken for away while it answers, on %1 failures none of which came with a "
                                "status").arg(excused.size()));
        const int stated = statedFailuresForAway(known->lately);
        if (!call.takeover && excused.size() < stated)
            fail(QStringLiteral("the server taken for away after %1 failures in a row; stated %2").arg(excused.size()).arg(stated));
        for (const MapTileId &tile : std::as_const(excused)) {
            const MapTileMemory::TileState kept = m_memory.state(addressOfTile(tile));
            if (kept.faults > 0 && kept.alone && kept.untilMs > m_nowMs - MapTileMemory::faultMemoryMs)
                fail(QStringLiteral("the server taken for away on the failure of %1, known to fail alone").arg(nameOf(tile)));
            // (One whose bytes stopped is the server's as far as others
            // came on no more after it.)
            const LastFailure last = m_lastFailure.value(tile);
            if (!last.stopped && std::any_of(m_answered.cbegin(), m_answered.cend(), [&last](const auto &a) { return a.first >= last.askedAtMs; }))
                fail(QStringLiteral("the server taken for away on the failure of %1, though it answered a request asked as late")
                         .arg(nameOf(tile)));
        }
    }
    if (call.awayBefore && !back) {
        // Anything it answers brings it back; where it went in silence, any
        // status its probe comes with.
        const int status = call.told.status;
        const bool answers = (call.what == Call::What::Head && !(status >= 500 || status == 408 || status == 429))
                             || call.what == Call::What::Refused;
        if (answers || (call.what == Call::What::Head && call.silentAwayBefore && call.told.probe))
            fail(QStringLiteral("the server away answered %1 with a %2, and is not back").arg(nameOf(call.told.tile)).arg(status));
    }
    // As soon as the stated count of failures in a row allows.
    if (!known->away && !call.takeover && allBegun(false)
        && known->failedSinceAnswer.size() >= statedFailuresForAway(known->lately))
        fail(QStringLiteral("%1 failures in a row with nothing answered and nothing to come, and the server not taken for away")
                 .arg(known->failedSinceAnswer.size()));
}

void MapScheduleSimulation::checkProbes(const Call &call, const MapTileSchedule::Actions &actions)
{
    // A probe asks first for a tile the server sent lately.
    const auto probe = std::find_if(actions.asks.cbegin(), actions.asks.cend(), [this](const MapTileSchedule::Ask &ask) {
        const auto it = m_answers.find(ask.answer);
        return it != m_answers.end() && it->second.probe;
    });
    if (probe == actions.asks.cend() || call.what == Call::What::Bytes)
        return;
    for (auto it = m_cameLately.crbegin(); it != m_cameLately.crend(); ++it) {
        const MapTileId &tile = *it;
        // Asked before this call, and still out.
        const bool out = std::any_of(m_answers.cbegin(), m_answers.cend(), [&tile, &actions](const auto &a) {
            return a.second.tile == tile && std::none_of(actions.asks.cbegin(), actions.asks.cend(), [&a](const auto &ask) {
                       return ask.answer == a.first;
                   });
        });
        if (out)
            continue;
        if (!(probe->tile == tile))
            fail(QStringLiteral("a probe asked first for %1, not for %2, which the server sent lately").arg(nameOf(probe->tile), nameOf(tile)));
        return;
    }
}

void MapScheduleSimulation::checkQueue(const Call &call, const MapTileSchedule::Actions &actions)
{
    if (actions.asks.isEmpty() || call.awayBefore || m_memory.isAway(host))
        return;
    const auto rankOf = [this](qsizetype at) {
        const MapTileMemory::TileState standing = standingOf(m_view.tiles.at(at));
        return std::pair<int, qsizetype>{(at < m_view.urgent ? 0 : 3) + (standing.slow ? 2 : standing.faults > 0 ? 1 : 0), at};
    };
    std::vector<std::pair<std::pair<int, qsizetype>, bool>> waiting;  // rank, on screen
    const QVarLengthArray<MapTileId, 32> asked = askedTiles();
    for (qsizetype at = 0; at < m_view.tiles.size(); ++at) {
        if (waitsForConnection(m_view.tiles.at(at), false, asked))
            waiting.push_back({rankOf(at), at < m_view.urgent});
    }
    if (waiting.empty())
        return;
    for (const MapTileSchedule::Ask &ask : actions.asks) {
        const qsizetype at = m_view.tiles.indexOf(ask.tile);
        if (ask.lane >= lanes || at < 0)
            continue;
        const auto rank = rankOf(at);
        for (const auto &[other, onScreen] : waiting) {
            if ((onScreen || ask.lane == 0) && other < rank)
                fail(QStringLiteral("%1 asked for while %2 waits, before it in the queue")
                         .arg(nameOf(ask.tile), nameOf(m_view.tiles.at(other.second))));
        }
    }
}

void MapScheduleSimulation::checkSettled()
{
    // Each request goes out at once: no tile the schedule needs waits while
    // a lane it may take has a connection free.
    m_unsettled = false;
    const int free0 = connections - channelsOn(0), free1 = connections - channelsOn(1);
    const bool away = m_memory.isAway(host);
    // Nor a tile on screen while a silent answer may lend it its place.
    if (free0 <= 0 && free1 <= 0) {
        if (!lender())
            return;
        const QVarLengthArray<MapTileId, 32> asked = askedTiles();
        for (qsizetype at = 0; at < m_view.urgent; ++at) {
            const MapTileId &tile = m_view.tiles.at(at);
            if (!m_had.contains(tile) && waitsForConnection(tile, away, asked)) {
                fail(QStringLiteral("%1 waits on screen while a silent answer may lend it its place").arg(nameOf(tile)));
                return;
            }
        }
        return;
    }
    const QVarLengthArray<MapTileId, 32> asked = askedTiles();
    for (qsizetype at = 0; at < m_view.tiles.size(); ++at) {
        const bool onScreen = at < m_view.urgent;
        if (!onScreen && free0 <= 0)
            continue;
        const MapTileId &tile = m_view.tiles.at(at);
        if (!m_had.contains(tile) && waitsForConnection(tile, away, asked)) {
            fail(QStringLiteral("%1 waits with a connection free on its lane").arg(nameOf(tile)));
            return;
        }
    }
}
