#include "platform/kits/map/MapTileMemory.h"
#include "platform/kits/map/MapTileSchedule.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

// What a map's person waits on, by simulation: the map's schedule driven on
// a virtual clock by model servers, links and persons, some thousands of
// mixes a run.
//
// Each mix draws a server: its link (loopback, or slow and shared by every
// connection), its delay, interim heads before each answer; tiles good,
// missing, broken for good, trickling at any rate and claimed size,
// stalling, failing with a page that trickles, or refused; outages of
// seconds to an hour in which connections are refused, go unanswered or
// are answered 503, some flapping. And a person: pans, bursts of pans by
// keys, zooms, leaving and coming back to the same map or a new one. Each
// mix asserts what the person waits on:
// - a good tile on screen is whole within the link's own time for the
//   view's bytes, or about a deadline, of being wanted (after an outage,
//   of the server's return);
// - nothing of an honest link is thrown away;
// - the server is held away only when nothing asked of it is still to be
//   answered;
// - a server away costs about two requests a minute, besides one for each
//   place the person looks at that was not tried yet;
// - a standing view asks nothing;
// - no lane is asked more than it holds.
//
// The run's first seed is printed; a failing mix names its seed.
//   ZUVEL_MAP_SCHEDULE_MIXES    how many mixes to run (1,500 by default)
//   ZUVEL_MAP_SCHEDULE_SEED     the first seed (1 by default)
//   ZUVEL_MAP_SCHEDULE_SECONDS  run mixes for that long instead, from a
//                               fresh seed unless one is given
//   ZUVEL_MAP_SCHEDULE_MIX      the seed of one mix to run alone, telling
//                               what happens in it

namespace {

constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
constexpr qint64 deadline = 20 * second;
constexpr qint64 pace = 15 * second;
constexpr qint64 tickMs = 250;
constexpr int connections = 6;
constexpr int lanes = 2;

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

enum class Kind { Good, Missing, Broken, PageTrickles, Trickle, Stalls, Refused };

const char *nameOf(Kind kind)
{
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

struct Outage
{
    enum class How { Refused, Silent, Unavailable };
    qint64 fromMs;
    qint64 toMs;
    How how;
    bool told;  // the system says its network is back as it ends
};

// A tile server and the link to it.
struct Server
{
    quint64 seed = 0;
    double linkBytesPerMs = 10'000;  // shared by every answer's body
    qint64 delayMs = 1;              // from a request to its head
    qint64 interimMs = 0;            // interim heads before the final one
    // Shares of the tiles that are not good.
    std::vector<std::pair<Kind, double>> kinds;
    double trickleBytesPerMs = 0.04;
    qint64 trickleClaim = 30'000;    // -1: no length said
    std::vector<Outage> outages;

    // A number in [0, 1) of the tile's own, the same in every run of the seed.
    [[nodiscard]] double hashOf(const MapTileId &tile, quint64 salt) const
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
    [[nodiscard]] Kind kindOf(const MapTileId &tile) const
    {
        double at = hashOf(tile, 1);
        for (const auto &[kind, share] : kinds) {
            if (at < share)
                return kind;
            at -= share;
        }
        return Kind::Good;
    }
    [[nodiscard]] qint64 sizeOf(const MapTileId &tile) const { return 15'000 + qint64(hashOf(tile, 2) * 15'000); }
    [[nodiscard]] bool saysLength(const MapTileId &tile) const { return hashOf(tile, 3) < 0.7; }
    [[nodiscard]] const Outage *outageAt(qint64 atMs) const
    {
        for (const Outage &outage : outages) {
            if (atMs >= outage.fromMs && atMs < outage.toMs)
                return &outage;
        }
        return nullptr;
    }
    [[nodiscard]] bool honest() const
    {
        return std::none_of(kinds.cbegin(), kinds.cend(), [](const auto &k) {
            return k.first == Kind::Trickle || k.first == Kind::PageTrickles || k.first == Kind::Stalls;
        });
    }
};

// What the person does, and when.
struct Step
{
    enum class What { Look, Leave, NewMap, NetworkBack };
    qint64 atMs;
    What what;
    int z = 0, x = 0, y = 0, width = 0, height = 0;
};

struct View
{
    QList<MapTileId> tiles;
    int urgent = 0;
};

// The tiles on screen, from the middle out, then a ring about to be.
View viewOf(const Step &step)
{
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
    return view;
}

class Simulation
{
public:
    Simulation(quint64 seed, bool telling)
        : m_seed(seed)
        , m_telling(telling)
        , m_random(seed)
    {
        drawServer();
        drawPerson();
    }

