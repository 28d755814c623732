#pragma once

#include "platform/kits/map/MapTileId.h"

#include <QHash>
#include <QList>
#include <QString>

#include <deque>

// What every map of the app remembers of the tiles it asked for and of
// their servers: how long a tile that could not be had waits before it is
// asked for again, and how it failed; whether a server answers. The tile
// cache keeps one for all maps, so a map opened again keeps to the pauses
// of the one before.
//
// It holds no clock: every call says what time it is, in milliseconds on
// one clock of the caller's (MapTileSchedule's).
class MapTileMemory
{
public:
    // Faults this long past their pause say nothing of the link now.
    static constexpr qint64 faultMemoryMs = 60 * 60 * 1000;

    enum class Fault {
        Passing,  // no answer; a 5xx, 408 or 429; an answer cut off or stalled
        Slow,     // an answer that came far too slowly, or held others up so
    };

    // Until when the tile at address is paused; 0 when it is not (any more).
    [[nodiscard]] qint64 pausedUntil(const QString &address, qint64 nowMs) const;
    // Its faults in a row; none once they are old news.
    [[nodiscard]] int faultCount(const QString &address, qint64 nowMs) const;
    // Whether the last of them was an answer too slow: the tile is asked for
    // after those that never were, and its answer gives way to theirs.
    [[nodiscard]] bool isSlow(const QString &address, qint64 nowMs) const;
    // Whether it failed while its server answered other tiles: its faults
    // are its own, and say nothing of the server.
    [[nodiscard]] bool failsAlone(const QString &address, qint64 nowMs) const;
    // Whether its last failure was put down to its server being away: it
    // waits for the server's probe, not for a pause of its own.
    [[nodiscard]] bool waitsForServer(const QString &address) const;
    // A fault of the tile: it is paused for firstMs, twice as long with each
    // further fault in a row, at most maximumMs, so a fault that ends heals
    // soon and one that lasts is asked about seldom. alone: while its
    // server answered others. Until when.
    qint64 fault(const QString &address, Fault kind, bool alone, qint64 nowMs, qint64 firstMs, qint64 maximumMs);
    // Its last failure came while its server answered others after all.
    void failedAlone(const QString &address);
    // The server's verdict on the tile (it has none, or sent what is no
    // tile): not asked for until untilMs. Its faults are kept.
    void pause(const QString &address, qint64 untilMs, qint64 nowMs);
    // The tile came: a later fault is paused for the first pause again.
    void forget(const QString &address);

    // What is kept of one tile, to be put back as it was.
    struct TileState
    {
        qint64 untilMs = 0;
        int faults = 0;  // in a row
        bool slow = false;
        bool alone = false;
        bool withServer = false;
        bool silentWithServer = false;  // and no status came for it
        qint64 excusedAtMs = 0;
        // The server spoke on it: it was tried, also once its pause is over
        // (until that is old news).
        bool verdict = false;
    };
    [[nodiscard]] TileState state(const QString &address) const { return m_tiles.value(address); }
    // All of it as it stands at nowMs: no pause once over, no faults once
    // old news.
    [[nodiscard]] TileState standing(const QString &address, qint64 nowMs) const
    {
        return standingOf(m_tiles.value(address), nowMs);
    }
    [[nodiscard]] static TileState standingOf(TileState kept, qint64 nowMs);
    // Changes with every change of what is kept of the tiles.
    [[nodiscard]] quint64 generation() const { return m_generation; }
    // Its last failure was its server's: put back as it was before it,
    // waiting for the server.
    void excuse(const QString &address, const TileState &before, bool silent, qint64 nowMs);

    // What is known of one tile server ("scheme://host:port").
    struct Host
    {
        // It answers nothing: its tiles wait, and one of them at a time is
        // asked (the probe).
        bool away = false;
        // Gone with no status at all (connections refused, unanswered):
        // any status is news of its return.
        bool awayBySilence = false;
        qint64 paceMs = 0;
        qint64 probeDueAtMs = 0;
        qint64 probeOutSinceMs = -1;  // -1 while no probe is out
        int probesOut = 0;            // tiles of it still to be answered
        int probesLeft = 0;           // tiles the probe may still ask for
        QString lastProbe;            // the last tile asked, so that the next is another
        // The latest request it answered was asked then; it answered last then.
        qint64 answeredAskedAtMs = -1;
        qint64 answeredAtMs = -1;
        // Tiles of it that came lately, newest last, with their addresses:
        // what a probe asks first, as the server surely has them.
        QList<std::pair<MapTileId, QString>> cameLately;
        // How its last requests ended while it answered: true for a tile
        // that failed in passing.
        QList<bool> lately;
        // The tiles that failed in passing with nothing asked as late or
        // later answered, none of them known to fail alone: when their
        // request was asked, and how they were kept before.
        struct Failure
        {
            qint64 askedAtMs;
            TileState before;
            bool silent;  // with no failure's status: none came, or its bytes stopped
        };
        QHash<QString, Failure> failedSinceAnswer;
        // What the link to it is like, as every map's answers found it:
        // silences of answers that came on afterwards while the link
        // brought the others' bytes (the latest last).
        std::deque<std::pair<qint64, qint64>> silences;
        // The most its answers brought together lately, and the size their
        // bytes came in, as a map last saw them then: what a new map
        // expects of the link.
        qint64 linkSeenAtMs = -1;
        double linkBytesPerMs = 0;
        double linkArrivalBytes = 0;
    };
    [[nodiscard]] Host &host(const QString &name) { return m_hosts[name]; }
    [[nodiscard]] const Host *findHost(const QString &name) const
    {
        const auto it = m_hosts.constFind(name);
        return it == m_hosts.cend() ? nullptr : &*it;
    }
    [[nodiscard]] bool isAway(const QString &name) const
    {
        const Host *host = findHost(name);
        return host && host->away;
    }
    [[nodiscard]] bool anyAway() const;

private:
    using Tile = TileState;
    [[nodiscard]] static bool faultsAreOld(const Tile &tile, qint64 nowMs)
    {
        return tile.untilMs <= nowMs - faultMemoryMs;
    }
    void prune(qint64 nowMs);

    QHash<QString, Tile> m_tiles;
    quint64 m_generation = 0;
    QHash<QString, Host> m_hosts;
    qsizetype m_pruneAt = 256;  // tiles whose pause says nothing any more go when there are this many
};
