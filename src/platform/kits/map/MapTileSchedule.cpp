#include "platform/kits/map/MapTileSchedule.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

Q_LOGGING_CATEGORY(lcMapSchedule, "zuvel.platform.map.schedule", QtWarningMsg)

namespace {

// A status that says the server failed, not that the tile is wanting:
// asked for again soon, whatever page comes with it.
bool failsInPassing(int status)
{
    return status >= 500 || status == 408 || status == 429;
}

// An answer this many times slower than the fastest of late is the
// server's doing: a link shared by a lane's connections and the
// experiment's slows each answer some eighteen times at most.
constexpr double farSlower = 32;

// How long what the server's answers brought together is remembered.
constexpr qint64 totalsMemoryMs = 5 * 60 * 1000;

// Tiles asked of a server away when someone waits for it.
constexpr int probesWhenAsked = 3;

// Turns of the link an answer may go without bytes while it serves the
// others: a slow link shared by many connections serves each a segment now
// and then, and TCP's losses and time-outs leave one silent for many turns
// (some ten, measured on links the kernel shapes).
constexpr double turnsOfPatience = 30;

// What a slow link's silences may reach whatever its turn: where the link
// drops what it cannot hold, TCP backs a connection off twice as long for
// each retransmission or handshake lost (1, 3, 7, 15, 31, 63 s), and one
// lies silent, begun or not, for a minute or more while the others come.
constexpr qint64 backOffMs = 90'000;

} // namespace

MapTileSchedule::MapTileSchedule(MapTileMemory &memory, QString host,
                                 std::function<QString(const MapTileId &)> address, const Settings &settings)
    : m_memory(memory)
    , m_host(std::move(host))
    , m_address(std::move(address))
    , m_settings(settings)
{
}

MapTileSchedule::Actions MapTileSchedule::want(qint64 nowMs, const QList<MapTileId> &tiles, int urgentCount)
{
    account(nowMs);
    // Someone looks at the map again: worth a question to a server away.
    if (m_wanted.isEmpty() && !tiles.isEmpty())
        probeNow(nowMs);
    m_wanted = tiles;
    m_urgentCount = urgentCount;
    m_wantedAt.clear();
    m_wantedAt.reserve(tiles.size());
    QHash<MapTileId, QString> addresses;
    addresses.reserve(tiles.size());
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const MapTileId &tile = tiles.at(i);
        m_wantedAt.insert(tile, i);
        const auto known = m_addresses.constFind(tile);
        addresses.insert(tile, known != m_addresses.cend() ? *known : address(tile));
    }

    QList<AnswerId> unwanted;
    for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it) {
        if (it->pageUntilMs < 0 && !m_wantedAt.contains(it->tile))
            unwanted.append(it.key());
    }
    MapTileMemory::Host &host = m_memory.host(m_host);
    for (const AnswerId id : std::as_const(unwanted)) {
        if (m_answers.value(id).probe && host.away && host.probesOut > 0 && --host.probesOut == 0) {
            // Maps moved again and again ask no more often than the pace.
            host.probeDueAtMs = std::max(nowMs, std::exchange(host.probeOutSinceMs, -1) + host.paceMs);
            host.probesLeft = 0;
        }
        letGo(id, Why::NoLongerWanted);
    }
    m_needed.removeIf([this](const MapTileId &tile) { return !m_wantedAt.contains(tile); });
    // Those of answers still out, or decoding, are kept too.
    for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it)
        addresses.insert(it->tile, address(it->tile));
    for (auto it = m_decoding.cbegin(); it != m_decoding.cend(); ++it)
        addresses.insert(it.key(), address(it.key()));
    m_addresses = std::move(addresses);
    return finish(nowMs);
}

MapTileSchedule::Actions MapTileSchedule::need(qint64 nowMs, const QList<MapTileId> &tiles)
{
    account(nowMs);
    for (const MapTileId &tile : tiles) {
        if (m_wantedAt.contains(tile) && !asked(tile) && !m_decoding.contains(tile))
            m_needed.insert(tile);
    }
    return finish(nowMs);
}

MapTileSchedule::Actions MapTileSchedule::head(qint64 nowMs, AnswerId id, int status, qint64 announced)
{
    account(nowMs);
    const auto it = m_answers.find(id);
    if (it == m_answers.end() || it->status != 0)
        return finish(nowMs);
    if (!it->began) {
        it->began = true;
        it->beganAtMs = nowMs;
        noteSilence(nowMs, it->lastBytesAtMs);
        it->lastBytesAtMs = nowMs;
    }
    it->status = status;
    it->announced = announced;
    // What follows may let other answers go: the iterator is not used past
    // this point.
    const Answer answer = *it;
    it->probe = false;
    if (status == 200) {
        answered(nowMs, answer);
        return finish(nowMs);
    }
    // The status speaks: the tile's fate is settled now, whatever comes
    // after it.
    ++m_out.failures;
    if (failsInPassing(status)) {
        failedInPassing(nowMs, answer);
    } else {
        answered(nowMs, answer);
        verdict(nowMs, answer.tile);
    }
    // A short page is let come at once, so that its connection serves the
    // next tile; another is let go.
    const auto page = m_answers.find(id);
    if (page == m_answers.end())
        return finish(nowMs);
    if (announced >= 0 && announced <= m_settings.shortPageBytes) {
        page->pageUntilMs = nowMs + std::max<qint64>(m_settings.deadlineMs / 16, 1);
        m_askedFor.remove(answer.tile);
    } else {
        letGo(id, Why::PageNotAtOnce);
    }
    return finish(nowMs);
}

MapTileSchedule::Actions MapTileSchedule::interim(qint64 nowMs, AnswerId id)
{
    account(nowMs);
    if (const auto hinted = m_answers.find(id); hinted != m_answers.end() && !hinted->began) {
        // News of the answer, under way: from now it may stay silent as
        // long as one just asked. No outcome of the request yet: only news
        // of the server.
        const qint64 fromNow = std::max({m_settings.deadlineMs, linkPatience(nowMs), tcpRecovery(hinted->rtoMs)});
        if (hinted->connectedAtMs < 0)
            hinted->connectedAtMs = nowMs;
        hinted->patienceMs = std::max(hinted->patienceMs, nowMs - hinted->connectedAtMs + fromNow);
        heard(nowMs, *hinted);
    }
    return finish(nowMs);
}

MapTileSchedule::Actions MapTileSchedule::connected(qint64 nowMs, AnswerId id, qint64 rtoMs)
{
    account(nowMs);
    if (const auto it = m_answers.find(id); it != m_answers.end() && !it->began) {
        // Until now its silence was TCP's handshake, which ends on its own.
        // Told again (a redirect's request), its patience starts anew from
        // there, as one just asked.
        const bool again = it->connectedAtMs >= 0;
        it->connectedAtMs = it->lastBytesAtMs = nowMs;
        it->rtoMs = rtoMs;
        it->patienceMs = std::max(again ? linkPatience(nowMs) : it->patienceMs, tcpRecovery(rtoMs));
    }
    return finish(nowMs);
}