    // What failed, or nothing.
    QString run()
    {
        m_schedule = std::make_unique<MapTileSchedule>(m_memory, u"http://tiles.test"_qs, addressOf, appSettings());
        std::size_t nextStep = 0;
        qint64 lastTick = 0;
        while (m_failure.isEmpty()) {
            qint64 next = m_endMs;
            if (nextStep < m_steps.size())
                next = std::min(next, m_steps[nextStep].atMs);
            if (m_wakeAtMs >= 0)
                next = std::min(next, std::max(m_wakeAtMs, m_nowMs));
            for (const auto &[id, flow] : m_flows) {
                if (!flow.headDone && flow.headAtMs >= 0)
                    next = std::min(next, flow.headAtMs);
                if (flow.endAtMs >= 0)
                    next = std::min(next, flow.endAtMs);
            }
            for (const Outage &outage : m_server.outages) {
                if (outage.fromMs > m_nowMs)
                    next = std::min(next, outage.fromMs);
                if (outage.toMs > m_nowMs)
                    next = std::min(next, outage.toMs);
            }
            if (flowing())
                next = std::min(next, lastTick + tickMs);
            if (next >= m_endMs)
                break;
            m_nowMs = next;
            // The link carries bytes in ticks, while any answer's body comes.
            if (flowing() && next >= lastTick + tickMs) {
                carry(std::max<qint64>(next - lastTick, 1));
                lastTick = next;
            } else if (!flowing()) {
                lastTick = next;
            }
            freezeIfNetworkGone();
            deliverHeadsAndEnds();
            while (nextStep < m_steps.size() && m_steps[nextStep].atMs <= m_nowMs)
                act(m_steps[nextStep++]);
            if (m_wakeAtMs >= 0 && m_wakeAtMs <= m_nowMs)
                apply(m_schedule->wake(m_nowMs));
        }
        if (m_failure.isEmpty())
            finalChecks();
        return m_failure;
    }

    [[nodiscard]] QString describe() const
    {
        QStringList kinds;
        for (const auto &[kind, share] : m_server.kinds)
            kinds << u"%1 %2%"_qs.arg(QLatin1StringView(nameOf(kind))).arg(qRound(share * 100));
        QStringList outages;
        for (const Outage &outage : m_server.outages)
            outages << u"%1 %2-%3 s%4"_qs.arg(outage.how == Outage::How::Refused ? u"refused"_qs
                                              : outage.how == Outage::How::Silent ? u"silent"_qs
                                                                                   : u"503"_qs)
                           .arg(outage.fromMs / 1000)
                           .arg(outage.toMs / 1000)
                           .arg(outage.told ? u" told"_qs : QString());
        return u"link %1 B/s, delay %2 ms, interim %3 ms; tiles: %4; trickles %5 B/s claiming %6; outages: %7; %8 steps"_qs
            .arg(qRound64(m_server.linkBytesPerMs * 1000))
            .arg(m_server.delayMs)
            .arg(m_server.interimMs)
            .arg(kinds.isEmpty() ? u"all good"_qs : kinds.join(u", "_qs))
            .arg(m_server.trickleBytesPerMs * 1000, 0, 'f', 0)
            .arg(m_server.trickleClaim)
            .arg(outages.isEmpty() ? u"none"_qs : outages.join(u", "_qs))
            .arg(m_steps.size());
    }

    // Figures of the mix, for the run's summary.
    qint64 longestGoodWaitMs = 0;
    qint64 wastedBytes = 0;
    qint64 carriedBytes = 0;

private:
    using AnswerIdRef = MapTileSchedule::AnswerId;
    struct Flow
    {
        MapTileId tile;
        Kind kind = Kind::Good;
        int lane = 0;
        qint64 askedAtMs = 0;
        qint64 headAtMs = -1;  // -1: never
        bool headDone = false;
        int status = 0;
        qint64 announced = -1;
        double total = 0;
        double stopAt = std::numeric_limits<double>::infinity();
        double cap = std::numeric_limits<double>::infinity();  // bytes a millisecond
        double sent = 0;
        qint64 told = 0;
        bool frozen = false;
        qint64 endAtMs = -1;  // the connection fails then, unanswered
        bool refuseOnHead = false;
    };
    struct Waiting
    {
        qint64 sinceMs;
        qint64 carriedBefore;  // bytes the link had carried by then
        bool serverAway;       // as the map had it then
    };

