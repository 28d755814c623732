/*
 * Simulates TCP connections that share one serial bottleneck link, driven by events in simulated
 * milliseconds. Callers open connections with connect(), feed them with clientWrite() and
 * serverWrite(), and advance time with runUntil(), which pops due events from a queue ordered by
 * time and then by scheduling order. Each connection keeps two directions, up from client to
 * server and down from server to client, each with its own sender and receiver state. Every packet
 * goes through transmit(), which models the link's queue, its rate and its propagation delay.
 * Timers carry a generation number, so a timer re-armed or cancelled by bumping its counter is
 * skipped when its old event fires, and the listener hears of connects, received bytes, resets and
 * time-outs.
 */
#include "TcpLinkModel.h"

#include <algorithm>
#include <cmath>

namespace {

// Bytes charged on the link for each handshake packet and each reset; maximumRtoMs caps every
// retransmission time-out, backed off or not, but not the handshake timers.
constexpr qint64 handshakeBytes = 60;
constexpr qint64 resetBytes = 40;
constexpr qint64 maximumRtoMs = 120'000;
// Tries of a handshake before the connection is given up, as Linux's
// defaults (six retries of a SYN, five of a SYN-ACK).
constexpr int synTries = 7;
// The server resends its SYN-ACK on a timer until it has sent this many; after that it stays
// half-open and tells no one.
constexpr int synAckTries = 6;
// Bytes acknowledged above a segment that make it lost, as three duplicate
// acknowledgements would.
constexpr int dupThreshold = 3;
// How long after its first time-out TCP gives up retransmitting: Linux's
// tcp_retries2 (15) reckoned from its least time-out, 200 ms doubled up to
// 120 s a try.
constexpr qint64 retransmissionGiveUpMs = 1023 * 200 + 6 * 120'000;

} // namespace

TcpLinkModel::TcpLinkModel(const Settings &settings, Listener &listener)
    : m_settings(settings)
    , m_listener(listener)
{
}

TcpLinkModel::~TcpLinkModel() = default;

// Ids come from a counter, so they are never reused. Both directions start with initialWindow
// segments of window, for example 10 × 1460 = 14600 bytes. The handshake then proceeds inside
// runUntil().
TcpLinkModel::Connection TcpLinkModel::connect(qint64 nowMs)
{
    const Connection id = m_next++;
    Conn &conn = m_connections[id];
    conn.up.cwnd = conn.down.cwnd = double(m_settings.initialWindow * m_settings.mss);
    sendSyn(nowMs, id);
    return id;
}

// Bytes written before the SYN-ACK arrives only add to written; arrive() sends them once the
// client is established. Writes to an unknown or closed connection are ignored.
void TcpLinkModel::clientWrite(Connection connection, qint64 nowMs, qint64 bytes)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end() || it->second.client == State::Closed)
        return;
    it->second.up.written += bytes;
    if (it->second.client == State::Established)
        trySend(nowMs, connection, false);
}

// Accepted once a SYN has reached the server. Until the client's first ACK or data establishes the
// server side, the bytes wait; onAck() then sends them.
void TcpLinkModel::serverWrite(Connection connection, qint64 nowMs, qint64 bytes)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end() || !it->second.serverOpen)
        return;
    it->second.down.written += bytes;
    if (it->second.serverEstablished)
        trySend(nowMs, connection, true);
}

// Only the client side closes at once. The server forgets the connection only when the reset
// arrives, and the reset can itself be dropped by a full link.
void TcpLinkModel::clientAbort(Connection connection, qint64 nowMs)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end() || it->second.client == State::Closed)
        return;
    it->second.client = State::Closed;
    Packet reset{connection, true, Kind::Reset};
    transmit(nowMs, std::move(reset), resetBytes);
}

// The client hears of this only when the reset arrives: a connecting client then fails to connect,
// and an established one is reset.
void TcpLinkModel::serverAbort(Connection connection, qint64 nowMs)
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end() || !it->second.serverOpen)
        return;
    it->second.serverOpen = false;
    Packet reset{connection, false, Kind::Reset};
    transmit(nowMs, std::move(reset), resetBytes);
}

bool TcpLinkModel::isOpen(Connection connection) const
{
    const auto it = m_connections.find(connection);
    return it != m_connections.end() && it->second.client != State::Closed;
}

// Counts bytes the server has written that the client has not yet received in order, so it
// includes bytes already sent and still on the way. An unknown id gives 0.
qint64 TcpLinkModel::serverUnsent(Connection connection) const
{
    const auto it = m_connections.find(connection);
    return it == m_connections.end() ? 0 : it->second.down.written - it->second.down.rcvNxt;
}

