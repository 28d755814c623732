#pragma once

#include <QtGlobal>

#include <cstdint>
#include <map>
#include <memory>
#include <queue>
#include <vector>

// A link as TCP sees it, on a virtual clock, for simulations of what comes
// over a network: one bottleneck of a given rate with a tail-drop queue,
// shared by both directions as the shaped loopback of a network namespace
// is (tc's token bucket on lo: every data segment, acknowledgement,
// handshake and request waits in the one queue), and each connection's TCP
// over it: the handshake and its retries, slow start from ten segments,
// congestion avoidance, losses found by selective acknowledgements and
// retransmitted, retransmission time-outs that double, delayed
// acknowledgements, Nagle's rule, slow start again after an idle spell, the
// client's keep-alive probes, and a connection given up as Linux gives it
// up (its probes unanswered, or its data's retransmissions past
// tcp_retries2's time), the peer answering a segment of a connection it
// no longer has with a reset.
// So a slow link shared by many connections serves each one a segment now
// and then, seconds apart, with longer silences after losses, as the
// kernel's does; the model is calibrated against one.
//
// Connections are opened by the client; the programs at both ends write
// bytes and hear them in order through a Listener. Nothing happens but in
// runUntil(), which processes each event up to a time in order.
class TcpLinkModel
{
public:
    struct Settings
    {
        double bytesPerMs = 3;   // the bottleneck's rate
        qint64 queueMs = 5000;   // what its queue holds, in time at the rate
        qint64 burstBytes = 1600;
        int mss = 1448;          // a segment's data at most
        int headerBytes = 52;    // IP and TCP, with timestamps
        qint64 propagationMs = 0;
        int initialWindow = 10;  // segments
        qint64 minimumRtoMs = 200;
        qint64 delayedAckMs = 40;
        // The bottleneck is the senders' own queue, as a shaped loopback
        // is: a data segment that does not fit is not lost but kept, and
        // its sender slows down (as Linux does with a local drop), and
        // each connection keeps at most tsqPackets in the queue (Linux's
        // small queues). Else the bottleneck is a router's, and what it
        // drops is lost.
        bool localQueue = true;
        int tsqPackets = 2;
        // The client's keep-alive: a probe once nothing came for the idle
        // time, then every interval; the connection given up once that many
        // went unanswered, or, with a user time-out, once nothing came for
        // that long (TCP_USER_TIMEOUT, which also bounds how long its data
        // goes unacknowledged). An idle time of 0: none.
        qint64 keepAliveIdleMs = 0;
        qint64 keepAliveIntervalMs = 0;
        int keepAliveProbes = 9;
        qint64 userTimeoutMs = 0;
    };

    using Connection = int;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void connected(Connection, qint64 /*nowMs*/) {}
        // The connection could not be made: refused, or no answer to the
        // handshake after its retries.
        virtual void failedToConnect(Connection, qint64 /*nowMs*/) {}
        virtual void serverReceived(Connection, qint64 /*nowMs*/, qint64 /*bytes*/) {}
        virtual void clientReceived(Connection, qint64 /*nowMs*/, qint64 /*bytes*/) {}
        // The server reset the connection.
        virtual void clientReset(Connection, qint64 /*nowMs*/) {}
        // The client's TCP gave the connection up: its keep-alive probes, or
        // its data's retransmissions, went unanswered.
        virtual void clientTimedOut(Connection, qint64 /*nowMs*/) {}
    };

    struct Statistics
    {
        qint64 packets = 0;
        qint64 wireBytes = 0;  // that crossed the bottleneck
        qint64 dropped = 0;    // by the queue, or lost while the link was down
        qint64 retransmitted = 0;
        qint64 timeouts = 0;
    };

    TcpLinkModel(const Settings &settings, Listener &listener);
    ~TcpLinkModel();
    Q_DISABLE_COPY_MOVE(TcpLinkModel)

    [[nodiscard]] const Settings &settings() const { return m_settings; }
    [[nodiscard]] const Statistics &statistics() const { return m_statistics; }

    Connection connect(qint64 nowMs);
    void clientWrite(Connection connection, qint64 nowMs, qint64 bytes);
    void serverWrite(Connection connection, qint64 nowMs, qint64 bytes);
    // The client lets the connection go with bytes unread: a reset goes to
    // the server, and nothing more of it reaches the client.
    void clientAbort(Connection connection, qint64 nowMs);
    // The server's end is gone (its program died): the client hears a reset.
    void serverAbort(Connection connection, qint64 nowMs);
    // While down, every packet that would arrive is lost.
    void setDown(bool down) { m_down = down; }
    // While refusing, the server answers a handshake with a reset.
    void setRefusing(bool refusing) { m_refusing = refusing; }
    [[nodiscard]] bool isOpen(Connection connection) const;
    // Bytes written by the server that the client has not had yet.
    [[nodiscard]] qint64 serverUnsent(Connection connection) const;
    // The client's retransmission time-out on the connection, as TCP_INFO
    // says it (backed off); -1 before the connection is made.
    [[nodiscard]] qint64 clientRtoMs(Connection connection) const;
    // How long the bottleneck carried nothing, up to nowMs.
    [[nodiscard]] qint64 idleMs(qint64 nowMs) const;

    // When the next event is due; -1 when none is.
    [[nodiscard]] qint64 nextEventAt() const;
    void runUntil(qint64 nowMs);

