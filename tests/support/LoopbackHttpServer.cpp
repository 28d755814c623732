/*
 * Serves scripted HTTP/1.1 answers on a local port for tests. Each connection's bytes collect in a
 * buffer until processBuffer() can cut off one whole request. That request is recorded, announced
 * by requestReceived and answered by the first matching route with uses left, or by a 599 when
 * none matches. ScriptedAnswer builders choose how the answer goes out: delayed, held until
 * release(), in parts, chunked, cut, stalled, reset or flooded by a writer thread. A connection's
 * busy flag, set on each request and cleared only in finishAnswer(), keeps pipelined requests
 * waiting in the buffer. With setLinkRate(), writes queue in put() for pace() to drain.
 */
#include "support/LoopbackHttpServer.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonParseError>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Codes not listed get "Status" as their phrase, so a 599 goes out as "HTTP/1.1 599 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// One interim head per entry of interimStatuses, each with the same fixed preload Link header and
// the reason "Early Hints" whatever the code; empty when there are none.
QByteArray interimHeads(const ScriptedAnswer &answer)
{
    QByteArray out;
    for (const int interim : answer.interimStatuses)
        out += "HTTP/1.1 " + QByteArray::number(interim) + " Early Hints\r\n"
               "Link: </tiles/style.css>; rel=preload\r\n\r\n";
    return out;
}

} // namespace

// The first header of that name, compared without regard to case; nullopt when absent, so an empty
// value and a missing header differ.
std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Splits on '&' and percent-decodes each side. A pair with no '=' maps to an empty value, and for
// a repeated key the last one wins, since QMap::insert replaces.
QMap<QString, QString> RecordedRequest::queryItems() const
{
    QMap<QString, QString> items;
    if (query.isEmpty())
        return items;
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        items.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                     QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return items;
}

// A body that is not valid JSON, or not an object, gives an empty object; bodyIsJsonObject() tells
// those apart from a real empty object.
QJsonObject RecordedRequest::jsonBody() const
{
    return QJsonDocument::fromJson(body).object();
}

bool RecordedRequest::bodyIsJsonObject() const
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

// Compact JSON, sent through raw() with Content-Type application/json.
ScriptedAnswer ScriptedAnswer::json(int status, const QJsonDocument &document)
{
    return json(status, document.toJson(QJsonDocument::Compact));
}

ScriptedAnswer ScriptedAnswer::json(int status, const QByteArray &rawJson)
{
    return raw(status, rawJson, "application/json");
}

ScriptedAnswer ScriptedAnswer::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = body;
    answer.headers.append({"Content-Type", contentType});
    return answer;
}

ScriptedAnswer ScriptedAnswer::empty(int status)
{
    ScriptedAnswer answer;
    answer.status = status;
    return answer;
}

// write() aborts the connection at once instead of answering.
ScriptedAnswer ScriptedAnswer::drop()
{
    ScriptedAnswer answer;
    answer.dropConnection = true;
    return answer;
}

// write() closes the connection in order, with no answer bytes, rather than aborting it.
ScriptedAnswer ScriptedAnswer::hangUpWithoutAnswer()
{
    ScriptedAnswer answer;
    answer.hangUp = true;
    return answer;
}

// write() sends nothing and never finishes, so the connection stays busy and later requests on it
// are never answered.
ScriptedAnswer ScriptedAnswer::silence()
{
    ScriptedAnswer answer;
    answer.neverAnswer = true;
    return answer;
}

// These modifiers each change a copy and return it, so they chain on a base answer, e.g.
// ScriptedAnswer::json(200, doc).after(500).heldBack().
ScriptedAnswer ScriptedAnswer::after(int milliseconds) const
{
    ScriptedAnswer copy = *this;
    copy.delayMs = milliseconds;
    return copy;
}

ScriptedAnswer ScriptedAnswer::heldBack() const
{
    ScriptedAnswer copy = *this;
    copy.held = true;
    return copy;
}

ScriptedAnswer ScriptedAnswer::cutShort() const
{
    ScriptedAnswer copy = *this;
    copy.closeMidBody = true;
    return copy;
}

ScriptedAnswer ScriptedAnswer::stalled() const
{
    ScriptedAnswer copy = *this;
    copy.stallMidBody = true;
    return copy;
}

