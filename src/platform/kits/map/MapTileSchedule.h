#pragma once

#include "platform/kits/map/MapTileId.h"
#include "platform/kits/map/MapTileMemory.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

// When one map asks its tile server for which tile, and when it lets an
// answer go: the map's rules in one place, with no network and no clock of
// its own. It is told what happens (the tiles wanted, a request's
// connection, an answer's head, what its connection carried, its end, the
// time) and answers with what to do (ask, let go, wake at);
// MapTileLoader is its Qt side. What it learns of tiles and servers goes
// into a MapTileMemory that every map shares.
//
// Each request goes out at once, on a lane of connections of its own (a
// lane holds connectionsPerLane): the schedule never asks more than its
// lanes hold, so no request waits for a connection, and it decides which
// tile goes next.
//
// - The queue. Tiles on screen go first, then those about to be; of each,
//   a tile never yet failed before one asked again, and one whose answer
//   was too slow last.
// - Silence is TCP's to end. A request whose connection is still being
//   made waits on TCP's handshake, and an answer that has begun (its final
//   head came) on TCP's retransmissions, however long they keep it silent:
//   neither is let go for its silence, but for an answer silent longer
//   than TCP keeps any connection silent (tcpGiveUpMs, some fifteen
//   minutes): its server stopped, and it fails in passing. What the connection
//   reports ends it: refused, reset, never made, given up by TCP (its
//   keep-alive probes unanswered). Only an answer that has not begun on a
//   connection made is judged by a clock: the server has the request, or
//   TCP is resending it or the answer's first segment. It may stay silent
//   for the deadline, for TCP's retransmissions of that segment
//   (tcpRecovery() of the connection's time-out), and for the most patience
//   the link called for (below) since its request went out, whichever is
//   longest; past that it is no answer. An interim head (103 Early Hints)
//   is the server answering, though the answer begins only with its final
//   head: from it the answer may stay silent as long as one just
//   connected. A redirect followed is a request anew: its patience starts
//   anew once its connection is made or taken (the making waits out the
//   patience of the last).
// - The link's patience. A link shared by many connections serves each a
//   segment now and then, seconds apart at a few KB/s, and TCP's losses
//   and time-outs leave one silent for many such turns while the others
//   come. So while the link serves the server's answers (it brought or
//   was asked something within four turns), the patience is thirty turns,
//   or half as long again as any answer of the server stayed silent and
//   came on while the others came, whichever is longer, missingPauseMs at
//   most: a turn is the answers out times the size their bytes come in,
//   over what the link can bring (the most the server's answers brought
//   together lately, or one alone, as any map saw it). On loopback a turn
//   is a moment. Where the link plainly serves by turns (thirty of them
//   past a deadline, once it brought a few arrivals for each answer out),
//   the patience is a minute and a half at least: a link that drops what
//   it cannot hold has TCP back a connection off, doubling, for each
//   retransmission or handshake lost.
// - Slowness that is the server's. An answer whose bytes come in bits
//   smaller than any TCP segment (under 536 bytes an arrival, on average)
//   is written so by its server: one of those that brought fewer than
//   minimumBytesPerSecond over a deadline since it began, its bytes still
//   coming, trickles, and is let go. A share of a slow link comes a
//   segment at a time, and is never taken for a trickle.
// - The status speaks first. Only a 200 brings a tile. A 5xx, 408 or 429
//   is a failure that passes, whatever page comes with it; any other status
//   is the server's verdict on the tile, asked for again only after
//   missingPauseMs. The page is never read; a short one is let come for a
//   moment so that its connection serves the next tile, else it is let go.
// - A tile that fails while its server answers others (the server answered
//   what was asked as late, or others came on well after its answer
//   stopped) fails alone: it waits the retry pause, twice as long with
//   each further fault of its own, whatever its server does. One that
//   fails with nothing else answered waits two retry pauses at most: the
//   server may be the one failing.
// - A server is away only while it answers nothing: tiles failed with
//   nothing asked as late answered, none of them known to fail alone, as
//   many in a row as would be unlikely by how often its tiles failed while
//   it answered, and nothing asked of it is still to come. Those failures
//   are then the server's, not the tiles'; none is a silence of its own
//   clock shorter than TCP's, so a server that answers is never away.
//   While it is away, tiles never tried are still asked for; the others
//   wait for its probe: a tile it sent lately first, a retry pause after it
//   went away, then every two; a few tiles at once when the map is shown
//   again or the network is back. When it answers anything (any status,
//   where it went away in silence), the view is asked for at once, and
//   requests asked into its silence whose connections are still not made
//   are asked again.
// - What a tile on screen waits on. A tile on screen that finds every
//   connection of its lanes taken is given the place of the answer whose
//   connection has carried nothing for it longest, a deadline at least
//   (since its last bytes, its connection's making, or its asking): a
//   silent connection carries nothing, so the link serves the tile beside
//   it, and the answer is kept for TCP to end. It no longer counts among
//   its lane's, and a lane lends no more places than it holds. Else the
//   tile is given the connection of an answer that comes in bits far slower
//   than the server can be, while the link has room (what the answers
//   bring together, and those let go lately may still bring, is under half
//   of what the server can bring, and most answers out still come): one
//   whose bytes still come, once they have come a quarter of a deadline,
//   at under a thirty-second of the fastest answer of the last minute; the
//   answer of a tile too slow before, once out an eighth of one, while it
//   is slow beside the others; one about to end never. A tile too slow
//   before takes only an answer that has had a deadline of its own. When
//   no answer is plainly so and every connection has brought bytes over
//   the span judged (a quarter of a deadline, or two turns), what they
//   bring together tells a slow link from a server that trickles: where
//   the link has room, each answer comes at a rate of its own; else, unless
//   what was let go lately may still fill it, the tiles waiting go on a
//   lane of their own, the experiment's, and the total is looked at again
//   after the longer of a quarter deadline and four turns, beside how many
//   answers carried bytes (too few more tell nothing; with no room on that
//   lane, the last verdict stands). A link that every connection shares
//   brings no more for more answers, and its answers are left to end:
//   nothing of an honest slow link is let go. A server that sends each
//   answer at a rate of its own has its slow answers (far below the
//   fastest, or all, where all are about as slow) give way to the tiles
//   waiting, each after a quarter of a deadline, so the good tiles among
//   them come. An answer silent is TCP's, and gives way to none.
class MapTileSchedule
{
public:
    struct Settings
    {
        qint64 deadlineMs = 20000;
        qint64 retryPauseMs = 15000;
        qint64 missingPauseMs = 10 * 60 * 1000;
        // Lanes of tiles; one more is the experiment's.
        int lanes = 2;
        int connectionsPerLane = 6;
        int minimumBytesPerSecond = 32;
        // All a tile may have, for an answer that does not say its length.
        qint64 maximumTileBytes = 2 * 1024 * 1024;
        // A failure's page up to this long is let come, briefly.
        qint64 shortPageBytes = 64 * 1024;
    };

