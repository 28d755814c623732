#pragma once

#include "platform/kits/map/MapTileMemory.h"
#include "platform/kits/map/MapTileSchedule.h"
#include "support/TcpLinkModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

// One mix of the map's schedule driven on a virtual clock: a model server
// and the link to it, and a person looking at the map; what the person
// waits on is checked as it happens. See tst_MapTileSchedule.cpp for what
// is drawn and what is asserted.
class MapScheduleSimulation : private TcpLinkModel::Listener
{
public:
    MapScheduleSimulation(quint64 seed, bool telling);
    ~MapScheduleSimulation() override;
    Q_DISABLE_COPY_MOVE(MapScheduleSimulation)

    // What failed, or nothing.
    QString run();
    [[nodiscard]] QString describe() const;

    // Figures of the mix, for the run's summary.
    struct Figures
    {
        qint64 longestGoodWaitMs = 0;
        double worstShareOfBound = 0;  // the longest wait beside what it was allowed
        qint64 wastedBytes = 0;        // of answers let go as too slow, stalled or trickling
        qint64 carriedBytes = 0;       // that crossed the link
        qint64 requests = 0;
        qint64 failingRequests = 0;    // for tiles the server does not serve
        qint64 wrongAways = 0;  // taken for away while it answered (no outage about)
        // Failures while it answered, those that came with a status, and
        // how often the map took it for away just after one of those.
        qint64 failuresWhileUp = 0;
        qint64 statusFailures = 0;
        qint64 awaysOnStatus = 0;
    };
    [[nodiscard]] const Figures &figures() const { return m_figures; }

    // What a run of many mixes found.
    struct Outcome
    {
        quint64 mixes = 0;
        bool outOfTime = false;  // mostSeconds came before count had run
        QStringList failures;  // each naming its seed, in the seeds' order
        qint64 longestWaitMs = 0;
        double worstShare = 0;
        qint64 wasted = 0;
        qint64 carried = 0;
        qint64 failingRequests = 0;
        qint64 requests = 0;
        qint64 mostWrongAways = 0;
        quint64 mixesWrongAway = 0;
    };
    // Runs the mixes of seeds from first on every core, until count have
    // run, or for seconds (count 0), or until the first that fails when
    // asked to; with count, none is begun past mostSeconds (0: no bound).
    [[nodiscard]] static Outcome runMixes(quint64 first, quint64 count, qint64 seconds, bool stopAtFirst,
                                          qint64 mostSeconds = 0);

    enum class Kind { Good, Missing, Broken, PageTrickles, Trickle, Stalls, Refused };
    struct Outage
    {
        enum class How { Refused, Silent, Unavailable };
        qint64 fromMs;
        qint64 toMs;
        How how;
        bool told;  // the system says its network is back as it ends
    };
    enum class LinkKind { Loopback, Slow, Fast };
    // A tile server and the link to it.
    struct Server
    {
        quint64 seed = 0;
        LinkKind link = LinkKind::Loopback;
        TcpLinkModel::Settings linkSettings;
        qint64 delayMs = 1;    // from a request to its answer
        qint64 interimMs = 0;  // interim heads before the final one
        // Shares of the tiles that are not good.
        std::vector<std::pair<Kind, double>> kinds;
        double trickleBytesPerMs = 0.04;
        qint64 trickleClaim = 30'000;  // -1: no length said
        std::vector<Outage> outages;

        [[nodiscard]] double hashOf(const MapTileId &tile, quint64 salt) const;
        [[nodiscard]] Kind kindOf(const MapTileId &tile) const;
        [[nodiscard]] qint64 sizeOf(const MapTileId &tile) const { return 15'000 + qint64(hashOf(tile, 2) * 15'000); }
        [[nodiscard]] bool saysLength(const MapTileId &tile) const { return hashOf(tile, 3) < 0.7; }
        [[nodiscard]] const Outage *outageAt(qint64 atMs) const;
        [[nodiscard]] bool outageWithin(qint64 fromMs, qint64 toMs) const;
        [[nodiscard]] bool honest() const;
    };