ScriptedAnswer ScriptedAnswer::resetAfterHead() const
{
    ScriptedAnswer copy = *this;
    copy.reset = Reset::AfterHead;
    return copy;
}

ScriptedAnswer ScriptedAnswer::resetMidBody() const
{
    ScriptedAnswer copy = *this;
    copy.reset = Reset::MidBody;
    return copy;
}

// Fewer than one part counts as one, which write() sends whole; a negative interval counts as 0.
ScriptedAnswer ScriptedAnswer::inParts(int parts, int intervalMs) const
{
    ScriptedAnswer copy = *this;
    copy.bodyParts = std::max(parts, 1);
    copy.partIntervalMs = std::max(intervalMs, 0);
    return copy;
}

// Adds the status once per time; with times of 0 or less the answer is unchanged.
ScriptedAnswer ScriptedAnswer::afterInterim(int status, int times) const
{
    ScriptedAnswer copy = *this;
    for (int i = 0; i < times; ++i)
        copy.interimStatuses.append(status);
    return copy;
}

// With a lead, send() puts the interim heads out at once and the final answer that many
// milliseconds later; without one they go out just before it.
ScriptedAnswer ScriptedAnswer::hintedAhead(int milliseconds) const
{
    ScriptedAnswer copy = *this;
    copy.interimLeadMs = milliseconds;
    return copy;
}

ScriptedAnswer ScriptedAnswer::underStatusLine(const QByteArray &line) const
{
    ScriptedAnswer copy = *this;
    copy.statusLine = line;
    return copy;
}

ScriptedAnswer ScriptedAnswer::chunked() const
{
    ScriptedAnswer copy = *this;
    copy.framing = Framing::Chunked;
    return copy;
}

ScriptedAnswer ScriptedAnswer::thenRaw(const QByteArray &bytes) const
{
    ScriptedAnswer copy = *this;
    copy.rawTail = bytes;
    return copy;
}

// At least one piece per write, because flood() divides by it; a negative piece count makes
// flood() write without end.
ScriptedAnswer ScriptedAnswer::flooded(const QByteArray &piece, int piecesPerWrite, qint64 pieces,
                                       const QByteArray &ending) const
{
    ScriptedAnswer copy = *this;
    copy.floodPiece = piece;
    copy.floodPiecesPerWrite = std::max(piecesPerWrite, 1);
    copy.floodPieces = pieces;
    copy.floodEnding = ending;
    return copy;
}

// The flood follows the status line straight away, with no headers.
ScriptedAnswer ScriptedAnswer::headFlooded(const QByteArray &piece, int piecesPerWrite, qint64 pieces) const
{
    ScriptedAnswer copy = flooded(piece, piecesPerWrite, pieces);
    copy.floodInHead = true;
    return copy;
}

ScriptedAnswer ScriptedAnswer::untilClose() const
{
    ScriptedAnswer copy = *this;
    copy.framing = Framing::UntilClose;
    return copy;
}

// The pacing timer ticks every 10 ms, but it only runs once setLinkRate() gives a positive rate.
LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onNewConnection);
    m_link = new QTimer(this);
    m_link->setInterval(10);
    m_link->setTimerType(Qt::PreciseTimer);
    connect(m_link, &QTimer::timeout, this, &LoopbackHttpServer::pace);
}

// A rate of 0 or below turns pacing off. Credit and clock restart so time before the call earns no
// bytes.
void LoopbackHttpServer::setLinkRate(int bytesPerSecond)
{
    m_linkRate = std::max(bytesPerSecond, 0);
    m_linkCredit = 0;
    m_linkClock.start();
    if (m_linkRate > 0)
        m_link->start();
    else
        m_link->stop();
}

// When pacing is off, or the socket is no longer tracked, bytes go straight to the socket;
// otherwise they join the connection's queue for pace().
void LoopbackHttpServer::put(QTcpSocket *socket, const QByteArray &bytes)
{
    const auto it = m_connections.find(socket);
    if (m_linkRate <= 0 || it == m_connections.end()) {
        socket->write(bytes);
        return;
    }
    it->unsent += bytes;
}

