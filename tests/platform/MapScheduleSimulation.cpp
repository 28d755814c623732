#include "MapScheduleSimulation.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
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
// TCP may leave a connection of a slow link silent for minutes while the
// others come; one silent this long may be given up as stalled.
constexpr qint64 longSilenceMs = 90 * second;

const QString host = QStringLiteral("http://tiles.test");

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
    m_link.reset(new TcpLinkModel(m_server.linkSettings, *this));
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
            apply(m_schedule->wake(m_nowMs));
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
        apply(m_schedule->want(m_nowMs, view.tiles, view.urgent));
        // As the disk says it lacks them, all at once.
        QList<MapTileId> needed;
        for (const MapTileId &tile : std::as_const(view.tiles)) {
            if (!m_had.contains(tile) && !m_schedule->holds(tile))
                needed.append(tile);
        }
        if (!needed.isEmpty())
            apply(m_schedule->need(m_nowMs, needed));
        startWaits();
        break;
    }
    case Step::What::Leave:
        tell(QStringLiteral("leaves the map"));
        m_view = {};
        trackFailing();
        m_waiting.clear();
        apply(m_schedule->want(m_nowMs, {}, 0));
        break;
    case Step::What::NewMap: {
        tell(QStringLiteral("opens a new map"));
        // The old map's answers go with it; the connections left idle are
        // the network access's, and stay.
        const MapTileSchedule::Actions gone = m_schedule->want(m_nowMs, {}, 0);
        for (const MapTileSchedule::LetGo &letGo : gone.letGo)
            this->letGo(letGo.answer, letGo.why);
        m_schedule = std::make_unique<MapTileSchedule>(m_memory, host, addressOf, appSettings());
        m_wakeAtMs = -1;
        break;
    }
    case Step::What::NetworkBack:
        tell(QStringLiteral("hears the network is back"));
        apply(m_schedule->networkBack(m_nowMs));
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
            m_waiting.insert(tile, Waiting{m_nowMs, m_link->statistics().wireBytes, m_wasted});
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
    // On a slow link a stalled answer cannot be told from one TCP backs
    // off until it has been silent as long as the honest link's check lets
    // one be (longSilenceMs): it may hold a connection that long.
    const bool stalls = std::any_of(m_server.kinds.cbegin(), m_server.kinds.cend(),
                                    [](const auto &k) { return k.first == Kind::Stalls; });
    const qint64 backOff = m_server.link == LinkKind::Slow && stalls ? longSilenceMs : 0;
    const qint64 fixed = 3 * deadline / 2 + 4 * m_server.delayMs + m_server.interimMs + roundTrips + linkMs
                         + turns * deadline / 4 + backOff;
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
                    if (!answer.headTold)
                        fail(QStringLiteral("the server was taken for away with an answer to come (%1, asked %2 ms ago)")
                                 .arg(nameOf(answer.tile))
                                 .arg(m_nowMs - answer.askedAtMs));
                }
            }
        } else {
            tell(QStringLiteral("hears the server again"));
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
    m_answers.erase(it);
    const qint64 body = std::max<qint64>(answer.received - answer.headBytes, 0);
    tell(QStringLiteral("lets %1 go (%2), %3 bytes in").arg(nameOf(answer.tile), QLatin1StringView(nameOf(why))).arg(body));
    if (why != Why::NoLongerWanted && why != Why::AskedAgain && why != Why::PageNotAtOnce)
        noteFailure(answer);
    // An answer asked again is cut as well: its connection may be waiting
    // out TCP's back-off.
    if (why == Why::HeldUp || why == Why::Trickled || why == Why::Stalled || why == Why::NoAnswer
        || why == Why::AskedAgain) {
        m_figures.wastedBytes += body;
        if (answer.kind == Kind::Good)
            m_wasted += answer.received;
        // Nothing but an outage cuts an answer of an honest link; but TCP
        // may leave a connection of a slow link silent for minutes while the
        // others come (the kernel's links leave some so for good: answers
        // that came on did so after a minute at most): one silent for a
        // minute and a half may be given up.
        const bool longSilence = m_nowMs - answer.lastCameAtMs >= longSilenceMs;
        // With nothing of the server come for a deadline before it was
        // asked and since, the map had nothing to judge the link by but the
        // deadline.
        const bool nothingToGoBy = why == Why::NoAnswer && (m_lastBytesAtMs < 0 || m_lastBytesAtMs < answer.askedAtMs - deadline);
        // Asked again as a server taken for away answers: whether it was
        // away is for the checks of aways to say.
        const bool backFromAway = why == Why::AskedAgain && m_awayFromMs >= 0;
        if (m_server.honest() && !m_server.outageWithin(answer.askedAtMs, m_nowMs) && !longSilence && !nothingToGoBy
            && !backFromAway)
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
    return int(std::count_if(m_channels.cbegin(), m_channels.cend(),
                             [lane](const auto &c) { return c.second.lane == lane && c.second.answer != 0; }));
}

void MapScheduleSimulation::send(const MapTileSchedule::Ask &ask)
{
    if (ask.lane > lanes || channelsOn(ask.lane) >= connections)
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
    qint64 rest = bytes;
    if (!it->second.headTold) {
        Answer &answer = it->second;
        const qint64 take = std::min(rest, answer.headBytes - answer.received);
        answer.received += take;
        rest -= take;
        if (answer.received < answer.headBytes)
            return;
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
            m_answers.erase(it);
            m_link->clientAbort(connection, m_nowMs);
            m_channels.erase(connection);
            apply(m_schedule->refused(m_nowMs, id));
            return;
        }
        apply(m_schedule->head(m_nowMs, id, answer.status, answer.announced));
        it = m_answers.find(id);
        if (it == m_answers.end())
            return;
    }
    if (rest > 0) {
        it->second.received += rest;
        m_schedule->bytes(m_nowMs, id, rest);
    }
    if (it->second.received >= it->second.headBytes + it->second.bodyBytes)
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
    apply(m_schedule->ended(m_nowMs, id, true));
    if (answer.status != 200)
        return;
    m_had.insert(answer.tile);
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
    apply(m_schedule->decoded(m_nowMs, answer.tile, MapTileSchedule::Decode::Usable));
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
    m_answers.erase(answer);
    apply(m_schedule->ended(m_nowMs, id, false));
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

MapScheduleSimulation::Outcome MapScheduleSimulation::runMixes(quint64 first, quint64 count, qint64 seconds, bool stopAtFirst)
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
