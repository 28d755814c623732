/*
 * Keeps, for each tile address, its pause, its faults in a row and how they came, plus one record
 * per host; every question takes the caller's time. Faults are treated as gone once their pause
 * ended faultMemoryMs ago. Each change bumps the generation, so callers may cache states until it
 * moves, and fault, pause and excuse prune old tiles before writing.
 */
#include "platform/kits/map/MapTileMemory.h"

#include <algorithm>

qint64 MapTileMemory::pausedUntil(const QString &address, qint64 nowMs) const
{
    const auto it = m_tiles.constFind(address);
    // A pause already over reads as 0, the same as no record at all.
    return it != m_tiles.cend() && it->untilMs > nowMs ? it->untilMs : 0;
}

int MapTileMemory::faultCount(const QString &address, qint64 nowMs) const
{
    const auto it = m_tiles.constFind(address);
    return it == m_tiles.cend() || faultsAreOld(*it, nowMs) ? 0 : it->faults;
}

bool MapTileMemory::isSlow(const QString &address, qint64 nowMs) const
{
    const auto it = m_tiles.constFind(address);
    return it != m_tiles.cend() && it->faults > 0 && it->slow && !faultsAreOld(*it, nowMs);
}

MapTileMemory::TileState MapTileMemory::standingOf(TileState kept, qint64 nowMs)
{
    TileState state = kept;
    if (state.untilMs <= nowMs)
        state.untilMs = 0;
    // Judged on kept, not state: state.untilMs may just have been zeroed, which would make any
    // fault look old.
    if (state.faults > 0 && faultsAreOld(kept, nowMs))
        state.faults = 0;
    if (state.verdict && faultsAreOld(kept, nowMs))
        state.verdict = false;
    if (state.faults == 0) {
        state.slow = false;
        state.alone = false;
    }
    return state;
}

bool MapTileMemory::failsAlone(const QString &address, qint64 nowMs) const
{
    const auto it = m_tiles.constFind(address);
    return it != m_tiles.cend() && it->faults > 0 && it->alone && !faultsAreOld(*it, nowMs);
}

bool MapTileMemory::waitsForServer(const QString &address) const
{
    const auto it = m_tiles.constFind(address);
    return it != m_tiles.cend() && it->withServer;
}

qint64 MapTileMemory::fault(const QString &address, Fault kind, bool alone, qint64 nowMs, qint64 firstMs,
                            qint64 maximumMs)
{
    prune(nowMs);
    ++m_generation;
    Tile &tile = m_tiles[address];
    if (tile.faults > 0 && faultsAreOld(tile, nowMs))
        tile.faults = 0;
    // Doubled at most 30 times: far past any maximum.
    const qint64 pauseMs = std::min(maximumMs, firstMs << std::min(tile.faults, 30));
    ++tile.faults;
    tile.slow = kind == Fault::Slow;
    tile.alone = alone;
    tile.withServer = false;
    // A longer pause already set, such as a server's verdict, is never shortened by a fault.
    tile.untilMs = std::max(tile.untilMs, nowMs + pauseMs);
    return tile.untilMs;
}

void MapTileMemory::failedAlone(const QString &address)
{
    // Only a tile that has faults is marked; an unknown address gets no record.
    if (const auto it = m_tiles.find(address); it != m_tiles.end() && it->faults > 0) {
        it->alone = true;
        ++m_generation;
    }
}

void MapTileMemory::pause(const QString &address, qint64 untilMs, qint64 nowMs)
{
    prune(nowMs);
    ++m_generation;
    Tile &tile = m_tiles[address];
    tile.untilMs = untilMs;
    tile.verdict = true;
}

void MapTileMemory::forget(const QString &address)
{
    if (m_tiles.remove(address))
        ++m_generation;
}

void MapTileMemory::excuse(const QString &address, const TileState &before, bool silent, qint64 nowMs)
{
    prune(nowMs);
    ++m_generation;
    TileState state = before;
    state.withServer = true;
    state.silentWithServer = silent;
    state.excusedAtMs = nowMs;
    // The whole record is replaced by before, so the fault just recorded is undone except for the
    // waiting flags.
    m_tiles.insert(address, state);
}

bool MapTileMemory::anyAway() const
{
    return std::any_of(m_hosts.cbegin(), m_hosts.cend(), [](const Host &host) { return host.away; });
}

void MapTileMemory::prune(qint64 nowMs)
{
    if (m_tiles.size() < m_pruneAt)
        return;
    // A tile waiting for its server is kept as long as a fault would be.
    m_tiles.removeIf([nowMs](const std::pair<const QString &, Tile &> &tile) {
        const Tile &kept = tile.second;
        // E.g. a faulted tile paused until t goes once now reaches t + faultMemoryMs; a tile
        // without faults or a verdict goes once its pause ends.
        return kept.untilMs <= nowMs - (kept.faults || kept.verdict ? faultMemoryMs : 0)
               && (!kept.withServer || kept.excusedAtMs <= nowMs - faultMemoryMs);
    });
    // The next prune waits until the table doubles, at least 256, so the scan's cost is spread
    // over many inserts.
    m_pruneAt = std::max<qsizetype>(256, 2 * m_tiles.size());
}