void MapTileSchedule::bytes(qint64 nowMs, AnswerId id, qint64 count)
{
    account(nowMs);
    const auto it = m_answers.find(id);
    if (it == m_answers.end() || count <= 0)
        return;
    noteSilence(nowMs, it->lastBytesAtMs);
    it->received += count;
    ++it->arrivalCount;
    it->lastBytesAtMs = nowMs;
    // Those of one millisecond are kept as one, which is all that is looked
    // at of them: bytes in many small pieces cost no more than in one.
    if (!it->arrivals.empty() && it->arrivals.back().atMs == nowMs)
        it->arrivals.back().bytes = it->received;
    else
        it->arrivals.push_back(Arrival{nowMs, it->received});
    // Only the last arrival before the last deadline is needed of those.
    while (it->arrivals.size() > 1 && it->arrivals.at(1).atMs <= nowMs - m_settings.deadlineMs)
        it->arrivals.pop_front();
    if (m_arrivals.empty() || m_arrivals.back().atMs != nowMs)
        m_arrivals.push_back(Came{nowMs, m_bytesCame, m_arrivalsCame});
    m_lastArrivals.emplace_back(nowMs, m_bytesCame);
    if (qsizetype(m_lastArrivals.size()) > lastArrivalsKept)
        m_lastArrivals.pop_front();
    m_bytesCame += count;
    ++m_arrivalsCame;
    while (!m_arrivals.empty() && m_arrivals.front().atMs < nowMs - 2 * m_settings.deadlineMs)
        m_arrivals.pop_front();
}

void MapTileSchedule::noteSilence(qint64 nowMs, qint64 sinceMs)
{
    const qint64 silence = nowMs - sinceMs;
    if (silence < m_settings.deadlineMs / 8)
        return;
    // The link's only if it kept bringing the others' bytes meanwhile.
    if (!broughtThroughout(sinceMs, nowMs))
        return;
    auto &silences = m_memory.host(m_host).silences;
    silences.emplace_back(nowMs, silence);
    while (silences.front().first <= nowMs - totalsMemoryMs)
        silences.pop_front();
}

bool MapTileSchedule::broughtThroughout(qint64 fromMs, qint64 nowMs) const
{
    // Arrivals are kept for two deadlines: a span further back is judged
    // by those. A slow link's own gaps are some turns long.
    const qint64 gapMost = std::max<qint64>(m_settings.deadlineMs / 4, qint64(4 * turnMs(nowMs)));
    qint64 last = std::max(fromMs, nowMs - 2 * m_settings.deadlineMs);
    auto it = std::lower_bound(m_arrivals.cbegin(), m_arrivals.cend(), last,
                               [](const Came &came, qint64 atMs) { return came.atMs < atMs; });
    for (; it != m_arrivals.cend(); ++it) {
        if (it->atMs - last >= gapMost)
            return false;
        last = it->atMs;
    }
    return nowMs - last < gapMost;
}

MapTileSchedule::Actions MapTileSchedule::ended(qint64 nowMs, AnswerId id, bool whole)
{
    account(nowMs);
    const auto it = m_answers.find(id);
    if (it == m_answers.end())
        return finish(nowMs);
    const Answer answer = take(id);
    if (answer.pageUntilMs >= 0) {
        // A failure's page: settled on its head.
    } else if (!answer.began) {
        // No status at all: the connection failed, or the server hung up.
        ++m_out.failures;
        failedInPassing(nowMs, answer);
    } else if (whole) {
        m_decoding.insert(answer.tile, answer);
        noteRate(nowMs, double(answer.received) / double(std::max<qint64>(nowMs - answer.askedAtMs, 1)),
                 double(answer.received) / double(std::max(answer.arrivalCount, 1)));
    } else {
        // Cut off after its head: that answer's fault, unless the server
        // has gone quiet.
        ++m_out.failures;
        failedInPassing(nowMs, answer);
    }
    return finish(nowMs);
}

MapTileSchedule::Actions MapTileSchedule::refused(qint64 nowMs, AnswerId id)
{
    account(nowMs);
    const auto it = m_answers.find(id);
    if (it == m_answers.end())
        return finish(nowMs);
    const Answer answer = take(id);
    const MapTileId tile = answer.tile;
    ++m_out.failures;
    answered(nowMs, answer);
    verdict(nowMs, tile);
    return finish(nowMs);
}

MapTileSchedule::Actions MapTileSchedule::decoded(qint64 nowMs, const MapTileId &tile, Decode decode)
{
    account(nowMs);
    if (m_decoding.contains(tile)) {
        const Answer answer = m_decoding.take(tile);
        if (decode == Decode::Usable) {
            const QString &at = address(tile);
            m_memory.forget(at);
            m_needed.remove(tile);
            auto &came = m_memory.host(m_host).cameLately;
            came.removeIf([&at](const auto &known) { return known.second == at; });
            came.append({tile, at});
            if (came.size() > 8)
                came.removeFirst();
        } else if (decode == Decode::Refused) {
            ++m_out.failures;
            verdict(nowMs, tile);
        } else {
            // As an answer cut off after its head.
            ++m_out.failures;
            failedInPassing(nowMs, answer);
        }
    }
    return finish(nowMs);
}

MapTileSchedule::Actions MapTileSchedule::wake(qint64 nowMs)
{
    account(nowMs);
    return finish(nowMs);
}

MapTileSchedule::Actions MapTileSchedule::networkBack(qint64 nowMs)
{
    account(nowMs);
    probeNow(nowMs);
    return finish(nowMs);
}

bool MapTileSchedule::holds(const MapTileId &tile) const
{
    return m_needed.contains(tile) || m_decoding.contains(tile) || asked(tile);
}

int MapTileSchedule::pendingCount() const
{
    const auto out = std::count_if(m_answers.cbegin(), m_answers.cend(), [](const Answer &a) { return a.pageUntilMs < 0; });
    return int(out + m_decoding.size());
}

bool MapTileSchedule::isServerAway() const
{
    return m_memory.isAway(m_host);
}

std::optional<MapTileId> MapTileSchedule::tileOf(AnswerId id) const
{
    const auto it = m_answers.constFind(id);
    return it == m_answers.cend() ? std::nullopt : std::optional(it->tile);
}

qint64 MapTileSchedule::patienceOf(AnswerId id) const
{
    const auto it = m_answers.constFind(id);
    return it == m_answers.cend() || it->began ? -1 : it->patienceMs;
}

bool MapTileSchedule::isUrgent(const MapTileId &tile) const
{
    const auto it = m_wantedAt.constFind(tile);
    return it != m_wantedAt.cend() && *it < m_urgentCount;
}

MapTileSchedule::Actions MapTileSchedule::finish(qint64 nowMs)
{
    judge(nowMs);
    judgeExperiment(nowMs);
    lookAtAway(nowMs);
    const bool away = m_memory.isAway(m_host);
    assign(nowMs, away);
    if (away)
        askProbe(nowMs);
    // Those asked now share the link with one another: their patience is
    // the link's with all of them out.
    const qint64 patience = linkPatience(nowMs);
    for (Answer &answer : m_answers) {
        if (answer.askedAtMs == nowMs && !answer.began)
            answer.patienceMs = std::max(answer.patienceMs, patience);
    }
    m_out.wakeAtMs = nextWake(nowMs);
    return std::exchange(m_out, Actions{});
}