// The current backed-off time-out: rtoMs doubled once per back-off, at most ten times, then
// capped. For example, 300 ms after three time-outs gives 2400 ms. It is -1 unless the client is
// established.
qint64 TcpLinkModel::clientRtoMs(Connection connection) const
{
    const auto it = m_connections.find(connection);
    if (it == m_connections.end() || it->second.client != State::Established)
        return -1;
    const Direction &up = it->second.up;
    return std::min(up.rtoMs << std::min(up.backoff, 10), maximumRtoMs);
}

// Idle time counted so far, plus the current gap when the link went quiet before nowMs.
qint64 TcpLinkModel::idleMs(qint64 nowMs) const
{
    return qint64(m_idleMs + std::max(0.0, double(nowMs) - m_linkFreeAtMs));
}

// -1 when nothing is pending; otherwise the time a caller can pass to runUntil() to take the next
// step.
qint64 TcpLinkModel::nextEventAt() const
{
    return m_events.empty() ? -1 : m_events.top().atMs;
}

// Events scheduled while the loop runs, including those from listener callbacks, run in this same
// call if they fall due by nowMs. Events for an unknown connection are skipped.
void TcpLinkModel::runUntil(qint64 nowMs)
{
    while (!m_events.empty() && m_events.top().atMs <= nowMs) {
        const Event event = m_events.top();
        m_events.pop();
        m_nowMs = event.atMs;
        const auto it = m_connections.find(event.connection);
        if (it == m_connections.end())
            continue;
        Conn &conn = it->second;
        switch (event.kind) {
        case EventKind::Arrive:
            // While the link is down, every packet that crossed is lost at arrival. It still took
            // its time and place on the link when it was sent.
            if (m_down) {
                ++m_statistics.dropped;
                break;
            }
            arrive(event.atMs, *event.packet);
            break;
        case EventKind::Depart: {
            // The data's sender: the client's toward the server.
            Direction &sender = event.toServer ? conn.up : conn.down;
            // For a Depart event the generation field carries the data segment's start, set in
            // transmit(). The segment that starts there leaves the local queue, and the freed room
            // lets trySend() go on.
            --sender.queued;
            for (Segment &segment : sender.segments) {
                if (segment.start == qint64(event.generation))
                    segment.inQueue = false;
            }
            if (event.toServer ? conn.client == State::Established : conn.serverEstablished)
                trySend(event.atMs, event.connection, !event.toServer);
            break;
        }
        case EventKind::Retry: {
            Direction &sender = event.toServer ? conn.up : conn.down;
            // Cleared so that a later local drop in trySend() can arm another retry.
            sender.retryArmed = false;
            if (event.toServer ? conn.client == State::Established : conn.serverEstablished)
                trySend(event.atMs, event.connection, !event.toServer);
            break;
        }
        case EventKind::Rto:
            // Every arming or cancelling bumps rtoGeneration, so only the newest timer acts.
            if ((event.toServer ? conn.up : conn.down).rtoGeneration == event.generation)
                onRto(event.atMs, event.connection, event.toServer);
            break;
        case EventKind::DelayedAck: {
            // The receiver of the direction toward !toServer.
            Direction &direction = event.toServer ? conn.down : conn.up;
            // toServer here is the way the ACK would travel. A sendAck() in the meantime bumps
            // ackGeneration and clears delayedAckAtMs, which cancels this timer.
            if (direction.ackGeneration == event.generation && direction.delayedAckAtMs >= 0)
                sendAck(event.atMs, event.connection, event.toServer);
            break;
        }
        case EventKind::SynTimer:
            // The waits double from one second: 1, 2, 4, 8, 16, 32 and 64 s after sends one to
            // seven. When the timer of the seventh send fires unanswered, about 127 s after the
            // first, the client fails.
            if (conn.client == State::SynSent && conn.synGeneration == event.generation) {
                if (conn.synTries >= synTries) {
                    conn.client = State::Closed;
                    m_listener.failedToConnect(event.connection, event.atMs);
                } else {
                    conn.handshakeLost = true;
                    sendSyn(event.atMs, event.connection);
                }
            }
            break;
        case EventKind::SynAckTimer:
            // Stops resending once six SYN-ACKs have gone. A server already established, or one
            // aborted, is left alone.
            if (conn.serverOpen && !conn.serverEstablished && conn.synAckGeneration == event.generation
                && conn.synAckTries < synAckTries) {
                conn.handshakeLost = true;
                sendSynAck(event.atMs, event.connection);
            }
            break;
        case EventKind::KeepAlive:
            if (conn.client == State::Established && conn.keepAliveGeneration == event.generation)
                onKeepAlive(event.atMs, event.connection);
            break;
        }
    }
    // Simulated time never goes backward, and it reaches nowMs even when no event was due.
    m_nowMs = std::max(m_nowMs, nowMs);
}