void LoopbackHttpServer::pace()
{
    // The link's share of the time since the last turn; what a quiet link
    // could not use is not saved up beyond a turn or two.
    const qint64 elapsed = m_linkClock.restart();
    // Credit grows by rate × elapsed / 1000 and is capped at rate/50 + 1, about two 10 ms turns:
    // at 3000 B/s a turn earns 30 bytes and the cap is 61.
    m_linkCredit = std::min(m_linkCredit + double(m_linkRate) * double(elapsed) / 1000.0, m_linkRate / 50.0 + 1);
    QList<QTcpSocket *> waiting;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (!it->unsent.isEmpty())
            waiting.append(it.key());
    }
    // Sorting by connection id gives the same order every turn, so m_linkTurn, kept between calls,
    // rotates through the connections fairly.
    std::sort(waiting.begin(), waiting.end(),
              [this](QTcpSocket *a, QTcpSocket *b) { return m_connections[a].id < m_connections[b].id; });
    // By turns, a few bytes each, starting with the next connection each time.
    constexpr qsizetype slice = 64;
    while (!waiting.isEmpty() && m_linkCredit >= 1) {
        // The turn advances before use, so each pass begins with the connection after the last one
        // served.
        m_linkTurn = (m_linkTurn + 1) % int(waiting.size());
        QTcpSocket *socket = waiting.at(m_linkTurn);
        Connection &connection = m_connections[socket];
        // The least of 64 bytes, what is queued, and the whole bytes of credit: with 30.6 credit a
        // connection gets 30 bytes and 0.6 carries over.
        const qsizetype count = std::min({slice, connection.unsent.size(), qsizetype(m_linkCredit)});
        socket->write(connection.unsent.left(count));
        connection.unsent.remove(0, count);
        m_linkCredit -= double(count);
        // A finish or reset that finishAnswer() or resetOnceSent() put off while bytes were queued
        // runs now that the queue is empty; std::exchange clears the flag so it runs once.
        if (connection.unsent.isEmpty()) {
            waiting.removeAt(m_linkTurn);
            if (const std::optional<bool> close = std::exchange(connection.finishWhenSent, std::nullopt))
                finishAnswer(socket, *close);
            else if (std::exchange(connection.resetWhenSent, false))
                resetOnceSent(socket);
        }
    }
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Writer threads are stopped and joined first, since they hold duplicated descriptors of these
    // sockets. Sockets are disconnected from this so their disconnected handlers do not touch
    // m_connections during destruction.
    stopFloods();
    const auto sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool LoopbackHttpServer::listen(const QHostAddress &address)
{
    m_address = address;
    return listen();
}

// Already listening returns true. After the first success m_port holds the bound port, so later
// calls, such as listenAgain() after refuseConnections(), ask for the same port.
bool LoopbackHttpServer::listen()
{
    if (m_server->isListening())
        return true;
    if (!m_server->listen(m_address, m_port))
        return false;
    m_port = m_server->serverPort();
    return true;
}

quint16 LoopbackHttpServer::port() const
{
    return m_port;
}

// Ids of the connections still tracked, in ascending order.
QList<int> LoopbackHttpServer::openConnections() const
{
    QList<int> ids;
    for (const Connection &connection : m_connections)
        ids.append(connection.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Stops accepting and drops every connection and held answer, but keeps routes and recorded
// requests, unlike reset(); listenAgain() opens the same port again.
void LoopbackHttpServer::refuseConnections()
{
    m_server->close();
    stopFloods();
    const auto sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_connections.clear();
    m_held.clear();
}

bool LoopbackHttpServer::listenAgain()
{
    return listen();
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/").arg(m_encrypted ? u"https" : u"http").arg(port());
}

// Must come before listen(): the plain server is deleted and replaced, and its connection to
// onNewConnection goes with it.
void LoopbackHttpServer::encryptWith(const QSslConfiguration &configuration)
{
    Q_ASSERT(!m_server->isListening());
    delete m_server;
    auto *server = new QSslServer(this);
    server->setSslConfiguration(configuration);
    m_server = server;
    // A connection is handed over once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpServer::onNewConnection);
    m_encrypted = true;
}

// The fixed answer is copied into a responder that returns it for every matching request.
void LoopbackHttpServer::on(const QByteArray &method, const QByteArray &path, const ScriptedAnswer &answer, int times)
{
    on(method, path, Responder([answer](const RecordedRequest &) { return answer; }), times);
}

// Routes are tried in the order added, and the first match wins until its times run out. answer()
// decrements only positive counts, so a negative count never runs out.
void LoopbackHttpServer::on(const QByteArray &method, const QByteArray &path, Responder responder, int times)
{
    m_routes.append(Route{method, path, std::move(responder), times, false});
}

// A prefix route matches any path that starts with pathPrefix and never runs out.
void LoopbackHttpServer::onPathsUnder(const QByteArray &method, const QByteArray &pathPrefix, Responder responder)
{
    m_routes.append(Route{method, pathPrefix, std::move(responder), Unlimited, true});
}

// Clears everything refuseConnections() does, plus routes, recorded requests and unexpected ones,
// but keeps listening.
void LoopbackHttpServer::reset()
{
    stopFloods();
    m_routes.clear();
    m_requests.clear();
    m_unexpected.clear();
    const auto sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_connections.clear();
    m_held.clear();
}

// Method and path must match exactly; the path excludes the query.
QList<RecordedRequest> LoopbackHttpServer::requests(const QByteArray &method, const QByteArray &path) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : m_requests) {
        if (r.method == method && r.path == path)
            out.append(r);
    }
    return out;
}

