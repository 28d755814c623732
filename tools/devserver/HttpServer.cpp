#include "HttpServer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads go in pieces of this size, and only while less than one whole request
// (head, body and a piece more) is buffered.
constexpr qsizetype ReadChunk = 16 * 1024;
constexpr qsizetype ReadLimit = HttpServer::MaxHeadBytes + 4 + HttpServer::MaxBodyBytes + ReadChunk;

// A refusal is shown to the person using the app as it is: a request the app
// cannot have written is told as a sentence too, without its details.
QString unreadable()
{
    return QStringLiteral("What was sent could not be read. Please try again.");
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && !QByteArray("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

QByteArray serialize(const HttpResponse &response, bool keepAlive)
{
    QByteArray out;
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Cache-Control: " + response.cacheControl + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += response.body;
    return out;
}

} // namespace

// Accepts connections on a listening socket of its own and hands them over as
// descriptors: QTcpSocket closes the whole connection when the peer shuts
// down its sending side, which would lose the answers to a client that
// half-closes after its requests, so connections do their own reads and
// writes. Out of descriptors (EMFILE, ENFILE) a waiting connection cannot be
// taken, yet the socket stays readable, so QTcpServer would be woken for it
// over and over and spin a core; this stops watching the socket instead and
// looks again after a moment, or as soon as a connection closes.
class HttpListener : public QObject
{
public:
    static constexpr int RetryMs = 200;

    HttpListener(std::function<void(int)> onIncoming, QObject *parent)
        : QObject(parent)
        , m_onIncoming(std::move(onIncoming))
    {
        m_retry.setSingleShot(true);
        m_retry.setInterval(RetryMs);
        connect(&m_retry, &QTimer::timeout, this, &HttpListener::resume);
    }

    ~HttpListener() override
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool listen(const QHostAddress &address, quint16 port)
    {
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(port);
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
            length = sizeof *in6;
        } else {
            auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
            in4->sin_family = AF_INET;
            in4->sin_port = htons(port);
            in4->sin_addr.s_addr = htonl(address.toIPv4Address());
            length = sizeof *in4;
        }
        const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return failed();
        // A restart need not wait for the last run's connections to time out.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&storage), length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            failed();
            ::close(fd);
            return false;
        }
        m_fd = fd;
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &HttpListener::acceptWaiting);
        return true;
    }

    [[nodiscard]] quint16 port() const
    {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0)
            return 0;
        if (storage.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<const sockaddr_in6 *>(&storage)->sin6_port);
        return ntohs(reinterpret_cast<const sockaddr_in *>(&storage)->sin_port);
    }

    [[nodiscard]] QString errorString() const { return m_error; }

    // A descriptor was given back: a waiting connection may be taken now.
    void descriptorFreed()
    {
        if (m_retry.isActive())
            resume();
    }

private:
    bool failed()
    {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }

    void acceptWaiting()
    {
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                m_onIncoming(fd);
            } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                return pause(errno);
            } else if (errno != EINTR && errno != ECONNABORTED) {
                return; // none waiting; a failed one is gone, the next wakes us
            }
        }
    }

    void pause(int error)
    {
        m_notifier->setEnabled(false);
        m_retry.start();
        if (!m_warned.isValid() || m_warned.hasExpired(10000)) {
            m_warned.start();
            qWarning("devserver: out of file descriptors (%s); new connections wait until some close",
                     error == ENFILE ? "the system's" : "this process's");
        }
    }

    void resume()
    {
        m_retry.stop();
        m_notifier->setEnabled(true);
    }

    std::function<void(int)> m_onIncoming;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_retry;
    QElapsedTimer m_warned;
    QString m_error;
};

// One client connection: parses requests as they arrive, hands them to the
// handler, and writes the answers in request order as they are given.
class HttpConnection : public QObject
{
public:
    HttpConnection(HttpServer &server, int descriptor, bool counted);
    ~HttpConnection() override;

    // Starts waiting for requests.
    void start();
    // Answers with a refusal and closes without reading a request.
    void refuse(int status, const QString &reason);

private:
    struct Answer
    {
        quint64 id = 0;
        std::optional<QByteArray> bytes; // the whole answer, once given
        bool last = false;               // the connection closes after it
    };