// m_order breaks ties, so events due in the same millisecond run in the order they were scheduled.
// Only Arrive events carry a packet.
void TcpLinkModel::schedule(qint64 atMs, EventKind kind, Connection connection, bool toServer, quint64 generation,
                            std::shared_ptr<Packet> packet)
{
    m_events.push(Event{atMs, m_order++, kind, connection, toServer, generation, std::move(packet)});
}

// backlog is the bytes still ahead on the link: the time until it is free times the rate. For
// example, at 125 bytes/ms with queueMs 100 and no burst the limit is 12500; with the link busy
// for 90 more ms the backlog is 11250, so a 1500-byte packet is dropped. A dropped packet
// schedules nothing, and false lets the caller react.
bool TcpLinkModel::transmit(qint64 nowMs, Packet packet, qint64 wireBytes)
{
    // The queue holds what waits to cross, and the one crossing: a packet
    // that would not fit is dropped.
    const double backlog = std::max<double>(0, m_linkFreeAtMs - double(nowMs)) * m_settings.bytesPerMs;
    const double limit = m_settings.bytesPerMs * double(m_settings.queueMs) + double(m_settings.burstBytes);
    if (backlog + double(wireBytes) > limit) {
        ++m_statistics.dropped;
        return false;
    }
    // Idle time is counted only when a packet ends a gap; idleMs() adds the gap still open.
    if (double(nowMs) > m_linkFreeAtMs)
        m_idleMs += double(nowMs) - m_linkFreeAtMs;
    // One clock serves every connection and both directions, so all packets queue behind one
    // another in a single line.
    m_linkFreeAtMs = std::max(double(nowMs), m_linkFreeAtMs) + double(wireBytes) / m_settings.bytesPerMs;
    ++m_statistics.packets;
    m_statistics.wireBytes += wireBytes;
    const Connection connection = packet.connection;
    const bool toServer = packet.toServer;
    // Events fall on whole milliseconds: a fast link's packets may share one.
    const qint64 crossedAtMs = qint64(std::ceil(m_linkFreeAtMs - 1e-9));
    const qint64 start = packet.start;
    const bool data = packet.kind == Kind::Data;
    // The packet arrives after it has fully crossed the link, plus the propagation delay.
    schedule(crossedAtMs + m_settings.propagationMs, EventKind::Arrive, connection, toServer, 0,
             std::make_shared<Packet>(std::move(packet)));
    // The packet is taken in by its receiver before its sender hears that
    // its queue has room again, so the receiver's acknowledgement finds
    // the room as often as the sender's next segment does.
    if (m_settings.localQueue && data)
        schedule(crossedAtMs, EventKind::Depart, connection, toServer, quint64(start));
    return true;
}

// The send time is kept for an RTT sample, which is used only if the first SYN is answered. The
// wait before the next try doubles with each try.
void TcpLinkModel::sendSyn(qint64 nowMs, Connection connection)
{
    Conn &conn = m_connections.at(connection);
    conn.synSentAtMs = nowMs;
    const qint64 wait = 1000LL << std::min(conn.synTries, 10);
    ++conn.synTries;
    transmit(nowMs, Packet{connection, true, Kind::Syn}, handshakeBytes);
    schedule(nowMs + wait, EventKind::SynTimer, connection, true, ++conn.synGeneration);
}

void TcpLinkModel::sendSynAck(qint64 nowMs, Connection connection)
{
    Conn &conn = m_connections.at(connection);
    conn.synAckSentAtMs = nowMs;
    const qint64 wait = 1000LL << std::min(conn.synAckTries, 10);
    ++conn.synAckTries;
    transmit(nowMs, Packet{connection, false, Kind::SynAck}, handshakeBytes);
    schedule(nowMs + wait, EventKind::SynAckTimer, connection, false, ++conn.synAckGeneration);
}

// The server side is established by the client's first ACK or data. With one SYN-ACK sent, the RTT
// is known without doubt. The time-out is rtt + max(2 × rtt, minimumRtoMs); for example, 50 ms
// with a 200 ms floor gives 250 ms.
void TcpLinkModel::establishServer(qint64 nowMs, Conn &conn)
{
    if (conn.serverEstablished)
        return;
    conn.serverEstablished = true;
    // The first round trip of the handshake, when it was not retried.
    if (conn.synAckTries == 1) {
        const double rtt = double(std::max<qint64>(nowMs - conn.synAckSentAtMs, 1));
        conn.down.srttMs = rtt;
        conn.down.rttvarMs = rtt / 2;
        conn.down.rtoMs = std::clamp<qint64>(qint64(rtt + std::max(4 * conn.down.rttvarMs,
                                                                   double(m_settings.minimumRtoMs))),
                                             m_settings.minimumRtoMs, maximumRtoMs);
    }
    // A handshake that lost a packet starts with a window of one segment.
    if (conn.handshakeLost)
        conn.down.cwnd = conn.up.cwnd = double(m_settings.mss);
}

