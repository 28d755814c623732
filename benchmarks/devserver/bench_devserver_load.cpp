// Loads the development server with many clients at once, each signing in to
// the demo account and listing its orders (in progress, then completed) over
// and over on one kept-alive connection, with a pause between rounds. Prints
// how the server kept up: clients that completed, sign-in latency (p50, p95,
// max), list latency, the server's resident memory at the start, the peak
// and the end, and whether the demo data came through intact.
//
//   build/benchmarks/bench_devserver_load [SECONDS [CLIENTS [PAUSE_MS]]]
//
// Defaults: 60 s, 200 clients, 1000 ms between a client's rounds. The server
// runs with its real settings (100,000 hashing rounds) on a free port.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include "DevServerProcess.h"

namespace {

// The time allowed for a single answer during the load, and for each blocking fetch before and
// after it: 30 s.
constexpr int AnswerTimeoutMs = 30000;

// A raw HTTP/1.1 sign-in request with a JSON body. Content-Length is counted from the body, so the
// server reads exactly that many bytes.
QByteArray signInRequest()
{
    const QByteArray body = R"({"username":"demo@zuvel.test","password":"Demo@1234"})";
    return "POST /login/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A GET carrying the token from sign-in. With no Connection header, HTTP/1.1 keeps the connection
// open for the next request.
QByteArray listRequest(const QByteArray &path, const QByteArray &token)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: QVX " + token + "\r\n\r\n";
}

// Latencies in ms and failure reasons from all clients together. Every client runs on main's
// single event loop, so the appends need no lock.
struct Stats
{
    std::vector<qint64> signInMs;
    std::vector<qint64> listMs;
    QStringList failures;
};

// One client: a kept-alive connection going round sign-in, in-progress list,
// completed list, pause, until the end time has passed.
class LoadClient
{
public:
    // Wires the single-shot answer timeout to a failure and incoming bytes to onReadyRead. A
    // closed connection counts as a failure only while an answer is awaited, so the close after a
    // client's last round, or after its own abort, is not recorded.
    LoadClient(quint16 port, Stats &stats, QDeadlineTimer end, int pauseMs)
        : m_port(port)
        , m_stats(stats)
        , m_end(end)
        , m_pauseMs(pauseMs)
    {
        m_timeout.setSingleShot(true);
        QObject::connect(&m_timeout, &QTimer::timeout, [this] { fail(QStringLiteral("no answer within %1 ms").arg(AnswerTimeoutMs)); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { onReadyRead(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] {
            if (m_waiting)
                fail(QStringLiteral("connection closed while waiting: %1").arg(m_socket.errorString()));
        });
    }

    // The first sign-in waits delayMs, so that clients arrive spread out over time.
    void start(int delayMs) { QTimer::singleShot(delayMs, [this] { send(Step::SignIn); }); }
    // A client is done once it has either completed or failed; main waits until this holds for
    // every client.
    [[nodiscard]] bool done() const { return m_completed || m_failed; }
    [[nodiscard]] bool completed() const { return m_completed; }
    [[nodiscard]] int rounds() const { return m_rounds; }

private:
    enum class Step { SignIn, InProgress, Completed };

    // Reconnects only when the socket is not connected, so successive rounds reuse one connection;
    // the socket holds bytes written before the connection is up. The buffer is emptied so a new
    // answer is never read together with the previous one. The clock starts after the write, so
    // any reconnect time counts in the latency.
    void send(Step step)
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            m_socket.abort();
            m_socket.connectToHost(QHostAddress::LocalHost, m_port);
        }
        m_step = step;
        m_waiting = true;
        m_buffer.clear();
        m_socket.write(step == Step::SignIn ? signInRequest()
                                            : listRequest(step == Step::InProgress ? "/orders/inprogress/" : "/orders/completed/", m_token));
        m_sent.start();
        m_timeout.start(AnswerTimeoutMs);
    }