    // TCP waits twice as long for each retransmission of a segment lost,
    // from the connection's time-out, at most this long a try (Linux's
    // TCP_RTO_MAX).
    static constexpr qint64 longestRetransmissionWaitMs = 120'000;
    // The tries of an answer's first segment that an answer not begun is
    // waited for: its server may have sent it, and TCP be resending it.
    static constexpr int firstSegmentTries = 5;
    // The longest TCP keeps a connection silent by its retransmissions
    // before it gives the connection up: Linux's tcp_retries2 (15)
    // reckoned from its least time-out, 200 ms doubled up to 120 s a try.
    static constexpr qint64 tcpGiveUpMs = 1023 * 200 + 6 * 120'000;

    using AnswerId = quint64;
    struct Ask
    {
        AnswerId answer;
        MapTileId tile;
        int lane;
        bool urgent;  // on screen
        // The silent answer whose place on the lane it took, which is kept;
        // 0 for none.
        AnswerId lentBy = 0;
    };
    enum class Why {
        NoLongerWanted,
        NoAnswer,       // not begun on its connection within its patience
        Stalled,        // begun, then silent longer than TCP keeps any connection so
        Trickled,
        HeldUp,         // gave way to a tile on screen
        PageNotAtOnce,  // a failure's page that did not come at once, or is long
        AskedAgain,     // asked of a server away, now back, and not connected yet
    };
    struct LetGo
    {
        AnswerId answer;
        Why why;
    };
    enum class News { ServerAway, ServerBack };
    struct Actions
    {
        QList<Ask> asks;
        QList<LetGo> letGo;
        QList<News> news;
        int failures = 0;      // requests that brought no tile
        qint64 wakeAtMs = -1;  // wake() then; -1 when nothing is waited for
    };