void TcpLinkModel::arrive(qint64 nowMs, const Packet &packet)
{
    Conn &conn = m_connections.at(packet.connection);
    switch (packet.kind) {
    case Kind::Syn:
        // A refusing server answers with a reset, which makes a connecting client fail.
        if (m_refusing) {
            transmit(nowMs, Packet{packet.connection, false, Kind::Reset}, resetBytes);
            return;
        }
        // A repeated SYN before establishment resends the SYN-ACK. That raises synAckTries, so no
        // handshake RTT is taken.
        if (conn.serverEstablished)
            return;
        conn.serverOpen = true;
        sendSynAck(nowMs, packet.connection);
        return;
    case Kind::SynAck:
        // Only the first SYN-ACK moves the client on. A duplicate SYN-ACK still gets the ACK
        // below, which completes a server whose first ACK was lost.
        if (conn.client == State::SynSent) {
            conn.client = State::Established;
            if (conn.synTries == 1) {
                const double rtt = double(std::max<qint64>(nowMs - conn.synSentAtMs, 1));
                conn.up.srttMs = rtt;
                conn.up.rttvarMs = rtt / 2;
                conn.up.rtoMs = std::clamp<qint64>(qint64(rtt + std::max(4 * conn.up.rttvarMs,
                                                                         double(m_settings.minimumRtoMs))),
                                                   m_settings.minimumRtoMs, maximumRtoMs);
            }
            if (conn.handshakeLost)
                conn.up.cwnd = double(m_settings.mss);
            conn.heardAtMs = nowMs;
            // Keep-alive is armed only when an idle time is set.
            if (m_settings.keepAliveIdleMs > 0)
                schedule(nowMs + m_settings.keepAliveIdleMs, EventKind::KeepAlive, packet.connection, true,
                         ++conn.keepAliveGeneration);
            m_listener.connected(packet.connection, nowMs);
        }
        // The handshake's last acknowledgement; the request, if written,
        // follows it.
        if (conn.client == State::Established) {
            Packet ack{packet.connection, true, Kind::Ack};
            ack.ack = conn.down.rcvNxt;
            transmit(nowMs, std::move(ack), m_settings.headerBytes);
            trySend(nowMs, packet.connection, false);
        }
        return;
    case Kind::Reset:
        // A reset sent toward the server closes the server side. A reset from the server ends a
        // connecting or established client with the matching callback, and is ignored otherwise.
        if (packet.toServer) {
            conn.serverOpen = false;
        } else if (conn.client == State::SynSent) {
            conn.client = State::Closed;
            m_listener.failedToConnect(packet.connection, nowMs);
        } else if (conn.client == State::Established) {
            conn.client = State::Closed;
            m_listener.clientReset(packet.connection, nowMs);
        }
        return;
    case Kind::Data:
    case Kind::Ack:
        break;
    }
    // Past the handshake: either end may be gone. A server that no longer
    // has the connection answers with a reset.
    if (packet.toServer) {
        // A packet reaching a server that never got established, or that was refused, is dropped
        // without an answer.
        if (!conn.serverOpen) {
            if (conn.serverEstablished)
                transmit(nowMs, Packet{packet.connection, false, Kind::Reset}, resetBytes);
            return;
        }
        establishServer(nowMs, conn);
    } else if (conn.client != State::Established) {
        return;
    } else {
        // Anything heard from the server restarts the keep-alive clock and clears unanswered
        // probes.
        conn.heardAtMs = nowMs;
        conn.probesOut = 0;
    }
    // An ACK acknowledges the data flowing the other way: an ACK sent toward the server
    // acknowledges the server's data.
    Direction &sender = packet.toServer ? conn.down : conn.up;
    if (packet.kind == Kind::Ack) {
        onAck(nowMs, conn, sender, packet);
        // A keep-alive probe is acknowledged at once.
        if (packet.probe)
            sendAck(nowMs, packet.connection, false);
        return;
    }
    onData(nowMs, conn, packet);
}