    void onReadyRead()
    {
        m_buffer += m_socket.readAll();
        // An answer is handled only while one is awaited and its headers are complete. Bytes that
        // arrive after a failure or after the last round are ignored.
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (!m_waiting || headEnd < 0)
            return;
        const qsizetype lengthAt = m_buffer.indexOf("Content-Length: ");
        // Content-Length is read only from the headers: its 16 name characters are skipped, then
        // the digits are read up to the next carriage return, so "Content-Length: 512" gives 512.
        // With no such header the body length is 0.
        const qsizetype length = lengthAt < 0 || lengthAt > headEnd ? 0 : m_buffer.mid(lengthAt + 16, m_buffer.indexOf('\r', lengthAt) - lengthAt - 16).toLongLong();
        // Waits for the whole body. If the blank line starts at index 100 and the length is 512,
        // 616 bytes must have arrived.
        if (m_buffer.size() < headEnd + 4 + length)
            return;
        const qint64 elapsed = m_sent.elapsed();
        m_timeout.stop();
        m_waiting = false;
        // The status code is the three characters after "HTTP/1.1 ", which is 9 characters long.
        const int status = m_buffer.mid(9, 3).toInt();
        const QJsonObject data = QJsonDocument::fromJson(m_buffer.mid(headEnd + 4, length)).object().value(QLatin1String("data")).toObject();
        if (status != 200)
            return fail(QStringLiteral("HTTP %1 for step %2").arg(status).arg(int(m_step)));

        switch (m_step) {
        case Step::SignIn:
            m_stats.signInMs.push_back(elapsed);
            // The token is kept for this round's two list requests; every round signs in again.
            m_token = data.value(QLatin1String("access_token")).toString().toUtf8();
            if (m_token.isEmpty())
                return fail(QStringLiteral("sign-in without a token"));
            return send(Step::InProgress);
        case Step::InProgress:
            m_stats.listMs.push_back(elapsed);
            // The demo account's in-progress list must not be empty; an empty list fails the
            // client.
            if (data.value(QLatin1String("orders")).toArray().isEmpty())
                return fail(QStringLiteral("empty in-progress list"));
            return send(Step::Completed);
        case Step::Completed:
            m_stats.listMs.push_back(elapsed);
            ++m_rounds;
            // The end time is checked only after a full round, so a round still under way when
            // time runs out finishes, and its latencies count.
            if (m_end.hasExpired()) {
                m_completed = true;
                // A graceful close: m_waiting is already false, so the disconnected handler
                // records nothing.
                m_socket.disconnectFromHost();
                return;
            }
            // Otherwise the next round signs in again after the pause, on the same connection.
            QTimer::singleShot(m_pauseMs, [this] { send(Step::SignIn); });
            return;
        }
    }

    void fail(const QString &why)
    {
        // Records only the first reason, and nothing after completion. m_waiting is cleared before
        // the abort, so a disconnected signal raised by the abort is not recorded as a second
        // failure.
        if (m_failed || m_completed)
            return;
        m_failed = true;
        m_waiting = false;
        m_timeout.stop();
        m_stats.failures.append(why);
        m_socket.abort();
    }

    const quint16 m_port;
    // Shared with every client and with main. main declares it before the clients, so it outlives
    // them.
    Stats &m_stats;
    // One deadline for all clients, started in main before any client starts.
    const QDeadlineTimer m_end;
    const int m_pauseMs;
    QTcpSocket m_socket;
    QTimer m_timeout;
    QElapsedTimer m_sent;
    QByteArray m_buffer;
    QByteArray m_token;
    // Names the answer being awaited, which decides how onReadyRead handles it.
    Step m_step = Step::SignIn;
    // True from a send until its answer is handled or the client fails.
    bool m_waiting = false;
    bool m_completed = false;
    bool m_failed = false;
    int m_rounds = 0;
};

// A blocking request on a fresh connection, for the snapshots around the run.
QByteArray fetch(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A Connection: close header goes in just before the blank line that ends the headers. The
    // server then closes after answering, and the wait below ends on that disconnect; the function
    // returns whatever follows the headers.
    socket.write(request.left(request.indexOf("\r\n\r\n")) + "\r\nConnection: close" + request.mid(request.indexOf("\r\n\r\n")));
    QByteArray answer;
    (void)QTest::qWaitFor([&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, AnswerTimeoutMs);
    answer += socket.readAll();
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

// The demo account's orders and profile, as the server gives them.
QByteArray demoData(quint16 port)
{
    // Signs in on a connection of its own. An answer without a token gives empty data, which main
    // reports as not intact.
    const QByteArray token = QJsonDocument::fromJson(fetch(port, signInRequest())).object()
                                 .value(QLatin1String("data")).toObject().value(QLatin1String("access_token")).toString().toUtf8();
    if (token.isEmpty())
        return {};
    QByteArray data;
    // The four answers' bodies joined by newlines. Equal snapshots before and after the load show
    // that the load left them unchanged.
    for (const QByteArray path : {"/orders/inprogress/", "/orders/completed/", "/profile/", "/track/ZV10000001/status/"})
        data += fetch(port, listRequest(path, token)) + '\n';
    return data;
}

// Takes the vector by value, so sorting leaves the caller's order alone, and returns -1 when it is
// empty. The index is share times the count, truncated and kept below the count: for 40 values,
// 0.5 gives index 20, 0.95 gives index 38, and 1.0 gives the maximum.
qint64 percentile(std::vector<qint64> values, double share)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(share * double(values.size()))));
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    // The first three fields of /proc/loadavg, which are the 1, 5 and 15 minute load averages; "?"
    // when the file cannot be read.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').mid(0, 3).join(' ')) : QStringLiteral("?");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Positional arguments after the program name, each falling back to its default when absent. A
    // non-number reads as 0 and fails the check below.
    const QStringList args = app.arguments().mid(1);
    const int seconds = args.value(0, QStringLiteral("60")).toInt();
    const int clientCount = args.value(1, QStringLiteral("200")).toInt();
    const int pauseMs = args.value(2, QStringLiteral("1000")).toInt();
    QTextStream out(stdout);
    if (seconds < 1 || clientCount < 1 || pauseMs < 0) {
        out << "usage: bench_devserver_load [SECONDS [CLIENTS [PAUSE_MS]]]\n";
        return 2;
    }