// Polls every 5 ms through QTest::qWait, which runs the event loop, so the server can take
// requests while the test waits.
bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (requestCount() < count && !deadline.hasExpired())
        QTest::qWait(5);
    return requestCount() >= count;
}

// An empty path counts every held answer, whatever its method.
int LoopbackHttpServer::heldBackCount(const QByteArray &method, const QByteArray &path) const
{
    return int(std::count_if(m_held.cbegin(), m_held.cend(), [&](const HeldAnswer &held) {
        return path.isEmpty() || (held.method == method && held.path == path);
    }));
}

// Matching held answers are removed from m_held first and sent afterwards. The returned count
// includes answers whose connection had ended and so were not sent.
int LoopbackHttpServer::release(const QByteArray &method, const QByteArray &path)
{
    QList<HeldAnswer> going;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (path.isEmpty() || (it->method == method && it->path == path)) {
            going.append(*it);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (const HeldAnswer &held : std::as_const(going)) {
        // Unless the client or reset() ended the connection meanwhile.
        if (held.socket && m_connections.contains(held.socket))
            send(held.socket, held.answer);
    }
    return int(going.size());
}

void LoopbackHttpServer::onNewConnection()
{
    // Ids count up from m_nextConnection. On disconnection the socket leaves the map and is
    // deleted later, since it is still emitting the signal.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        Connection connection;
        connection.id = m_nextConnection++;
        m_connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadyRead(QTcpSocket *socket)
{
    // Bytes from a socket that is no longer tracked are ignored.
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->buffer += socket->readAll();
    processBuffer(socket);
}

void LoopbackHttpServer::processBuffer(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    // While an answer is in progress nothing more is parsed; later bytes wait in the buffer until
    // finishAnswer() clears busy.
    if (it == m_connections.end() || it->busy)
        return;
    QByteArray &buffer = it->buffer;
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    // Nothing is taken from the buffer until a whole request is there; an incomplete one is parsed
    // again from the start on the next readyRead.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest request;
    // The request line is split on single spaces into method, target and version; missing parts
    // come out empty.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.version = requestLine.value(2);
    const qsizetype q = request.target.indexOf('?');
    request.path = q < 0 ? request.target : request.target.left(q);
    request.hasQuery = q >= 0;
    request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
    qsizetype contentLength = 0;
    bool chunked = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or that start with one, are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 && value.toLower().contains("chunked"))
            chunked = true;
    }

    qsizetype consumed = headerEnd + 4;
    // A chunked body takes precedence over any Content-Length.
    if (chunked) {
        // Decode "size CRLF data CRLF ... 0 CRLF CRLF".
        QByteArray body;
        qsizetype pos = consumed;
        // Sizes are hexadecimal, and anything after ';' in a size line is dropped. For example
        // "5\r\nhello\r\n0\r\n\r\n" reads size 5, takes "hello" and its CRLF, then size 0 and the
        // final CRLF, giving the body "hello".
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return;  // wait for more
            bool ok = false;
            const qsizetype size = buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok)
                return;
            pos = lineEnd + 2;
            if (size == 0) {
                const qsizetype end = buffer.indexOf("\r\n", pos);
                if (end < 0)
                    return;
                pos = end + 2;
                break;
            }
            // A chunk's data and its trailing CRLF must both be in the buffer before it is taken.
            if (buffer.size() < pos + size + 2)
                return;
            body += buffer.mid(pos, size);
            pos += size + 2;
        }
        request.body = body;
        consumed = pos;
    } else {
        // With no Content-Length the length stays 0 and no body is read.
        if (buffer.size() < consumed + contentLength)
            return;  // wait for the rest of the body
        request.body = buffer.mid(consumed, contentLength);
        consumed += contentLength;
    }
    buffer.remove(0, consumed);

    // closeAfterAnswer is decided for each request, from a Connection header that contains "close"
    // in any case.
    it->closeAfterAnswer = request.header("Connection").value_or(QByteArray()).toLower().contains("close");
    request.connection = it->id;
    // sequence is the request's index among all requests recorded since the last reset().
    request.sequence = static_cast<int>(m_requests.size());
    m_requests.append(request);
    it->busy = true;
    // Emitted before the route is looked up, so a directly connected slot can add a route for this
    // very request.
    emit requestReceived(request);
    answer(socket, request);
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    std::optional<ScriptedAnswer> scripted;
    for (Route &route : m_routes) {
        const bool pathMatches = route.prefix ? request.path.startsWith(route.path) : route.path == request.path;
        // Skips routes for another method or path, and those with no uses left.
        if (route.method != request.method || !pathMatches || route.remaining == 0)
            continue;
        if (route.remaining > 0)
            --route.remaining;
        scripted = route.responder(request);
        break;
    }
    // An unmatched request is logged and recorded in m_unexpected, then answered with 599 so the
    // client still gets a reply.
    if (!scripted) {
        const QString line = QStringLiteral("unexpected request: %1 %2")
                                 .arg(QString::fromLatin1(request.method), QString::fromLatin1(request.target));
        m_unexpected.append(line);
        qCritical("LoopbackHttpServer: %s", qPrintable(line));
        scripted = ScriptedAnswer::raw(599, "unexpected request");
    }

    // The stored copy has held cleared, so release() sends it instead of holding it again.
    if (scripted->held) {
        scripted->held = false;
        m_held.append(HeldAnswer{socket, request.method, request.path, *scripted});
        return;
    }
    send(socket, *scripted);
}

