/*
 * Builds, reshapes and tears down the shaped links by running ip and tc inside the process's own
 * network namespace, keeping everything in one process-wide State that every static method reads
 * and writes. enter() must succeed before shape() does anything. shape() makes the IFB device and
 * loopback's ingress redirect on first use past loopback, then twin() adds a device and two port
 * filters for each server port. unshape() removes the first link's root qdisc and the ingress
 * qdisc, while statistics() and drain() read tc's JSON counts. Any failing command leaves its
 * reason in State::failure, and each success clears it.
 */
#include "support/ShapedLoopback.h"

#include "support/ProcessNamespaces.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cerrno>

namespace {

// The IFB device the packets arriving on loopback go through when the
// filter is past loopback; the twin links' are named after it.
constexpr char linkDevice[] = "slowlink";

// Held once per process through state(). A rate of 0 means unshaped, and placement only counts
// while the rate is above 0. The linkMade and redirected flags keep shape() from adding to the
// namespace what it already holds.
struct State
{
    bool entered = false;
    QString failure;
    int rate = 0;
    int queueMs = 0;
    ShapedLoopback::Placement placement = ShapedLoopback::Placement::PastLoopback;
    bool linkMade = false;    // the IFB device exists
    bool redirected = false;  // loopback's arriving packets go through it
    struct Twin
    {
        QString device;    // an IFB device, shaped as the first
        quint16 port = 0;  // whose packets go through it; 0 for none
    };
    // Entries outlive unshape(), which only sets their ports to 0, so twin() reuses those devices
    // instead of making new ones.
    QList<Twin> twins;
};

// A function-local static, made on the first call and shared by every method here.
State &state()
{
    static State s;
    return s;
}

QString iproute2Program(const QString &name)
{
    // Debian puts ip and tc in sbin, which a user's PATH may lack.
    QString found = QStandardPaths::findExecutable(name);
    // Falls back to the sbin directories only when PATH has no such program.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

// Runs ip or tc with arguments; what it wrote, or none with why in failure.
std::optional<QByteArray> run(const QString &name, const QStringList &arguments, QString *failure)
{
    const QString program = iproute2Program(name);
    if (program.isEmpty()) {
        *failure = QStringLiteral("no %1 here (Debian's iproute2)").arg(name);
        return std::nullopt;
    }
    QProcess process;
    process.start(program, arguments);
    // A wait of more than 10 s, a crash or a nonzero exit all count as failure. The text names the
    // command and its stderr, and adds QProcess's own error text when it knows one, such as a
    // program that failed to start.
    if (!process.waitForFinished(10'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *failure = QStringLiteral("%1 %2 failed: %3%4")
                       .arg(name, arguments.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()).trimmed(),
                            process.error() == QProcess::UnknownError ? QString()
                                                                      : QStringLiteral(" (") + process.errorString() + u')');
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

std::optional<QByteArray> tc(const QString &arguments, QString *failure)
{
    // The arguments are split on single spaces, so no single argument may hold a space; the device
    // names and commands used here have none.
    return run(QStringLiteral("tc"), arguments.split(u' '), failure);
}

std::optional<QByteArray> ip(const QString &arguments, QString *failure)
{
    return run(QStringLiteral("ip"), arguments.split(u' '), failure);
}

QString deviceOf(ShapedLoopback::Placement placement)
{
    return placement == ShapedLoopback::Placement::OnLoopback ? QStringLiteral("lo") : QString::fromLatin1(linkDevice);
}

// "bps" is tc's bytes a second.
bool shapeDevice(const QString &device, int bytesPerSecond, int queueMs, QString *failure)
{
    // replace sets the filter whether or not one is there, so the same call first shapes a device
    // and later changes its rate. For example, shape(100000) on the default link runs "qdisc
    // replace dev slowlink root tbf rate 100000bps burst 1600 latency 5000ms".
    return tc(QStringLiteral("qdisc replace dev %1 root tbf rate %2bps burst %3 latency %4ms")
                  .arg(device)
                  .arg(bytesPerSecond)
                  .arg(ShapedLoopback::burstBytes)
                  .arg(queueMs),
              failure)
        .has_value();
}

} // namespace

ShapedLoopback::Statistics ShapedLoopback::Statistics::since(const Statistics &earlier) const
{
    // backlogBytes is kept from this reading rather than subtracted, because it is a level at one
    // moment, not a running count.
    Statistics difference = *this;
    difference.sentBytes -= earlier.sentBytes;
    difference.sentPackets -= earlier.sentPackets;
    difference.dropped -= earlier.dropped;
    difference.overlimits -= earlier.overlimits;
    return difference;
}

QString ShapedLoopback::Statistics::text() const
{
    return QStringLiteral("sent %1 B in %2 packets, %3 dropped, %4 over the limit")
        .arg(sentBytes)
        .arg(sentPackets)
        .arg(dropped)
        .arg(overlimits);
}

bool ShapedLoopback::enter()
{
    State &s = state();
    if (s.entered)
        return true;
    // An empty string back means the namespace was entered; any other text is kept as the failure.
    s.failure = ProcessNamespaces::enter(CLONE_NEWNET, mtu);
    if (!s.failure.isEmpty())
        return false;
    if (!ProcessNamespaces::writeText("/proc/sys/net/ipv4/tcp_no_metrics_save", "1")) {
        s.failure = QStringLiteral("cannot keep the kernel from saving connections' metrics: ")
                    + ProcessNamespaces::errnoText(errno);
        return false;
    }
    // Set only after both steps succeed, so a later call after a failure tries the whole entry
    // again.
    s.entered = true;
    return true;
}

bool ShapedLoopback::entered()
{
    return state().entered;
}

QString ShapedLoopback::failure()
{
    return state().failure;
}

bool ShapedLoopback::shape(int bytesPerSecond, int queueMs, Placement placement)
{
    State &s = state();
    if (!s.entered) {
        // Keeps a failure from enter(), so failure() still gives the first cause.
        if (s.failure.isEmpty())
            s.failure = QStringLiteral("shaped before the namespace was entered");
        return false;
    }
    const QString device = QString::fromLatin1(linkDevice);
    // Moving the filter to the other placement first removes the old one. unshape() also drops the
    // ingress redirect and the twins' ports, and the code below adds the redirect back. Keeping
    // the same placement only replaces the rate.
    if (s.rate > 0 && s.placement != placement && !unshape())
        return false;
    // The IFB device is made once and kept after unshape(), so a later shape() past loopback
    // reuses it.
    if (placement == Placement::PastLoopback && !s.linkMade) {
        if (!ip(QStringLiteral("link add %1 type ifb").arg(device), &s.failure)
            || !ip(QStringLiteral("link set dev %1 mtu %2 up").arg(device).arg(mtu), &s.failure))
            return false;
        s.linkMade = true;
    }
    if (!shapeDevice(deviceOf(placement), bytesPerSecond, queueMs, &s.failure))
        return false;
    // Twins follow the new rate and queue. Devices freed by unshape() are shaped too, although no
    // port goes through them until twin() is called again.
    for (const State::Twin &twin : std::as_const(s.twins)) {
        if (!shapeDevice(twin.device, bytesPerSecond, queueMs, &s.failure))
            return false;
    }
    // Every packet that arrives on loopback goes out through the link first,
    // and on to its socket from there; the twins' filters come first.
    if (placement == Placement::PastLoopback && !s.redirected) {
        // ffff: is the handle of lo's ingress qdisc. "match u32 0 0" matches every packet, so all
        // that arrives on lo is sent out through the IFB device's egress, where its tbf is.
        if (!tc(QStringLiteral("qdisc add dev lo handle ffff: ingress"), &s.failure)
            || !tc(QStringLiteral("filter add dev lo parent ffff: protocol all prio 2 u32 match u32 0 0 action mirred "
                                  "egress redirect dev %1")
                       .arg(device),
                   &s.failure))
            return false;
        s.redirected = true;
    }
    // The rate is stored before statistics() is called, because statistics() gives nothing while
    // the rate is 0.
    s.rate = bytesPerSecond;
    s.queueMs = queueMs;
    s.placement = placement;
    if (!statistics()) {
        s.failure = QStringLiteral("tc shows no token bucket on %1 after setting one").arg(deviceOf(placement));
        // With the rate back at 0, the other methods treat loopback as unshaped, even though a
        // qdisc may remain.
        s.rate = 0;
        return false;
    }
    s.failure.clear();
    return true;
}

bool ShapedLoopback::twin(quint16 port)
{
    State &s = state();
    // Twins need the ingress redirect that only shaping past loopback sets up.
    if (s.rate == 0 || s.placement != Placement::PastLoopback || !s.redirected) {
        s.failure = QStringLiteral("a twin link needs loopback shaped past it first");
        return false;
    }
    const auto taken = [port](const State::Twin &twin) { return twin.port == port; };
    // A port already twinned counts as success and changes nothing.
    if (std::any_of(s.twins.cbegin(), s.twins.cend(), taken))
        return true;
    // A device whose port unshape() cleared is used before any new one is made.
    auto free = std::find_if(s.twins.begin(), s.twins.end(), [](const State::Twin &twin) { return twin.port == 0; });
    if (free == s.twins.end()) {
        // Devices are numbered from the list's size plus one: the first twin is slowlink1, the
        // second slowlink2.
        const QString device = QStringLiteral("%1%2").arg(QLatin1String(linkDevice)).arg(s.twins.size() + 1);
        if (!ip(QStringLiteral("link add %1 type ifb").arg(device), &s.failure)
            || !ip(QStringLiteral("link set dev %1 mtu %2 up").arg(device).arg(mtu), &s.failure))
            return false;
        s.twins.append(State::Twin{device, 0});
        free = s.twins.end() - 1;
    }
    // Shaped at the first link's current rate and queue, as stored by shape().
    if (!shapeDevice(free->device, s.rate, s.queueMs, &s.failure))
        return false;
    // Both ways: the server's answers, and what its clients send it.
    for (const char *field : {"sport", "dport"}) {
        // At prio 1 these filters come before the catch-all at prio 2. A mask of 0xffff compares
        // the whole 16-bit port.
        if (!tc(QStringLiteral("filter add dev lo parent ffff: protocol ip prio 1 u32 match ip %1 %2 0xffff action "
                               "mirred egress redirect dev %3")
                    .arg(QLatin1String(field))
                    .arg(port)
                    .arg(free->device),
                &s.failure))
            return false;
    }
    // The port is stored before statistics(port) runs, because that call finds the twin by its
    // port.
    free->port = port;
    if (!statistics(port)) {
        s.failure = QStringLiteral("tc shows no token bucket on %1 after setting one").arg(free->device);
        return false;
    }
    s.failure.clear();
    return true;
}

bool ShapedLoopback::unshape()
{
    State &s = state();
    if (!s.entered || s.rate == 0)
        return true;
    // Only the first link's root qdisc is removed; twins keep their tbf but carry nothing once the
    // ingress filters are gone.
    if (!tc(QStringLiteral("qdisc del dev %1 root").arg(deviceOf(s.placement)), &s.failure))
        return false;
    if (s.redirected) {
        // Its filters, the twins' too, go with it.
        if (!tc(QStringLiteral("qdisc del dev lo ingress"), &s.failure))
            return false;
        s.redirected = false;
        for (State::Twin &twin : s.twins)
            twin.port = 0;
    }
    // linkMade, the twins' devices and placement stay as they are.
    s.rate = 0;
    return true;
}

int ShapedLoopback::rate()
{
    return state().rate;
}

ShapedLoopback::Placement ShapedLoopback::placement()
{
    return state().placement;
}

QString ShapedLoopback::placementText(Placement placement)
{
    return placement == Placement::OnLoopback ? QStringLiteral("on loopback") : QStringLiteral("past loopback");
}

QString ShapedLoopback::congestionControl()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/tcp_congestion_control"));
    // An empty string means the kernel setting could not be read.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

std::optional<ShapedLoopback::Statistics> ShapedLoopback::statistics(quint16 twinPort)
{
    // A port of 0 means the first link. A command's failure text stays local, so State::failure is
    // left alone.
    const State &s = state();
    if (!s.entered || s.rate == 0)
        return std::nullopt;
    QString device = deviceOf(s.placement);
    if (twinPort != 0) {
        const auto twin = std::find_if(s.twins.cbegin(), s.twins.cend(),
                                       [twinPort](const State::Twin &t) { return t.port == twinPort; });
        if (twin == s.twins.cend())
            return std::nullopt;
        device = twin->device;
    }
    QString failure;
    // -s adds the counts and -j prints JSON, an array with one object per qdisc.
    const std::optional<QByteArray> said = tc(QStringLiteral("-s -j qdisc show dev %1 root").arg(device), &failure);
    if (!said)
        return std::nullopt;
    // Output that is not a JSON array reads as an empty array and so gives nothing. Only the first
    // tbf entry is used, and fields that are missing read as 0.
    const QJsonArray qdiscs = QJsonDocument::fromJson(*said).array();
    for (const QJsonValue &value : qdiscs) {
        const QJsonObject qdisc = value.toObject();
        if (qdisc.value(QLatin1String("kind")).toString() != QLatin1String("tbf"))
            continue;
        Statistics statistics;
        statistics.sentBytes = qdisc.value(QLatin1String("bytes")).toInteger();
        statistics.sentPackets = qdisc.value(QLatin1String("packets")).toInteger();
        statistics.dropped = qdisc.value(QLatin1String("drops")).toInteger();
        statistics.overlimits = qdisc.value(QLatin1String("overlimits")).toInteger();
        statistics.backlogBytes = qdisc.value(QLatin1String("backlog")).toInteger();
        return statistics;
    }
    return std::nullopt;
}

bool ShapedLoopback::drain(int ms)
{
    // Every 50 ms it reads the first link (port 0) and each twin that has a port. The twin list is
    // read again on each pass.
    const QDeadlineTimer deadline(ms);
    while (true) {
        bool empty = true;
        QList<quint16> links{0};
        for (const State::Twin &twin : std::as_const(state().twins)) {
            if (twin.port != 0)
                links.append(twin.port);
        }
        for (const quint16 link : std::as_const(links)) {
            const std::optional<Statistics> now = statistics(link);
            // A link whose counts cannot be read counts as empty.
            empty = empty && (!now || now->backlogBytes == 0);
        }
        if (empty)
            return true;
        // The deadline is checked after a reading, so even with ms of 0 the queues are read once.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}