private:
    using AnswerId = MapTileSchedule::AnswerId;
    using Connection = TcpLinkModel::Connection;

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
    // One request and its answer, as the server sends it and the map reads it.
    struct Answer
    {
        MapTileId tile;
        Kind kind = Kind::Good;
        int lane = 0;
        qint64 askedAtMs = 0;
        Connection connection = 0;
        // Its connection made (-1 before), with TCP's time-out on it then.
        qint64 connectedAtMs = -1;
        qint64 rtoMs = -1;
        // What the server sends: a head, then the body, at once or at a
        // rate, all of it or until it stops.
        int status = 0;
        qint64 announced = -1;
        qint64 headBytes = 0;
        qint64 bodyBytes = 0;
        qint64 stopAfter = -1;
        double bytesPerMs = 0;  // 0: at once
        bool refuseOnHead = false;
        bool served = false;  // the server has its request
        qint64 written = 0;
        double owed = 0;
        // What the map has of it.
        qint64 received = 0;
        qint64 lastCameAtMs = 0;  // or when it was asked
        bool headTold = false;
        // As the schedule was told it: when its first bytes came, when its
        // head came, what its connection carried since (those of the last
        // deadline and the one before, with the count by then) and in how
        // many arrivals, and when its silence began (its connection made,
        // its last bytes).
        qint64 beganAtMs = -1;
        qint64 headAtMs = -1;
        qint64 body = 0;
        qint64 arrivals = 0;
        QList<std::pair<qint64, qint64>> bodyArrivals;  // (a list: an answer is copied often, and most have none)
        qint64 silentSinceMs = 0;
        // The patience the schedule says it called for, not begun on its
        // connection, and the most the stated patience was since.
        qint64 patience = -1;
        qint64 patienceMost = 0;
        bool probe = false;       // asked of a server away, for its return
        bool lent = false;        // its place given to a tile on screen
        bool slowBefore = false;  // its tile's last fault, as it was asked, was a slow answer
    };
    // What the schedule was told in the call being checked, and how things
    // stood as it was.
    struct Call
    {
        enum class What { Want, Need, Connected, Head, Bytes, Ended, Refused, Decoded, Wake, NetworkBack };
        enum class Fault { Passing, Slow, Verdict };
        struct Failure
        {
            Answer answer;
            Fault fault;
        };
        What what = What::Wake;
        AnswerId answer = 0;
        Answer told{};  // the answer it was told of, as the simulation had it
        bool whole = false;                          // of an end
        const QList<MapTileId> *wanted = nullptr;    // of a want
        bool awayBefore = false;
        bool silentAwayBefore = false;
        bool lookedAgain = false;  // a view after none, or the network back
        qsizetype outBefore = 0;
        // The most the patience of any answer may be in this call, as
        // stated.
        qint64 patienceMost = 0;
        double turnMost = 0;
        const MapTileSchedule::Actions *actions = nullptr;
        // The answers given to a tile on screen so far, and the rate of the
        // last (0 for one that stopped).
        bool takeover = false;
        double lastVictimRate = -1;
        std::vector<Failure> failures{};
    };
    // The link as the schedule of the map now has seen it, kept as it keeps
    // it: the largest arrival of those of the last two deadlines, their
    // times, the rates of tiles that came whole, the latest ask and arrival.
    struct LinkSeen
    {
        std::deque<std::pair<qint64, qint64>> largest;
        std::deque<qint64> arrivals;
        std::deque<std::pair<qint64, double>> rates;
        qint64 lastAskMs = -1;
        qint64 lastCameMs = -1;
        bool any = false;
        mutable std::pair<qint64, std::size_t> fastestAt{-1, 0};  // the time and rates the fastest is of
        mutable double fastest = 0;
    };
    struct LinkMemory
    {
        qint64 seenAtMs = -1;
        double bytesPerMs = 0;
        double arrivalBytes = 0;
    };
    struct Channel
    {
        int lane = 0;
        AnswerId answer = 0;  // 0: idle
        qint64 idleSinceMs = 0;
        qint64 requestBytes = 0;  // of the request in hand, at the server
    };
    struct Waiting
    {
        qint64 sinceMs;
        qint64 wireBefore;    // bytes the link had carried by then
        qint64 wastedBefore;  // of those, good answers the map threw away
        qint64 idleBefore;    // how long the link had carried nothing by then
    };
    // A tile the server does not serve, as its requests went.
    struct Failing
    {
        Kind kind = Kind::Good;
        int failures = 0;  // in a row
        qint64 lastFailAtMs = -1;
        qint64 lastFailAskedAtMs = -1;  // when the request that failed was asked
        bool lastFailAlone = false;  // while the server answered a request asked as late
        // The map took the server for away since it first failed: what it
        // keeps of the tile's failures is no longer what the tile did.
        bool awaySince = false;
        qint64 pauseMs = 0;  // the least it waits after it
        qint64 lastAskAtMs = -1;
        qint64 inViewSinceMs = -1;  // -1: not in view
    };
    enum class ServerEvent { Start, Write };

    double uniform(double from, double to) { return std::uniform_real_distribution<double>(from, to)(m_random); }
    bool chance(double p) { return uniform(0, 1) < p; }
    qint64 logUniform(qint64 from, qint64 to);
    void drawServer();
    void drawPerson();
    void tell(const QString &what) const;
    void fail(const QString &what);

    void act(const Step &step);
    void startWaits();
    [[nodiscard]] qint64 allowed(const Waiting &waiting, qint64 untilMs) const;
    void apply(const MapTileSchedule::Actions &actions);
    void send(const MapTileSchedule::Ask &ask);
    void letGo(AnswerId id, MapTileSchedule::Why why);
    void noteFailure(const Answer &answer);
    void checkAwayCost();
    void checkStanding(const MapTileId &asked);
    void finalChecks();
    void outageEdge(qint64 atMs);
    void serve(qint64 nowMs, AnswerId id);
    void serverEvent(qint64 nowMs, AnswerId id, ServerEvent what);
    void came(AnswerId id, qint64 bytes);
    void whole(AnswerId id);
    void connectionLost(Connection connection);
    // Answers on the lane, those that lent their places aside; those that did.
    [[nodiscard]] int channelsOn(int lane) const;
    [[nodiscard]] int lentOn(int lane) const;
    // Since when its connection carried nothing for it.
    [[nodiscard]] static qint64 silentSince(const Answer &answer);
    // The answer that may lend its place to a tile on screen, as stated.
    [[nodiscard]] std::optional<AnswerId> lender() const;
    void trackFailing();
    void checkAskedAgain();
    void checkPause(const MapTileId &tile);
    // The connection of the answer is made (or was kept alive): the
    // schedule hears of it.
    void connectionMade(AnswerId id);

    // The schedule told something by tell(); what it answers is carried
    // out and checked against the rules its header states.
    void told(Call call, const std::function<MapTileSchedule::Actions()> &tell);
    void bytesTold(AnswerId id, qint64 count);
    [[nodiscard]] LinkMemory linkMemory() const;
    // The longest a turn of the link may be now, as stated: the answers out
    // times the largest arrival lately, over the fastest a tile came or what
    // the memory says the link brings; 0 while the link is silent, infinite
    // when nothing bounds it.
    [[nodiscard]] double turnMost(qsizetype out, const LinkMemory &before, const LinkMemory &after, bool asks) const;
    // The most any answer's patience may be now, as stated: thirty turns, or
    // half as long again as any silence of late, or the time TCP backs a
    // connection off where thirty turns are past a deadline, while the link
    // serves; what answers let go may still hold it; missingPauseMs at most.
    [[nodiscard]] qint64 patienceMost(double turn);
    [[nodiscard]] double fastestSeen() const;
    [[nodiscard]] qint64 longestSilence();
    void noteSilenceOf(const Answer &answer);
    [[nodiscard]] static double rateOf(const Answer &answer, qint64 nowMs);
    // Its bytes came in bits smaller than any TCP segment, on average.
    [[nodiscard]] static bool comesInBits(const Answer &answer)
    {
        return answer.arrivals > 0 && double(answer.body) / double(answer.arrivals) < 536;
    }
    [[nodiscard]] bool carriesTile(const Answer &answer) const;
    // TCP's recovery as the schedule's header states it: the connection's
    // time-out doubled for each of its tries, at most two minutes a try.
    [[nodiscard]] static qint64 statedRecovery(qint64 rtoMs);
    [[nodiscard]] bool isPage(const Answer &answer) const { return answer.headTold && answer.status != 200; }
    [[nodiscard]] const QString &addressOfTile(const MapTileId &tile);
    [[nodiscard]] MapTileMemory::TileState standingOf(const MapTileId &tile);
    // Whether the tile waits for a connection of the schedule: needed, not
    // asked for, not paused, and (its server away) never tried.
    [[nodiscard]] bool waitsForConnection(const MapTileId &tile, bool away, const QVarLengthArray<MapTileId, 32> &asked);
    // The tiles with a request out (not a failure's page).
    [[nodiscard]] QVarLengthArray<MapTileId, 32> askedTiles() const;
    [[nodiscard]] static int statedFailuresForAway(const QList<bool> &lately);
    void checkLetGo(AnswerId id, const Answer &answer, MapTileSchedule::Why why);
    void checkAfter(const Call &call, const MapTileSchedule::Actions &actions);
    void checkFailures(const Call &call);
    void checkAway(const Call &call, const MapTileSchedule::Actions &actions);
    void checkProbes(const Call &call, const MapTileSchedule::Actions &actions);
    void checkQueue(const Call &call, const MapTileSchedule::Actions &actions);
    void checkSettled();

    // The link's listener.
    void connected(Connection connection, qint64 nowMs) override;
    void clientTimedOut(Connection connection, qint64 nowMs) override;
    void failedToConnect(Connection connection, qint64 nowMs) override;
    void serverReceived(Connection connection, qint64 nowMs, qint64 bytes) override;
    void clientReceived(Connection connection, qint64 nowMs, qint64 bytes) override;
    void clientReset(Connection connection, qint64 nowMs) override;

    quint64 m_seed;
    bool m_telling;
    std::mt19937_64 m_random;
    Server m_server;
    std::vector<Step> m_steps;
    qint64 m_endMs = 0;

    MapTileMemory m_memory;
    std::unique_ptr<MapTileSchedule> m_schedule;
    std::unique_ptr<TcpLinkModel> m_link;
    qint64 m_nowMs = 0;
    qint64 m_wakeAtMs = -1;
    std::map<AnswerId, Answer> m_answers;
    std::map<Connection, Channel> m_channels;
    std::multimap<qint64, std::pair<AnswerId, ServerEvent>> m_serverEvents;
    QSet<MapTileId> m_had;
    QSet<MapTileId> m_askedEver;
    QHash<MapTileId, qint64> m_failedAt;  // the last failure of each
    QHash<MapTileId, Failing> m_failing;
    // Requests the server answered (a tile, or its verdict on one): when
    // each was asked, and when its answer came, the latest last.
    std::vector<std::pair<qint64, qint64>> m_answered;
    View m_view;
    QHash<MapTileId, Waiting> m_waiting;
    QHash<MapTileId, qint64> m_missingToldMs;
    qint64 m_tricklingInView = 0;
    qint64 m_awayFromMs = -1;
    qint64 m_asksWhileAway = 0;
    qint64 m_personWhileAway = 0;
    qint64 m_lastAwayAtMs = -1;
    qint64 m_lastBytesAtMs = -1;  // of any answer
    bool m_lastFailureHadStatus = false;
    int m_longSilencesCut = 0;  // of an honest link  // while the map had the server away, the latest time
    // Of the checks of the stated rules.
    Call *m_call = nullptr;
    LinkSeen m_seen;
    std::deque<std::pair<qint64, qint64>> m_silences;  // (at, silence), the longest since after each
    qint64 m_mostRtoMs = -1;  // the longest time-out any connection was made with
    // Asked on connections kept alive: told as made once the call that asked is over.
    std::deque<AnswerId> m_pendingConnected;
    bool m_wantsTiles = false;  // the schedule's map wants tiles
    QHash<MapTileId, QString> m_addresses;
    bool m_decoding = false;
    bool m_unsettled = false;  // the schedule was told something since it was last checked at rest
    MapTileId m_decodingTile;
    QHash<MapTileId, int> m_faultsSince;  // of each tile, since it last came
    struct LastFailure
    {
        qint64 askedAtMs;
        qint64 atMs;
        bool stopped;  // its tile's bytes came, then stopped
        int status;    // of its head; 0 when none came
    };
    QHash<MapTileId, LastFailure> m_lastFailure;
    QList<MapTileId> m_cameLately;  // the latest last
    int m_probesOut = 0;
    qint64 m_probeOutSinceMs = -1;
    qint64 m_probeDueAtMs = -1;
    qint64 m_wasted = 0;
    Figures m_figures;
    QString m_failure;
};