double MapTileSchedule::busiest(qint64 nowMs) const
{
    double most = 0;
    for (const auto &[atMs, bytesPerMs] : m_totals) {
        if (atMs > nowMs - totalsMemoryMs)
            most = std::max(most, bytesPerMs);
    }
    return most;
}

void MapTileSchedule::judge(qint64 nowMs)
{
    const qint64 deadline = m_settings.deadlineMs;
    // What the server's answers bring together, a sample every half span.
    const qint64 span = std::max<qint64>(deadline / 4, 1);
    if (m_totals.empty() || nowMs - m_totals.back().first >= span / 2) {
        m_totals.emplace_back(nowMs, totalRate(nowMs - span, nowMs));
        while (m_totals.front().first <= nowMs - totalsMemoryMs)
            m_totals.pop_front();
        if (const double most = std::max(busiest(nowMs), fastest(nowMs)); most > 0 && !m_arrivals.empty()) {
            MapTileMemory::Host &host = m_memory.host(m_host);
            const Came &oldest = m_arrivals.front();
            host.linkSeenAtMs = nowMs;
            host.linkBytesPerMs = most;
            host.linkArrivalBytes = double(m_bytesCame - oldest.bytesBefore)
                                    / double(std::max<qint64>(m_arrivalsCame - oldest.arrivalsBefore, 1));
        }
    }
    // An answer not begun on its connection is judged by the patience it
    // called for as its request went out, or the link calls for now; one
    // begun, or still making its connection, by TCP alone.
    const qint64 patienceNow = linkPatience(nowMs);
    const qint64 coming = stillComing(nowMs);
    const QList<AnswerId> ids = m_answers.keys();
    for (const AnswerId id : ids) {
        // One judged before may have let others go.
        const auto found = m_answers.find(id);
        if (found == m_answers.end())
            continue;
        Answer &answer = *found;
        if (answer.pageUntilMs >= 0) {
            if (nowMs >= answer.pageUntilMs)
                letGo(id, Why::PageNotAtOnce);
            continue;
        }
        if (!answer.began) {
            // The most the link called for while it waited holds: a link
            // seen slow stays slow for it, though answers ended meanwhile.
            answer.patienceMs = std::max(answer.patienceMs, patienceNow);
            // Still making its connection: TCP's handshake ends it.
            const bool connecting = answer.connectedAtMs < 0;
            if (!connecting
                && quietFor(nowMs, answer.connectedAtMs, std::max(answer.patienceMs, patienceNow), deadline)) {
                const Answer gone = answer;
                letGo(id, Why::NoAnswer);
                ++m_out.failures;
                failedInPassing(nowMs, gone);
            }
            continue;
        }
        // Silent longer than TCP keeps any connection silent: had its server
        // anything in flight, TCP would have given the connection up, and
        // said so to the keep-alive probes. The server stopped.
        if (quietFor(nowMs, answer.lastBytesAtMs, tcpGiveUpMs, 0)) {
            const Answer stalled = answer;
            letGo(id, Why::Stalled);
            ++m_out.failures;
            failedInPassing(nowMs, stalled);
            continue;
        }
        // Its rate is judged once it has come for a while: the link may
        // have kept its first bytes behind others'.
        if (nowMs - answer.beganAtMs < deadline / 4)
            continue;
        const double bytesPerMs = rate(answer, nowMs);
        // Bytes still coming, too few, and in bits no TCP segment is: the
        // server's writing. A share of a slow link comes a segment at a
        // time, and an answer that stopped is TCP's.
        if (nowMs - answer.beganAtMs >= deadline && nowMs - answer.lastBytesAtMs < deadline / 4
            && bytesPerMs * 1000 < m_settings.minimumBytesPerSecond && comesInBits(answer)) {
            const MapTileId tile = answer.tile;
            letGo(id, Why::Trickled);
            ++m_out.failures;
            faulted(nowMs, tile, MapTileMemory::Fault::Slow);
            continue;
        }
        // Known while the evidence is fresh, for whenever a tile waits; over
        // a link without room, slowness is its sharing.
        if (const double best = fastest(nowMs);
            best > 0 && bytesPerMs > 0 && bytesPerMs * farSlower < best && nowMs - answer.lastBytesAtMs < coming
            && comesInBits(answer) && linkHasRoom(nowMs))
            answer.slowSeen = true;
    }
}

void MapTileSchedule::judgeExperiment(qint64 nowMs)
{
    if (m_experimentAtMs < 0 || nowMs < m_experimentAtMs + m_experimentSpanMs)
        return;
    const double after = totalRate(m_experimentAtMs, nowMs);
    // Answers that end meanwhile, or whose heads come late, change how many
    // carry bytes: what is compared is how many did, on average.
    const double flowingAfter = flowing(m_experimentAtMs, nowMs);
    const double before = m_experimentBefore;
    const double flowingBefore = m_experimentFlowing;
    qCDebug(lcMapSchedule) << "the server brought" << before * 1000 << "B/s with" << flowingBefore
                           << "answers, then" << after * 1000 << "B/s with" << flowingAfter;
    m_experimentAtMs = -1;
    // Too few answers more to tell from how a link's total wavers: made
    // again.
    if (before <= 0 || flowingBefore <= 0 || flowingAfter < flowingBefore + std::max(0.5, flowingBefore / 10))
        return;
    // m answers instead of n bring m/n as much where the server sends each
    // at a rate of its own, nothing more over a shared link; a link not
    // quite full brings some more, so the line is three quarters of the way.
    const double grown = 1 + 0.75 * (flowingAfter / flowingBefore - 1);
    conclude(nowMs, after >= grown * before ? Link::PerAnswer : Link::Shared);
}

void MapTileSchedule::conclude(qint64 nowMs, Link link)
{
    m_link = link;
    qCDebug(lcMapSchedule) << (link == Link::PerAnswer ? "each answer comes at a rate of its own" : "one link shared");
    // A link found shared is looked at again soon: the verdict that would
    // keep tiles waiting. A server that sends each answer at a rate of its
    // own does so for long, and its slow answers are known as such now,
    // while there is the evidence.
    m_linkKnownUntilMs = nowMs + (m_link == Link::PerAnswer ? 10 : 1) * m_settings.deadlineMs;
    if (m_link == Link::PerAnswer) {
        const Rates rates = ratesOut(nowMs);
        // Of those that have come long enough to tell.
        for (Answer &answer : m_answers) {
            if (answer.carriesTile()
                && nowMs - answer.beganAtMs >= m_settings.deadlineMs / 4 && rates.slowBeside(rate(answer, nowMs)))
                answer.slowSeen = true;
        }
    }
}