    // The server hashes with its real settings, so every sign-in's latency includes that cost.
    DevServerProcess server({}, DevServerProcess::Hashing::Real);
    if (!server.waitUntilListening()) {
        out << "the server did not start\n";
        return 1;
    }
    // A snapshot of the demo data taken before any load, compared with one taken afterwards.
    const QByteArray before = demoData(server.port());
    const qint64 startKiB = server.residentKiB();
    out << "load: " << clientCount << " clients for " << seconds << " s, " << pauseMs << " ms between rounds; "
        << QThread::idealThreadCount() << " cores, load average " << loadAverage() << " at the start\n";
    out.flush();

    Stats stats;
    // Each client is held by pointer because its lambdas capture this, so it must keep its address
    // as the vector grows.
    std::vector<std::unique_ptr<LoadClient>> clients;
    // The deadline starts now and is shared by all clients.
    const QDeadlineTimer end(seconds * 1000);
    for (int i = 0; i < clientCount; ++i) {
        // Client i starts after pauseMs * i / clientCount: with 200 clients and 1000 ms, client
        // 100 starts at 500 ms. A pause of 0 starts them all at once.
        clients.push_back(std::make_unique<LoadClient>(server.port(), stats, end, pauseMs));
        // Spread the first sign-ins over the first pause, as users arrive.
        clients.back()->start(pauseMs * i / clientCount);
    }
    qint64 peakKiB = startKiB;
    QTimer sampler;
    // Resident memory is sampled once a second while the wait below runs the event loop, so a
    // short spike between samples can be missed.
    QObject::connect(&sampler, &QTimer::timeout, [&] { peakKiB = std::max(peakKiB, server.residentKiB()); });
    sampler.start(1000);
    // The wall time covers the whole wait, which ends when every client is done or when the run
    // time plus 120 s has passed, whichever comes first.
    QElapsedTimer wall;
    wall.start();
    (void)QTest::qWaitFor([&] { return std::all_of(clients.begin(), clients.end(), [](const auto &c) { return c->done(); }); },
                          (seconds + 120) * 1000);
    const qint64 wallMs = wall.elapsed();
    sampler.stop();
    const qint64 endKiB = server.residentKiB();
    const QByteArray after = demoData(server.port());

    const auto completed = std::count_if(clients.begin(), clients.end(), [](const auto &c) { return c->completed(); });
    int rounds = 0;
    for (const auto &client : clients)
        rounds += client->rounds();
    out << "clients completed: " << completed << " of " << clientCount << "; rounds: " << rounds << " in " << wallMs / 1000.0 << " s ("
        << stats.signInMs.size() * 1000.0 / double(wallMs) << " sign-ins/s)\n";
    out << "sign-in ms: p50 " << percentile(stats.signInMs, 0.5) << ", p95 " << percentile(stats.signInMs, 0.95) << ", max "
        << percentile(stats.signInMs, 1.0) << " (" << stats.signInMs.size() << " sign-ins)\n";
    out << "order list ms: p50 " << percentile(stats.listMs, 0.5) << ", p95 " << percentile(stats.listMs, 0.95) << ", max "
        << percentile(stats.listMs, 1.0) << "\n";
    out << "server memory (RSS): " << startKiB / 1024.0 << " MiB at the start, " << peakKiB / 1024.0 << " MiB at the peak, "
        << endKiB / 1024.0 << " MiB at the end\n";
    out << "demo data intact: " << (!before.isEmpty() && before == after ? "yes" : "NO") << "\n";
    out << "load average at the end: " << loadAverage() << "\n";
    // At most the first ten failure reasons are printed.
    for (const QString &failure : stats.failures.mid(0, 10))
        out << "failure: " << failure << "\n";
    // Exit status 0 requires every client to have completed and the two snapshots to be equal.
    return completed == clientCount && before == after ? 0 : 1;
}