    MapTileSchedule(MapTileMemory &memory, QString host, std::function<QString(const MapTileId &)> address,
                    const Settings &settings);

    [[nodiscard]] const Settings &settings() const { return m_settings; }
    void setRetryPause(qint64 ms) { m_settings.retryPauseMs = std::max<qint64>(ms, 1); }
    void setDeadline(qint64 ms) { m_settings.deadlineMs = std::max<qint64>(ms, 1); }

    // The tiles wanted now, most wanted first; the first urgentCount are on
    // screen. Answers for tiles no longer wanted are let go.
    Actions want(qint64 nowMs, const QList<MapTileId> &tiles, int urgentCount);
    // Wanted tiles are not to be had but from the server.
    Actions need(qint64 nowMs, const QList<MapTileId> &tiles);
    // The answer's final status (a redirect followed, or an interim status,
    // is none) and the length it announced (-1 when it did not).
    Actions head(qint64 nowMs, AnswerId answer, int status, qint64 announced);
    // An interim head came for the answer (103 Early Hints): the server has
    // its request and answers. Its final head is still to come.
    Actions interim(qint64 nowMs, AnswerId answer);
    // The answer's connection is made (or one kept alive taken): its
    // request goes out; told again for each redirect followed. rtoMs:
    // TCP's retransmission time-out on it then, -1 where TCP does not say.
    Actions connected(qint64 nowMs, AnswerId answer, qint64 rtoMs);
    // Its connection carried more for the answer (head, framing or body);
    // what to do changes only as time passes. Bytes before its final head
    // (a head that comes slowly, interim heads) do not begin it.
    void bytes(qint64 nowMs, AnswerId answer, qint64 count);
    // The answer ended: whole, or cut off (or never begun) by a failure of
    // the connection. A 200 ended whole is to be decoded.
    Actions ended(qint64 nowMs, AnswerId answer, bool whole);
    // The answer is the server's fault and was let go: the server would
    // most likely send the same, so the tile waits missingPauseMs.
    Actions refused(qint64 nowMs, AnswerId answer);
    // What became of a 200 ended whole.
    enum class Decode {
        Usable,
        // No picture a tile can be: the server's verdict, as refused().
        Refused,
        // A picture cut short in an answer whose end may have been the
        // network's (no length announced, ended by the connection's end):
        // a failure that passes, as an answer cut off is.
        CutShort,
    };
    Actions decoded(qint64 nowMs, const MapTileId &tile, Decode decode);
    Actions wake(qint64 nowMs);
    // The system says its network is back.
    Actions networkBack(qint64 nowMs);