void MapTileSchedule::lookAtAway(qint64 nowMs)
{
    MapTileMemory::Host &host = m_memory.host(m_host);
    if (host.away || host.failedSinceAnswer.size() < failuresForAway(host))
        return;
    // Something asked of it may still be answered.
    for (const Answer &answer : std::as_const(m_answers)) {
        if (!answer.began)
            return;
    }
    // Those failures were the server's, not the tiles'. When none of them
    // came with a status, any status is news of its return.
    host.awayBySilence = std::all_of(host.failedSinceAnswer.cbegin(), host.failedSinceAnswer.cend(),
                                     [](const MapTileMemory::Host::Failure &failure) { return failure.silent; });
    for (auto it = host.failedSinceAnswer.cbegin(); it != host.failedSinceAnswer.cend(); ++it)
        m_memory.excuse(it.key(), it->before, it->silent, nowMs);
    host.failedSinceAnswer.clear();
    host.away = true;
    host.paceMs = m_settings.retryPauseMs;
    host.probeDueAtMs = nowMs + host.paceMs;
    host.probeOutSinceMs = -1;
    host.probesOut = 0;
    host.probesLeft = 0;
    m_out.news.append(News::ServerAway);
}

void MapTileSchedule::askProbe(qint64 nowMs)
{
    MapTileMemory::Host &host = m_memory.host(m_host);
    if (host.probesLeft == 0) {
        if (host.probesOut > 0 || host.probeDueAtMs > nowMs)
            return;
        host.probesLeft = 1;
    }
    // The tiles by turns, those that failed with the server first: one the
    // server lacks for good holds none of the others back.
    QList<MapTileId> withServer, others;
    for (const MapTileId &tile : needed()) {
        if (asked(tile) || m_decoding.contains(tile))
            continue;
        const MapTileMemory::TileState standing = standingOf(tile, nowMs);
        if (standing.untilMs > 0 || (standing.faults == 0 && !standing.withServer))
            continue;
        (standing.withServer ? withServer : others).append(tile);
    }
    QList<MapTileId> candidates = withServer + others;
    if (candidates.isEmpty())
        return;
    // First a tile that came lately: the server surely has it, so it tells
    // whether the server is back, whatever tiles it lacks.
    for (auto it = host.cameLately.crbegin(); it != host.cameLately.crend(); ++it) {
        if (!asked(it->first) && address(it->first) == it->second) {
            candidates.prepend(it->first);
            break;
        }
    }
    if (candidates.isEmpty())
        return;
    qsizetype next = 0;
    const bool known = candidates.size() > withServer.size() + others.size();
    for (qsizetype i = known ? 1 : 0; i < candidates.size() && !known; ++i) {
        if (address(candidates.at(i)) == host.lastProbe) {
            next = (i + 1) % candidates.size();
            break;
        }
    }
    const qsizetype count = std::min<qsizetype>(host.probesLeft, candidates.size());
    for (qsizetype i = 0; i < count; ++i) {
        int lane = -1;
        for (int l = 0; l < m_settings.lanes && lane < 0; ++l) {
            if (outOn(l) < m_settings.connectionsPerLane)
                lane = l;
        }
        if (lane < 0)
            break;
        const MapTileId tile = candidates.at((next + i) % candidates.size());
        host.lastProbe = address(tile);
        ++host.probesOut;
        --host.probesLeft;
        ask(nowMs, tile, lane, true);
    }
    if (host.probesOut > 0 && host.probeOutSinceMs < 0)
        host.probeOutSinceMs = nowMs;
}

void MapTileSchedule::assign(qint64 nowMs, bool serverAway)
{
    const int lanes = m_settings.lanes;
    QList<MapTileId> waiting, others;
    std::optional<QList<Victim>> slow;  // the answers that give way, once looked for
    std::optional<QList<AnswerId>> silent;  // the answers that lend their places, once looked for
    bool onScreenWaits = false;
    const QList<MapTileId> queued = queue(nowMs);
    for (qsizetype at = 0; at < queued.size(); ++at) {
        const MapTileId &tile = queued.at(at);
        // A server away is asked for tiles never tried; the others wait for
        // its probe.
        if (serverAway && !isFresh(tile, nowMs))
            continue;
        // Every connection taken and none to be given: what is left waits.
        if (slow && slow->isEmpty() && silent && silent->isEmpty() && !hasRoom()) {
            if (onScreenWaits) {
                for (const MapTileId &rest : queued.mid(at)) {
                    if (!serverAway || isFresh(rest, nowMs))
                        others.append(rest);
                }
            }
            break;
        }
        const bool urgent = isUrgent(tile);
        // Tiles about to be on screen take only the first lane.
        int lane = -1;
        for (int l = 0; l < (urgent ? lanes : 1) && lane < 0; ++l) {
            if (outOn(l) < m_settings.connectionsPerLane)
                lane = l;
        }
        if (lane >= 0) {
            ask(nowMs, tile, lane, false);
            continue;
        }
        if (!urgent) {
            others.append(tile);
            continue;
        }
        // A silent answer's connection carries nothing: its place is the
        // tile's, and the answer is kept for TCP to end.
        if (!silent)
            silent = lenders(nowMs);
        if (!silent->isEmpty()) {
            const AnswerId id = silent->takeFirst();
            Answer &lender = m_answers[id];
            lender.lent = true;
            --m_outOnLane[lender.lane];
            ++m_lentOnLane[lender.lane];
            // Another of its lane may lend no more than it holds.
            if (m_lentOnLane[lender.lane] >= m_settings.connectionsPerLane)
                silent->removeIf([this, lane = lender.lane](AnswerId other) { return m_answers.value(other).lane == lane; });
            ask(nowMs, tile, lender.lane, false, id);
            continue;
        }
        // A tile that was too slow before takes its turn after a slow
        // answer has had a deadline of its own.
        const bool slowBefore = standingOf(tile, nowMs).slow;
        if (!slow)
            slow = victims(nowMs);
        const auto victim = std::find_if(slow->begin(), slow->end(),
                                         [slowBefore](const Victim &v) { return !slowBefore || v.hadTurn; });
        if (victim != slow->end()) {
            const AnswerId id = victim->answer;
            slow->erase(victim);
            const Answer given = m_answers.value(id);
            letGo(id, Why::HeldUp);
            ++m_out.failures;
            faulted(nowMs, given.tile, MapTileMemory::Fault::Slow);
            ask(nowMs, tile, given.lane, false);
            continue;
        }
        (slowBefore ? others : waiting).append(tile);
        onScreenWaits = true;
    }
    // Any tile on screen left waiting calls for the link's verdict, one too
    // slow before as well: else it could wait for good behind answers no
    // rule lets go. The more answers an experiment adds, the plainer what it
    // shows: those never too slow first, then any other.
    if (onScreenWaits)
        experiment(nowMs, waiting + others);
}