void LoopbackHttpServer::send(QTcpSocket *socket, const ScriptedAnswer &answer)
{
    // The interim heads go out now, and the rest goes after the larger of delayMs and the lead,
    // counted from now. A lead of 200 with no delay sends the final answer 200 ms later, and with
    // a delay of 500 it goes 500 ms later. The copy has no interim statuses left, so the recursion
    // stops at once.
    if (answer.interimLeadMs > 0 && !answer.interimStatuses.isEmpty()) {
        put(socket, interimHeads(answer));
        ScriptedAnswer rest = answer;
        rest.interimStatuses.clear();
        rest.interimLeadMs = 0;
        rest.delayMs = std::max(answer.delayMs, answer.interimLeadMs);
        send(socket, rest);
        return;
    }
    if (answer.delayMs <= 0) {
        write(socket, answer);
        return;
    }
    // Precise: a coarse timer (Qt's default for a single shot of 2 s or more)
    // may end up to 5 % early, and an answer "after" a time never comes sooner.
    QTimer::singleShot(answer.delayMs, Qt::PreciseTimer, this, [this, guarded = QPointer<QTcpSocket>(socket), answer] {
        if (guarded)
            write(guarded, answer);
    });
}

bool LoopbackHttpServer::closeAfterAnswer(QTcpSocket *socket) const
{
    const auto it = m_connections.constFind(socket);
    return it != m_connections.cend() && it->closeAfterAnswer;
}