    // Whether the tile is needed, asked for or being decoded.
    [[nodiscard]] bool holds(const MapTileId &tile) const;
    // Tiles asked for or being decoded.
    [[nodiscard]] int pendingCount() const;
    [[nodiscard]] bool isServerAway() const;
    [[nodiscard]] std::optional<MapTileId> tileOf(AnswerId answer) const;
    // The patience an answer not begun called for as its request went out
    // on its connection (see linkPatience() and tcpRecovery()): it is let
    // go silent no sooner than that, nor than the deadline, from its
    // connection's making. -1 for one begun, or not followed.
    [[nodiscard]] qint64 patienceOf(AnswerId answer) const;
    // How long TCP may keep an answer's first segment coming, resent
    // firstSegmentTries times from the connection's time-out rtoMs, each
    // wait twice the last and two minutes at most; 0 when rtoMs is not
    // known.
    [[nodiscard]] static qint64 tcpRecovery(qint64 rtoMs);
    [[nodiscard]] bool isUrgent(const MapTileId &tile) const;

private:
    struct Arrival
    {
        qint64 atMs;
        qint64 bytes;  // of the answer by then
    };
    struct Answer
    {
        MapTileId tile;
        int lane = 0;
        bool urgent = false;
        bool probe = false;
        qint64 askedAtMs = 0;
        // Its connection made (-1 before): its request went out then.
        qint64 connectedAtMs = -1;
        qint64 rtoMs = -1;  // TCP's retransmission time-out on it then
        // Its final head came.
        bool began = false;
        qint64 beganAtMs = 0;
        int status = 0;  // of its head, once it came
        qint64 announced = -1;
        qint64 received = 0;
        int arrivalCount = 0;
        qint64 lastBytesAtMs = 0;
        // How long it may stay silent not begun on its connection (see
        // patienceOf()).
        qint64 patienceMs = 0;
        std::deque<Arrival> arrivals;  // of the last deadline, and the one before; one a millisecond
        // Its status has spoken: only its short page is still let come.
        qint64 pageUntilMs = -1;
        // Seen far slower than the server can be.
        bool slowSeen = false;
        // Its place on its lane was given to a tile on screen as it was
        // silent: it no longer counts among the lane's.
        bool lent = false;
        // Its status was a 200, and its tile's bytes come.
        [[nodiscard]] bool carriesTile() const { return began && status == 200 && pageUntilMs < 0; }
    };
    enum class Link { Unknown, Shared, PerAnswer };

    Actions finish(qint64 nowMs);
    void judge(qint64 nowMs);
    void judgeExperiment(qint64 nowMs);
    void conclude(qint64 nowMs, Link link);
    // The most the server's answers brought together over a span lately
    // (bytes a millisecond).
    [[nodiscard]] double busiest(qint64 nowMs) const;
    void lookAtAway(qint64 nowMs);
    void askProbe(qint64 nowMs);
    void assign(qint64 nowMs, bool serverAway);
    void experiment(qint64 nowMs, const QList<MapTileId> &queued);
    struct Victim
    {
        double bytesPerMs;
        AnswerId answer;
        bool hadTurn;  // out a deadline
    };
    // The rates of the answers out (bytes a millisecond).
    struct Rates
    {
        double lowest = 0;
        double middle = 0;
        double highest = 0;
        // Slow beside the others: far below the fastest, or all about as
        // slow as one another, none plainly a tile the server serves.
        [[nodiscard]] bool slowBeside(double bytesPerMs) const
        {
            return bytesPerMs * 4 < highest || highest < 4 * lowest;
        }
    };
    [[nodiscard]] Rates ratesOut(qint64 nowMs) const;
    // The answers that give way to a tile on screen, slowest first.
    [[nodiscard]] QList<Victim> victims(qint64 nowMs) const;
    // The answers silent a deadline that may lend their places to a tile on
    // screen, the longest silent first.
    [[nodiscard]] QList<AnswerId> lenders(qint64 nowMs) const;
    // Since when the answer's connection carried nothing for it: its last
    // bytes, else its making, else its asking.
    [[nodiscard]] static qint64 silentSince(const Answer &answer);
    [[nodiscard]] QList<MapTileId> queue(qint64 nowMs) const;
    // The tiles needed, most wanted first.
    [[nodiscard]] QList<MapTileId> needed() const;
    // Never failed nor spoken on by the server, nor waiting for it.
    [[nodiscard]] bool isFresh(const MapTileId &tile, qint64 nowMs) const;
    [[nodiscard]] qint64 nextWake(qint64 nowMs) const;