    double uniform(double from, double to) { return std::uniform_real_distribution<double>(from, to)(m_random); }
    bool chance(double p) { return uniform(0, 1) < p; }
    qint64 logUniform(qint64 from, qint64 to)
    {
        return qint64(std::exp(uniform(std::log(double(from)), std::log(double(to)))));
    }

    void drawServer()
    {
        m_server.seed = m_seed;
        const double link = uniform(0, 1);
        m_server.linkBytesPerMs = link < 0.5 ? 10'000 : link < 0.8 ? uniform(1.0, 12.0) : uniform(50, 500);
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

    void drawPerson()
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

    void tell(const QString &what) const
    {
        if (m_telling)
            qInfo().noquote() << u"%1.%2 s:"_qs.arg(m_nowMs / 1000).arg(m_nowMs % 1000, 3, 10, QLatin1Char('0')) << what;
    }
    void fail(const QString &what)
    {
        if (m_failure.isEmpty())
            m_failure = u"at %1 ms: %2"_qs.arg(m_nowMs).arg(what);
    }

    [[nodiscard]] bool flowing() const
    {
        return std::any_of(m_flows.cbegin(), m_flows.cend(), [](const auto &f) {
            return f.second.headDone && !f.second.frozen && f.second.sent < std::min(f.second.total, f.second.stopAt);
        });
    }

    [[nodiscard]] bool networkGone() const
    {
        const Outage *outage = m_server.outageAt(m_nowMs);
        return outage && outage->how != Outage::How::Unavailable;
    }

    void freezeIfNetworkGone()
    {
        if (!networkGone())
            return;
        for (auto &[id, flow] : m_flows) {
            if (!flow.frozen && flow.endAtMs < 0) {
                flow.frozen = true;
                flow.headAtMs = flow.headDone ? flow.headAtMs : -1;
            }
        }
    }

    // The link's rate shared out over a span: each answer its share, at
    // most its own rate.
    void carry(qint64 spanMs)
    {
        std::vector<std::pair<double, AnswerIdRef>> active;
        for (auto &[id, flow] : m_flows) {
            if (flow.headDone && !flow.frozen && flow.sent < std::min(flow.total, flow.stopAt))
                active.push_back({flow.cap, id});
        }
        std::sort(active.begin(), active.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        double left = m_server.linkBytesPerMs * double(spanMs);
        std::size_t count = active.size();
        std::vector<std::pair<AnswerIdRef, double>> given;
        for (const auto &[cap, id] : active) {
            const double share = left / double(count--);
            const double take = std::min(cap * double(spanMs), share);
            left -= take;
            given.push_back({id, take});
        }
        QList<MapTileSchedule::AnswerId> whole;
        for (const auto &[id, take] : given) {
            Flow &flow = m_flows.at(id);
            flow.sent = std::min(flow.sent + take, std::min(flow.total, flow.stopAt));
            const qint64 now = qint64(flow.sent);
            if (now > flow.told) {
                m_schedule->bytes(m_nowMs, id, now - flow.told);
                carriedBytes += now - flow.told;
                flow.told = now;
            }
            if (flow.sent >= flow.total)
                whole.append(id);
        }
        for (const MapTileSchedule::AnswerId id : std::as_const(whole)) {
            const auto it = m_flows.find(id);
            if (it == m_flows.end())
                continue;
            const Flow flow = it->second;
            m_flows.erase(it);
            apply(m_schedule->ended(m_nowMs, id, true));
            if (flow.status == 200) {
                m_had.insert(flow.tile);
                if (const auto waiting = m_waiting.find(flow.tile); waiting != m_waiting.end()) {
                    const qint64 waited = m_nowMs - waiting->sinceMs;
                    longestGoodWaitMs = std::max(longestGoodWaitMs, waited);
                    if (const qint64 most = allowed(*waiting, m_nowMs); waited > most)
                        fail(u"the good tile %1/%2/%3 came %4 ms after it was wanted; at most %5"_qs.arg(flow.tile.z)
                                 .arg(flow.tile.x).arg(flow.tile.y).arg(waited).arg(most));
                    m_waiting.erase(waiting);
                }
                apply(m_schedule->decoded(m_nowMs, flow.tile, true));
            }
        }
    }

    void deliverHeadsAndEnds()
    {
        QList<MapTileSchedule::AnswerId> heads, ends;
        for (const auto &[id, flow] : m_flows) {
            if (!flow.headDone && flow.headAtMs >= 0 && flow.headAtMs <= m_nowMs && !flow.frozen)
                heads.append(id);
            if (flow.endAtMs >= 0 && flow.endAtMs <= m_nowMs)
                ends.append(id);
        }
        for (const MapTileSchedule::AnswerId id : std::as_const(ends)) {
            const auto it = m_flows.find(id);
            if (it == m_flows.end())
                continue;
            noteFailure(it->second);
            m_flows.erase(it);
            apply(m_schedule->ended(m_nowMs, id, false));
        }
        for (const MapTileSchedule::AnswerId id : std::as_const(heads)) {
            const auto it = m_flows.find(id);
            if (it == m_flows.end())
                continue;
            Flow &flow = it->second;
            flow.headDone = true;
            if (flow.status == 404)
                m_missingToldMs.insert(flow.tile, m_nowMs);
            // A verdict (404) is asked about again when its pause is over,
            // like a tile never tried.
            if (flow.status != 200 && flow.status != 404)
                noteFailure(flow);
            if (flow.refuseOnHead) {
                m_flows.erase(it);
                apply(m_schedule->refused(m_nowMs, id));
                continue;
            }
            apply(m_schedule->head(m_nowMs, id, flow.status, flow.announced));
        }
    }

    void act(const Step &step)
    {
        // Each may be worth a question to a server away.
        if (m_awayFromMs >= 0)
            ++m_personWhileAway;
        switch (step.what) {
        case Step::What::Look: {
            const View view = viewOf(step);
            if (const MapTileMemory::Host *host = m_memory.findHost(u"http://tiles.test"_qs))
                tell(u"(the server %1, probes out %2, the next due at %3 ms)"_qs
                         .arg(host->away ? u"away"_qs : u"answers"_qs).arg(host->probesOut).arg(host->probeDueAtMs));
            tell(u"looks at %1 tiles at %2/%3/%4"_qs.arg(view.urgent).arg(step.z).arg(step.x).arg(step.y));
            m_view = view;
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
            tell(u"leaves the map"_qs);
            m_view = {};
            m_waiting.clear();
            apply(m_schedule->want(m_nowMs, {}, 0));
            break;
        case Step::What::NewMap:
            tell(u"opens a new map"_qs);
            (void)m_schedule->want(m_nowMs, {}, 0);
            m_flows.clear();
            m_schedule = std::make_unique<MapTileSchedule>(m_memory, u"http://tiles.test"_qs, addressOf, appSettings());
            m_wakeAtMs = -1;
            break;
        case Step::What::NetworkBack:
            tell(u"hears the network is back"_qs);
            apply(m_schedule->networkBack(m_nowMs));
            break;
        }
    }

    // What the person waits for from now: the good tiles on screen not had.
    void startWaits()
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
                m_waiting.insert(tile, Waiting{m_nowMs, carriedBytes, m_schedule->isServerAway()});
        }
    }

    // How long a wait that began at sinceMs may last: about a deadline, or
    // the link's own time for what it carried meanwhile (its time is the
    // view's as long as it carries the view's bytes). An outage meanwhile
    // counts from the server's return, which the map hears of by its next
    // probe, within two paces, and a deadline; a probe may find a tile the
    // server lacks for good, one time in a few where it lacks many.
    [[nodiscard]] qint64 allowed(const Waiting &waiting, qint64 untilMs) const
    {
        // Answers that trickle at a fair share of a slow link or more are
        // its load like any honest one: the view's bytes are theirs too,
        // all they claim.
        if (m_tricklingInView > 0 && m_server.trickleBytesPerMs * 4 * (lanes + 1) * connections >= m_server.linkBytesPerMs)
            return std::numeric_limits<qint64>::max() / 4;
        const bool lacks = std::any_of(m_server.kinds.cbegin(), m_server.kinds.cend(), [](const auto &k) {
            return k.first == Kind::Broken || k.first == Kind::PageTrickles;
        });
        const qint64 linkMs = qint64(double(carriedBytes - waiting.carriedBefore) / m_server.linkBytesPerMs);
        // Each trickling tile in view is tried in turn, some eighteen at a
        // time, a quarter of a deadline each.
        const qint64 turns = (m_tricklingInView + lanes * connections + connections - 1) / (lanes * connections + connections);
        const qint64 fixed = 3 * deadline / 2 + 4 * m_server.delayMs + m_server.interimMs + 2 * tickMs + linkMs
                             + linkMs / 4 + turns * deadline / 4;
        qint64 since = waiting.sinceMs;
        qint64 bound = fixed;
        // A map that has the server away asks a few tiles at once as the
        // person looks.
        if (waiting.serverAway)
            bound += deadline + (lacks ? 2 * pace : 0);
        // (A request sent into an outage that has just ended is lost all the
        // same: it fails by the deadline.)
        for (const Outage &outage : m_server.outages) {
            if (outage.fromMs <= std::min(since + bound, untilMs) && outage.toMs > since - deadline) {
                bound = fixed + deadline + 2 * pace * (lacks ? 3 : 1);
                since = std::max(since, outage.toMs);
            }
        }
        return since - waiting.sinceMs + bound;
    }

    void apply(const MapTileSchedule::Actions &actions)
    {
        for (const MapTileSchedule::LetGo &letGo : actions.letGo) {
            const auto it = m_flows.find(letGo.answer);
            if (it == m_flows.end())
                continue;
            tell(u"lets %1/%2/%3 go (%4), %5 bytes in"_qs.arg(it->second.tile.z).arg(it->second.tile.x)
                     .arg(it->second.tile.y).arg(int(letGo.why)).arg(it->second.told));
            // A page let go after its status: that status was the verdict
            // or the failure.
            if (letGo.why != MapTileSchedule::Why::NoLongerWanted && letGo.why != MapTileSchedule::Why::AskedAgain
                && letGo.why != MapTileSchedule::Why::PageNotAtOnce)
                noteFailure(it->second);
            if (letGo.why == MapTileSchedule::Why::HeldUp || letGo.why == MapTileSchedule::Why::Trickled
                || letGo.why == MapTileSchedule::Why::Stalled) {
                wastedBytes += it->second.told;
                // An outage stalls answers; nothing else cuts one of an honest link.
                // What an outage froze was lost with its connection.
                if (m_server.honest() && it->second.told > 0 && !it->second.frozen
                    && (m_server.outages.empty() || letGo.why != MapTileSchedule::Why::Stalled))
                    fail(u"an answer of an honest link was let go (%1 of %2 bytes, %3 ms out)"_qs.arg(it->second.told)
                             .arg(qint64(it->second.total)).arg(m_nowMs - it->second.askedAtMs));
            }
            m_flows.erase(it);
        }
        for (const MapTileSchedule::News news : actions.news) {
            if (news == MapTileSchedule::News::ServerAway) {
                tell(u"takes the server for away"_qs);
                m_awayFromMs = m_nowMs;
                m_asksWhileAway = 0;
                m_personWhileAway = 0;
                // Nothing asked of it may still be answered.
                for (const auto &[id, flow] : m_flows) {
                    if (!flow.headDone && flow.headAtMs >= 0 && !flow.frozen)
                        fail(u"the server was taken for away with an answer to come"_qs);
                }
            } else {
                tell(u"hears the server again"_qs);
                checkAwayCost();
                m_awayFromMs = -1;
            }
        }
        for (const MapTileSchedule::Ask &ask : actions.asks)
            send(ask);
        m_wakeAtMs = actions.wakeAtMs;
    }

    // A failure of the tile's own: one asked for in an outage is the
    // server's, and the schedule owes the tile no pause for it.
    void noteFailure(const Flow &flow)
    {
        if (!m_server.outageAt(flow.askedAtMs) && !m_server.outageAt(m_nowMs))
            m_failedAt.insert(flow.tile, m_nowMs);
    }

    void checkAwayCost()
    {
        if (m_awayFromMs < 0)
            return;
        const qint64 away = m_nowMs - m_awayFromMs;
        const qint64 most = 2 + away / (2 * pace) + 3 * m_personWhileAway;
        if (m_asksWhileAway > most)
            fail(u"%1 requests in %2 s away; at most %3"_qs.arg(m_asksWhileAway).arg(away / 1000).arg(most));
    }

    void send(const MapTileSchedule::Ask &ask)
    {
        int onLane = 0;
        for (const auto &[id, flow] : m_flows)
            onLane += flow.lane == ask.lane;
        if (onLane >= connections || ask.lane > lanes)
            fail(u"lane %1 asked more than it holds"_qs.arg(ask.lane));
        for (const auto &[id, flow] : m_flows) {
            if (flow.tile == ask.tile && flow.status == 0)
                fail(u"a tile asked for twice at once"_qs);
        }
        // A server away is still asked for each place not tried yet (or
        // whose request was let go before it failed, or whose failure is
        // long forgotten).
        const bool firstAsk = !m_askedEver.contains(ask.tile);
        m_askedEver.insert(ask.tile);
        const auto failed = m_failedAt.constFind(ask.tile);
        const bool failedLately = failed != m_failedAt.cend() && m_nowMs - *failed <= MapTileMemory::faultMemoryMs;
        const bool costsAway = m_awayFromMs >= 0 && (failedLately || m_had.contains(ask.tile));
        m_asksWhileAway += costsAway;
        checkStanding(ask.tile);
        tell(u"asks for %1/%2/%3 (%4) on lane %5%6%7"_qs.arg(ask.tile.z).arg(ask.tile.x).arg(ask.tile.y)
                 .arg(QLatin1StringView(nameOf(m_server.kindOf(ask.tile)))).arg(ask.lane)
                 .arg(firstAsk ? QString() : u", again"_qs)
                 .arg(costsAway ? u", a cost of the server away"_qs : QString()));
        Flow flow;
        flow.tile = ask.tile;
        flow.lane = ask.lane;
        flow.askedAtMs = m_nowMs;
        flow.kind = m_server.kindOf(ask.tile);
        const qint64 headAt = m_nowMs + m_server.delayMs + m_server.interimMs;
        if (const Outage *outage = m_server.outageAt(m_nowMs)) {
            switch (outage->how) {
            case Outage::How::Refused:
                flow.endAtMs = m_nowMs + m_server.delayMs;
                break;
            case Outage::How::Silent:
                break;
            case Outage::How::Unavailable:
                flow.headAtMs = headAt;
                flow.status = 503;
                flow.announced = 200;
                flow.total = 200;
                break;
            }
            m_flows.emplace(ask.answer, flow);
            return;
        }
        flow.headAtMs = headAt;
        const qint64 size = m_server.sizeOf(ask.tile);
        switch (flow.kind) {
        case Kind::Good:
            flow.status = 200;
            flow.announced = m_server.saysLength(ask.tile) ? size : -1;
            flow.total = double(size);
            break;
        case Kind::Missing:
            flow.status = 404;
            flow.announced = 150;
            flow.total = 150;
            break;
        case Kind::Broken:
            flow.status = 503;
            flow.announced = m_server.saysLength(ask.tile) ? 200 : -1;
            flow.total = 200;
            break;
        case Kind::PageTrickles:
            flow.status = 503;
            flow.announced = 200;
            flow.total = 200;
            flow.cap = 0.04;
            break;
        case Kind::Trickle:
            flow.status = 200;
            flow.announced = m_server.trickleClaim;
            flow.total = double(m_server.trickleClaim > 0 ? m_server.trickleClaim : 30'000);
            flow.cap = m_server.trickleBytesPerMs;
            break;
        case Kind::Stalls:
            flow.status = 200;
            flow.announced = size;
            flow.total = double(size);
            flow.stopAt = double(size / 2);
            break;
        case Kind::Refused:
            flow.status = 200;
            flow.refuseOnHead = true;
            break;
        }
        m_flows.emplace(ask.answer, flow);
    }

    // A view whose every tile is had, or missing and told so lately, asks
    // for nothing.
    void checkStanding(const MapTileId &asked)
    {
        if (m_server.outageAt(m_nowMs))
            return;
        for (const MapTileId &tile : std::as_const(m_view.tiles)) {
            if (m_had.contains(tile))
                continue;
            if (m_server.kindOf(tile) != Kind::Missing)
                return;
            const auto told = m_missingToldMs.constFind(tile);
            if (told == m_missingToldMs.cend() || m_nowMs - *told >= 10 * minute)
                return;
        }
        fail(u"a standing view asked for %1/%2/%3"_qs.arg(asked.z).arg(asked.x).arg(asked.y));
    }

    void finalChecks()
    {
        for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
            const qint64 waited = m_endMs - it->sinceMs;
            if (const qint64 most = allowed(*it, m_endMs); waited > most) {
                fail(u"the good tile %1/%2/%3 never came in %4 ms; at most %5"_qs.arg(it.key().z).arg(it.key().x)
                         .arg(it.key().y).arg(waited).arg(most));
                return;
            }
        }
        if (m_awayFromMs >= 0 && m_server.outageAt(m_nowMs) == nullptr)
            checkAwayCost();
    }

    quint64 m_seed;
    bool m_telling;
    std::mt19937_64 m_random;
    Server m_server;
    std::vector<Step> m_steps;
    qint64 m_endMs = 0;

    MapTileMemory m_memory;
    std::unique_ptr<MapTileSchedule> m_schedule;
    qint64 m_nowMs = 0;
    qint64 m_wakeAtMs = -1;
    std::map<MapTileSchedule::AnswerId, Flow> m_flows;
    QSet<MapTileId> m_had;
    QSet<MapTileId> m_askedEver;
    QHash<MapTileId, qint64> m_failedAt; // the last failure of each
    View m_view;
    QHash<MapTileId, Waiting> m_waiting;
    QHash<MapTileId, qint64> m_missingToldMs;
    qint64 m_tricklingInView = 0;
    qint64 m_awayFromMs = -1;
    qint64 m_asksWhileAway = 0;
    qint64 m_personWhileAway = 0;
    QString m_failure;
};

quint64 settingOr(const char *name, quint64 otherwise)
{
    bool ok = false;
    const quint64 value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : otherwise;
}

} // namespace

class tst_MapTileSchedule : public QObject
{
    Q_OBJECT
private slots:
    void mixes()
    {
        if (qEnvironmentVariableIsSet("ZUVEL_MAP_SCHEDULE_MIX")) {
            const quint64 seed = settingOr("ZUVEL_MAP_SCHEDULE_MIX", 0);
            QLoggingCategory::setFilterRules(u"zuvel.platform.map.schedule.debug=true"_qs);
            Simulation simulation(seed, true);
            qInfo().noquote() << "mix" << seed << ":" << simulation.describe();
            const QString failure = simulation.run();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        // The same mixes on every run, so that a run passes or fails
        // whatever machine it is on; more, from a fresh seed, when asked to
        // run for a time.
        const bool timed = qEnvironmentVariableIsSet("ZUVEL_MAP_SCHEDULE_SECONDS");
        const quint64 first = settingOr("ZUVEL_MAP_SCHEDULE_SEED",
                                        timed ? QRandomGenerator::global()->generate64() >> 16 : 1);
        const qint64 seconds = qint64(settingOr("ZUVEL_MAP_SCHEDULE_SECONDS", 0));
        const quint64 count = settingOr("ZUVEL_MAP_SCHEDULE_MIXES", 1500);
        qInfo().noquote() << "first seed" << first;
        QElapsedTimer clock;
        clock.start();
        quint64 mixes = 0;
        qint64 longest = 0, wasted = 0, carried = 0;
        for (quint64 seed = first; timed ? clock.elapsed() < seconds * 1000 : mixes < count; ++seed, ++mixes) {
            Simulation simulation(seed, false);
            const QString failure = simulation.run();
            QVERIFY2(failure.isEmpty(), qPrintable(u"mix %1 (%2): %3"_qs.arg(seed).arg(simulation.describe(), failure)));
            longest = std::max(longest, simulation.longestGoodWaitMs);
            wasted += simulation.wastedBytes;
            carried += simulation.carriedBytes;
        }
        qInfo().noquote() << mixes << "mixes; the longest wait for a good tile" << longest << "ms;" << wasted
                          << "of" << carried << "bytes let go";
    }
};

QTEST_APPLESS_MAIN(tst_MapTileSchedule)
#include "tst_MapTileSchedule.moc"