    void onReadable();
    void drain();
    void process();
    bool parseRequests();
    void dispatch(HttpRequest &&request, bool last);
    void give(quint64 id, const HttpResponse &response);
    void queueRefusal(int status, const QString &reason, const QByteArray &method = "-", const QByteArray &path = "-");
    bool sendAnswers();
    void finishIfDone();
    void shutDownAndDrain();
    void close();
    void updateWatches();
    [[nodiscard]] bool throttled() const;
    [[nodiscard]] bool awaitingAnswer() const { return !m_answers.empty() && !m_answers.back().bytes; }
    [[nodiscard]] bool hasUnsent() const { return m_outSent < m_out.size(); }

    HttpServer &m_server;
    const int m_fd;
    const bool m_counted;
    QSocketNotifier m_readable;
    QSocketNotifier m_writable;
    QTimer m_requestTimer;
    QTimer m_idleTimer;
    QTimer m_drainTimer;
    QByteArray m_in;             // received, not yet parsed
    QByteArray m_out;            // answers on their way out
    qsizetype m_outSent = 0;     // how much of m_out has been sent
    std::deque<Answer> m_answers; // owed, in request order
    quint64 m_nextId = 0;
    qint64 m_drained = 0;
    bool m_peerDone = false;     // the client has sent all it will send
    bool m_lastQueued = false;   // an answer that ends the connection is owed: read no further request
    bool m_lastWritten = false;  // that answer is in m_out
    bool m_draining = false;
    bool m_closed = false;
    bool m_busy = false;
    bool m_again = false;
};

HttpConnection::HttpConnection(HttpServer &server, int descriptor, bool counted)
    : QObject(&server)
    , m_server(server)
    , m_fd(descriptor)
    , m_counted(counted)
    , m_readable(descriptor, QSocketNotifier::Read)
    , m_writable(descriptor, QSocketNotifier::Write)
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    // Answers are written whole; do not hold one back for an acknowledgement.
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (m_counted)
        ++m_server.m_connections;

    m_writable.setEnabled(false);
    connect(&m_readable, &QSocketNotifier::activated, this, &HttpConnection::onReadable);
    connect(&m_writable, &QSocketNotifier::activated, this, &HttpConnection::process);

    m_requestTimer.setSingleShot(true);
    m_requestTimer.setInterval(m_server.m_limits.requestTimeoutMs);
    connect(&m_requestTimer, &QTimer::timeout, this, [this] {
        queueRefusal(408, QStringLiteral("The connection is too slow. Please try again."));
        process();
    });
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(m_server.m_limits.idleTimeoutMs);
    connect(&m_idleTimer, &QTimer::timeout, this, &HttpConnection::close);
    m_drainTimer.setSingleShot(true);
    m_drainTimer.setInterval(HttpServer::DrainTimeoutMs);
    connect(&m_drainTimer, &QTimer::timeout, this, &HttpConnection::close);
}

HttpConnection::~HttpConnection()
{
    if (!m_closed) { // the server is going away
        m_readable.setEnabled(false);
        m_writable.setEnabled(false);
        ::close(m_fd);
    }
}

void HttpConnection::start()
{
    updateWatches();
}

void HttpConnection::refuse(int status, const QString &reason)
{
    queueRefusal(status, reason);
    process();
}

void HttpConnection::onReadable()
{
    if (m_draining)
        return drain();
    char chunk[ReadChunk];
    while (m_in.size() < ReadLimit) {
        const ssize_t count = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (count > 0) {
            m_in.append(chunk, count);
        } else if (count == 0) {
            m_peerDone = true;
            break;
        } else if (errno != EINTR) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return close(); // reset by the client
        }
    }
    process();
}

void HttpConnection::drain()
{
    char chunk[ReadChunk];
    for (;;) {
        const ssize_t count = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (count > 0) {
            m_drained += count;
            if (m_drained > HttpServer::MaxDrainBytes)
                return close();
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return close();
        } else if (errno != EINTR) {
            return;
        }
    }
}

// Parses what has arrived and sends what is ready, until neither moves; an
// answer given from inside (a handler answering at once) makes another round.
void HttpConnection::process()
{
    if (m_busy) {
        m_again = true;
        return;
    }
    m_busy = true;
    bool moved = true;
    while ((moved || m_again) && !m_closed) {
        m_again = false;
        moved = parseRequests();
        moved = sendAnswers() || moved;
    }
    m_busy = false;
    finishIfDone();
    updateWatches();
}