void LoopbackHttpServer::write(QTcpSocket *socket, const ScriptedAnswer &answer)
{
    // Nothing is written and finishAnswer() is never called, so the connection stays busy.
    if (answer.neverAnswer)
        return;
    if (answer.dropConnection) {
        socket->abort();
        return;
    }
    if (answer.hangUp) {
        socket->disconnectFromHost();
        return;
    }
    using Framing = ScriptedAnswer::Framing;
    // Interim heads go first, unless send() already sent them ahead.
    QByteArray out = interimHeads(answer);
    if (answer.statusLine.isEmpty())
        out += "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    else
        out += answer.statusLine + "\r\n";
    // A header flood sends the status line, then the flood, and no other headers.
    if (answer.floodInHead) {
        flood(socket, out, answer);
        return;
    }
    bool hasLength = false;
    for (const auto &[name, value] : answer.headers) {
        out += name + ": " + value + "\r\n";
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            hasLength = true;
    }
    // 204 and 304 never carry a body, even when one was scripted.
    const bool hasBody = answer.status != 204 && answer.status != 304;
    QByteArray body = hasBody ? answer.body : QByteArray();
    if (hasBody && answer.framing == Framing::Chunked) {
        out += "Transfer-Encoding: chunked\r\n";
        // Chunks of 16 KiB, as servers that stream their answers send them.
        QByteArray chunks;
        for (qsizetype at = 0; at < body.size(); at += 16384) {
            const QByteArray chunk = body.mid(at, 16384);
            chunks += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        // The closing zero chunk is left off when raw bytes or a flood follow, so those bytes
        // continue the chunked body.
        const bool ended = answer.rawTail.isEmpty() && answer.floodPiece.isEmpty();
        body = ended ? chunks + "0\r\n\r\n" : chunks;
    } else if (!hasLength && hasBody && answer.framing == Framing::Length) {
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    // As HTTP/1.1 asks: a client that says "Connection: close" gets its
    // answer, then the connection ends; so does an answer whose end is the
    // connection's.
    const bool raw = !answer.rawTail.isEmpty() || !answer.floodPiece.isEmpty();
    // The connection closes after the answer when the client asked for that, when the body runs
    // until close, or when raw bytes or a flood follow.
    const bool close = closeAfterAnswer(socket) || (hasBody && answer.framing == Framing::UntilClose) || raw;
    out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (raw) {
        flood(socket, out + body, answer);
        return;
    }
    if (answer.stallMidBody) {
        // The connection stays busy: nothing more goes out on it.
        put(socket, out + body.left(body.size() / 2));
        return;
    }
    if (answer.reset != ScriptedAnswer::Reset::None) {
        // MidBody sends the head and half the body, AfterHead only the head; resetOnceSent() then
        // ends the connection.
        put(socket, answer.reset == ScriptedAnswer::Reset::MidBody ? out + body.left(body.size() / 2) : out);
        resetOnceSent(socket);
        return;
    }
    // closeMidBody takes precedence over parts: a cut answer goes out in one write.
    if (hasBody && answer.bodyParts > 1 && !answer.closeMidBody) {
        put(socket, out);
        writeParts(socket, body, answer.bodyParts, 0, answer.partIntervalMs, close);
        return;
    }
    // Half the body is sent: 5 bytes of 10, and none of a 1-byte body.
    out += answer.closeMidBody ? body.left(body.size() / 2) : body;
    put(socket, out);
    finishAnswer(socket, answer.closeMidBody || close);
}

void LoopbackHttpServer::writeParts(QTcpSocket *socket, const QByteArray &body, int parts, int part, int intervalMs,
                                    bool close)
{
    // Part boundaries are size × part / parts, so the remainder spreads over the later parts: 10
    // bytes in 3 parts go as 0–3, 3–6 and 6–10.
    const qsizetype from = body.size() * part / parts;
    const qsizetype to = body.size() * (part + 1) / parts;
    put(socket, body.mid(from, to - from));
    if (part + 1 >= parts) {
        finishAnswer(socket, close);
        return;
    }
    QTimer::singleShot(intervalMs, Qt::PreciseTimer, this, [=, this, guarded = QPointer<QTcpSocket>(socket)] {
        // Unless the client or reset() ended the connection meanwhile.
        if (guarded && m_connections.contains(guarded))
            writeParts(guarded, body, parts, part + 1, intervalMs, close);
    });
}

void LoopbackHttpServer::resetOnceSent(QTcpSocket *socket)
{
    // While paced bytes wait, the reset is put off, and pace() calls back once the queue empties.
    if (const auto waiting = m_connections.find(socket); waiting != m_connections.end() && !waiting->unsent.isEmpty()) {
        waiting->resetWhenSent = true;
        return;
    }
    socket->flush();
    // A moment for the bytes to reach the client; then a close that does
    // not linger, which the system sends as a reset.
    QTimer::singleShot(50, Qt::PreciseTimer, this, [guarded = QPointer<QTcpSocket>(socket)] {
        if (!guarded || guarded->socketDescriptor() < 0)
            return;
        const linger noLinger{1, 0};
        ::setsockopt(int(guarded->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        guarded->abort();
    });
}

void LoopbackHttpServer::finishAnswer(QTcpSocket *socket, bool close)
{
    // With paced bytes pending, the close decision is stored, and pace() calls back when they are
    // out.
    if (const auto waiting = m_connections.find(socket); waiting != m_connections.end() && !waiting->unsent.isEmpty()) {
        waiting->finishWhenSent = close;
        return;
    }
    if (close) {
        // Closes once the bytes are out: the client sees the connection end
        // before the announced length.
        socket->disconnectFromHost();
        return;
    }

    // Keep-alive: the connection can take its next request. One already in the buffer is parsed on
    // a later event-loop turn, not from inside this answer.
    auto it = m_connections.find(socket);
    if (it != m_connections.end()) {
        it->busy = false;
        if (!it->buffer.isEmpty())
            QTimer::singleShot(0, this, [this, guarded = QPointer<QTcpSocket>(socket)] {
                if (guarded)
                    processBuffer(guarded);
            });
    }
}

void LoopbackHttpServer::flood(QTcpSocket *socket, const QByteArray &head, const ScriptedAnswer &answer)
{
    // Its bytes go past any encryption.
    Q_ASSERT(!m_encrypted);
    // What the socket holds goes first; then its descriptor is the writer's.
    socket->flush();
    // A duplicated descriptor lets the thread write to and close its own copy without closing the
    // socket Qt holds.
    const int fd = ::dup(int(socket->socketDescriptor()));
    if (fd < 0)
        return;
    // TCP_NODELAY makes each small write go out at once rather than being held back to join later
    // ones.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto flood = std::make_unique<Flood>();
    std::atomic<bool> *stop = &flood->stop;
    const QByteArray lead = head + answer.rawTail;
    const qint64 pieces = answer.floodPiece.isEmpty() ? 0 : answer.floodPieces;
    const QByteArray write = answer.floodPiece.repeated(answer.floodPiecesPerWrite);
    // Full writes and a remainder: 10 pieces at 4 per write give 2 writes of 4 pieces, then a last
    // write of 2 pieces and the ending. A negative count makes full writes until stopped, with no
    // last write. Without a piece, only the lead and the ending go out.
    const qint64 writes = pieces < 0 ? -1 : pieces / answer.floodPiecesPerWrite;
    const QByteArray last = pieces < 0 ? QByteArray()
                                       : answer.floodPiece.repeated(pieces % answer.floodPiecesPerWrite) + answer.floodEnding;
    // The thread captures copies of the bytes, so it never touches the answer or the server. stop
    // points into the Flood kept in m_floods, which stopFloods() keeps alive until the thread is
    // joined.
    flood->writer = std::thread([fd, stop, lead, write, writes, last] {
        // False once the client is gone, or the server stops.
        const auto sendAll = [fd, stop](const QByteArray &bytes) {
            const char *at = bytes.constData();
            qsizetype left = bytes.size();
            while (left > 0) {
                if (stop->load())
                    return false;
                pollfd ready{fd, POLLOUT, 0};
                // The 100 ms poll timeout means stop is checked at least that often while the
                // client is not reading.
                if (::poll(&ready, 1, 100) < 0 && errno != EINTR)
                    return false;
                if (ready.revents & (POLLERR | POLLHUP | POLLNVAL))
                    return false;
                if (!(ready.revents & POLLOUT))
                    continue;
                // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and MSG_DONTWAIT keeps
                // the thread from blocking inside send, so it returns to checking stop.
                const ssize_t sent = ::send(fd, at, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent < 0) {
                    if (errno == EAGAIN || errno == EINTR)
                        continue;
                    return false;
                }
                at += sent;
                left -= sent;
            }
            return true;
        };
        bool going = sendAll(lead);
        for (qint64 i = 0; going && (writes < 0 || i < writes); ++i)
            going = sendAll(write);
        // The write side is shut down only after everything went out, so the client sees the
        // stream end; the descriptor is closed in every case.
        if (going && sendAll(last))
            ::shutdown(fd, SHUT_WR);
        ::close(fd);
    });
    m_floods.push_back(std::move(flood));
}

// Each thread sees stop within about one poll timeout and is joined before its Flood is freed.
void LoopbackHttpServer::stopFloods()
{
    for (const std::unique_ptr<Flood> &flood : m_floods) {
        flood->stop = true;
        flood->writer.join();
    }
    m_floods.clear();
}
