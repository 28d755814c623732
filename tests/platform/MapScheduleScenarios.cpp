#include "MapScheduleScenarios.h"

#include "platform/kits/map/MapTileMemory.h"
#include "platform/kits/map/MapTileSchedule.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using AnswerId = MapTileSchedule::AnswerId;
using Why = MapTileSchedule::Why;
using News = MapTileSchedule::News;

constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;
// A segment of a link of the usual path MTU, and a bit of a trickle.
constexpr qint64 segment = 1448;

const QString host = QStringLiteral("http://tiles.test");

QString addressOf(const MapTileId &tile)
{
    return QStringLiteral("http://tiles.test/%1/%2/%3.png").arg(tile.z).arg(tile.x).arg(tile.y);
}

QString nameOf(const MapTileId &tile)
{
    return QStringLiteral("%1/%2/%3").arg(tile.z).arg(tile.x).arg(tile.y);
}

const char *nameOf(Why why)
{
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

MapTileId tileAt(int x)
{
    return MapTileId{15, x, 1};
}

QList<MapTileId> tilesAt(int from, int count)
{
    QList<MapTileId> tiles;
    for (int i = 0; i < count; ++i)
        tiles.append(tileAt(from + i));
    return tiles;
}

// The schedule told what happens at the times a scenario says, woken when
// it asks to be, with all it answered kept.
class Drive
{
public:
    explicit Drive(const MapTileSchedule::Settings &settings = {})
        : schedule(std::make_unique<MapTileSchedule>(memory, host, addressOf, settings))
    {
    }

    struct Asked
    {
        qint64 atMs;
        MapTileSchedule::Ask ask;
    };
    struct Gone
    {
        qint64 atMs;
        AnswerId answer;
        MapTileId tile;
        Why why;
    };

    MapTileMemory memory;
    std::unique_ptr<MapTileSchedule> schedule;
    // Each request's connection is made as it is asked, with this time-out
    // (loopback's), unless a scenario makes them itself.
    bool connectAtOnce = true;
    qint64 rtoMs = 200;
    qint64 now = 0;
    qint64 wakeAt = -1;
    std::vector<Asked> asked;
    std::vector<Gone> gone;
    std::vector<std::pair<qint64, News>> news;
    QHash<AnswerId, MapTileId> tiles;
    QSet<AnswerId> over;  // let go or ended
    QStringList failures;

    [[nodiscard]] const MapTileSchedule::Settings &settings() const { return schedule->settings(); }
    // The map closed (its answers let go) and another opened, on the same
    // memory.
    void newMap()
    {
        take(schedule->want(now, {}, 0));
        schedule = std::make_unique<MapTileSchedule>(memory, host, addressOf, settings());
        wakeAt = -1;
        // The new schedule numbers its answers anew.
        asked.clear();
        over.clear();
        tiles.clear();
    }

    void take(const MapTileSchedule::Actions &actions)
    {
        for (const MapTileSchedule::LetGo &letGo : actions.letGo) {
            gone.push_back(Gone{now, letGo.answer, tiles.value(letGo.answer), letGo.why});
            over.insert(letGo.answer);
        }
        for (const News told : actions.news)
            news.emplace_back(now, told);
        for (const MapTileSchedule::Ask &ask : actions.asks) {
            asked.push_back(Asked{now, ask});
            tiles.insert(ask.answer, ask.tile);
        }
        wakeAt = actions.wakeAtMs;
        if (connectAtOnce) {
            for (const MapTileSchedule::Ask &ask : actions.asks)
                connect(ask.answer, rtoMs);
        }
    }
    void connect(AnswerId id, qint64 rto)
    {
        if (!over.contains(id))
            take(schedule->connected(now, id, rto));
    }
    // Wakes the schedule when it asked to be, up to toMs, and sets the
    // clock there.
    void runTo(qint64 toMs)
    {
        while (wakeAt >= 0 && wakeAt <= toMs) {
            now = std::max(now, wakeAt);
            take(schedule->wake(now));
        }
        now = std::max(now, toMs);
    }
    // Wakes it as it asks, and every everyMs besides (a caller may wake it
    // at any time), up to toMs.
    void tickTo(qint64 toMs, qint64 everyMs)
    {
        for (qint64 t = now + everyMs; t <= toMs; t += everyMs) {
            runTo(t);
            take(schedule->wake(now));
        }
        runTo(toMs);
    }
    // Wakes it as it asks, until done or limitMs.
    bool runUntil(qint64 limitMs, const std::function<bool()> &done)
    {
        while (!done()) {
            if (wakeAt < 0 || wakeAt > limitMs) {
                now = std::max(now, limitMs);
                return done();
            }
            now = std::max(now, wakeAt);
            take(schedule->wake(now));
        }
        return true;
    }
    void look(const QList<MapTileId> &view, int urgent)
    {
        take(schedule->want(now, view, urgent));
        take(schedule->need(now, view));
    }
    // The answer for the tile asked last and still out; 0 for none.
    [[nodiscard]] AnswerId answerOf(const MapTileId &tile) const
    {
        for (auto it = asked.crbegin(); it != asked.crend(); ++it) {
            if (it->ask.tile == tile && !over.contains(it->ask.answer))
                return it->ask.answer;
        }
        return 0;
    }
    void head(const MapTileId &tile, int status, qint64 announced)
    {
        take(schedule->head(now, answerOf(tile), status, announced));
    }
    void bytes(const MapTileId &tile, qint64 count) { schedule->bytes(now, answerOf(tile), count); }
    void end(const MapTileId &tile, bool whole)
    {
        const AnswerId id = answerOf(tile);
        over.insert(id);
        take(schedule->ended(now, id, whole));
    }
    // The tile comes whole at once.
    void came(const MapTileId &tile, qint64 size)
    {
        head(tile, 200, size);
        bytes(tile, size);
        end(tile, true);
        take(schedule->decoded(now, tile, MapTileSchedule::Decode::Usable));
    }
    // A tile of 20 kB that comes in 5 s from 0 ms: the server brought
    // 4 B/ms, the fastest of late.
    void fourKilobytesASecond()
    {
        const MapTileId first = tileAt(100);
        look({first}, 1);
        runTo(100);
        head(first, 200, 20'000);
        for (qint64 t = 1000; t <= 5000; t += 1000) {
            runTo(t);
            bytes(first, 4000);
        }
        end(first, true);
        take(schedule->decoded(now, first, MapTileSchedule::Decode::Usable));
    }

    // A fault of a tile too slow before, its pause long over.
    void slowBefore(const MapTileId &tile)
    {
        memory.fault(addressOf(tile), MapTileMemory::Fault::Slow, true, -100 * second, 15 * second, 10 * minute);
    }

    // After a tile of 4 kB/s, a view of twelve asked at 6000 ms, each head
    // come at 6100 ms announcing its length.
    void twelveHeadsAfterFourKilobytes(const QList<MapTileId> &view, qint64 length)
    {
        fourKilobytesASecond();
        runTo(6000);
        look(view, 12);
        runTo(6100);
        for (const MapTileId &tile : view)
            head(tile, 200, length);
    }
    // A tile of 20 kB that comes in 20 ms: the server and link are quick.
    void quickTile(const MapTileId &tile)
    {
        look({tile}, 1);
        runTo(now + 10);
        head(tile, 200, 20'000);
        runTo(now + 10);
        bytes(tile, 20'000);
        end(tile, true);
        take(schedule->decoded(now, tile, MapTileSchedule::Decode::Usable));
    }

    // When the tile was first asked for from fromMs on; -1 when it was not.
    [[nodiscard]] qint64 askedAt(const MapTileId &tile, qint64 fromMs = 0) const
    {
        for (const Asked &a : asked) {
            if (a.ask.tile == tile && a.atMs >= fromMs)
                return a.atMs;
        }
        return -1;
    }
    [[nodiscard]] const Asked *askOf(const MapTileId &tile, qint64 fromMs = 0) const
    {
        for (const Asked &a : asked) {
            if (a.ask.tile == tile && a.atMs >= fromMs)
                return &a;
        }
        return nullptr;
    }
    [[nodiscard]] QList<MapTileId> askedBetween(qint64 fromMs, qint64 toMs) const
    {
        QList<MapTileId> found;
        for (const Asked &a : asked) {
            if (a.atMs >= fromMs && a.atMs <= toMs)
                found.append(a.ask.tile);
        }
        return found;
    }
    // The first answer for the tile let go from fromMs on.
    [[nodiscard]] const Gone *goneOf(const MapTileId &tile, qint64 fromMs = 0) const
    {
        for (const Gone &g : gone) {
            if (g.tile == tile && g.atMs >= fromMs)
                return &g;
        }
        return nullptr;
    }
    [[nodiscard]] const Gone *firstGone(qint64 fromMs = 0) const
    {
        for (const Gone &g : gone) {
            if (g.atMs >= fromMs)
                return &g;
        }
        return nullptr;
    }
    [[nodiscard]] qint64 newsAt(News what, qint64 fromMs = 0) const
    {
        for (const auto &[atMs, told] : news) {
            if (told == what && atMs >= fromMs)
                return atMs;
        }
        return -1;
    }
    [[nodiscard]] QString goneText(const Gone *g) const
    {
        return g ? QStringLiteral("%1 let go (%2) at %3 ms").arg(nameOf(g->tile), QLatin1StringView(nameOf(g->why))).arg(g->atMs)
                 : QStringLiteral("nothing let go");
    }

    void expect(bool holds, const QString &what)
    {
        if (!holds)
            failures.append(what);
    }
    [[nodiscard]] QString outcome() const { return failures.join(QStringLiteral("; ")); }
};

// A tile that fails, while the server answers a tile asked with it, waits
// the retry pause, twice as long with each further fault, at most
// missingPauseMs; faults an hour past their pause are forgotten, and so
// are they once the tile came.
QString pauseDoublesToItsCap()
{
    Drive d;
    const MapTileSchedule::Settings &s = d.settings();
    const MapTileId tile = tileAt(1);
    int nextOther = 100;
    MapTileId other = tileAt(nextOther++);
    d.look({tile, other}, 2);
    // The other tile is asked with it and answered first: the tile fails
    // alone. Then the tile is waited for, and asked with another.
    const auto round = [&](qint64 pause, const QString &what) {
        const qint64 askedAt = d.now;
        if (d.askedAt(tile, askedAt) != askedAt || d.askedAt(other, askedAt) != askedAt) {
            d.expect(false, QStringLiteral("%1: the tile and another were not asked for at %2 ms").arg(what).arg(askedAt));
            return false;
        }
        d.runTo(askedAt + 100);
        d.came(other, 1000);
        d.runTo(askedAt + 200);
        d.head(tile, 503, 100);
        const qint64 failedAt = d.now;
        d.runTo(askedAt + 250);
        d.end(tile, true);
        d.runUntil(failedAt + pause + 11 * minute, [&] { return d.askedAt(tile, failedAt + 1) >= 0; });
        const qint64 again = d.askedAt(tile, failedAt + 1);
        d.expect(again - failedAt == pause, QStringLiteral("%1: asked for again %2 ms after it failed; its pause is %3 ms")
                                                .arg(what)
                                                .arg(again < 0 ? -1 : again - failedAt)
                                                .arg(pause));
        other = tileAt(nextOther++);
        d.look({tile, other}, 2);
        return again - failedAt == pause;
    };
    for (int fault = 0; fault < 8; ++fault) {
        if (!round(std::min(s.missingPauseMs, s.retryPauseMs << fault), QStringLiteral("fault %1").arg(fault + 1)))
            return d.outcome();
    }
    // One more fault, then nothing asked until an hour after its pause.
    d.runTo(d.now + 100);
    d.came(other, 1000);
    d.runTo(d.now + 100);
    d.head(tile, 503, 100);
    const qint64 failedAt = d.now;
    d.end(tile, true);
    d.look({}, 0);
    d.runTo(failedAt + s.missingPauseMs + MapTileMemory::faultMemoryMs + second);
    other = tileAt(nextOther++);
    d.look({tile, other}, 2);
    if (!round(s.retryPauseMs, QStringLiteral("a fault an hour past the pause of the one before")))
        return d.outcome();
    // The tile comes; its next fault is paused the first pause again.
    d.runTo(d.now + 100);
    d.came(other, 1000);
    d.runTo(d.now + 100);
    d.came(tile, 1000);
    other = tileAt(nextOther++);
    d.look({tile, other}, 2);
    round(s.retryPauseMs, QStringLiteral("a fault after the tile came"));
    return d.outcome();
}

// The server's verdict on a tile keeps its faults: a fault after it is
// paused as the next in a row.
QString verdictKeepsFaults()
{
    Drive d;
    const MapTileSchedule::Settings &s = d.settings();
    const MapTileId tile = tileAt(1);
    int nextOther = 100;
    QStringList steps;
    // 503, 503, 404, 503: the pauses of faults one and two, the verdict's,
    // and fault three's.
    const int statuses[] = {503, 503, 404, 503};
    const qint64 pauses[] = {s.retryPauseMs, 2 * s.retryPauseMs, s.missingPauseMs, 4 * s.retryPauseMs};
    d.look({tile, tileAt(nextOther)}, 2);
    for (int i = 0; i < 4; ++i) {
        const MapTileId other = tileAt(nextOther++);
        const qint64 askedAt = d.now;
        d.runTo(askedAt + 100);
        d.came(other, 1000);
        d.runTo(askedAt + 200);
        d.head(tile, statuses[i], 100);
        const qint64 failedAt = d.now;
        d.runTo(askedAt + 250);
        d.end(tile, true);
        d.runUntil(failedAt + 11 * minute, [&] { return d.askedAt(tile, failedAt + 1) >= 0; });
        const qint64 again = d.askedAt(tile, failedAt + 1);
        steps << QStringLiteral("%1: %2 ms (stated %3)").arg(statuses[i]).arg(again < 0 ? -1 : again - failedAt).arg(pauses[i]);
        if (again - failedAt != pauses[i]) {
            d.expect(false, QStringLiteral("asked again after %1").arg(steps.join(QStringLiteral(", "))));
            break;
        }
        d.look({tile, tileAt(nextOther)}, 2);
    }
    return d.outcome();
}

// A tile that fails with nothing else answered waits two retry pauses at
// most: the server may be the one failing.
QString pauseWithNothingAnswered()
{
    Drive d;
    const MapTileSchedule::Settings &s = d.settings();
    const MapTileId tile = tileAt(1);
    d.look({tile}, 1);
    for (int fault = 0; fault < 4; ++fault) {
        const qint64 askedAt = d.now;
        d.runTo(askedAt + 200);
        d.head(tile, 503, 100);
        const qint64 failedAt = d.now;
        d.runTo(askedAt + 250);
        d.end(tile, true);
        const qint64 pause = std::min(2 * s.retryPauseMs, s.retryPauseMs << fault);
        d.runUntil(failedAt + 11 * minute, [&] { return d.askedAt(tile, failedAt + 1) >= 0; });
        const qint64 again = d.askedAt(tile, failedAt + 1);
        d.expect(again - failedAt == pause, QStringLiteral("fault %1: asked for again %2 ms after it failed; its pause is %3 ms")
                                                .arg(fault + 1)
                                                .arg(again < 0 ? -1 : again - failedAt)
                                                .arg(pause));
        if (again - failedAt != pause)
            break;
    }
    return d.outcome();
}

// Only a 200 brings a tile. A 5xx, 408 or 429 is a failure that passes;
// any other status is the server's verdict, asked about again after
// missingPauseMs.
QString statusPassesOrIsAVerdict()
{
    QStringList failures;
    for (const int status : {500, 503, 504, 408, 429, 204, 206, 400, 403, 404, 410}) {
        Drive d;
        const MapTileSchedule::Settings &s = d.settings();
        const MapTileId tile = tileAt(1), other = tileAt(2);
        d.look({other, tile}, 2);
        d.runTo(100);
        d.came(other, 1000);
        d.runTo(200);
        d.head(tile, status, 100);
        d.runTo(250);
        d.end(tile, true);
        const bool passes = status >= 500 || status == 408 || status == 429;
        const qint64 pause = passes ? s.retryPauseMs : s.missingPauseMs;
        d.runUntil(200 + 11 * minute, [&] { return d.askedAt(tile, 201) >= 0; });
        const qint64 again = d.askedAt(tile, 201);
        if (again - 200 != pause)
            failures << QStringLiteral("a %1 was asked about again %2 ms after it; its pause is %3 ms")
                            .arg(status)
                            .arg(again < 0 ? -1 : again - 200)
                            .arg(pause);
    }
    return failures.join(QStringLiteral("; "));
}

// Nothing known of the link, and nothing comes: each request is no answer
// at its deadline, not before.
QString unbegunLetGoAtItsDeadline()
{
    Drive d;
    const qint64 deadline = d.settings().deadlineMs;
    const QList<MapTileId> view = tilesAt(1, 3);
    d.look(view, 3);
    d.tickTo(3 * deadline, second);
    for (const MapTileId &tile : view) {
        const Drive::Gone *g = d.goneOf(tile);
        d.expect(g && g->why == Why::NoAnswer && g->atMs >= deadline && g->atMs <= deadline + deadline / 8,
                 QStringLiteral("asked at 0 ms and never begun, %1; its deadline is %2 ms").arg(d.goneText(g)).arg(deadline));
    }
    return d.outcome();
}

// Silence is TCP's to end: a request whose connection is still being made
// is kept however long it stays silent, and an answer whose bytes stopped
// until TCP would have given its connection up; one not begun on a
// connection made is no answer past TCP's recovery of its first segment.
QString silenceIsTcps()
{
    Drive d;
    const qint64 deadline = d.settings().deadlineMs;
    d.quickTile(tileAt(1));
    const MapTileId stopped = tileAt(2), connecting = tileAt(3), slowLink = tileAt(4);
    d.runTo(1000);
    d.connectAtOnce = false;
    d.look({tileAt(1), stopped, connecting, slowLink}, 4);
    d.connect(d.answerOf(stopped), 200);
    // Its connection's time-out 10 s: TCP resends the answer's first
    // segment at 10, 30, 70, 150 and 310 s.
    d.connect(d.answerOf(slowLink), 10 * second);
    d.runTo(1100);
    d.head(stopped, 200, 30'000);
    d.runTo(1200);
    d.bytes(stopped, 5000);
    d.tickTo(31 * minute, 10 * second);
    const Drive::Gone *c = d.goneOf(connecting);
    d.expect(!c, QStringLiteral("its connection still being made from 1000 ms: %1").arg(d.goneText(c)));
    // Until TCP would have given up its connection, had its server
    // anything in flight.
    const Drive::Gone *s = d.goneOf(stopped);
    d.expect(s && s->why == Why::Stalled && s->atMs == 1200 + MapTileSchedule::tcpGiveUpMs,
             QStringLiteral("silent from 1200 ms with no tile waiting: %1; TCP's give-up %2 ms")
                 .arg(d.goneText(s))
                 .arg(MapTileSchedule::tcpGiveUpMs));
    const Drive::Gone *g = d.goneOf(slowLink);
    const qint64 recovery = 10 + 20 + 40 + 80 + 120;
    d.expect(g && g->why == Why::NoAnswer && g->atMs - 1000 >= recovery * second
                 && g->atMs - 1000 <= recovery * second + deadline / 8,
             QStringLiteral("not begun on a connection made at 1000 ms with a time-out of 10 s: %1; TCP's recovery %2 s")
                 .arg(d.goneText(g))
                 .arg(recovery));
    return d.outcome();
}

// An answer whose bytes still come, fewer than minimumBytesPerSecond over a
// deadline since its head, trickles: let go then, and never while it
// brought that many over its last deadline.
QString trickleBelowTheFloor()
{
    struct Row
    {
        const char *name;
        std::vector<std::pair<qint64, qint64>> arrivals;
    };
    std::vector<Row> rows;
    const qint64 headAt = 1100;
    const qint64 endAt = 60 * second;
    {
        Row row{"25 B/s", {}};
        for (qint64 at = headAt + 800; at < endAt; at += 800)
            row.arrivals.emplace_back(at, 20);
        rows.push_back(row);
    }
    {
        Row row{"40 B/s", {}};
        for (qint64 at = headAt + 800; at < endAt; at += 800)
            row.arrivals.emplace_back(at, 32);
        rows.push_back(row);
    }
    {
        // Most of what it brought came at once, early.
        Row row{"700 B at once, then 2.5 B/s", {}};
        for (qint64 at = headAt + 200; at <= headAt + 1400; at += 200)
            row.arrivals.emplace_back(at, 100);
        for (qint64 at = headAt + 4000; at < endAt; at += 4000)
            row.arrivals.emplace_back(at, 10);
        rows.push_back(row);
    }
    QStringList failures;
    for (const Row &row : rows) {
        Drive d;
        const MapTileSchedule::Settings &s = d.settings();
        const qint64 deadline = s.deadlineMs;
        d.quickTile(tileAt(1));
        const MapTileId tile = tileAt(2);
        d.runTo(1000);
        d.look({tile}, 1);
        d.runTo(headAt);
        d.head(tile, 200, 2'000'000);
        for (const auto &[at, count] : row.arrivals) {
            d.runTo(at);
            if (d.goneOf(tile))
                break;
            d.bytes(tile, count);
        }
        d.runTo(endAt);
        // Bytes brought over (toMs - deadline, toMs].
        const auto brought = [&row, deadline](qint64 toMs) {
            qint64 sum = 0;
            for (const auto &[at, count] : row.arrivals) {
                if (at > toMs - deadline && at <= toMs)
                    sum += count;
            }
            return sum;
        };
        const auto tooFew = [&](qint64 atMs) { return brought(atMs) * 1000 < s.minimumBytesPerSecond * deadline; };
        qint64 firstTooFew = -1;
        for (qint64 at = headAt + deadline; at < endAt - deadline / 8 && firstTooFew < 0; ++at) {
            if (tooFew(at))
                firstTooFew = at;
        }
        const Drive::Gone *g = d.goneOf(tile);
        if (firstTooFew < 0) {
            if (g)
                failures << QStringLiteral("%1: %2, never fewer than %3 B/s over a deadline")
                                .arg(QLatin1StringView(row.name), d.goneText(g))
                                .arg(s.minimumBytesPerSecond);
            continue;
        }
        if (!g || g->why != Why::Trickled || g->atMs - headAt < deadline || !tooFew(g->atMs)
            || g->atMs > firstTooFew + deadline / 8)
            failures << QStringLiteral("%1: %2, having brought %3 B over the deadline before; fewer than %4 B/s "
                                       "over a deadline since %5 ms")
                            .arg(QLatin1StringView(row.name), d.goneText(g))
                            .arg(g ? brought(g->atMs) : -1)
                            .arg(s.minimumBytesPerSecond)
                            .arg(firstTooFew);
    }
    return failures.join(QStringLiteral("; "));
}

// A failure's page that says it is short is let come for a sixteenth of a
// deadline, then let go; a long one, or one of no length said, at once.
QString failurePage()
{
    struct Row
    {
        int status;
        qint64 announced;
        qint64 endsAfterMs;  // -1: never
        qint64 goneAfterMs;  // -1: not let go
    };
    const qint64 deadline = MapTileSchedule::Settings{}.deadlineMs;
    const Row rows[] = {
        {503, 100, 500, -1},
        {503, 100, -1, deadline / 16},
        {404, 100, -1, deadline / 16},
        {503, 100 * 1024, -1, 0},
        {503, -1, -1, 0},
    };
    QStringList failures;
    for (const Row &row : rows) {
        Drive d;
        const MapTileId tile = tileAt(1);
        d.look({tile}, 1);
        d.runTo(100);
        d.head(tile, row.status, row.announced);
        if (row.endsAfterMs >= 0) {
            d.runTo(100 + row.endsAfterMs);
            if (d.answerOf(tile))
                d.end(tile, true);
        }
        d.runTo(100 + deadline);
        const Drive::Gone *g = d.goneOf(tile);
        const bool right = row.goneAfterMs < 0 ? !g
                                               : g && g->why == Why::PageNotAtOnce && g->atMs - 100 >= row.goneAfterMs
                                                     && g->atMs - 100 <= row.goneAfterMs + (row.goneAfterMs ? deadline / 8 : 0);
        if (!right)
            failures << QStringLiteral("a %1 page of %2 B, its head at 100 ms: %3").arg(row.status).arg(row.announced).arg(d.goneText(g));
    }
    return failures.join(QStringLiteral("; "));
}

// Twelve answers out on a link that brings a segment to one of them in
// turn every everyMs: the first eleven begun at 500 ms, the twelfth never.
// Until the twelfth is let go or untilMs; true when none of the others was
// let go meanwhile.
struct SharedLink
{
    Drive d;
    QList<MapTileId> view = tilesAt(1, 12);

    void start(int begun)
    {
        d.look(view, int(view.size()));
        d.runTo(500);
        for (int i = 0; i < begun; ++i)
            d.head(view.at(i), 200, 2'000'000);
    }
    // Brings segments in turn to the answers of the first `flowing` tiles
    // that flows(i, at) lets come, from fromMs to untilMs, or until done.
    void feed(qint64 fromMs, qint64 untilMs, qint64 everyMs, int flowing, const std::function<bool(int, qint64)> &flows,
              const std::function<bool()> &done, std::vector<std::vector<qint64>> *arrivals = nullptr)
    {
        int next = 0;
        for (qint64 at = fromMs; at < untilMs && !done(); at += everyMs) {
            d.runTo(at);
            for (int tries = 0; tries < flowing; ++tries) {
                const int i = next;
                next = (next + 1) % flowing;
                if (!flows(i, at) || !d.answerOf(view.at(i)))
                    continue;
                d.bytes(view.at(i), segment);
                if (arrivals)
                    (*arrivals)[std::size_t(i)].push_back(at);
                break;
            }
        }
    }
};

// Thirty turns of the link a turn being twelve segments at what it brings:
// the twelfth, never begun, waits that long, not the deadline, nor ten
// times as long.
QString patienceOfThirtyTurns()
{
    SharedLink link;
    Drive &d = link.d;
    const qint64 deadline = d.settings().deadlineMs;
    const qint64 every = 414;  // 3.5 kB/s
    const MapTileId silent = link.view.constLast();
    link.start(11);
    link.feed(600, 400 * second, every, 11, [](int, qint64) { return true; }, [&] { return d.goneOf(silent) != nullptr; });
    const double turn = 12.0 * double(every);
    const Drive::Gone *g = d.goneOf(silent);
    const Drive::Gone *first = d.firstGone();
    d.expect(g && g->why == Why::NoAnswer && first == g && g->atMs >= qint64(0.8 * 30 * turn)
                 && g->atMs <= qint64(1.25 * 30 * turn) + deadline / 8,
             QStringLiteral("on a link with a turn of %1 ms, the one never begun (asked at 0 ms): %2; first %3")
                 .arg(qint64(turn))
                 .arg(d.goneText(g), d.goneText(first)));
    return d.outcome();
}

// Thirty turns past a deadline, short of a minute and a half: a link that
// serves by turns may have TCP back a connection off that long.
QString patienceABackOffAtLeast()
{
    SharedLink link;
    Drive &d = link.d;
    const qint64 deadline = d.settings().deadlineMs;
    const qint64 every = 167;  // 8.7 kB/s: a turn of 2 s
    const MapTileId silent = link.view.constLast();
    link.start(11);
    link.feed(600, 200 * second, every, 11, [](int, qint64) { return true; }, [&] { return d.goneOf(silent) != nullptr; });
    const Drive::Gone *g = d.goneOf(silent);
    const Drive::Gone *first = d.firstGone();
    d.expect(g && g->why == Why::NoAnswer && first == g && g->atMs >= 90 * second && g->atMs <= 90 * second + deadline / 8,
             QStringLiteral("on a link with a turn of %1 ms, the one never begun (asked at 0 ms): %2; first %3; TCP's back-off "
                            "is a minute and a half")
                 .arg(12 * every)
                 .arg(d.goneText(g), d.goneText(first)));
    return d.outcome();
}

// A turn so long that thirty are past missingPauseMs: the patience is
// missingPauseMs.
QString patienceCapped()
{
    SharedLink link;
    Drive &d = link.d;
    const MapTileSchedule::Settings &s = d.settings();
    const qint64 every = 4100;  // 350 B/s: some 30 s a turn
    const MapTileId silent = link.view.constLast();
    link.start(11);
    link.feed(600, s.missingPauseMs + 2 * s.deadlineMs, every, 11, [](int, qint64) { return true; },
              [&] { return d.goneOf(silent) != nullptr; });
    const Drive::Gone *g = d.goneOf(silent);
    const Drive::Gone *first = d.firstGone();
    d.expect(g && g->why == Why::NoAnswer && first == g && g->atMs >= s.missingPauseMs
                 && g->atMs <= s.missingPauseMs + s.deadlineMs / 8,
             QStringLiteral("on a link with a turn of some 30 s, the one never begun (asked at 0 ms): %1; first %2; the "
                            "patience is %3 ms at most")
                 .arg(d.goneText(g), d.goneText(first))
                 .arg(s.missingPauseMs));
    return d.outcome();
}

// A map closes while its answers come over a link with a turn of 2 s, and
// another opens: its requests, none begun, are let go after thirty turns of
// the link as the last map saw it (a new map has seen no arrivals of its own
// to ground a back-off on).
QString patienceOfANewMap()
{
    QStringList failures;
    for (const qint64 after : {5 * second, minute}) {
        SharedLink link;
        Drive &d = link.d;
        const qint64 deadline = d.settings().deadlineMs;
        const qint64 every = 167;  // 8.7 kB/s: a turn of 2 s
        link.start(12);
        link.feed(600, 30 * second, every, 12, [](int, qint64) { return true; }, [] { return false; });
        d.runTo(30 * second);
        d.newMap();
        d.runTo(30 * second + after);
        const qint64 askedAt = d.now;
        const QList<MapTileId> view = tilesAt(50, 12);
        d.look(view, int(view.size()));
        d.runUntil(askedAt + 4 * minute, [&] { return d.goneOf(view.constFirst(), askedAt) != nullptr; });
        const Drive::Gone *g = d.goneOf(view.constFirst(), askedAt);
        const qint64 patience = qint64(30 * 12 * every);
        if (!g || g->why != Why::NoAnswer || g->atMs - askedAt < qint64(0.8 * double(patience))
            || g->atMs - askedAt > qint64(1.25 * double(patience)) + deadline / 8)
            failures << QStringLiteral("a map opened %1 ms after the last closed, asking at %2 ms: %3; stated some %4 ms")
                            .arg(after)
                            .arg(askedAt)
                            .arg(d.goneText(g))
                            .arg(patience);
    }
    return failures.join(QStringLiteral("; "));
}

// On a quick link, an answer that stayed silent 15 s while the others came,
// then came on: a request asked later and never begun on its connection
// waits half as long again, not less and not ten times as long.
QString patienceHalfAgainASilence()
{
    SharedLink link;
    Drive &d = link.d;
    const qint64 deadline = d.settings().deadlineMs;
    const qint64 every = 15;  // some 97 kB/s
    link.view = tilesAt(1, 11);
    link.start(11);
    std::vector<std::vector<qint64>> arrivals(11);
    link.feed(600, 30 * second, every, 11, [](int i, qint64 at) { return !(i == 0 && at >= 10 * second && at < 25 * second); },
              [] { return false; }, &arrivals);
    const auto resumed = std::find_if(arrivals[0].cbegin(), arrivals[0].cend(), [](qint64 at) { return at >= 25 * second; });
    if (resumed == arrivals[0].cend() || resumed == arrivals[0].cbegin())
        return QStringLiteral("the feed did not bring the first answer's bytes");
    const qint64 silence = *resumed - *std::prev(resumed);
    const MapTileId late = tileAt(50);
    d.runTo(30 * second);
    d.look(link.view + QList<MapTileId>{late}, 12);
    const qint64 askedAt = d.now;
    link.feed(askedAt + every, 80 * second, every, 11, [](int, qint64) { return true; },
              [&] { return d.goneOf(late) != nullptr; });
    const Drive::Gone *g = d.goneOf(late);
    const Drive::Gone *first = d.firstGone();
    const qint64 patience = std::max(deadline, silence * 3 / 2);
    d.expect(g && g->why == Why::NoAnswer && first == g && g->atMs - askedAt >= patience - 1
                 && g->atMs - askedAt <= patience + deadline / 8,
             QStringLiteral("another answer came on after %1 ms of silence; one asked at %2 ms and never begun: %3; first %4")
                 .arg(silence)
                 .arg(askedAt)
                 .arg(d.goneText(g), d.goneText(first)));
    return d.outcome();
}

// A request asked while the link served eleven answers keeps the patience
// it called for then, though the link falls silent after.
QString patienceHeldFromItsStart()
{
    SharedLink link;
    Drive &d = link.d;
    const qint64 every = 414;
    const MapTileId late = link.view.constLast();
    d.look(link.view.first(11), 11);
    d.runTo(500);
    for (int i = 0; i < 11; ++i)
        d.head(link.view.at(i), 200, 2'000'000);
    const qint64 askedAt = 60 * second;
    link.feed(600, askedAt, every, 11, [](int, qint64) { return true; }, [] { return false; });
    d.runTo(askedAt);
    d.look(link.view, 12);
    if (d.askedAt(late, askedAt) != askedAt)
        return QStringLiteral("the twelfth tile was not asked for at once");
    link.feed(askedAt + every, askedAt + second, every, 11, [](int, qint64) { return true; }, [] { return false; });
    d.runUntil(askedAt + 400 * second, [&] { return d.goneOf(late) != nullptr; });
    const Drive::Gone *g = d.goneOf(late);
    const qint64 least = qint64(0.8 * 30 * 11 * every), most = qint64(1.25 * 30 * 12 * every) + d.settings().deadlineMs / 8;
    d.expect(g && g->why == Why::NoAnswer && g->atMs - askedAt >= least && g->atMs - askedAt <= most,
             QStringLiteral("asked at %1 ms on a link with a turn of some %2 ms, silent from 1 s after: %3")
                 .arg(askedAt)
                 .arg(12 * every)
                 .arg(d.goneText(g)));
    return d.outcome();
}

// A tile on screen that finds every connection taken is given the place
// of the answer silent longest, once silent a deadline, not before and not
// later; the silent answer is kept. A lane lends no more places than it
// holds.
QString silentAnswerLendsItsPlace()
{
    SharedLink link;
    Drive &d = link.d;
    const qint64 deadline = d.settings().deadlineMs;
    const qint64 every = 414;
    const MapTileId stops = link.view.at(0), stopsLater = link.view.at(1);
    const QList<MapTileId> waiting = tilesAt(50, 8);
    link.start(12);
    const auto flows = [](int i, qint64 at) {
        return !(i == 0 && at >= 30 * second && at < 200 * second) && !(i == 1 && at >= 35 * second);
    };
    std::vector<std::vector<qint64>> arrivals(12);
    link.feed(600, 40 * second, every, 12, flows, [] { return false; }, &arrivals);
    d.runTo(40 * second);
    d.look(link.view + waiting, 20);
    link.feed(40 * second + every, 240 * second, every, 12, flows, [] { return false; }, &arrivals);
    const qint64 lastOf0 = *std::find_if(arrivals[0].crbegin(), arrivals[0].crend(), [](qint64 at) { return at < 30 * second; });
    const qint64 lastOf1 = arrivals[1].back();
    const Drive::Asked *firstTaken = d.askOf(waiting.at(0));
    const Drive::Asked *secondTaken = d.askOf(waiting.at(1));
    d.expect(firstTaken && firstTaken->atMs == lastOf0 + deadline && firstTaken->ask.lentBy == d.answerOf(stops)
                 && secondTaken && secondTaken->atMs == lastOf1 + deadline,
             QStringLiteral("silent since %1 and %2 ms, tiles on screen waiting from 40 s: asked at %3 and %4 ms")
                 .arg(lastOf0)
                 .arg(lastOf1)
                 .arg(firstTaken ? firstTaken->atMs : -1)
                 .arg(secondTaken ? secondTaken->atMs : -1));
    for (const MapTileId &tile : {stops, stopsLater}) {
        const Drive::Gone *g = d.goneOf(tile);
        d.expect(!g, QStringLiteral("%1, silent, lent its place: %2").arg(nameOf(tile), d.goneText(g)));
    }
    // A lane of two whose answers all fall silent lends its two places, and
    // no more.
    {
        MapTileSchedule::Settings settings;
        settings.lanes = 1;
        settings.connectionsPerLane = 2;
        Drive e(settings);
        e.look(tilesAt(1, 6), 6);
        // Each begins as it is asked, then falls silent.
        QSet<AnswerId> begun;
        for (qint64 t = 100; t <= 10 * minute; t += second) {
            e.runTo(t);
            for (const Drive::Asked &a : std::vector<Drive::Asked>(e.asked)) {
                if (!e.over.contains(a.ask.answer) && !begun.contains(a.ask.answer)) {
                    begun.insert(a.ask.answer);
                    e.head(a.ask.tile, 200, 30'000);
                    e.bytes(a.ask.tile, 1000);
                }
            }
        }
        e.expect(e.asked.size() == 4 && e.gone.empty(),
                 QStringLiteral("a lane of two, its answers all falling silent: %1 asked, %2 let go; the two and the two "
                                "places lent stated")
                     .arg(e.asked.size())
                     .arg(e.gone.size()));
    }
    // An answer not begun is silent since the last its connection carried
    // for it (an interim head), not since it was made.
    {
        MapTileSchedule::Settings settings;
        settings.lanes = 1;
        settings.connectionsPerLane = 1;
        Drive e(settings);
        e.connectAtOnce = false;
        const MapTileId hinted = tileAt(1), waiting = tileAt(2);
        e.look({hinted}, 1);
        // A slow path: TCP's recovery keeps it minutes.
        e.connect(e.answerOf(hinted), 10 * second);
        e.runTo(15 * second);
        e.take(e.schedule->interim(e.now, e.answerOf(hinted)));
        e.bytes(hinted, 100);
        e.runTo(16 * second);
        e.look({hinted, waiting}, 2);
        e.tickTo(60 * second, second / 2);
        const Drive::Asked *lent = e.askOf(waiting);
        e.expect(lent && lent->atMs == 15 * second + deadline && lent->ask.lentBy == e.answerOf(hinted),
                 QStringLiteral("an interim head at 15 s, a tile on screen waiting from 16 s: asked at %1 ms")
                     .arg(lent ? lent->atMs : -1));
        d.failures << e.failures;
    }
    return d.outcome();
}

// Tiles on screen go first, then those about to be; of each, a tile never
// failed before one asked again, and one too slow last. Tiles about to be
// on screen take only the first lane; those on screen either.
QString queueOrder()
{
    MapTileSchedule::Settings settings;
    settings.lanes = 2;
    settings.connectionsPerLane = 1;
    Drive d(settings);
    const MapTileId screenSlow = tileAt(1), screenFailed = tileAt(2), screenFresh = tileAt(3), screenFresh2 = tileAt(4);
    const MapTileId nearSlow = tileAt(5), nearFailed = tileAt(6), nearFresh = tileAt(7);
    // Faults whose pauses are over.
    for (const MapTileId &tile : {screenFailed, nearFailed})
        d.memory.fault(addressOf(tile), MapTileMemory::Fault::Passing, true, -100 * second, 15 * second, 10 * minute);
    for (const MapTileId &tile : {screenSlow, nearSlow})
        d.slowBefore(tile);
    d.look({screenSlow, screenFailed, screenFresh, screenFresh2, nearSlow, nearFailed, nearFresh}, 4);
    // Each answer ends in the order asked.
    for (std::size_t done = 0; done < d.asked.size() && done < 16; ++done) {
        const MapTileId tile = d.asked[done].ask.tile;
        d.runTo(d.now + 100);
        d.came(tile, 1000);
    }
    const QList<MapTileId> expected{screenFresh, screenFresh2, screenFailed, screenSlow, nearFresh, nearFailed, nearSlow};
    QList<MapTileId> order;
    QStringList names;
    for (const Drive::Asked &a : d.asked) {
        order.append(a.ask.tile);
        names << nameOf(a.ask.tile);
    }
    const bool atOnce = d.asked.size() >= 2 && d.asked[1].atMs == 0;
    d.expect(order == expected && atOnce,
             QStringLiteral("asked for %1, two at once; on screen slow 15/1/1, failed 15/2/1, fresh 15/3/1 and 15/4/1; about "
                            "to be slow 15/5/1, failed 15/6/1, fresh 15/7/1")
                 .arg(names.join(u' ')));
    return d.outcome();
}

// Twelve answers, each in bits; a tile on screen finds every connection
// taken and gets that of the slowest far slower than the server was, but
// never one about to end; a tile too slow before only that of an answer
// out a deadline.
QString takeoverSlowest()
{
    Drive d;
    const qint64 deadline = d.settings().deadlineMs;
    d.quickTile(tileAt(100));
    const QList<MapTileId> view = tilesAt(1, 12);
    const MapTileId onScreen = tileAt(50), slowBefore = tileAt(51);
    d.slowBefore(slowBefore);
    d.runTo(1000);
    d.look(view, 12);
    d.runTo(1100);
    // The first is about to end; the second is the slowest of the rest.
    d.head(view.at(0), 200, 285);
    for (int i = 1; i < 12; ++i)
        d.head(view.at(i), 200, 30'000);
    const auto piece = [](int i) -> qint64 { return i == 0 ? 25 : i == 1 ? 50 : i == 2 ? 100 : 150; };
    qint64 brought0 = 0;
    const auto feed = [&](qint64 fromMs, qint64 toMs, const std::function<void(qint64)> &at) {
        for (qint64 t = fromMs; t <= toMs; t += 500) {
            d.runTo(t);
            for (int i = 0; i < 12; ++i) {
                if (!d.answerOf(view.at(i)) || (i == 0 && brought0 >= 275))
                    continue;
                d.bytes(view.at(i), piece(i));
                if (i == 0)
                    brought0 += piece(i);
            }
            if (at)
                at(t);
        }
    };
    feed(1500, 7000, nullptr);
    d.look(view + QList<MapTileId>{onScreen}, 13);
    const Drive::Gone *given = d.firstGone(7000);
    const Drive::Asked *taken = d.askOf(onScreen);
    d.expect(given && given->tile == view.at(1) && given->why == Why::HeldUp && given->atMs == 7000 && taken
                 && taken->atMs == 7000,
             QStringLiteral("a tile on screen waiting at 7000 ms beside answers of 4.7 (about to end), 8.5, 17 and 25 B/s: "
                            "%1; the tile asked at %2 ms")
                 .arg(d.goneText(given))
                 .arg(taken ? taken->atMs : -1));
    // The tile on screen comes quickly and for long, in segments.
    d.runTo(7100);
    d.head(onScreen, 200, 2'000'000);
    bool lookedAgain = false;
    feed(7500, 22'000, [&](qint64 t) {
        if (d.answerOf(onScreen))
            d.bytes(onScreen, segment);
        if (t == 8000 && !lookedAgain) {
            lookedAgain = true;
            d.look(view + QList<MapTileId>{onScreen, slowBefore}, 14);
        }
    });
    const Drive::Gone *next = d.firstGone(7001);
    const Drive::Asked *slowAsked = d.askOf(slowBefore);
    d.expect(next && next->why == Why::HeldUp && next->tile == view.at(2) && next->atMs == 1000 + deadline && slowAsked
                 && slowAsked->atMs == next->atMs,
             QStringLiteral("a tile too slow before, waiting from 8000 ms beside answers out since 1000 ms: %1; the tile "
                            "asked at %2 ms")
                 .arg(d.goneText(next))
                 .arg(slowAsked ? slowAsked->atMs : -1));
    return d.outcome();
}

// An answer a thirty-second of the fastest of late or quicker is no answer
// far slower than the server can be, nor that of a tile too slow before
// while it comes as the others do: a tile on screen waits for the link's
// verdict rather than take it.
QString takeoverOnlyFarSlower()
{
    Drive d;
    d.slowBefore(tileAt(5));
    const QList<MapTileId> view = tilesAt(1, 12);
    const MapTileId onScreen = tileAt(50);
    d.twelveHeadsAfterFourKilobytes(view, 30'000);
    // 150 B/s each: a little over a thirty-second of 4 B/ms.
    for (qint64 t = 6500; t <= 12'000; t += 500) {
        d.runTo(t);
        for (const MapTileId &tile : view)
            d.bytes(tile, 75);
    }
    d.look(view + QList<MapTileId>{onScreen}, 13);
    const Drive::Gone *given = d.firstGone(12'000);
    d.expect(!given || given->atMs > 12'000,
             QStringLiteral("a tile on screen waiting at 12000 ms beside answers of 150 B/s (one of a tile too slow before), "
                            "the fastest of late 4 kB/s: %1")
                 .arg(d.goneText(given)));
    return d.outcome();
}

// On a link with no room (what its answers bring together is half of what
// the server brought at its best, or more), no answer gives way to a tile
// on screen: not one of a tile too slow before that comes at a quarter of
// the others' rate, which would where the link has room.
QString noRoomNoTakeover()
{
    QStringList failures;
    for (const bool room : {false, true}) {
        Drive d;
        const qint64 deadline = d.settings().deadlineMs;
        const MapTileId slowBefore = tileAt(1);
        d.slowBefore(slowBefore);
        const QList<MapTileId> view = tilesAt(1, 12);
        const MapTileId onScreen = tileAt(50);
        d.twelveHeadsAfterFourKilobytes(view, 2'000'000);
        // Together 2.2 B/ms (no room), or 1.1 (room); the slow one's a
        // quarter of the others', each in bits.
        const qint64 piece = room ? 50 : 100;
        bool lookedAgain = false;
        for (qint64 t = 6500; t <= 6000 + 3 * deadline; t += 500) {
            d.runTo(t);
            for (const MapTileId &tile : view) {
                if (d.answerOf(tile))
                    d.bytes(tile, tile == slowBefore ? piece / 4 : piece);
            }
            if (t >= 6000 + deadline && !lookedAgain) {
                lookedAgain = true;
                d.look(view + QList<MapTileId>{onScreen}, 13);
            }
        }
        const auto heldUp = std::find_if(d.gone.cbegin(), d.gone.cend(), [](const Drive::Gone &g) { return g.why == Why::HeldUp; });
        const Drive::Gone *given = heldUp == d.gone.cend() ? nullptr : &*heldUp;
        if (room ? (!given || given->tile != slowBefore || given->why != Why::HeldUp) : given != nullptr)
            failures << QStringLiteral("%1: a tile on screen waiting beside a tile too slow before at a quarter of the "
                                       "others' rate: %2")
                            .arg(room ? QStringLiteral("room") : QStringLiteral("no room"), d.goneText(given));
    }
    return failures.join(QStringLiteral("; "));
}

// A tile's faults are kept an hour past its pause, also when the memory
// holds more tiles than it prunes at: its next fault within that hour is
// paused as the next in a row, one past it as the first.
QString faultsKeptPastThePrune()
{
    QStringList failures;
    for (const qint64 after : {30 * minute, 61 * minute}) {
        Drive d;
        const MapTileSchedule::Settings &s = d.settings();
        const MapTileId tile = tileAt(1), other = tileAt(2);
        // Three faults in a row, alone: the next pause four retry pauses.
        qint64 until = 0;
        for (int fault = 0; fault < 3; ++fault)
            until = d.memory.fault(addressOf(tile), MapTileMemory::Fault::Passing, true, 0, s.retryPauseMs, s.missingPauseMs);
        d.runTo(until + after);
        // Three hundred other tiles fault meanwhile: the memory prunes.
        for (int i = 0; i < 300; ++i)
            d.memory.fault(addressOf(tileAt(1000 + i)), MapTileMemory::Fault::Passing, true, d.now, s.retryPauseMs,
                           s.missingPauseMs);
        d.look({tile, other}, 2);
        d.runTo(d.now + 100);
        d.came(other, 1000);
        d.runTo(d.now + 100);
        d.head(tile, 503, 100);
        const qint64 failedAt = d.now;
        d.end(tile, true);
        const qint64 pause = d.memory.pausedUntil(addressOf(tile), failedAt) - failedAt;
        const qint64 stated = after < MapTileMemory::faultMemoryMs ? 8 * s.retryPauseMs : s.retryPauseMs;
        if (pause != stated)
            failures << QStringLiteral("failed again %1 min past its pause, the memory pruned: paused %2 ms; stated %3 ms")
                            .arg(after / minute)
                            .arg(pause)
                            .arg(stated);
    }
    return failures.join(QStringLiteral("; "));
}

// Twelve answers come in segments, each its next when its turn comes: on
// a link they all share (every everyMs one of them, in turn) or from a
// server that sends each at a rate of its own (each every everyMs; those
// asked later, every laterEveryMs). At 6000 ms more tiles on screen want a
// connection, and one more at moreAtMs.
struct Experiment
{
    Drive d;
    QList<MapTileId> first = tilesAt(1, 12), waiting = tilesAt(20, 8);
    qint64 moreAtMs = -1;
    qint64 laterEveryMs = 0;
    std::vector<Drive::Asked> experiment;

    void run(qint64 everyMs, bool shared, qint64 untilMs)
    {
        const qint64 laterEvery = laterEveryMs > 0 ? laterEveryMs : everyMs;
        bool more = false;
        d.look(first, int(first.size()));
        d.runTo(100);
        for (const MapTileId &tile : first)
            d.head(tile, 200, 2'000'000);
        QHash<MapTileId, qint64> nextAt;
        for (qsizetype i = 0; i < first.size(); ++i)
            nextAt.insert(first.at(i), 200 + i * everyMs / first.size());
        qint64 turnAt = 200;
        int next = 0;
        for (qint64 t = 200; t <= untilMs; t += shared ? everyMs : 50) {
            d.runTo(t);
            if (t >= 6000 && experiment.empty()) {
                d.look(first + waiting, int(first.size() + waiting.size()));
                for (const Drive::Asked &a : d.asked) {
                    if (a.atMs == d.now && a.ask.lane == d.settings().lanes)
                        experiment.push_back(a);
                }
            }
            if (moreAtMs >= 0 && t >= moreAtMs && !more) {
                more = true;
                d.look(first + waiting + QList<MapTileId>{tileAt(40)}, int(first.size() + waiting.size()) + 1);
            }
            if (t >= 6100) {
                for (const Drive::Asked &a : experiment) {
                    if (d.answerOf(a.ask.tile) && !nextAt.contains(a.ask.tile)) {
                        d.head(a.ask.tile, 200, 2'000'000);
                        nextAt.insert(a.ask.tile, t + laterEvery / 2);
                    }
                }
            }
            QList<MapTileId> out;
            for (auto it = nextAt.cbegin(); it != nextAt.cend(); ++it) {
                if (d.answerOf(it.key()))
                    out.append(it.key());
            }
            std::sort(out.begin(), out.end(), [](const MapTileId &a, const MapTileId &b) { return a.x < b.x; });
            if (shared) {
                if (t >= turnAt && !out.isEmpty()) {
                    d.bytes(out.at(next % out.size()), segment);
                    ++next;
                }
                continue;
            }
            for (const MapTileId &tile : std::as_const(out)) {
                if (nextAt.value(tile) <= t) {
                    d.bytes(tile, segment);
                    nextAt[tile] += first.contains(tile) ? everyMs : laterEvery;
                }
            }
        }
    }
};

// Over a link every connection shares, the experiment's answers bring
// nothing more: every answer is left to end.
QString experimentSharedLinkLeftToEnd()
{
    Experiment e;
    e.run(48, true, 40 * second);  // 30 kB/s among all
    const Drive::Gone *g = e.d.firstGone();
    e.d.expect(e.experiment.size() == 6 && !g, QStringLiteral("a link that every answer shares: %1 asked on the experiment's lane, %2")
                                                   .arg(e.experiment.size())
                                                   .arg(e.d.goneText(g)));
    return e.d.outcome();
}

// From a server that sends each answer at a rate of its own, the
// experiment's answers bring as much again: slow answers (all, as all are
// about as slow) give way to the tiles waiting, each once it came a quarter
// of a deadline (not the experiment's, slower still, just begun).
QString experimentPerAnswerGivesWay()
{
    Experiment e;
    e.laterEveryMs = 1250;
    e.run(1000, false, 20 * second);  // 1.4 kB/s each, those asked later 1.2 kB/s
    const Drive::Gone *g = e.d.firstGone();
    const Drive::Asked *victim = g ? e.d.askOf(g->tile) : nullptr;
    const bool taken = victim && std::any_of(e.d.asked.cbegin(), e.d.asked.cend(), [g, victim](const Drive::Asked &a) {
        return a.atMs == g->atMs && a.ask.lane == victim->ask.lane && a.ask.urgent && a.ask.tile.x >= 20;
    });
    e.d.expect(e.experiment.size() == 6 && g && g->why == Why::HeldUp && g->atMs <= 13 * second && taken
                   && e.first.contains(g->tile),
               QStringLiteral("a server that sends each answer at 1.4 kB/s: %1 asked on the experiment's lane, %2")
                   .arg(e.experiment.size())
                   .arg(e.d.goneText(g)));
    return e.d.outcome();
}

// The fastest answer judged by is that of the last minute: two minutes
// after a quick tile, answers in bits at 300 B/s are no answers far slower
// than the server can be.
QString takeoverFarSlowerThanTheLastMinute()
{
    Drive d;
    d.quickTile(tileAt(100));
    const QList<MapTileId> view = tilesAt(1, 12);
    const MapTileId onScreen = tileAt(50);
    const qint64 askedAt = 2 * minute;
    d.runTo(askedAt);
    d.look(view, 12);
    d.runTo(askedAt + 100);
    for (const MapTileId &tile : view)
        d.head(tile, 200, 30'000);
    for (qint64 t = askedAt + 500; t <= askedAt + 6000; t += 500) {
        d.runTo(t);
        for (const MapTileId &tile : view)
            d.bytes(tile, 150);
    }
    d.look(view + QList<MapTileId>{onScreen}, 13);
    const Drive::Gone *given = d.firstGone(askedAt + 6000);
    d.expect(!given || given->atMs > askedAt + 6000,
             QStringLiteral("a tile on screen waiting beside answers of 300 B/s, the last quick tile two minutes before: %1")
                 .arg(d.goneText(given)));
    return d.outcome();
}

// An experiment of too few answers more tells nothing: it is made again
// when a tile waits, and no answer gives way meanwhile.
QString experimentOfTooFewTellsNothing()
{
    Experiment e;
    e.waiting = {tileAt(20)};
    e.moreAtMs = 12 * second;
    e.run(1000, false, 13 * second);  // 1.4 kB/s each
    const Drive::Gone *g = e.d.firstGone();
    e.d.expect(e.experiment.size() == 1 && !g, QStringLiteral("an experiment of one answer more, from a server that sends each at "
                                                              "1.4 kB/s, then a tile waiting at 12000 ms: %1")
                                                   .arg(e.d.goneText(g)));
    return e.d.outcome();
}

// What answers let go as they came had under way may fill the link unseen
// for a while: the link is not judged then. Twelve answers share half a
// link, the experiment's one answer the other half (too few more to tell
// anything); as that answer is let go, a tile on screen waits.
QString experimentNotBesideAnswersLetGo()
{
    Drive d;
    const QList<MapTileId> first = tilesAt(1, 12);
    const MapTileId added = tileAt(30), waiting = tileAt(31);
    d.look(first, 12);
    d.runTo(100);
    for (const MapTileId &tile : first)
        d.head(tile, 200, 2'000'000);
    int next = 0;
    bool half = false;
    for (qint64 t = 200; t <= 16 * second; t += 48) {
        d.runTo(t);
        if (t >= 6000 && d.askedAt(added) < 0)
            d.look(first + QList<MapTileId>{added}, 13);
        if (t >= 6100 && d.answerOf(added) && d.askedAt(added) >= 0 && !half) {
            d.head(added, 200, 2'000'000);
            half = true;
        }
        if (t >= 15 * second && d.askedAt(waiting) < 0 && !d.goneOf(added)) {
            d.look(first + QList<MapTileId>{waiting}, 13);
            break;
        }
        // Every other segment to the experiment's answer.
        if (half && d.answerOf(added) && (t / 48) % 2 == 0) {
            d.bytes(added, segment);
            continue;
        }
        d.bytes(first.at(next++ % first.size()), segment);
    }
    const Drive::Asked *tried = d.askOf(added);
    const Drive::Gone *let = d.goneOf(added);
    const Drive::Asked *now = d.askOf(waiting);
    d.expect(tried && tried->ask.lane == d.settings().lanes && let && let->why == Why::NoLongerWanted
                 && (!now || now->atMs > let->atMs),
             QStringLiteral("the experiment's answer asked at %1 ms, %2; a tile on screen waiting then asked at %3 ms")
                 .arg(tried ? tried->atMs : -1)
                 .arg(d.goneText(let))
                 .arg(now ? now->atMs : -1));
    return d.outcome();
}

// Tiles fail one at a time with nothing else answered, over one connection:
// the server is taken for away at the failure that makes as many in a row
// as would be unlikely, one time in fifty, by how often its tiles failed
// while it answered (two where they hardly did, at most 24).
QString awayAfterTheStatedFailures()
{
    struct Row
    {
        int answered;
        int failed;
    };
    QStringList failures;
    for (const Row row : {Row{32, 0}, Row{16, 16}, Row{8, 24}, Row{0, 32}}) {
        MapTileSchedule::Settings settings;
        settings.lanes = 1;
        settings.connectionsPerLane = 1;
        Drive d(settings);
        QList<bool> &lately = d.memory.host(host).lately;
        for (int i = 0; i < row.answered + row.failed; ++i)
            lately.append(i < row.failed);
        const double share = double(row.failed + 1) / double(row.answered + row.failed + 2);
        int stated = 2;
        while (stated < 24 && std::pow(share, stated) > 1.0 / 50)
            ++stated;
        const QList<MapTileId> view = tilesAt(1, 30);
        d.look(view, int(view.size()));
        int failed = 0;
        while (d.newsAt(News::ServerAway) < 0 && failed < 30) {
            const MapTileSchedule::Ask ask = d.asked.back().ask;
            d.runTo(d.now + 100);
            d.head(ask.tile, 503, 100);
            ++failed;
            d.runTo(d.now + 50);
            d.end(ask.tile, true);
        }
        if (failed != stated)
            failures << QStringLiteral("with %1 of the last %2 failed: away after %3 failures in a row; stated %4")
                            .arg(row.failed)
                            .arg(row.answered + row.failed)
                            .arg(d.newsAt(News::ServerAway) < 0 ? -1 : failed)
                            .arg(stated);
    }
    return failures.join(QStringLiteral("; "));
}

// A server whose tiles fail half the time while it answers: two failures
// in a row with nothing answered are no news of it being away.
QString awayCountsHowOftenTilesFailed()
{
    Drive d;
    // Pairs asked together: one answered, then the other fails, alone.
    for (int pair = 0; pair < 16; ++pair) {
        const MapTileId good = tileAt(100 + pair), bad = tileAt(200 + pair);
        d.runTo(pair * second);
        d.look({good, bad}, 2);
        d.runTo(pair * second + 100);
        d.came(good, 1000);
        d.runTo(pair * second + 200);
        d.head(bad, 503, 100);
        d.end(bad, true);
    }
    // Two fail together with nothing answered.
    const QList<MapTileId> view = tilesAt(1, 2);
    d.runTo(20 * second);
    d.look(view, 2);
    d.runTo(20 * second + 100);
    for (const MapTileId &tile : view)
        d.head(tile, 503, 100);
    d.expect(d.newsAt(News::ServerAway) < 0,
             QStringLiteral("half its tiles failing while it answered, two more failed with nothing answered: away at %1 ms; "
                            "stated after six")
                 .arg(d.newsAt(News::ServerAway)));
    return d.outcome();
}

// The server is taken for away only once nothing asked of it is still to
// come.
QString awayWaitsForAnswersToCome()
{
    MapTileSchedule::Settings settings;
    settings.lanes = 1;
    settings.connectionsPerLane = 2;
    Drive d(settings);
    QList<bool> &lately = d.memory.host(host).lately;
    for (int i = 0; i < 32; ++i)
        lately.append(false);
    const QList<MapTileId> view = tilesAt(1, 6);
    d.look(view, int(view.size()));
    // Two out; each failure's page ends, and the next is asked, before the
    // other fails.
    d.runTo(100);
    d.head(view.at(0), 503, 100);
    d.runTo(150);
    d.end(view.at(0), true);
    d.runTo(200);
    d.head(view.at(1), 503, 100);
    d.runTo(250);
    d.end(view.at(1), true);
    d.runTo(300);
    d.head(view.at(2), 503, 100);
    const qint64 early = d.newsAt(News::ServerAway);
    d.runTo(400);
    d.head(view.at(3), 503, 100);
    const qint64 away = d.newsAt(News::ServerAway);
    d.expect(early < 0 && away == 400,
             QStringLiteral("away at %1 ms; four failed by 400 ms, a request still to come until then").arg(away));
    return d.outcome();
}

// A tile known to fail alone says nothing of the server.
QString awayNotCountingATileFailingAlone()
{
    MapTileSchedule::Settings settings;
    settings.lanes = 1;
    settings.connectionsPerLane = 1;
    Drive d(settings);
    QList<bool> &lately = d.memory.host(host).lately;
    for (int i = 0; i < 32; ++i)
        lately.append(false);
    const MapTileId fresh = tileAt(1), alone = tileAt(2), failedBefore = tileAt(3);
    d.memory.fault(addressOf(alone), MapTileMemory::Fault::Passing, true, -100 * second, 15 * second, 10 * minute);
    d.memory.fault(addressOf(failedBefore), MapTileMemory::Fault::Passing, false, -100 * second, 15 * second, 10 * minute);
    d.look({fresh, alone, failedBefore}, 3);
    QStringList order;
    for (int i = 0; i < 3 && d.newsAt(News::ServerAway) < 0; ++i) {
        const MapTileId tile = d.asked.back().ask.tile;
        order << nameOf(tile);
        d.runTo(d.now + 100);
        d.head(tile, 503, 100);
        d.runTo(d.now + 50);
        d.end(tile, true);
    }
    d.expect(order.size() == 3 && order.constLast() == nameOf(failedBefore) && d.newsAt(News::ServerAway) == 400,
             QStringLiteral("failed %1; away at %2 ms; 15/2/1 was known to fail alone").arg(order.join(u' ')).arg(d.newsAt(News::ServerAway)));
    return d.outcome();
}

// A tile that failed with nothing answered, found to have failed while the
// server answered after all, is known to fail alone: its next failure says
// nothing of the server.
QString awayNotCountingATileFoundFailingAlone()
{
    MapTileSchedule::Settings settings;
    settings.lanes = 1;
    settings.connectionsPerLane = 1;
    Drive d(settings);
    d.memory.host(host).lately = QList<bool>(32, false);
    const QList<MapTileId> view = tilesAt(1, 3);
    d.look(view, 3);
    // The first fails, the second (asked after it) is answered, the third
    // fails; the first is asked again when its pause is over, and fails.
    d.runTo(100);
    d.head(view.at(0), 503, 100);
    d.runTo(150);
    d.end(view.at(0), true);
    d.runTo(250);
    d.came(view.at(1), 1000);
    d.runTo(350);
    d.head(view.at(2), 503, 100);
    d.runTo(400);
    d.end(view.at(2), true);
    d.runUntil(minute, [&] { return d.askedAt(view.at(0), 1) >= 0; });
    const qint64 again = d.askedAt(view.at(0), 1);
    d.runTo(again + 100);
    d.head(view.at(0), 503, 100);
    d.expect(again > 0 && d.newsAt(News::ServerAway) < 0,
             QStringLiteral("the first tile, asked again at %1 ms, failed at %2 ms; away at %3 ms").arg(again).arg(again + 100).arg(d.newsAt(News::ServerAway)));
    return d.outcome();
}

// Failures put down to the server going away are not the tile's: it is
// put back as it was before them, and asked for as the server answers
// again.
QString excusedFailurePutBack()
{
    Drive d;
    const MapTileSchedule::Settings &s = d.settings();
    d.memory.host(host).lately = QList<bool>(32, false);
    const MapTileId sent = tileAt(100), tile = tileAt(1), with = tileAt(2), other = tileAt(3);
    d.quickTile(sent);
    // Two faults of the tile with nothing else answered.
    d.runTo(1000);
    d.look({tile}, 1);
    for (int i = 0; i < 2; ++i) {
        const qint64 askedAt = d.now;
        d.runTo(askedAt + 100);
        d.head(tile, 503, 100);
        d.end(tile, true);
        const qint64 failedAt = d.now;
        d.runUntil(failedAt + 2 * minute, [&] { return d.askedAt(tile, failedAt + 1) >= 0; });
    }
    // Its third fails with another's: the server is away.
    d.look({tile, with}, 2);
    const qint64 askedAt = d.now;
    d.runTo(askedAt + 100);
    d.head(tile, 503, 100);
    d.head(with, 503, 100);
    d.end(tile, true);
    d.end(with, true);
    const qint64 awayAt = d.newsAt(News::ServerAway);
    if (awayAt != askedAt + 100)
        return QStringLiteral("the tile and another failed at %1 ms: away at %2 ms").arg(askedAt + 100).arg(awayAt);
    // Its probe is answered: the view is asked for at once, another tile
    // with it, which is answered first; the tile fails alone.
    d.runUntil(awayAt + minute, [&] { return d.askedAt(sent, awayAt) >= 0; });
    d.runTo(d.now + 100);
    d.came(sent, 1000);
    const qint64 backAt = d.newsAt(News::ServerBack);
    d.look({tile, with, other}, 3);
    if (backAt != d.now || d.askedAt(tile, backAt) != backAt)
        return QStringLiteral("the server back at %1 ms; the tile asked at %2 ms").arg(backAt).arg(d.askedAt(tile, awayAt));
    d.runTo(backAt + 100);
    d.came(other, 1000);
    d.runTo(backAt + 200);
    d.head(tile, 503, 100);
    d.end(tile, true);
    const qint64 failedAt = d.now;
    d.runUntil(failedAt + 11 * minute, [&] { return d.askedAt(tile, failedAt + 1) >= 0; });
    const qint64 again = d.askedAt(tile, failedAt + 1);
    d.expect(again - failedAt == s.retryPauseMs,
             QStringLiteral("its faults since the server last answered put down to the server, its next: asked again after %1 "
                            "ms; stated %2 ms")
                 .arg(again < 0 ? -1 : again - failedAt)
                 .arg(s.retryPauseMs));
    return d.outcome();
}

// A server that answered a request asked after a failure is not away for
// that failure.
QString awayNotWhileItAnswers()
{
    MapTileSchedule::Settings settings;
    settings.lanes = 1;
    settings.connectionsPerLane = 1;
    Drive d(settings);
    QList<bool> &lately = d.memory.host(host).lately;
    for (int i = 0; i < 32; ++i)
        lately.append(false);
    const QList<MapTileId> view = tilesAt(1, 4);
    d.look(view, 4);
    const auto fails = [&](const MapTileId &tile) {
        d.runTo(d.now + 100);
        d.head(tile, 503, 100);
        d.runTo(d.now + 50);
        d.end(tile, true);
    };
    fails(view.at(0));
    d.runTo(d.now + 100);
    d.came(view.at(1), 1000);
    fails(view.at(2));
    const qint64 early = d.newsAt(News::ServerAway);
    fails(view.at(3));
    d.expect(early < 0 && d.newsAt(News::ServerAway) >= 0,
             QStringLiteral("failed, answered, failed, failed: away at %1 ms (%2 after the third)")
                 .arg(d.newsAt(News::ServerAway))
                 .arg(early < 0 ? QStringLiteral("not") : QStringLiteral("already")));
    return d.outcome();
}

// Three tiles fail with their statuses together: the server is away. Its
// probe asks a tile it sent lately, a retry pause after it went away, and
// again two after the last failed; a few tiles when the network is back;
// a tile never tried is still asked for; once it answers, a request that
// went into its silence is asked again, and the view at once.
QString probePaceAndTile()
{
    Drive d;
    const MapTileSchedule::Settings &s = d.settings();
    d.memory.host(host).lately = QList<bool>(32, false);
    const MapTileId sent = tileAt(100);
    d.quickTile(sent);
    const QList<MapTileId> view = tilesAt(1, 4);
    d.runTo(1000);
    d.look(view, int(view.size()));
    d.runTo(1100);
    for (const MapTileId &tile : view)
        d.head(tile, 503, 100);
    d.runTo(1150);
    for (const MapTileId &tile : view)
        d.end(tile, true);
    const qint64 awayAt = d.newsAt(News::ServerAway);
    if (awayAt != 1100)
        return QStringLiteral("four failures with their statuses: away at %1 ms, not 1100 ms").arg(awayAt);
    // The first probe.
    d.runUntil(awayAt + 2 * minute, [&] { return d.asked.back().atMs > 1000; });
    const Drive::Asked probe = d.asked.back();
    d.expect(probe.atMs == awayAt + s.retryPauseMs && probe.ask.tile == sent,
             QStringLiteral("away at %1 ms; the first probe asked for %2 at %3 ms").arg(awayAt).arg(nameOf(probe.ask.tile)).arg(probe.atMs));
    d.runTo(probe.atMs + 100);
    d.head(probe.ask.tile, 503, 100);
    const qint64 failedAt = d.now;
    d.runTo(d.now + 50);
    d.end(probe.ask.tile, true);
    d.runUntil(failedAt + 2 * minute, [&] { return d.asked.back().atMs > failedAt; });
    const Drive::Asked next = d.asked.back();
    d.expect(next.atMs == failedAt + 2 * s.retryPauseMs && next.ask.tile == sent,
             QStringLiteral("its probe failed at %1 ms; the next asked for %2 at %3 ms").arg(failedAt).arg(nameOf(next.ask.tile)).arg(next.atMs));
    d.runTo(next.atMs + 100);
    d.head(next.ask.tile, 503, 100);
    d.runTo(d.now + 50);
    d.end(next.ask.tile, true);
    // A tile never tried is still asked for.
    d.runTo(d.now + second);
    const qint64 freshAt = d.now;
    const MapTileId fresh = tileAt(60);
    // Into the server's silence: its connection is not made.
    d.connectAtOnce = false;
    d.look(view + QList<MapTileId>{fresh}, int(view.size()) + 1);
    d.expect(d.askedAt(fresh) == freshAt, QStringLiteral("a tile never tried was asked at %1 ms while the server was away")
                                              .arg(d.askedAt(fresh)));
    // The network is back: a few at once, the tile it sent first.
    d.runTo(freshAt + 10);
    const qint64 backAt = d.now;
    d.take(d.schedule->networkBack(backAt));
    const QList<MapTileId> few = d.askedBetween(backAt, backAt);
    d.expect(few.size() == 3 && few.constFirst() == sent,
             QStringLiteral("the network back at %1 ms: %2 asked").arg(backAt).arg(few.size()));
    // The tile it sent comes: it is back; the fresh one's request went
    // into its silence, and the view is asked for.
    d.runTo(backAt + 100);
    d.came(sent, 1000);
    const qint64 returned = d.newsAt(News::ServerBack);
    const Drive::Gone *again = d.goneOf(fresh);
    d.expect(returned == backAt + 100 && again && again->why == Why::AskedAgain && again->atMs == returned,
             QStringLiteral("the server answered at %1 ms: back at %2 ms; the request asked at %3 ms: %4")
                 .arg(backAt + 100)
                 .arg(returned)
                 .arg(freshAt)
                 .arg(d.goneText(again)));
    for (const MapTileId &tile : view) {
        d.expect(d.answerOf(tile) != 0, QStringLiteral("%1 was not asked for as the server came back").arg(nameOf(tile)));
    }
    return d.outcome();
}

// A server gone in silence: any status is news of its return.
QString probeAnyStatusAfterSilence()
{
    Drive d;
    d.memory.host(host).lately = QList<bool>(32, false);
    const MapTileId sent = tileAt(100);
    d.quickTile(sent);
    const QList<MapTileId> view = tilesAt(1, 3);
    d.runTo(1000);
    d.look(view, int(view.size()));
    d.runUntil(5 * minute, [&] { return d.newsAt(News::ServerAway) >= 0; });
    const qint64 awayAt = d.newsAt(News::ServerAway);
    if (awayAt < 0)
        return QStringLiteral("three requests never answered: the server never taken for away");
    d.runUntil(awayAt + 5 * minute, [&] { return d.asked.back().atMs > awayAt; });
    const qint64 probeAt = d.asked.back().atMs;
    d.runTo(probeAt + 100);
    d.head(d.asked.back().ask.tile, 503, 100);
    d.expect(d.newsAt(News::ServerBack) == probeAt + 100,
             QStringLiteral("away in silence since %1 ms, its probe answered 503 at %2 ms: back at %3 ms")
                 .arg(awayAt)
                 .arg(probeAt + 100)
                 .arg(d.newsAt(News::ServerBack)));
    return d.outcome();
}

// A request whose connection is made is TCP's while the server answers:
// never asked again as later ones are answered, the link silent meanwhile
// or not.
QString notAskedAgainWhileItAnswers()
{
    struct Row
    {
        const char *name;
        qint64 laterAskedAt;
        qint64 laterAnsweredAt;
        bool linkBrings;
    };
    QStringList failures;
    for (const Row row : {Row{"asked 7 s after it, the link silent", 8000, 8100, false},
                          Row{"asked 3 s after it, answered 6 s after it, the link silent", 4000, 7000, false},
                          Row{"asked 7 s after it, the link bringing another answer's bytes", 8000, 8100, true}}) {
        Drive d;
        d.quickTile(tileAt(100));
        const MapTileId unanswered = tileAt(1), flowing = tileAt(2), later = tileAt(3);
        d.runTo(1000);
        QList<MapTileId> view{unanswered};
        if (row.linkBrings)
            view.append(flowing);
        // TCP resends its first segment for minutes: its patience is long.
        d.rtoMs = 10 * second;
        d.look(view, int(view.size()));
        d.rtoMs = 200;
        if (row.linkBrings) {
            d.runTo(1100);
            d.head(flowing, 200, 2'000'000);
        }
        for (qint64 t = 1500; t < row.laterAskedAt; t += 500) {
            d.runTo(t);
            if (row.linkBrings)
                d.bytes(flowing, segment);
        }
        d.runTo(row.laterAskedAt);
        d.look(view + QList<MapTileId>{later}, int(view.size()) + 1);
        d.runTo(row.laterAnsweredAt);
        if (row.linkBrings)
            d.bytes(flowing, segment);
        d.came(later, 1000);
        d.runTo(row.laterAnsweredAt + 2 * minute);
        if (const Drive::Gone *g = d.goneOf(unanswered))
            failures << QStringLiteral("%1: %2").arg(QLatin1StringView(row.name), d.goneText(g));
    }
    return failures.join(QStringLiteral("; "));
}

// An interim head is the server answering: the answer, not begun, may stay
// silent from it as long as one just asked (a deadline on a link that calls
// for no more), and the server is heard, so tiles asked with it that fail
// are no sign of its being away.
QString interimHeadIsTheServerAnswering()
{
    Drive d;
    const qint64 deadline = d.settings().deadlineMs;
    // As many as would take a server that answers nothing for away.
    const QList<MapTileId> view = tilesAt(1, 8);
    d.look(view, int(view.size()));
    d.runTo(deadline / 2);
    const MapTileId hinted = view.first();
    d.take(d.schedule->interim(d.now, d.answerOf(hinted)));
    const qint64 hintAt = d.now;
    d.tickTo(hintAt + 3 * deadline, second);
    const Drive::Gone *g = d.goneOf(hinted);
    d.expect(g && g->why == Why::NoAnswer && g->atMs - hintAt >= deadline && g->atMs - hintAt <= deadline + deadline / 8,
             QStringLiteral("an interim head at %1 ms, %2; silent from it for a deadline (%3 ms), it is no answer")
                 .arg(hintAt)
                 .arg(d.goneText(g))
                 .arg(deadline));
    for (const MapTileId &tile : view.mid(1)) {
        const Drive::Gone *other = d.goneOf(tile);
        d.expect(other && other->why == Why::NoAnswer && other->atMs >= deadline && other->atMs <= deadline + deadline / 8,
                 QStringLiteral("asked at 0 ms beside the hinted tile and never begun, %1").arg(d.goneText(other)));
    }
    const qint64 away = d.newsAt(News::ServerAway);
    d.expect(away < 0, QStringLiteral("the server, heard at %1 ms, taken for away at %2 ms").arg(hintAt).arg(away));
    // On a connection whose time-out is 10 s, TCP's recovery of the answer's
    // first segment is waited for from the interim head, as from a
    // connection just made.
    {
        Drive e;
        e.quickTile(tileAt(100));
        e.connectAtOnce = false;
        const MapTileId tile = tileAt(1);
        e.look({tile}, 1);
        e.connect(e.answerOf(tile), 10 * second);
        e.runTo(200 * second);
        e.take(e.schedule->interim(e.now, e.answerOf(tile)));
        e.tickTo(20 * minute, second);
        const qint64 recovery = (10 + 20 + 40 + 80 + 120) * second;
        const Drive::Gone *g = e.goneOf(tile);
        e.expect(g && g->why == Why::NoAnswer && g->atMs - 200 * second >= recovery
                     && g->atMs - 200 * second <= recovery + deadline / 8,
                 QStringLiteral("an interim head at 200 s on a connection whose time-out is 10 s: %1; TCP's recovery %2 ms")
                     .arg(e.goneText(g))
                     .arg(recovery));
        d.failures << e.failures;
    }
    return d.outcome();
}

// A redirect followed is a request anew: its patience starts anew when its
// connection is made, with TCP's recovery on that one.
QString redirectConnectsAnew()
{
    Drive d;
    const qint64 deadline = d.settings().deadlineMs;
    d.quickTile(tileAt(100));
    d.connectAtOnce = false;
    const MapTileId tile = tileAt(1);
    d.runTo(1000);
    d.look({tile}, 1);
    d.connect(d.answerOf(tile), 200);
    // The redirect's head, which is no final head.
    d.runTo(1100);
    d.bytes(tile, 300);
    // Its own connection, to another server, on a slower path.
    d.runTo(16 * second);
    d.connect(d.answerOf(tile), 10 * second);
    d.tickTo(20 * minute, second);
    const qint64 recovery = (10 + 20 + 40 + 80 + 120) * second;
    const Drive::Gone *g = d.goneOf(tile);
    d.expect(g && g->why == Why::NoAnswer && g->atMs - 16 * second >= recovery
                 && g->atMs - 16 * second <= recovery + deadline / 8,
             QStringLiteral("redirected, its request's connection made at 16 s with a time-out of 10 s: %1; TCP's "
                            "recovery %2 ms")
                 .arg(d.goneText(g))
                 .arg(recovery));
    return d.outcome();
}

} // namespace

QList<MapScheduleScenarios::Scenario> MapScheduleScenarios::all()
{
    return {
        {QStringLiteral("pause-doubles-to-its-cap"), pauseDoublesToItsCap},
        {QStringLiteral("pause-with-nothing-answered"), pauseWithNothingAnswered},
        {QStringLiteral("verdict-keeps-faults"), verdictKeepsFaults},
        {QStringLiteral("status-passes-or-is-a-verdict"), statusPassesOrIsAVerdict},
        {QStringLiteral("unbegun-let-go-at-its-deadline"), unbegunLetGoAtItsDeadline},
        {QStringLiteral("silence-is-tcps"), silenceIsTcps},
        {QStringLiteral("trickle-below-the-floor"), trickleBelowTheFloor},
        {QStringLiteral("failure-page"), failurePage},
        {QStringLiteral("patience-of-thirty-turns"), patienceOfThirtyTurns},
        {QStringLiteral("patience-a-back-off-at-least"), patienceABackOffAtLeast},
        {QStringLiteral("patience-capped"), patienceCapped},
        {QStringLiteral("patience-of-a-new-map"), patienceOfANewMap},
        {QStringLiteral("patience-half-again-a-silence"), patienceHalfAgainASilence},
        {QStringLiteral("patience-held-from-its-start"), patienceHeldFromItsStart},
        {QStringLiteral("silent-answer-lends-its-place"), silentAnswerLendsItsPlace},
        {QStringLiteral("queue-order"), queueOrder},
        {QStringLiteral("takeover-slowest"), takeoverSlowest},
        {QStringLiteral("takeover-only-far-slower"), takeoverOnlyFarSlower},
        {QStringLiteral("takeover-far-slower-than-the-last-minute"), takeoverFarSlowerThanTheLastMinute},
        {QStringLiteral("no-room-no-takeover"), noRoomNoTakeover},
        {QStringLiteral("faults-kept-past-the-prune"), faultsKeptPastThePrune},
        {QStringLiteral("experiment-shared-link-left-to-end"), experimentSharedLinkLeftToEnd},
        {QStringLiteral("experiment-per-answer-gives-way"), experimentPerAnswerGivesWay},
        {QStringLiteral("experiment-of-too-few-tells-nothing"), experimentOfTooFewTellsNothing},
        {QStringLiteral("experiment-not-beside-answers-let-go"), experimentNotBesideAnswersLetGo},
        {QStringLiteral("away-after-the-stated-failures"), awayAfterTheStatedFailures},
        {QStringLiteral("away-waits-for-answers-to-come"), awayWaitsForAnswersToCome},
        {QStringLiteral("away-counts-how-often-tiles-failed"), awayCountsHowOftenTilesFailed},
        {QStringLiteral("away-not-counting-a-tile-failing-alone"), awayNotCountingATileFailingAlone},
        {QStringLiteral("away-not-while-it-answers"), awayNotWhileItAnswers},
        {QStringLiteral("away-not-counting-a-tile-found-failing-alone"), awayNotCountingATileFoundFailingAlone},
        {QStringLiteral("excused-failure-put-back"), excusedFailurePutBack},
        {QStringLiteral("probe-pace-and-tile"), probePaceAndTile},
        {QStringLiteral("probe-any-status-after-silence"), probeAnyStatusAfterSilence},
        {QStringLiteral("not-asked-again-while-it-answers"), notAskedAgainWhileItAnswers},
        {QStringLiteral("interim-head-is-the-server-answering"), interimHeadIsTheServerAnswering},
        {QStringLiteral("redirect-connects-anew"), redirectConnectsAnew},
    };
}