// rcvNxt is the next in-order byte, and outOfOrder holds the blocks received beyond a hole. For
// example, with rcvNxt 1000, data 2000–3000 is kept as a block and acknowledged at once with SACK.
// When 1000–2000 then arrives, rcvNxt moves to 2000 and then to 3000, and the listener is given
// 2000 bytes.
void TcpLinkModel::onData(qint64 nowMs, Conn &conn, const Packet &packet)
{
    Direction &direction = packet.toServer ? conn.up : conn.down;
    const qint64 before = direction.rcvNxt;
    bool immediate = !direction.outOfOrder.empty();
    if (packet.end <= direction.rcvNxt) {
        immediate = true;  // a duplicate
    } else if (packet.start <= direction.rcvNxt) {
        direction.rcvNxt = packet.end;
        // Only data that moves rcvNxt sets the timestamp echoed in ACKs, so RTT samples time the
        // data that advanced the stream.
        direction.tsRecent = packet.tsval;
        // What came before, out of order, may follow it now.
        std::sort(direction.outOfOrder.begin(), direction.outOfOrder.end(),
                  [](const Range &a, const Range &b) { return a.start < b.start; });
        auto it = direction.outOfOrder.begin();
        while (it != direction.outOfOrder.end() && it->start <= direction.rcvNxt) {
            direction.rcvNxt = std::max(direction.rcvNxt, it->end);
            it = direction.outOfOrder.erase(it);
        }
    } else {
        immediate = true;
        Range range{packet.start, packet.end};
        std::vector<Range> merged;
        for (const Range &other : direction.outOfOrder) {
            // Blocks that overlap or just touch the new one are folded into it; the others are
            // kept as they are.
            if (other.end < range.start || other.start > range.end) {
                merged.push_back(other);
            } else {
                range.start = std::min(range.start, other.start);
                range.end = std::max(range.end, other.end);
            }
        }
        merged.push_back(range);
        direction.outOfOrder = std::move(merged);
    }
    const Connection connection = packet.connection;
    const bool ackToServer = !packet.toServer;
    // The listener hears only of bytes newly in order, never of duplicates or blocks beyond a
    // hole.
    if (direction.rcvNxt > before) {
        if (packet.toServer)
            m_listener.serverReceived(connection, nowMs, direction.rcvNxt - before);
        else
            m_listener.clientReceived(connection, nowMs, direction.rcvNxt - before);
    }
    // The listener may have let the connection go.
    const auto it = m_connections.find(connection);
    if (it == m_connections.end())
        return;
    // direction may dangle if a callback erased the connection, so the state is looked up again.
    Direction &same = packet.toServer ? it->second.up : it->second.down;
    ++same.unackedSegments;
    // An ACK goes at once after a duplicate, out-of-order data, data that fills a hole, or every
    // second segment. Otherwise one delayed-ACK timer is armed, and not re-armed while it is
    // pending.
    if (immediate || same.unackedSegments >= 2) {
        sendAck(nowMs, connection, ackToServer);
    } else if (same.delayedAckAtMs < 0) {
        same.delayedAckAtMs = nowMs + m_settings.delayedAckMs;
        schedule(same.delayedAckAtMs, EventKind::DelayedAck, connection, ackToServer, ++same.ackGeneration);
    }
}

// toServer is the way the ACK travels. No ACK is sent from an end that has closed. Clearing the
// counters and bumping ackGeneration cancels any pending delayed ACK.
void TcpLinkModel::sendAck(qint64 nowMs, Connection connection, bool toServer)
{
    Conn &conn = m_connections.at(connection);
    if (toServer ? conn.client != State::Established : !conn.serverOpen)
        return;
    // The receiver acknowledging travels the other way from the data.
    Direction &direction = toServer ? conn.down : conn.up;
    direction.unackedSegments = 0;
    direction.delayedAckAtMs = -1;
    ++direction.ackGeneration;
    Packet ack{connection, toServer, Kind::Ack};
    ack.ack = direction.rcvNxt;
    ack.sack = direction.outOfOrder;
    ack.tsecr = direction.tsRecent;
    transmit(nowMs, std::move(ack), m_settings.headerBytes + (ack.sack.empty() ? 0 : 12));
}