private:
    struct Segment
    {
        qint64 start;
        qint64 end;
        qint64 sentAtMs;
        bool retransmitted = false;
        bool sacked = false;
        bool lost = false;
        bool inFlight = false;
        bool inQueue = false;  // still in a local queue: never sent again meanwhile
    };
    struct Range
    {
        qint64 start;
        qint64 end;
    };
    // One direction's sender and the other end's receiver.
    struct Direction
    {
        // Sender.
        qint64 written = 0;  // by the program
        qint64 una = 0;
        qint64 nxt = 0;
        std::vector<Segment> segments;  // sent and not acknowledged, in order
        double cwnd = 0;
        double ssthresh = 1e18;
        bool inRecovery = false;
        qint64 recoverPoint = 0;
        double srttMs = -1;
        double rttvarMs = 0;
        qint64 rtoMs = 1000;
        int backoff = 0;
        qint64 rtoAtMs = -1;
        quint64 rtoGeneration = 0;
        qint64 lastSendAtMs = 0;
        int queued = 0;          // its packets in a local queue
        qint64 cwrUntilMs = -1;  // slowed for a local drop until then
        bool retryArmed = false;
        // The last time-out, and the window before it, undone when an
        // acknowledgement echoes a packet sent before it (Eifel).
        qint64 rtoFiredAtMs = -1;
        double cwndBeforeRto = 0;
        double ssthreshBeforeRto = 0;
        // The first time-out since the last acknowledgement that took data:
        // TCP gives up retransmitting some fifteen minutes after it.
        qint64 retransmittingSinceMs = -1;
        // Receiver.
        qint64 rcvNxt = 0;
        std::vector<Range> outOfOrder;
        int unackedSegments = 0;
        qint64 tsRecent = 0;
        qint64 delayedAckAtMs = -1;
        quint64 ackGeneration = 0;
    };
    enum class State { SynSent, Established, Closed };
    struct Conn
    {
        State client = State::SynSent;
        bool serverOpen = false;
        bool serverEstablished = false;
        qint64 synSentAtMs = 0;
        int synTries = 0;
        quint64 synGeneration = 0;
        qint64 synAckSentAtMs = 0;
        int synAckTries = 0;
        quint64 synAckGeneration = 0;
        bool handshakeLost = false;
        // The client's keep-alive: when it last heard from the server, the
        // probes out since, the timer's generation.
        qint64 heardAtMs = 0;
        int probesOut = 0;
        quint64 keepAliveGeneration = 0;
        Direction up;    // client to server
        Direction down;  // server to client
    };
    enum class Kind { Syn, SynAck, Data, Ack, Reset };
    struct Packet
    {
        Packet(Connection connection, bool toServer, Kind kind, qint64 start = 0, qint64 end = 0)
            : connection(connection), toServer(toServer), kind(kind), start(start), end(end)
        {
        }
        Connection connection;
        bool toServer;
        Kind kind;
        qint64 start = 0;
        qint64 end = 0;
        qint64 ack = 0;
        std::vector<Range> sack;
        // Timestamps: when a data packet was sent, and the one an
        // acknowledgement echoes.
        qint64 tsval = 0;
        qint64 tsecr = 0;
        bool probe = false;  // a keep-alive probe, which the peer acknowledges at once
    };
    enum class EventKind { Arrive, Depart, Retry, Rto, DelayedAck, SynTimer, SynAckTimer, KeepAlive };
    struct Event
    {
        qint64 atMs;
        quint64 order;
        EventKind kind;
        Connection connection;
        bool toServer;  // of the direction whose timer, or the packet's way
        quint64 generation;
        std::shared_ptr<Packet> packet;
        bool operator>(const Event &other) const
        {
            return atMs != other.atMs ? atMs > other.atMs : order > other.order;
        }
    };

    void schedule(qint64 atMs, EventKind kind, Connection connection, bool toServer, quint64 generation,
                  std::shared_ptr<Packet> packet = {});
    // Whether the packet went into the queue.
    bool transmit(qint64 nowMs, Packet packet, qint64 wireBytes);
    void arrive(qint64 nowMs, const Packet &packet);
    void onData(qint64 nowMs, Conn &conn, const Packet &packet);
    void onAck(qint64 nowMs, Conn &conn, Direction &sender, const Packet &packet);
    void sendAck(qint64 nowMs, Connection connection, bool toServer);
    void trySend(qint64 nowMs, Connection connection, bool fromServer);
    void armRto(qint64 nowMs, Direction &sender, Connection connection, bool toServer);
    void onRto(qint64 nowMs, Connection connection, bool toServer);
    void sendSyn(qint64 nowMs, Connection connection);
    void sendSynAck(qint64 nowMs, Connection connection);
    void establishServer(qint64 nowMs, Conn &conn);
    void onKeepAlive(qint64 nowMs, Connection connection);
    // The client's TCP gives the connection up.
    void giveUp(qint64 nowMs, Connection connection);
    [[nodiscard]] double pipe(const Direction &sender) const;

    Settings m_settings;
    Listener &m_listener;
    Statistics m_statistics;
    std::map<Connection, Conn> m_connections;
    std::priority_queue<Event, std::vector<Event>, std::greater<>> m_events;
    quint64 m_order = 0;
    Connection m_next = 1;
    double m_linkFreeAtMs = 0;
    double m_idleMs = 0;  // up to m_linkFreeAtMs
    bool m_down = false;
    bool m_refusing = false;
    qint64 m_nowMs = 0;
};