void MapTileSchedule::experiment(qint64 nowMs, const QList<MapTileId> &queued)
{
    const qint64 deadline = m_settings.deadlineMs;
    if (m_experimentAtMs >= 0 || (m_link != Link::Unknown && nowMs < m_linkKnownUntilMs))
        return;
    const int lane = m_settings.lanes;
    const int free = m_settings.connectionsPerLane - outOn(lane);
    // Every connection of the tiles' lanes is held by an answer that has
    // come all through the span looked at, and still comes: one silent is
    // TCP's, and says nothing of the link's sharing.
    const qint64 span = judgingSpan(nowMs);
    for (const Answer &answer : std::as_const(m_answers)) {
        if (answer.lane < lane && !answer.lent
            && (!answer.began || answer.pageUntilMs >= 0 || nowMs - answer.beganAtMs < span
                || nowMs - answer.lastBytesAtMs >= span / 4))
            return;
    }
    // They bring less than half of what the server's answers brought
    // together lately: the link has room, and each answer comes at a rate
    // of its own.
    const double now = totalRate(nowMs - span, nowMs);
    // What was let go lately may still fill the link unseen: a total
    // measured now would say nothing.
    if (letGoLately(nowMs, span) * 4 > now)
        return;
    if (now > 0 && linkHasRoom(nowMs)) {
        qCDebug(lcMapSchedule) << "the server brings" << now * 1000 << "B/s, having brought" << busiest(nowMs) * 1000;
        conclude(nowMs, Link::PerAnswer);
        return;
    }
    // No room to tell the link again: the last verdict stands until there
    // is. Answers of a shared link end in its time and make room; those of
    // a server that trickles may hold every connection for hours.
    if (free <= 0) {
        if (m_link != Link::Unknown)
            m_linkKnownUntilMs = nowMs + span;
        return;
    }
    m_experimentBefore = now;
    m_experimentFlowing = flowing(nowMs - span, nowMs);
    const qsizetype added = std::min<qsizetype>(free, queued.size());
    m_experimentAtMs = nowMs;
    // Long enough for a few turns of every answer, the added ones too.
    m_experimentSpanMs = std::clamp<qint64>(qint64(4 * turnMs(nowMs)), std::max<qint64>(deadline / 4, 1), deadline);
    qCDebug(lcMapSchedule) << "an experiment of" << added << "answers beside" << m_experimentFlowing;
    for (const MapTileId &tile : queued.first(added))
        ask(nowMs, tile, lane, false);
}

MapTileSchedule::Rates MapTileSchedule::ratesOut(qint64 nowMs) const
{
    QList<double> rates;
    for (const Answer &answer : m_answers) {
        if (answer.carriesTile())
            rates.append(rate(answer, nowMs));
    }
    if (rates.isEmpty())
        return {};
    std::sort(rates.begin(), rates.end());
    return Rates{rates.constFirst(), rates.at(rates.size() / 2), rates.constLast()};
}

QList<MapTileSchedule::Victim> MapTileSchedule::victims(qint64 nowMs) const
{
    const qint64 deadline = m_settings.deadlineMs;
    const double best = fastest(nowMs);
    const bool perAnswer = m_link == Link::PerAnswer && nowMs < m_linkKnownUntilMs;
    // Over a link without room, an answer slow beside the server's best is
    // slow by its share of the link.
    const bool room = linkHasRoom(nowMs);
    const qint64 coming = stillComing(nowMs);
    const Rates rates = ratesOut(nowMs);
    QList<Victim> slow;
    for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it) {
        const Answer &answer = *it;
        if (!answer.carriesTile() || answer.probe || answer.lent)
            continue;
        const qint64 out = nowMs - answer.askedAtMs;
        if (out < deadline / 8 || msToDone(answer, nowMs) < double(deadline) / 4)
            continue;
        const double bytesPerMs = rate(answer, nowMs);
        // Slow is an answer whose bytes still come, too few; one silent
        // for a turn or two waits its turn of the link, and is judged by
        // its silence.
        const bool cameAWhile = nowMs - answer.beganAtMs >= deadline / 4 && nowMs - answer.lastBytesAtMs < coming
                                && bytesPerMs > 0 && comesInBits(answer);
        const bool gives = (room && standingOf(answer.tile, nowMs).slow && bytesPerMs * 4 < rates.middle)
                           || answer.slowSeen
                           || (cameAWhile && room && best > 0 && bytesPerMs * farSlower < best)
                           || (cameAWhile && perAnswer && rates.slowBeside(bytesPerMs));
        if (gives)
            slow.append(Victim{bytesPerMs, it.key(), out >= deadline});
    }
    // The slowest first.
    std::stable_sort(slow.begin(), slow.end(), [](const Victim &a, const Victim &b) { return a.bytesPerMs < b.bytesPerMs; });
    return slow;
}

QList<MapTileSchedule::AnswerId> MapTileSchedule::lenders(qint64 nowMs) const
{
    QList<std::pair<qint64, AnswerId>> silent;
    for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it) {
        const Answer &answer = *it;
        if (answer.lent || answer.pageUntilMs >= 0 || answer.lane >= m_settings.lanes
            || m_lentOnLane.value(answer.lane) >= m_settings.connectionsPerLane)
            continue;
        const qint64 since = silentSince(answer);
        if (nowMs - since >= m_settings.deadlineMs)
            silent.append({since, it.key()});
    }
    // The longest silent first.
    std::stable_sort(silent.begin(), silent.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<AnswerId> ids;
    for (const auto &[since, id] : std::as_const(silent))
        ids.append(id);
    return ids;
}

qint64 MapTileSchedule::silentSince(const Answer &answer)
{
    // Set as it is asked and its connection made, and as bytes come.
    return answer.lastBytesAtMs;
}