// Hands on one request at a time: the next is parsed once the one before has
// its answer, so requests on one connection take effect in the order sent.
// True when a request was handed on or refused.
bool HttpConnection::parseRequests()
{
    const quint64 firstId = m_nextId;
    bool incomplete = false;
    // Several requests may arrive back to back on one connection.
    while (!m_closed && !m_lastQueued && !throttled() && !awaitingAnswer() && !m_in.isEmpty()) {
        const qsizetype headEnd = m_in.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (m_in.size() > HttpServer::MaxHeadBytes)
                queueRefusal(431, QStringLiteral("What was sent is too large. Please try again."));
            incomplete = true;
            break; // wait for the rest of the head
        }
        if (headEnd > HttpServer::MaxHeadBytes) {
            queueRefusal(431, QStringLiteral("What was sent is too large. Please try again."));
            break;
        }

        const QList<QByteArray> lines = m_in.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !isToken(requestLine.at(0)) || !requestLine.at(2).startsWith("HTTP/1.")) {
            queueRefusal(400, unreadable());
            break;
        }

        HttpRequest request;
        request.method = requestLine.at(0);
        const bool http10 = requestLine.at(2) == "HTTP/1.0";
        QByteArray target = requestLine.at(1);
        if (target.startsWith("http://") || target.startsWith("https://")) {
            const qsizetype authorityStart = target.indexOf("//") + 2;
            const qsizetype pathStart = target.indexOf('/', authorityStart);
            target = pathStart < 0 ? QByteArray("/") : target.mid(pathStart);
        }
        if (!target.startsWith('/')) {
            queueRefusal(400, unreadable());
            break;
        }
        const qsizetype queryStart = target.indexOf('?');
        request.rawPath = queryStart < 0 ? target : target.left(queryStart);
        if (queryStart >= 0)
            request.query.setQuery(QString::fromUtf8(target.mid(queryStart + 1)));
        // A refusal from here on is logged with this request's method and path.
        auto refuse = [&](int status, const QString &reason) { queueRefusal(status, reason, request.method, request.rawPath); };

        bool malformed = false;
        for (qsizetype i = 1; i < lines.size() && !malformed; ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (line.isEmpty())
                continue;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || !isToken(line.left(colon))) {
                refuse(400, unreadable());
                malformed = true;
                break;
            }
            const QByteArray name = line.left(colon).toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (request.headers.contains(name) && name == "content-length" && request.headers.value(name) != value) {
                refuse(400, unreadable());
                malformed = true;
                break;
            }
            request.headers.insert(name, value);
        }
        if (malformed)
            break;

        if (request.headers.contains("transfer-encoding")) {
            refuse(411, unreadable());
            break;
        }
        qint64 length = 0;
        if (request.headers.contains("content-length")) {
            bool ok = false;
            const QByteArray text = request.headers.value("content-length");
            length = text.toLongLong(&ok);
            if (!ok || length < 0 || text.startsWith('+') || text.startsWith('-')) {
                refuse(400, unreadable());
                break;
            }
        }
        if (length > HttpServer::MaxBodyBytes) {
            refuse(413, QStringLiteral("What you entered is too long. Please shorten it and try again."));
            break;
        }
        const qsizetype bodyStart = headEnd + 4;
        if (m_in.size() - bodyStart < length) {
            incomplete = true;
            break; // wait for the rest of the body
        }
        request.body = m_in.mid(bodyStart, length);
        m_in.remove(0, bodyStart + length);
        // This request is in; the next one gets a time of its own.
        m_requestTimer.stop();

        const QByteArray connection = request.header("connection").toLower();
        const bool keepAlive = http10 ? connection.contains("keep-alive") : !connection.contains("close");
        dispatch(std::move(request), !keepAlive);
    }
    // A request cut short by the end of the stream can never be completed.
    if (incomplete && m_peerDone)
        m_in.clear();
    return m_nextId != firstId && !m_closed;
}

void HttpConnection::dispatch(HttpRequest &&request, bool last)
{
    const quint64 id = m_nextId++;
    m_answers.push_back(Answer{id, std::nullopt, last});
    if (last) {
        m_lastQueued = true;
        m_in.clear();
    }
    const QPointer<HttpServer> server(&m_server);
    const QPointer<HttpConnection> connection(this);
    m_server.m_handler(request, [server, connection, id, method = request.method, path = request.rawPath](HttpResponse response) {
        if (server)
            emit server->answered(method, path, response.status);
        if (connection)
            connection->give(id, response);
    });
}

void HttpConnection::give(quint64 id, const HttpResponse &response)
{
    if (m_closed)
        return;
    for (Answer &answer : m_answers) {
        if (answer.id == id) {
            answer.bytes = serialize(response, !answer.last);
            break;
        }
    }
    process();
}