// An ACK first advances una and takes an RTT sample, may undo a spurious time-out, and drops the
// fully acknowledged segments. It then marks SACKed segments, leaves recovery or grows the window,
// finds losses, enters recovery when new losses appear, re-arms or cancels the timer, and sends
// what the window now allows.
void TcpLinkModel::onAck(qint64 nowMs, Conn &conn, Direction &sender, const Packet &packet)
{
    const bool fromServer = &sender == &conn.down;
    const Connection connection = packet.connection;
    const qint64 mss = m_settings.mss;
    qint64 acked = 0;
    if (packet.ack > sender.una) {
        acked = packet.ack - sender.una;
        sender.una = packet.ack;
        // Timestamps time every acknowledgement, retransmissions included.
        const double rtt = double(std::max<qint64>(nowMs - packet.tsecr, 1));
        if (sender.srttMs < 0) {
            sender.srttMs = rtt;
            sender.rttvarMs = rtt / 2;
        } else {
            sender.rttvarMs = 0.75 * sender.rttvarMs + 0.25 * std::abs(sender.srttMs - rtt);
            sender.srttMs = 0.875 * sender.srttMs + 0.125 * rtt;
        }
        sender.rtoMs = std::clamp<qint64>(
            qint64(sender.srttMs + std::max(4 * sender.rttvarMs, double(m_settings.minimumRtoMs))),
            m_settings.minimumRtoMs, maximumRtoMs);
        // What was acknowledged left before the time-out: it was spurious,
        // and what it did is undone.
        if (sender.rtoFiredAtMs >= 0 && packet.tsecr < sender.rtoFiredAtMs) {
            // The window and threshold saved at the first time-out of a spell come back. Segments
            // still presumed lost but never resent count as in flight again.
            sender.cwnd = std::max(sender.cwnd, sender.cwndBeforeRto);
            sender.ssthresh = std::max(sender.ssthresh, sender.ssthreshBeforeRto);
            for (Segment &segment : sender.segments) {
                if (segment.lost && !segment.sacked && !segment.retransmitted) {
                    segment.lost = false;
                    segment.inFlight = true;
                }
            }
        }
        sender.rtoFiredAtMs = -1;
        sender.backoff = 0;
        sender.retransmittingSinceMs = -1;
        sender.segments.erase(std::remove_if(sender.segments.begin(), sender.segments.end(),
                                             [&packet](const Segment &s) { return s.end <= packet.ack; }),
                              sender.segments.end());
    }
    for (Segment &segment : sender.segments) {
        for (const Range &range : packet.sack) {
            if (segment.start >= range.start && segment.end <= range.end) {
                segment.sacked = true;
                segment.inFlight = false;
            }
        }
    }
    const bool wasInRecovery = sender.inRecovery;
    // Recovery ends when una reaches the point that nxt had when the loss was found. The window
    // then drops to ssthresh, never below one segment.
    if (sender.inRecovery && sender.una >= sender.recoverPoint) {
        sender.inRecovery = false;
        sender.cwnd = std::max(sender.ssthresh, double(mss));
    } else if (!sender.inRecovery && acked > 0) {
        // Below ssthresh the window grows by the bytes acknowledged. Above it, it grows by about
        // one segment per window: with cwnd 14600 and 1460 acknowledged it gains 146.
        if (sender.cwnd < sender.ssthresh)
            sender.cwnd += double(acked);
        else
            sender.cwnd += double(mss) * double(acked) / sender.cwnd;
    }
    // Lost: a segment with enough acknowledged above it.
    bool newlyLost = false;
    {
        // The walk runs from the highest segment down, summing SACKed bytes above. With mss 1000,
        // an unSACKed segment under three SACKed 1000-byte segments has 3000 ≥ 3000 above it, so
        // it is lost.
        qint64 sackedAbove = 0;
        for (auto it = sender.segments.rbegin(); it != sender.segments.rend(); ++it) {
            if (it->sacked) {
                sackedAbove += it->end - it->start;
                continue;
            }
            if (!it->lost && it->inFlight && sackedAbove >= dupThreshold * mss) {
                it->lost = true;
                it->inFlight = false;
                newlyLost = true;
            }
        }
    }
    // wasInRecovery keeps the ACK that just ended recovery from starting another at once. ssthresh
    // becomes half of the bytes in flight, at least two segments.
    if (newlyLost && !sender.inRecovery && !wasInRecovery) {
        sender.inRecovery = true;
        sender.recoverPoint = sender.nxt;
        sender.ssthresh = std::max(pipe(sender) / 2, double(2 * mss));
        sender.cwnd = sender.ssthresh;
    }
    // With everything acknowledged, bumping the generation cancels the timer. Otherwise the timer
    // restarts only when data was newly acknowledged.
    if (sender.una >= sender.nxt) {
        ++sender.rtoGeneration;
        sender.rtoAtMs = -1;
    } else if (acked > 0) {
        armRto(nowMs, sender, connection, !fromServer);
    }
    trySend(nowMs, connection, fromServer);
}

// Bytes in flight, for the window test. SACKed and presumed-lost segments are not counted.
double TcpLinkModel::pipe(const Direction &sender) const
{
    double inFlight = 0;
    for (const Segment &segment : sender.segments) {
        if (segment.inFlight)
            inFlight += double(segment.end - segment.start);
    }
    return inFlight;
}