QList<MapTileId> MapTileSchedule::needed() const
{
    QList<std::pair<qsizetype, MapTileId>> needed;
    needed.reserve(m_needed.size());
    for (const MapTileId &tile : m_needed)
        needed.append({m_wantedAt.value(tile), tile});
    std::sort(needed.begin(), needed.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<MapTileId> tiles;
    tiles.reserve(needed.size());
    for (const auto &[at, tile] : std::as_const(needed))
        tiles.append(tile);
    return tiles;
}

QList<MapTileId> MapTileSchedule::queue(qint64 nowMs) const
{
    struct Queued
    {
        int rank;
        qsizetype at;
        MapTileId tile;
    };
    QList<Queued> queued;
    for (const MapTileId &tile : m_needed) {
        if (asked(tile) || m_decoding.contains(tile))
            continue;
        const MapTileMemory::TileState standing = standingOf(tile, nowMs);
        if (standing.untilMs > 0)
            continue;
        const qsizetype at = m_wantedAt.value(tile);
        const int kind = standing.slow ? 2 : standing.faults > 0 ? 1 : 0;
        queued.append(Queued{(at < m_urgentCount ? 0 : 3) + kind, at, tile});
    }
    std::sort(queued.begin(), queued.end(),
              [](const Queued &a, const Queued &b) { return a.rank != b.rank ? a.rank < b.rank : a.at < b.at; });
    QList<MapTileId> tiles;
    tiles.reserve(queued.size());
    for (const Queued &q : std::as_const(queued))
        tiles.append(q.tile);
    return tiles;
}

bool MapTileSchedule::isFresh(const MapTileId &tile, qint64 nowMs) const
{
    const MapTileMemory::TileState standing = standingOf(tile, nowMs);
    return standing.faults == 0 && !standing.withServer && !standing.verdict;
}

qint64 MapTileSchedule::nextWake(qint64 nowMs) const
{
    const qint64 deadline = m_settings.deadlineMs;
    const qint64 look = std::max<qint64>(deadline / 8, 1);
    qint64 next = -1;
    const auto sooner = [&next, nowMs](qint64 atMs) {
        if (atMs > nowMs)
            next = next < 0 ? atMs : std::min(next, atMs);
    };
    const qint64 patienceNow = linkPatience(nowMs);
    bool tileWaits = false;
    for (const MapTileId &tile : m_needed) {
        if (asked(tile) || m_decoding.contains(tile))
            continue;
        if (const qint64 paused = standingOf(tile, nowMs).untilMs; paused > 0)
            sooner(paused);
        else if (isUrgent(tile))
            tileWaits = true;
    }
    for (const Answer &answer : std::as_const(m_answers)) {
        if (answer.pageUntilMs >= 0) {
            sooner(answer.pageUntilMs);
            continue;
        }
        // A tile waits for a connection: a silent answer may lend its place.
        if (tileWaits && !answer.lent)
            sooner(silentSince(answer) + deadline);
        if (!answer.began) {
            if (answer.connectedAtMs >= 0)
                sooner(answer.connectedAtMs + std::max({deadline, answer.patienceMs, patienceNow}));
            continue;
        }
        sooner(answer.askedAtMs + deadline);
        sooner(answer.beganAtMs + deadline);
        sooner(answer.lastBytesAtMs + tcpGiveUpMs);
        if (nowMs - answer.askedAtMs >= deadline)
            sooner(nowMs + look);
        // A tile waits for a connection: the answers that may give theirs.
        if (tileWaits) {
            sooner(answer.askedAtMs + deadline / 8);
            sooner(answer.askedAtMs + deadline / 4);
            sooner(answer.beganAtMs + deadline / 4);
        }
    }
    if (m_experimentAtMs >= 0)
        sooner(m_experimentAtMs + m_experimentSpanMs);
    if (tileWaits && m_link != Link::Unknown)
        sooner(m_linkKnownUntilMs);
    if (const MapTileMemory::Host *host = m_memory.findHost(m_host);
        host && host->away && host->probesOut == 0 && host->probesLeft == 0)
        sooner(host->probeDueAtMs);
    return next;
}

void MapTileSchedule::ask(qint64 nowMs, const MapTileId &tile, int lane, bool probe, AnswerId lentBy)
{
    const AnswerId id = m_nextAnswer++;
    Answer answer;
    answer.tile = tile;
    answer.lane = lane;
    answer.urgent = isUrgent(tile);
    answer.probe = probe;
    answer.askedAtMs = nowMs;
    answer.lastBytesAtMs = nowMs;
    m_lastAskAtMs = nowMs;
    if (m_answers.isEmpty())
        m_outSinceMs = nowMs;
    answer.patienceMs = linkPatience(nowMs);
    m_answers.insert(id, answer);
    ++m_outOnLane[lane];
    m_askedFor.insert(tile, id);
    m_out.asks.append(Ask{id, tile, lane, answer.urgent, lentBy});
}

void MapTileSchedule::letGo(AnswerId id, Why why)
{
    const auto it = m_answers.constFind(id);
    if (it == m_answers.cend())
        return;
    if (it->carriesTile() && it->received > 0 && m_accountedToMs - it->lastBytesAtMs < stillComing(m_accountedToMs)) {
        // The link carries what it had under way of it for a while yet,
        // unseen.
        m_letGoRates.emplace_back(m_accountedToMs, rate(*it, m_accountedToMs));
        while (m_letGoRates.front().first <= m_accountedToMs - m_settings.deadlineMs)
            m_letGoRates.pop_front();
    }
    take(id);
    m_out.letGo.append(LetGo{id, why});
}

MapTileSchedule::Answer MapTileSchedule::take(AnswerId id)
{
    const Answer answer = m_answers.take(id);
    if (m_askedFor.value(answer.tile) == id)
        m_askedFor.remove(answer.tile);
    --(answer.lent ? m_lentOnLane : m_outOnLane)[answer.lane];
    return answer;
}

bool MapTileSchedule::asked(const MapTileId &tile) const
{
    return m_askedFor.contains(tile);
}

const QString &MapTileSchedule::address(const MapTileId &tile) const
{
    const auto it = m_addresses.constFind(tile);
    if (it != m_addresses.cend())
        return *it;
    m_otherAddress = m_address(tile);
    return m_otherAddress;
}

MapTileMemory::TileState MapTileSchedule::standingOf(const MapTileId &tile, qint64 nowMs) const
{
    // Looked up once for each change of the memory: finding a tile by its
    // address is most of what the schedule's work costs.
    if (m_standingsOf != m_memory.generation()) {
        m_standings.clear();
        m_standingsOf = m_memory.generation();
    }
    auto it = m_standings.constFind(tile);
    if (it == m_standings.cend())
        it = m_standings.insert(tile, m_memory.state(address(tile)));
    return MapTileMemory::standingOf(*it, nowMs);
}

bool MapTileSchedule::hasRoom() const
{
    for (int lane = 0; lane < m_settings.lanes; ++lane) {
        if (outOn(lane) < m_settings.connectionsPerLane)
            return true;
    }
    return false;
}

int MapTileSchedule::outOn(int lane) const
{
    return m_outOnLane.value(lane);
}

qsizetype MapTileSchedule::failuresForAway(const MapTileMemory::Host &host)
{
    // Failures in a row as unlikely, were it answering, as one in fifty,
    // by how often its tiles failed lately: two where they hardly did,
    // some twenty where most tiles fail.
    const auto failed = std::count(host.lately.cbegin(), host.lately.cend(), true);
    const double share = double(failed + 1) / double(host.lately.size() + 2);
    const double needed = std::ceil(std::log(1.0 / 50) / std::log(share));
    return qsizetype(std::clamp(needed, 2.0, 24.0));
}

void MapTileSchedule::noteOutcome(bool failed)
{
    QList<bool> &lately = m_memory.host(m_host).lately;
    lately.append(failed);
    if (lately.size() > 32)
        lately.removeFirst();
}

void MapTileSchedule::answered(qint64 nowMs, const Answer &answer)
{
    noteOutcome(false);
    heard(nowMs, answer);
}

void MapTileSchedule::heard(qint64 nowMs, const Answer &answer)
{
    MapTileMemory::Host &host = m_memory.host(m_host);
    host.answeredAskedAtMs = std::max(host.answeredAskedAtMs, answer.askedAtMs);
    host.answeredAtMs = nowMs;
    // It answers what was asked as early: those tiles failed alone.
    for (auto it = host.failedSinceAnswer.begin(); it != host.failedSinceAnswer.end();) {
        if (it->askedAtMs <= answer.askedAtMs) {
            m_memory.failedAlone(it.key());
            it = host.failedSinceAnswer.erase(it);
        } else {
            ++it;
        }
    }
    if (!host.away)
        return;
    host.away = false;
    host.probeOutSinceMs = -1;
    host.probesOut = 0;
    host.probesLeft = 0;
    // The probes still out are answers like any other now. Requests asked
    // while it was away and whose connections are still not made went out
    // into its silence, their handshakes backing off: they are asked again
    // now, as the others are. A connection made is TCP's.
    QList<AnswerId> lost;
    for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
        if (!it->began && it->connectedAtMs < 0 && !it->probe && it->askedAtMs < answer.askedAtMs)
            lost.append(it.key());
        it->probe = false;
    }
    for (const AnswerId id : std::as_const(lost))
        letGo(id, Why::AskedAgain);
    m_out.news.append(News::ServerBack);
}

