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
// its own. It is told what happens (the tiles wanted, an answer's head, its
// bytes, its end, the time) and answers with what to do (ask, let go, wake
// at); MapTileLoader is its Qt side. What it learns of tiles and servers
// goes into a MapTileMemory that every map shares.
//
// Each request goes out at once, on a lane of connections of its own (a
// lane being one network manager, which opens connectionsPerLane to a
// host): the schedule never asks more than its lanes hold, so no request
// waits in Qt's queue, and it decides which tile goes next.
//
// - The queue. Tiles on screen go first, then those about to be; of each,
//   a tile never yet failed before one asked again, and one whose answer
//   was too slow last.
// - Each answer is judged by how its bytes come, from when it was asked
//   for: one not begun within the deadline is no answer; one whose bytes
//   stop for a deadline has stalled; one whose bytes still come, fewer
//   than minimumBytesPerSecond over a deadline since its head, trickles.
//   Each is let go. An interim head (103 Early Hints) is the server
//   answering, though the answer begins only with its final head: from it
//   the answer may stay silent as long as one just asked.
// - A request asked again another way at once, for Qt cannot read past its
//   interim head, is a new request, judged from then, on a link that may
//   still carry, unseen, what the server sent behind the head: as for
//   answers let go as they came (below), for the patience the link calls
//   for, a deadline at most, and a deadline while it calls for none yet.
//   The requests asked meanwhile are given their deadline past that.
// - Silence is judged against what the link gives each of its
//   connections. A link shared by many connections serves each a segment
//   now and then, seconds apart at a few KB/s, and TCP's losses and
//   time-outs leave one silent for many such turns while the others come.
//   So while the link serves the server's answers (it brought or was asked
//   something within four turns), an answer may stay silent, unbegun or
//   begun, for thirty turns, or half as long again as any answer of the
//   server stayed silent and came on while the others came, whichever is
//   longer, missingPauseMs at most (the patience): a turn is the answers
//   out times the size their
//   bytes come in, over what the link can bring (the most the server's
//   answers brought together lately, or one alone, as any map saw it). The
//   patience an answer's silence called for as it began holds for it,
//   and answers let go as they came leave the link busy, unseen, for the
//   patience it called for, a deadline at most. The deadline, and for a
//   tile waiting a quarter of it, are the least. On loopback a turn is a
//   moment: those alone count. Where the link plainly serves by turns
//   (thirty of them past a deadline, once it brought a few arrivals for
//   each answer out), the patience is a minute and a half at least: a
//   link that drops what it cannot hold has TCP back a connection off,
//   doubling, for each retransmission or handshake lost.
// - A request still unanswered when one asked well after it is answered
//   went out into a silence that has ended, and is asked again: but only
//   where the link did go silent meanwhile. While it brought the others'
//   bytes all along, that connection is waiting out TCP, and is left to.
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
//   are then the server's, not the tiles'. While it is away, tiles never
//   tried are still asked for; the others wait for its probe: a tile it
//   sent lately first, a retry pause after it went away, then every two;
//   a few tiles at once when the map is shown again or the network is
//   back. When it answers anything (any status, where it went away in
//   silence), the view is asked for at once, and requests that went out
//   into its silence are asked again.
// - What a tile on screen waits on is bounded. A tile on screen that finds
//   every connection taken is given one whose answer is far slower than
//   the server can be, while the link has room (what the answers bring
//   together, and those let go lately may still bring, is under half of
//   what the server can bring, and most answers out still come): one
//   whose bytes still come, once they have come a quarter of a deadline,
//   at under a thirty-second of the fastest answer of the last minute; the
//   answer of a tile too slow before, once out an eighth of one, while it
//   is slow beside the others; one about to end never. One silent for
//   its patience, at least a quarter of a deadline, gives way as stalled.
//   A tile too slow before takes only an answer that has had a deadline of
//   its own. When no answer is plainly so and every connection has
//   brought bytes over the span judged (a quarter of a deadline, or two
//   turns), what they bring together tells a slow link from a server that
//   trickles: where the link has room, each answer comes at a rate of its
//   own; else, unless what was let go lately may still fill it, the tiles
//   waiting go on a lane of their own, the experiment's, and the total is
//   looked at again after the longer of a quarter deadline and four turns,
//   beside how many answers carried bytes (too few more tell nothing; with
//   no room on that lane, the last verdict stands). A link that every
//   connection shares brings no more for more answers, and its answers are
//   left to end: nothing of an honest slow link is thrown away. A server that
//   sends each answer at a rate of its own has its slow answers (far below
//   the fastest, or all, where all are about as slow) give way to the
//   tiles waiting, each after a quarter of a deadline, so the good tiles
//   among them come.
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

    using AnswerId = quint64;
    struct Ask
    {
        AnswerId answer;
        MapTileId tile;
        int lane;
        bool urgent;  // on screen
    };
    enum class Why {
        NoLongerWanted,
        NoAnswer,       // nothing came within the deadline
        Stalled,
        Trickled,
        HeldUp,         // gave way to a tile on screen
        PageNotAtOnce,  // a failure's page that did not come at once, or is long
        AskedAgain,     // asked of a server away, now back, and not answered yet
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
    // The answer, not begun, is asked for again another way at once (Qt
    // cannot read past an interim head), what the server sent behind the
    // head let go unseen: a new request.
    Actions askedAnew(qint64 nowMs, AnswerId answer);
    // More of the answer came; what to do changes only as time passes.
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
    // The patience the answer's silence called for as it began (see
    // linkPatience()): it is let go silent no sooner than that, nor than
    // the deadline. -1 for an answer not followed.
    [[nodiscard]] qint64 patienceOf(AnswerId answer) const;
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
        bool began = false;
        qint64 beganAtMs = 0;
        int status = 0;
        qint64 announced = -1;
        qint64 received = 0;
        int arrivalCount = 0;
        qint64 lastBytesAtMs = 0;
        // How long the link's sharing may keep it silent, judged as its
        // silence began (see linkPatience()).
        qint64 patienceMs = 0;
        std::deque<Arrival> arrivals;  // of the last deadline, and the one before; one a millisecond
        // Its status has spoken: only its short page is still let come.
        qint64 pageUntilMs = -1;
        // Seen far slower than the server can be.
        bool slowSeen = false;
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
        bool stopped;  // its bytes stopped coming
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
    [[nodiscard]] QList<MapTileId> queue(qint64 nowMs) const;
    // The tiles needed, most wanted first.
    [[nodiscard]] QList<MapTileId> needed() const;
    // Never failed nor spoken on by the server, nor waiting for it.
    [[nodiscard]] bool isFresh(const MapTileId &tile, qint64 nowMs) const;
    [[nodiscard]] qint64 nextWake(qint64 nowMs) const;

    // The tile's address; a reference valid until the next call.
    [[nodiscard]] const QString &address(const MapTileId &tile) const;
    void ask(qint64 nowMs, const MapTileId &tile, int lane, bool probe);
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
    QHash<int, int> m_outOnLane;  // answers out on each lane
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