// Resends the lowest lost segment first, then new data, until the local queue is full, the window
// is full, nothing is left, Nagle holds a short segment, or the link refuses a packet.
void TcpLinkModel::trySend(qint64 nowMs, Connection connection, bool fromServer)
{
    Conn &conn = m_connections.at(connection);
    Direction &sender = fromServer ? conn.down : conn.up;
    const qint64 mss = m_settings.mss;
    // Slow start again after an idle spell longer than a time-out.
    if (sender.una == sender.nxt && sender.lastSendAtMs > 0 && nowMs - sender.lastSendAtMs > sender.rtoMs)
        sender.cwnd = std::min(sender.cwnd, double(m_settings.initialWindow * mss));
    bool sent = false;
    bool refused = false;
    while (!(m_settings.localQueue && sender.queued >= m_settings.tsqPackets)) {
        const double inFlight = pipe(sender);
        // With nothing in flight one segment always goes out, whatever the window. Otherwise a
        // segment goes when less than the window is in flight, so it may pass the window by up to
        // one segment.
        if (inFlight + 1 > sender.cwnd && inFlight > 0)
            break;
        // The lowest segment lost first.
        Segment *again = nullptr;
        for (Segment &segment : sender.segments) {
            if (segment.lost && !segment.inFlight && !segment.sacked && !segment.inQueue) {
                again = &segment;
                break;
            }
        }
        if (again) {
            Packet data{connection, !fromServer, Kind::Data, again->start, again->end};
            data.tsval = nowMs;
            // A refused retransmission stays lost and not in flight, so a later call can pick it
            // up again.
            if (!transmit(nowMs, std::move(data), again->end - again->start + m_settings.headerBytes)) {
                refused = m_settings.localQueue;
                break;
            }
            again->inFlight = true;
            again->lost = false;
            again->retransmitted = true;
            again->sentAtMs = nowMs;
            again->inQueue = m_settings.localQueue;
            sender.queued += m_settings.localQueue ? 1 : 0;
            ++m_statistics.retransmitted;
            sent = true;
            continue;
        }
        const qint64 unsent = sender.written - sender.nxt;
        if (unsent <= 0)
            break;
        const qint64 size = std::min<qint64>(unsent, mss);
        // Nagle: a short segment waits while anything is unacknowledged.
        if (size < mss && sender.una < sender.nxt)
            break;
        Packet data{connection, !fromServer, Kind::Data, sender.nxt, sender.nxt + size};
        data.tsval = nowMs;
        // Without a local queue, a dropped new segment is counted as sent and in flight, to be
        // found later by SACK or a time-out. With a local queue the drop is seen at once and the
        // bytes stay unsent.
        if (!transmit(nowMs, std::move(data), size + m_settings.headerBytes)) {
            if (m_settings.localQueue)
                refused = true;
            else
                sender.nxt += size;  // lost on the way, as far as its sender knows: sent
            if (!m_settings.localQueue) {
                Segment segment{sender.nxt - size, sender.nxt, nowMs};
                segment.inFlight = true;
                sender.segments.push_back(segment);
                sent = true;
            }
            break;
        }
        Segment segment{sender.nxt, sender.nxt + size, nowMs};
        segment.inFlight = true;
        segment.inQueue = m_settings.localQueue;
        sender.queued += m_settings.localQueue ? 1 : 0;
        sender.segments.push_back(segment);
        sender.nxt += size;
        sent = true;
    }
    if (refused) {
        // A local drop: slower from now on, once a round trip, and tried
        // again as its queue or its acknowledgements make room, or after a
        // while when neither will.
        if (nowMs >= sender.cwrUntilMs) {
            // The window shrinks to 70%, at least two segments, and not again within one smoothed
            // RTT.
            sender.cwnd = std::max(sender.cwnd * 0.7, double(2 * mss));
            sender.ssthresh = sender.cwnd;
            sender.cwrUntilMs = nowMs + qint64(std::max(sender.srttMs, 1.0));
        }
        // A retry timer is needed only when no Depart and no ACK is still due to wake this sender.
        if (sender.queued == 0 && pipe(sender) <= 0 && !sender.retryArmed) {
            sender.retryArmed = true;
            schedule(nowMs + std::max<qint64>(m_settings.minimumRtoMs, sender.rtoMs), EventKind::Retry, connection,
                     !fromServer, 0);
        }
    }
    if (sent) {
        sender.lastSendAtMs = nowMs;
        // An RTO already pending is kept, so the timer still counts from the oldest data
        // outstanding.
        if (sender.rtoAtMs < 0)
            armRto(nowMs, sender, connection, !fromServer);
    }
}