void MapTileSchedule::failedInPassing(qint64 nowMs, const Answer &answer)
{
    MapTileMemory::Host &host = m_memory.host(m_host);
    if (answer.probe && host.away) {
        if (answer.status != 0 && (host.awayBySilence || standingOf(answer.tile, nowMs).silentWithServer)) {
            // A status where nothing came: the server is back, failing
            // this tile alone.
            answered(nowMs, answer);
        } else {
            // The server's, not the tile's: the next probe two paces after
            // the last of them.
            if (host.probesOut > 0 && --host.probesOut == 0) {
                host.probeOutSinceMs = -1;
                host.probeDueAtMs = nowMs + 2 * host.paceMs;
                host.probesLeft = 0;
            }
            return;
        }
    }
    const QString at = address(answer.tile);
    const MapTileMemory::TileState before = m_memory.state(at);
    // The server answered what was asked as late (bytes of answers begun
    // earlier come on through a server's failure), or, for an answer that
    // began and then stopped, others that were coming then came on well
    // after it; or this tile failed with the server and fails still, just
    // after it answered again: its own fault.
    const bool stopped = answer.began && answer.status == 200;
    const bool aloneNow = (stopped ? cameOnAfter(answer) : host.answeredAskedAtMs >= answer.askedAtMs)
                          || (before.withServer && host.answeredAtMs > before.excusedAtMs
                              && nowMs - host.answeredAtMs < m_settings.deadlineMs);
    // Nor does a tile that failed so before say anything of the server.
    const bool alone = aloneNow || m_memory.failsAlone(at, nowMs);
    // A failure with nothing else answered may be the server's: its pause
    // grows no longer than a server's probe, so the tile finds the server
    // back as soon.
    m_memory.fault(at, MapTileMemory::Fault::Passing, alone, nowMs, m_settings.retryPauseMs,
                   aloneNow ? m_settings.missingPauseMs : 2 * m_settings.retryPauseMs);
    // Only failures while it answered tell how often its tiles fail.
    if (alone) {
        if (aloneNow && !host.away)
            noteOutcome(true);
        return;
    }
    if (host.away)
        m_memory.excuse(at, before, answer.status == 0 || stopped, nowMs);
    else if (!host.failedSinceAnswer.contains(at))
        host.failedSinceAnswer.insert(at, MapTileMemory::Host::Failure{answer.askedAtMs, before, answer.status == 0 || stopped});
}

bool MapTileSchedule::cameOnAfter(const Answer &stopped) const
{
    // Answers begun since may be those of a link or server that came back.
    const qint64 well = stopped.lastBytesAtMs + m_settings.deadlineMs / 4;
    return std::any_of(m_answers.cbegin(), m_answers.cend(), [&stopped, well](const Answer &other) {
        return other.began && other.beganAtMs < stopped.lastBytesAtMs && other.lastBytesAtMs > well;
    });
}

void MapTileSchedule::faulted(qint64 nowMs, const MapTileId &tile, MapTileMemory::Fault kind)
{
    // Its answer began: the server answers, and the fault is the tile's.
    m_memory.fault(address(tile), kind, true, nowMs, m_settings.retryPauseMs, m_settings.missingPauseMs);
}

void MapTileSchedule::verdict(qint64 nowMs, const MapTileId &tile)
{
    m_memory.pause(address(tile), nowMs + m_settings.missingPauseMs, nowMs);
}

void MapTileSchedule::probeNow(qint64 nowMs)
{
    MapTileMemory::Host &host = m_memory.host(m_host);
    if (!host.away)
        return;
    host.probeDueAtMs = std::min(host.probeDueAtMs, nowMs);
    // Someone waits: a few tiles, should the server lack one for good.
    host.probesLeft = std::max(host.probesLeft, probesWhenAsked - host.probesOut);
}

double MapTileSchedule::rate(const Answer &answer, qint64 nowMs) const
{
    const qint64 window = std::clamp<qint64>(nowMs - (answer.began ? answer.beganAtMs : answer.askedAtMs), 1,
                                             m_settings.deadlineMs);
    qint64 before = 0;
    for (const Arrival &arrival : answer.arrivals) {
        if (arrival.atMs > nowMs - window)
            break;
        before = arrival.bytes;
    }
    return double(answer.received - before) / double(window);
}

double MapTileSchedule::msToDone(const Answer &answer, qint64 nowMs) const
{
    const qint64 whole = answer.announced >= 0 ? answer.announced : m_settings.maximumTileBytes;
    const double left = double(std::max<qint64>(whole - answer.received, 1));
    const double bytesPerMs = rate(answer, nowMs);
    return bytesPerMs > 0 ? left / bytesPerMs : std::numeric_limits<double>::infinity();
}

double MapTileSchedule::fastest(qint64 nowMs) const
{
    double best = 0;
    for (const Sample &sample : m_rates) {
        if (sample.atMs > nowMs - 3 * m_settings.deadlineMs)
            best = std::max(best, sample.bytesPerMs);
    }
    return best;
}

void MapTileSchedule::noteRate(qint64 nowMs, double bytesPerMs, double arrivalBytes)
{
    m_rates.push_back(Sample{nowMs, bytesPerMs, arrivalBytes});
    while (!m_rates.empty() && (m_rates.front().atMs <= nowMs - 3 * m_settings.deadlineMs || m_rates.size() > 64))
        m_rates.pop_front();
}

void MapTileSchedule::account(qint64 nowMs)
{
    if (nowMs <= m_accountedToMs)
        return;
    const auto carrying = std::count_if(m_answers.cbegin(), m_answers.cend(),
                                        [](const Answer &a) { return a.carriesTile(); });
    m_answerMs += double(carrying) * double(nowMs - m_accountedToMs);
    m_accountedToMs = nowMs;
    m_answerMsAt.emplace_back(nowMs, m_answerMs);
    while (m_answerMsAt.size() > 1 && m_answerMsAt.at(1).first <= nowMs - 2 * m_settings.deadlineMs)
        m_answerMsAt.pop_front();
}

double MapTileSchedule::flowing(qint64 fromMs, qint64 toMs) const
{
    if (toMs <= fromMs || m_answerMsAt.empty())
        return 0;
    // Answer-milliseconds by the given time, linear between the points kept.
    const auto by = [this](qint64 atMs) {
        const auto after = std::upper_bound(m_answerMsAt.cbegin(), m_answerMsAt.cend(), atMs,
                                            [](qint64 t, const std::pair<qint64, double> &p) { return t < p.first; });
        if (after == m_answerMsAt.cbegin())
            return after->second;
        const auto &[t0, v0] = *std::prev(after);
        if (after == m_answerMsAt.cend())
            return v0;
        const auto &[t1, v1] = *after;
        return v0 + (v1 - v0) * double(atMs - t0) / double(t1 - t0);
    };
    return (by(toMs) - by(fromMs)) / double(toMs - fromMs);
}

