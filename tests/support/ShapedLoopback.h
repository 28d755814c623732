#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A slow link that the kernel makes: the process's own network namespace,
// whose loopback (at the MTU of an Ethernet path) carries every packet, both
// ways, through one token bucket filter (tc's tbf) of a given rate, a burst
// of about one segment and a queue of some seconds, dropping what overflows
// it. A client and a server of the same process that talk over 127.0.0.1
// then meet what TCP meets on a slow link: each connection's segments by
// turns, slow start, queueing delay, tail drops, retransmissions and their
// time-outs. Nothing outside the process sees the namespace, so processes
// shaped at once do not share a link, and it goes with the process.
//
// Where the filter sits matters (Placement). On loopback's own way out
// (tc's root qdisc of lo), a packet it drops is the sending socket's own
// failure to send, which TCP takes for local congestion, not loss; and a
// handshake whose repeated SYN-ACK is dropped there is given up by the
// server at once, so that its client's request is answered by a reset, or
// an answer never comes. No link beyond the host drops that way. Past
// loopback (its packets as they arrive, redirected through an IFB device
// whose way out is the filter), a drop is the link's, unseen by the sender,
// as on a real path: the default.
//
// enter() must run before the process starts any thread, first thing in
// main(), before QCoreApplication (ProcessNamespaces.h says why). The rest
// runs later, on the thread that entered.
//
// Other links may run beside the first (twin()): the packets to and from
// one server's port go through a filter of their own, set alike, so that
// clients of the process fetch at once, each over a link of its own, and
// what one takes is what the others met at the same time.
//
// Where the system allows no namespace or no shaping, failure() says why;
// a test then fails with it where CI is set (a CI machine is expected to
// allow both: it runs as root) and skips with it elsewhere
// (SHAPED_LOOPBACK_REQUIRE).
class ShapedLoopback
{
public:
    // What loopback sends at once: a segment of 1,448 bytes and its headers
    // on an MTU of 1,500, so that no larger packet meets the filter (on
    // loopback's own MTU of 64 KiB every large segment outgrows the burst
    // and is dropped).
    static constexpr int mtu = 1500;
    static constexpr int burstBytes = 1600;
    static constexpr int defaultQueueMs = 5000;

    // Where the filter sits: past loopback (an IFB device that every packet
    // arriving on loopback goes through), or as loopback's own queue.
    enum class Placement { PastLoopback, OnLoopback };

    // What tc counted of the filter since it was set: bytes and packets it
    // sent, packets it dropped (its queue full), times a packet found the
    // bucket empty, and what waits in the queue now.
    struct Statistics
    {
        qint64 sentBytes = 0;
        qint64 sentPackets = 0;
        qint64 dropped = 0;
        qint64 overlimits = 0;
        qint64 backlogBytes = 0;

        [[nodiscard]] Statistics since(const Statistics &earlier) const;
        // "sent 123456 B in 100 packets, 3 dropped, 40 over the limit"
        [[nodiscard]] QString text() const;
    };

    // Puts the process into a network namespace of its own (with a user
    // namespace where it has no right to one alone), brings its loopback up
    // at mtu, unshaped, and keeps no metrics of earlier connections, so that
    // every connection starts afresh, as the first to a server does; whether
    // it did. Once, before any thread.
    static bool enter();
    [[nodiscard]] static bool entered();
    // Why the namespace could not be made or the link shaped; empty when
    // nothing failed.
    [[nodiscard]] static QString failure();

    // Shapes loopback to bytesPerSecond with a queue of queueMs and a burst
    // of burstBytes, the filter placed where said, or changes its rate and
    // queue when it is shaped so (its twins' too); with ip and tc, after
    // enter() and once a QCoreApplication exists. Whether it did; failure()
    // says why not.
    static bool shape(int bytesPerSecond, int queueMs = defaultQueueMs,
                      Placement placement = Placement::PastLoopback);
    // From now on the packets to and from port (a server's, on 127.0.0.1)
    // go through a twin link of their own: a filter past loopback of the
    // first's rate, burst and queue; the rest as before. Once shaped past
    // loopback; one for each port asked. Whether it did; failure() says why
    // not.
    static bool twin(quint16 port);
    // Loopback as fast as it goes again, the twins' ports too.
    static bool unshape();
    [[nodiscard]] static int rate();
    [[nodiscard]] static Placement placement();
    // "past loopback" or "on loopback".
    [[nodiscard]] static QString placementText(Placement placement);
    // The congestion control of the namespace's TCP, as the kernel names it
    // ("cubic", "bbr"): the system's own, which a namespace takes.
    [[nodiscard]] static QString congestionControl();
    // tc's counts of the first link's filter now, or of the twin link for
    // twinPort; none when loopback is not shaped (or has no such twin) or tc
    // said nothing it could read.
    [[nodiscard]] static std::optional<Statistics> statistics(quint16 twinPort = 0);
    // Waits until the filters' queues are empty, or ms at most: what one run
    // left on the links does not slow the next. Whether they are.
    static bool drain(int ms = 10'000);
};

// In a test function: shapes loopback to bytesPerSecond (past loopback, a
// queue of 5 s), or stops the test where the process cannot have a shaped
// loopback (no namespace allowed, no tc), failing where CI is set, else
// skipping, with why.
#define SHAPED_LOOPBACK_REQUIRE(bytesPerSecond) SHAPED_LOOPBACK_STOP_UNLESS(ShapedLoopback::shape(bytesPerSecond))
// The same for a twin link for port, once shaped.
#define SHAPED_LOOPBACK_TWIN_REQUIRE(port) SHAPED_LOOPBACK_STOP_UNLESS(ShapedLoopback::twin(port))
#define SHAPED_LOOPBACK_STOP_UNLESS(done)                                                         \
    do {                                                                                          \
        if (!(done)) {                                                                            \
            const QString said_ = QStringLiteral("no shaped loopback: ") + ShapedLoopback::failure(); \
            if (!qEnvironmentVariableIsEmpty("CI"))                                               \
                QFAIL(qPrintable(said_));                                                         \
            QSKIP(qPrintable(said_));                                                             \
        }                                                                                         \
    } while (false)