// For example, rtoMs 300 with back-off 2 arms 1200 ms. Each arming bumps rtoGeneration, which
// makes any earlier Rto event stale.
void TcpLinkModel::armRto(qint64 nowMs, Direction &sender, Connection connection, bool toServer)
{
    const qint64 rto = std::min(sender.rtoMs << std::min(sender.backoff, 10), maximumRtoMs);
    sender.rtoAtMs = nowMs + rto;
    schedule(sender.rtoAtMs, EventKind::Rto, connection, toServer, ++sender.rtoGeneration);
}

// Only the client's direction gives up; the server side keeps retrying as long as it is open. The
// window before the first time-out of a spell is saved so a spurious time-out can be undone. Every
// segment not SACKed and not still in a local queue is marked lost, and the window drops to one
// segment before the lowest is resent.
void TcpLinkModel::onRto(qint64 nowMs, Connection connection, bool toServer)
{
    Conn &conn = m_connections.at(connection);
    Direction &sender = toServer ? conn.up : conn.down;
    sender.rtoAtMs = -1;
    if (sender.una >= sender.nxt)
        return;
    if (toServer ? conn.client != State::Established : !conn.serverOpen)
        return;
    // The spell starts at the first time-out and ends when any ACK moves una. Without
    // userTimeoutMs the limit is 1023 × 200 + 6 × 120000 = 924600 ms.
    if (sender.retransmittingSinceMs < 0)
        sender.retransmittingSinceMs = nowMs;
    if (toServer
        && nowMs - sender.retransmittingSinceMs
               >= (m_settings.userTimeoutMs > 0 ? m_settings.userTimeoutMs : retransmissionGiveUpMs)) {
        giveUp(nowMs, connection);
        return;
    }
    ++m_statistics.timeouts;
    if (sender.rtoFiredAtMs < 0) {
        sender.cwndBeforeRto = sender.cwnd;
        sender.ssthreshBeforeRto = sender.ssthresh;
    }
    sender.rtoFiredAtMs = nowMs;
    const double flight = double(sender.nxt - sender.una);
    sender.ssthresh = std::max(flight / 2, double(2 * m_settings.mss));
    sender.cwnd = double(m_settings.mss);
    sender.inRecovery = false;
    ++sender.backoff;
    // What is still in a local queue has not left: it is not sent again.
    for (Segment &segment : sender.segments) {
        if (!segment.sacked && !segment.inQueue) {
            segment.lost = true;
            segment.inFlight = false;
        }
    }
    // If trySend() armed no timer, one is armed here with the larger back-off.
    trySend(nowMs, connection, !toServer);
    if (sender.rtoAtMs < 0)
        armRto(nowMs, sender, connection, toServer);
}

// Only the client probes. With its own data outstanding or waiting it just waits another idle
// time. For example, with an idle time of 10000 ms, an interval of 1000 ms and 3 probes, after
// last hearing at 0 it probes at 10000, 11000 and 12000, and gives up at 13000. With userTimeoutMs
// set, it gives up at the first check once a probe is out and that much time has passed since the
// server was last heard.
void TcpLinkModel::onKeepAlive(qint64 nowMs, Connection connection)
{
    Conn &conn = m_connections.at(connection);
    const auto again = [&](qint64 inMs) {
        schedule(nowMs + inMs, EventKind::KeepAlive, connection, true, ++conn.keepAliveGeneration);
    };
    // Data of its own out or waiting: its retransmissions watch the peer.
    if (conn.up.una < conn.up.nxt || conn.up.written > conn.up.nxt) {
        again(m_settings.keepAliveIdleMs);
        return;
    }
    const qint64 elapsed = nowMs - conn.heardAtMs;
    if (elapsed < m_settings.keepAliveIdleMs) {
        again(m_settings.keepAliveIdleMs - elapsed);
        return;
    }
    if (m_settings.userTimeoutMs > 0 ? conn.probesOut > 0 && elapsed >= m_settings.userTimeoutMs
                                     : conn.probesOut >= m_settings.keepAliveProbes) {
        giveUp(nowMs, connection);
        return;
    }
    ++conn.probesOut;
    Packet probe{connection, true, Kind::Ack};
    probe.ack = conn.down.rcvNxt;
    probe.tsecr = conn.down.tsRecent;
    probe.probe = true;
    transmit(nowMs, std::move(probe), m_settings.headerBytes);
    again(m_settings.keepAliveIntervalMs);
}

// Bumping keepAliveGeneration cancels the pending probe timer. The server learns of the end only
// if the reset crosses the link.
void TcpLinkModel::giveUp(qint64 nowMs, Connection connection)
{
    Conn &conn = m_connections.at(connection);
    conn.client = State::Closed;
    ++conn.keepAliveGeneration;
    // Linux tells the peer with a reset as it gives up.
    transmit(nowMs, Packet{connection, true, Kind::Reset}, resetBytes);
    m_listener.clientTimedOut(connection, nowMs);
}