double MapTileSchedule::totalRate(qint64 fromMs, qint64 toMs) const
{
    if (toMs <= fromMs)
        return 0;
    const auto at = [this](qint64 timeMs) {
        const auto it = std::lower_bound(m_arrivals.cbegin(), m_arrivals.cend(), timeMs,
                                         [](const Came &came, qint64 t) { return came.atMs < t; });
        return it == m_arrivals.cend() ? m_bytesCame : it->bytesBefore;
    };
    return double(at(toMs) - at(fromMs)) / double(toMs - fromMs);
}

double MapTileSchedule::turnMs(qint64 nowMs) const
{
    // What the link can bring: the most the server's answers brought
    // together lately, or one of them alone, as this map saw it or the last
    // one did. Its share of it for each answer out comes an arrival at a
    // time, of the size they come in.
    double capacity = 0;
    double size = 0;
    qint64 lastCameAtMs = -1;
    if (const MapTileMemory::Host *host = m_memory.findHost(m_host);
        host && host->linkSeenAtMs >= 0 && nowMs - host->linkSeenAtMs < MapTileMemory::faultMemoryMs) {
        capacity = host->linkBytesPerMs;
        size = host->linkArrivalBytes;
    }
    if (!m_arrivals.empty()) {
        capacity = std::max({capacity, busiest(nowMs), fastest(nowMs)});
        const Came &oldest = m_arrivals.front();
        size = double(m_bytesCame - oldest.bytesBefore)
               / double(std::max<qint64>(m_arrivalsCame - oldest.arrivalsBefore, 1));
        lastCameAtMs = m_arrivals.back().atMs;
        capacity = std::max(capacity, busyRate(nowMs));
        // Or over the last deadline, since answers have been out: a link
        // that brought one arrival since is one that slow, at the least.
        const qint64 fromMs = std::max(nowMs - m_settings.deadlineMs, m_outSinceMs);
        if (nowMs > fromMs)
            capacity = std::max(capacity, totalRate(fromMs, nowMs + 1) * double(nowMs + 1 - fromMs) / double(nowMs - fromMs));
    }
    if (capacity <= 0)
        return 0;
    const double turn = double(std::max<qsizetype>(m_answers.size(), 1)) * size / capacity;
    // A link silent for several turns since it last brought or was asked
    // anything serves no one in turn.
    const qint64 silentSince = std::max(lastCameAtMs, m_lastAskAtMs);
    return nowMs - silentSince <= std::max<qint64>(m_settings.deadlineMs / 4, qint64(4 * turn)) ? turn : 0;
}

double MapTileSchedule::busyRate(qint64 nowMs) const
{
    if (m_busyRateAt == std::pair{nowMs, m_arrivalsCame})
        return m_busyRate;
    // The server's bytes over its last arrivals (of the two deadlines they
    // are kept), over the time the link was bringing them: a gap between
    // two arrivals well over the usual one is the link idle (a burst, then
    // nothing, as answers that stall leave it), and counts as the usual.
    constexpr qsizetype looked = lastArrivalsKept;
    auto first = m_lastArrivals.cbegin();
    while (first != m_lastArrivals.cend() && !m_arrivals.empty() && first->first < m_arrivals.front().atMs)
        ++first;
    std::array<qint64, looked> gaps{};
    std::size_t count = 0;
    for (auto it = first; it != m_lastArrivals.cend() && std::next(it) != m_lastArrivals.cend(); ++it)
        gaps[count++] = std::next(it)->first - it->first;
    double rate = 0;
    if (count > 0) {
        std::array<qint64, looked> sorted = gaps;
        const auto middle = sorted.begin() + count / 2;
        std::nth_element(sorted.begin(), middle, sorted.begin() + count);
        const qint64 most = std::max<qint64>(8 * *middle, 1);
        qint64 busy = 0;
        for (std::size_t i = 0; i < count; ++i)
            busy += std::min(gaps[i], most);
        rate = double(m_bytesCame - std::next(first)->second) / double(std::max<qint64>(busy, 1));
    }
    m_busyRateAt = {nowMs, m_arrivalsCame};
    m_busyRate = rate;
    return rate;
}

qint64 MapTileSchedule::linkPatience(qint64 nowMs) const
{
    const MapTileMemory::Host *host = m_memory.findHost(m_host);
    const double turn = turnMs(nowMs);
    if (turn <= 0 || !host)
        return 0;
    qint64 longest = 0;
    for (const auto &[atMs, silence] : host->silences) {
        if (atMs > nowMs - totalsMemoryMs)
            longest = std::max(longest, silence);
    }
    // A link that serves each answer by turns (its patience beyond the
    // deadline) is one whose losses may back a connection off that long;
    // known as such once it brought a few arrivals for each answer out,
    // not from a guess made of its first bytes (a burst, then a stall).
    const qint64 byTurns = qint64(turnsOfPatience * turn);
    const bool grounded = arrivalsKept() >= 2 * std::max<qsizetype>(m_answers.size(), 1);
    const qint64 backOff = grounded && byTurns >= m_settings.deadlineMs ? backOffMs : 0;
    return std::min(m_settings.missingPauseMs,
                    std::max({backOff, byTurns, qint64(1.5 * double(longest))}));
}

qint64 MapTileSchedule::tcpRecovery(qint64 rtoMs)
{
    if (rtoMs <= 0)
        return 0;
    qint64 total = 0;
    for (int i = 0; i < firstSegmentTries; ++i)
        total += std::min(rtoMs << i, longestRetransmissionWaitMs);
    return total;
}

bool MapTileSchedule::comesInBits(const Answer &answer) const
{
    // TCP carries a body a segment at a time, and no path's segment is
    // under 536 bytes: an answer that comes in smaller pieces is written
    // in bits by its server.
    constexpr double leastSegmentBytes = 536;
    return answer.arrivalCount > 0 && double(answer.received) / double(answer.arrivalCount) < leastSegmentBytes;
}

qint64 MapTileSchedule::stillComing(qint64 nowMs) const
{
    return std::max<qint64>(m_settings.deadlineMs / 16, qint64(2 * turnMs(nowMs)));
}

qint64 MapTileSchedule::judgingSpan(qint64 nowMs) const
{
    const qint64 deadline = m_settings.deadlineMs;
    return std::clamp<qint64>(qint64(2 * turnMs(nowMs)), std::max<qint64>(deadline / 4, 1), deadline);
}

bool MapTileSchedule::linkHasRoom(qint64 nowMs) const
{
    // Answers silent now may be waiting out TCP's losses, unseen: what the
    // others bring then says nothing of the link's room.
    const qint64 coming = stillComing(nowMs);
    qsizetype silent = 0;
    for (const Answer &answer : m_answers) {
        if (answer.pageUntilMs < 0 && nowMs - answer.lastBytesAtMs >= coming)
            ++silent;
    }
    if (2 * silent > m_answers.size())
        return false;
    const qint64 span = judgingSpan(nowMs);
    return 2 * (totalRate(nowMs - span, nowMs) + letGoLately(nowMs, span)) < std::max(busiest(nowMs), fastest(nowMs));
}

double MapTileSchedule::letGoLately(qint64 nowMs, qint64 spanMs) const
{
    double sum = 0;
    for (const auto &[atMs, bytesPerMs] : m_letGoRates) {
        if (atMs > nowMs - spanMs)
            sum += bytesPerMs;
    }
    return sum;
}