void HttpConnection::queueRefusal(int status, const QString &reason, const QByteArray &method, const QByteArray &path)
{
    // The stream cannot be trusted after a refused head: answer after the
    // answers owed before it, then close.
    emit m_server.answered(method, path, status);
    m_answers.push_back(Answer{m_nextId++, serialize(m_server.m_refusal(status, reason), false), true});
    m_lastQueued = true;
    m_in.clear();
    m_requestTimer.stop();
}

bool HttpConnection::sendAnswers()
{
    bool moved = false;
    while (!m_answers.empty() && m_answers.front().bytes) {
        m_out += *m_answers.front().bytes;
        m_lastWritten = m_lastWritten || m_answers.front().last;
        m_answers.pop_front();
        moved = true;
    }
    while (hasUnsent()) {
        const ssize_t count = ::send(m_fd, m_out.constData() + m_outSent, size_t(m_out.size() - m_outSent), MSG_NOSIGNAL);
        if (count > 0) {
            m_outSent += count;
            moved = true;
            m_idleTimer.start(); // the client is taking its answers
        } else if (errno != EINTR) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            close(); // the client has gone
            return false;
        }
    }
    if (!hasUnsent()) {
        m_out.clear();
        m_outSent = 0;
    } else if (m_outSent >= HttpServer::MaxUnsentBytes) {
        m_out.remove(0, m_outSent);
        m_outSent = 0;
    }
    return moved;
}

bool HttpConnection::throttled() const
{
    return m_answers.size() >= size_t(HttpServer::MaxUnsentAnswers) || m_out.size() - m_outSent >= HttpServer::MaxUnsentBytes;
}

void HttpConnection::finishIfDone()
{
    if (m_closed || m_draining || !m_answers.empty() || hasUnsent())
        return;
    if (m_lastWritten)
        shutDownAndDrain();
    else if (m_peerDone)
        close(); // all that was asked is answered, and nothing more will come
}

void HttpConnection::shutDownAndDrain()
{
    if (m_peerDone)
        return close();
    ::shutdown(m_fd, SHUT_WR);
    m_draining = true;
    m_requestTimer.stop();
    m_idleTimer.stop();
    m_drainTimer.start();
    m_writable.setEnabled(false);
    m_readable.setEnabled(true);
}

void HttpConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_readable.setEnabled(false);
    m_writable.setEnabled(false);
    m_requestTimer.stop();
    m_idleTimer.stop();
    m_drainTimer.stop();
    ::close(m_fd);
    if (m_counted)
        --m_server.m_connections;
    m_server.m_listener->descriptorFreed();
    m_answers.clear();
    m_in.clear();
    m_out.clear();
    deleteLater();
}

void HttpConnection::updateWatches()
{
    if (m_closed || m_draining)
        return;
    const bool reading = !m_peerDone && !m_lastQueued && !throttled();
    m_readable.setEnabled(reading);
    m_writable.setEnabled(hasUnsent());

    // A request's time runs from its first byte, however slowly the rest
    // comes, but not while the one before it is still being answered.
    if (!reading || awaitingAnswer() || m_in.isEmpty())
        m_requestTimer.stop();
    else if (!m_requestTimer.isActive())
        m_requestTimer.start();

    // Idle: nothing asked and nothing owed, or answers the client does not
    // take. While an answer is being worked out, the client waits for the
    // server, and that is no reason to drop it.
    const bool waitingForRequest = reading && m_in.isEmpty() && m_answers.empty();
    if (!waitingForRequest && !hasUnsent())
        m_idleTimer.stop();
    else if (!m_idleTimer.isActive())
        m_idleTimer.start();
}

HttpServer::HttpServer(Handler handler, RefusalBuilder refusal, Limits limits, QObject *parent)
    : QObject(parent)
    , m_listener(new HttpListener([this](int descriptor) { onIncoming(descriptor); }, this))
    , m_handler(std::move(handler))
    , m_refusal(std::move(refusal))
    , m_limits(limits)
{
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_listener->listen(address, port);
}

quint16 HttpServer::port() const
{
    return m_listener->port();
}

QString HttpServer::errorString() const
{
    return m_listener->errorString();
}

void HttpServer::onIncoming(qintptr descriptor)
{
    const bool full = m_connections >= m_limits.maxConnections;
    auto *connection = new HttpConnection(*this, int(descriptor), !full);
    if (full)
        connection->refuse(503, QStringLiteral("The server is busy. Please try again in a moment."));
    else
        connection->start();
}