    // The tile's address; a reference valid until the next call.
    [[nodiscard]] const QString &address(const MapTileId &tile) const;
    void ask(qint64 nowMs, const MapTileId &tile, int lane, bool probe, AnswerId lentBy = 0);
    void letGo(AnswerId answer, Why why);
    // Takes the answer out of those the schedule follows.
    Answer take(AnswerId answer);
    [[nodiscard]] bool asked(const MapTileId &tile) const;
    [[nodiscard]] int outOn(int lane) const;
    // What the memory keeps of the tile, as it stands at nowMs.
    [[nodiscard]] MapTileMemory::TileState standingOf(const MapTileId &tile, qint64 nowMs) const;
    // Whether a lane of the tiles has a connection free.
    [[nodiscard]] bool hasRoom() const;

    // How many tiles must fail with nothing answered before the server is
    // taken for away.
    [[nodiscard]] static qsizetype failuresForAway(const MapTileMemory::Host &host);
    void noteOutcome(bool failed);
    // The server answered something: it is not away (any more).
    void answered(qint64 nowMs, const Answer &answer);
    // The same, by no outcome of the request: the server has it.
    void heard(qint64 nowMs, const Answer &answer);
    // The answer's tile failed in passing (no answer, a 5xx, 408 or 429, an
    // answer cut off or stalled).
    void failedInPassing(qint64 nowMs, const Answer &answer);
    // Whether answers coming as this one stopped came on well after it.
    [[nodiscard]] bool cameOnAfter(const Answer &stopped) const;
    void faulted(qint64 nowMs, const MapTileId &tile, MapTileMemory::Fault kind);
    void verdict(qint64 nowMs, const MapTileId &tile);
    void probeNow(qint64 nowMs);

    // Bytes a millisecond of the answer over its last deadline, or since its
    // head came when that is sooner.
    [[nodiscard]] double rate(const Answer &answer, qint64 nowMs) const;
    [[nodiscard]] double msToDone(const Answer &answer, qint64 nowMs) const;
    // The fastest an answer of the server came lately (bytes a millisecond), 0 when none did.
    [[nodiscard]] double fastest(qint64 nowMs) const;
    void noteRate(qint64 nowMs, double bytesPerMs, double arrivalBytes);
    // Bytes a millisecond the server brought over [fromMs, toMs).
    [[nodiscard]] double totalRate(qint64 fromMs, qint64 toMs) const;
    // The time the link takes to bring each answer out one more arrival of
    // the size they come in, at the rate they came together over the last
    // deadline; 0 while nothing came.
    [[nodiscard]] double turnMs(qint64 nowMs) const;
    // What the link brought, bytes a millisecond, over the time it brought
    // them in the last deadline (its idle spells left out).
    [[nodiscard]] double busyRate(qint64 nowMs) const;
    // How long an answer that falls silent now may stay so while the link
    // serves the others: many turns, and longer than any silence of its
    // answers that came on lately; 0 while the link brings nothing.
    [[nodiscard]] qint64 linkPatience(qint64 nowMs) const;
    // Whether the server's bytes kept coming from fromMs to now, no gap a
    // quarter of a deadline or four turns long.
    [[nodiscard]] bool broughtThroughout(qint64 fromMs, qint64 nowMs) const;
    // Silent since sinceMs with the given patience and at least floorMs:
    // stopped.
    [[nodiscard]] static bool quietFor(qint64 nowMs, qint64 sinceMs, qint64 patienceMs, qint64 floorMs)
    {
        return nowMs - sinceMs >= std::max(patienceMs, floorMs);
    }
    // How recent an answer's last bytes are while they still come: a turn
    // or two of the link, and at least a sixteenth of a deadline.
    [[nodiscard]] qint64 stillComing(qint64 nowMs) const;
    // Whether the answer's bytes come in bits, smaller than any TCP
    // segment: a trickle's, not a share of a link that brings a segment at
    // a time.
    [[nodiscard]] bool comesInBits(const Answer &answer) const;
    // The span over which what the link brings is judged: long enough for
    // a few turns of every answer.
    [[nodiscard]] qint64 judgingSpan(qint64 nowMs) const;
    // What the server's answers bring together is well under what it can
    // bring: the link has room, and slowness is the server's.
    [[nodiscard]] bool linkHasRoom(qint64 nowMs) const;
    // Bytes a millisecond of the answers let go over the last span that the
    // link may still be carrying.
    [[nodiscard]] double letGoLately(qint64 nowMs, qint64 spanMs) const;
    // An answer's silence since sinceMs ended: kept when the link brought
    // the others' bytes all through it, as what the link may keep an answer
    // waiting.
    void noteSilence(qint64 nowMs, qint64 sinceMs);
    // Counts the answers carrying a tile's bytes up to nowMs; called first
    // by every entry told the time.
    void account(qint64 nowMs);
    // How many answers carried a tile's bytes over [fromMs, toMs), on average.
    [[nodiscard]] double flowing(qint64 fromMs, qint64 toMs) const;

    MapTileMemory &m_memory;
    QString m_host;
    std::function<QString(const MapTileId &)> m_address;
    Settings m_settings;

    QList<MapTileId> m_wanted;
    QHash<MapTileId, qsizetype> m_wantedAt;
    QHash<MapTileId, QString> m_addresses;  // of the tiles wanted
    mutable QString m_otherAddress;
    mutable QHash<MapTileId, MapTileMemory::TileState> m_standings;
    mutable quint64 m_standingsOf = ~quint64(0);  // the memory's generation they are of
    QHash<MapTileId, AnswerId> m_askedFor;  // answers that still hold their tile
    int m_urgentCount = 0;
    QSet<MapTileId> m_needed;
    // Tiles being decoded, with the answers that brought them.
    QHash<MapTileId, Answer> m_decoding;
    QMap<AnswerId, Answer> m_answers;  // in the order asked, so that ties fall alike each run
    QHash<int, int> m_outOnLane;   // answers out on each lane, those lent their places aside
    QHash<int, int> m_lentOnLane;  // answers on each lane that lent their places
    AnswerId m_nextAnswer = 1;

    struct Sample
    {
        qint64 atMs;
        double bytesPerMs;
        double arrivalBytes;  // the size its bytes came in
    };
    std::deque<Sample> m_rates;
    // The server's bytes as they came, over the last two deadlines, with
    // the bytes and arrivals counted up to each: one for each millisecond
    // that brought any, with the bytes and arrivals before its first.
    struct Came
    {
        qint64 atMs;
        qint64 bytesBefore;
        qint64 arrivalsBefore;
    };
    std::deque<Came> m_arrivals;
    // How many arrivals those hold.
    [[nodiscard]] qint64 arrivalsKept() const
    {
        return m_arrivals.empty() ? 0 : m_arrivalsCame - m_arrivals.front().arrivalsBefore;
    }
    // The last arrivals one by one, with the bytes before each, for the
    // link's busy rate.
    static constexpr qsizetype lastArrivalsKept = 128;
    std::deque<std::pair<qint64, qint64>> m_lastArrivals;
    qint64 m_lastAskAtMs = -1;
    qint64 m_outSinceMs = 0;  // since when answers have been out without a break
    qint64 m_bytesCame = 0;
    mutable std::pair<qint64, qint64> m_busyRateAt{-1, -1};  // the time and arrivals it is of
    mutable double m_busyRate = 0;
    qint64 m_arrivalsCame = 0;
    // The rates of answers let go while they came, as they were let go: the
    // link may carry what they had under way for a while yet, unseen.
    std::deque<std::pair<qint64, double>> m_letGoRates;

    std::deque<std::pair<qint64, double>> m_totals;
    Link m_link = Link::Unknown;
    qint64 m_linkKnownUntilMs = 0;
    qint64 m_experimentAtMs = -1;
    qint64 m_experimentSpanMs = 0;
    double m_experimentBefore = 0;
    double m_experimentFlowing = 0;  // answers carrying bytes before it
    // Answer-milliseconds of bytes carried, over the last two deadlines.
    double m_answerMs = 0;
    qint64 m_accountedToMs = 0;
    std::deque<std::pair<qint64, double>> m_answerMsAt;

    Actions m_out;
};
