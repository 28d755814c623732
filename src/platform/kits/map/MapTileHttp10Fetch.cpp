/*
 * Fetches one tile over HTTP/1.0 on a socket of its own and hands its answer to the MapTileFetch
 * caller. connectTo() resets every per-answer field and opens the socket; once it is connected, or
 * encrypted for https, sendRequest() writes the request. readArrived() moves bytes into m_buffer,
 * and readHeads() splits them into lines for takeStatusLine() and takeField(), dropping interim
 * heads. At the final head, finalHead() checks the length, follows a redirect through connectTo(),
 * or switches to the body. From then on, bytesAvailable() and read() serve the bytes that came
 * with the head before the socket's own, and end() settles the fetch once, whether it arrives
 * there from deliver(), closed(), a socket error or a refusal.
 */
#include "platform/kits/map/MapTileHttp10Fetch.h"

#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString malformed()
{
    return QStringLiteral("whose head is malformed");
}

// A field name must be one or more HTTP token characters, so an empty name or one with a space
// before its colon fails.
bool isToken(QByteArrayView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
    });
}

// Tab and visible characters, obs-text included.
bool isFieldValue(QByteArrayView value)
{
    // A NUL, DEL or stray CR inside a value fails; only a CR at the line's end is chopped before
    // this.
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

MapTileHttp10Fetch::MapTileHttp10Fetch(const QNetworkRequest &request, qint64 bufferBytes, QObject *parent)
    : MapTileFetch(parent)
    , m_request(request)
    , m_bufferBytes(bufferBytes)
{
    // Once its signals are connected: a socket may fail at once.
    QMetaObject::invokeMethod(this, [this] { connectTo(m_request.url()); }, Qt::QueuedConnection);
}

// Disconnecting first keeps the signals that abort() may emit from reaching closed() or end()
// during destruction.
MapTileHttp10Fetch::~MapTileHttp10Fetch()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    closeDescriptor();
}

// Repeated fields are joined in arrival order: two Cache-Control fields "a" and "b" give "a, b";
// an absent one gives an empty array.
QByteArray MapTileHttp10Fetch::header(const QByteArray &name) const
{
    QByteArray value;
    for (const auto &[field, fieldValue] : m_fields) {
        if (field.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!value.isEmpty())
            value += ", ";
        value += fieldValue;
    }
    return value;
}

// Nothing is available before the final head, so no byte of an interim head or a redirect reaches
// the caller. With a length of 100, 90 read and 30 waiting, this gives 10, so bytes past the
// announced length are never handed over.
qint64 MapTileHttp10Fetch::bytesAvailable() const
{
    if (!m_told)
        return 0;
    const qint64 available = m_pending.size() + (m_socket ? m_socket->bytesAvailable() : 0);
    return m_length < 0 ? available : std::min(available, m_length - m_read);
}

QByteArray MapTileHttp10Fetch::read(qint64 most)
{
    most = std::min(most, bytesAvailable());
    if (most <= 0)
        return {};
    // The pending bytes came with the head, ahead of the socket's, so they go first.
    QByteArray bytes = m_pending.left(most);
    m_pending.remove(0, bytes.size());
    if (bytes.size() < most && m_socket)
        bytes += m_socket->read(most - bytes.size());
    m_read += bytes.size();
    return bytes;
}

// Redirects reuse this too, so m_redirects is the only counter left to run across connections. The
// old socket is deleted later because this may run inside one of its signals.
void MapTileHttp10Fetch::connectTo(const QUrl &url)
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    closeDescriptor();
    m_url = url;
    m_state = State::Head;
    m_buffer.clear();
    m_headBytes = 0;
    m_headLines = 0;
    m_interimHeads = 0;
    m_status = 0;
    m_told = false;
    m_fields.clear();
    m_length = -1;
    m_pending.clear();
    m_read = 0;

    const bool secure = url.scheme() == u"https";
    const auto port = quint16(url.port(secure ? 443 : 80));
    if (secure) {
        auto *socket = new QSslSocket(this);
        m_socket = socket;
        connect(socket, &QSslSocket::encrypted, this, &MapTileHttp10Fetch::sendRequest);
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &MapTileHttp10Fetch::sendRequest);
    }
    // Once this much of the body lies unread, the socket takes no more from the network until the
    // caller reads.
    m_socket->setReadBufferSize(m_bufferBytes);
    // For https too: the TCP connection is up before its handshake.
    connect(m_socket, &QTcpSocket::connected, this, &MapTileHttp10Fetch::keepDescriptor);
    connect(m_socket, &QTcpSocket::readyRead, this, &MapTileHttp10Fetch::readArrived);
    connect(m_socket, &QTcpSocket::disconnected, this, &MapTileHttp10Fetch::closed);
    // A close by the peer goes to closed(), where a body with no length may still end whole; any
    // other error fails the fetch.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            closed();
        else
            end(End::Failed);
    });
    if (secure)
        static_cast<QSslSocket *>(m_socket.data())->connectToHostEncrypted(url.host(), port);
    else
        m_socket->connectToHost(url.host(), port);
}

// Builds the origin-form target, e.g. "/t/1.png?k=v", with "/" for an empty path. The Host field
// gets a bracketed IPv6 literal and a port only when the URL names one.
void MapTileHttp10Fetch::sendRequest()
{
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port() != -1)
        host += ':' + QByteArray::number(m_url.port());
    QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\n";
    for (const QByteArray &name : m_request.rawHeaderList()) {
        // The request's own Host and Connection fields are left out, so each goes exactly once.
        if (name.compare("Host", Qt::CaseInsensitive) != 0 && name.compare("Connection", Qt::CaseInsensitive) != 0)
            request += name + ": " + m_request.rawHeader(name) + "\r\n";
    }
    request += "Connection: close\r\n\r\n";
    m_socket->write(request);
}

void MapTileHttp10Fetch::readArrived()
{
    // A head is read a little past its bound at most; the body is read as
    // it is handed over.
    while (m_state == State::Head && m_socket && m_socket->bytesAvailable() > 0) {
        // This keeps the head bytes taken at maximumHeadBytes + 1 at most; one byte past the bound
        // is enough to refuse.
        m_buffer += m_socket->read(maximumHeadBytes + 1 - m_headBytes - m_buffer.size());
        readHeads();
    }
    if (m_state == State::Body)
        deliver();
}

void MapTileHttp10Fetch::readHeads()
{
    while (m_state == State::Head) {
        const qsizetype newline = m_buffer.indexOf('\n');
        // Without a newline the whole buffer counts, so a line that never ends is still refused
        // once it passes the bound.
        if (m_headBytes + (newline < 0 ? m_buffer.size() : newline + 1) > maximumHeadBytes) {
            refuse(QStringLiteral("whose head is longer than %1 bytes").arg(maximumHeadBytes));
            return;
        }
        if (newline < 0)
            return;
        QByteArray line = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        m_headBytes += newline + 1;
        if (++m_headLines > maximumHeadLines) {
            refuse(QStringLiteral("whose head is longer than %1 lines").arg(maximumHeadLines));
            return;
        }
        if (line.endsWith('\r'))
            line.chop(1);
        // A zero status means the next line is a head's status line.
        if (!m_status) {
            if (!takeStatusLine(line))
                refuse(malformed());
        } else if (!line.isEmpty()) {
            if (!takeField(line))
                refuse(malformed());
        } else if (m_status < 200) {
            // An interim head: no answer yet.
            if (++m_interimHeads > maximumInterimHeads) {
                refuse(QStringLiteral("with more than %1 interim heads").arg(maximumInterimHeads));
                return;
            }
            // Only the status and fields restart; byte, line and interim counts run on, so the
            // bounds cover all heads together.
            m_status = 0;
            m_fields.clear();
        } else {
            // Bytes after the blank line are the body's start.
            m_pending = std::exchange(m_buffer, {});
            finalHead();
        }
    }
}

bool MapTileHttp10Fetch::takeStatusLine(const QByteArray &line)
{
    // Accepts 100 to 599 with an optional reason: "HTTP/1.1 200" passes, "HTTP/2 200" fails.
    static const QRegularExpression statusLine(
        QStringLiteral("^HTTP/1\\.[0-9] ([1-5][0-9][0-9])(?: [\\t\\x{20}-\\x{7e}\\x{80}-\\x{ff}]*)?$"));
    const QRegularExpressionMatch match = statusLine.match(QString::fromLatin1(line));
    const int status = match.hasMatch() ? match.captured(1).toInt() : 0;
    // 101 switches to a protocol that was not asked for.
    if (!status || status == 101)
        return false;
    m_status = status;
    return true;
}

bool MapTileHttp10Fetch::takeField(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
        return false;
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (!isFieldValue(value))
        return false;
    m_fields.append({line.left(colon), value});
    return true;
}

void MapTileHttp10Fetch::finalHead()
{
    QByteArray location;
    for (const auto &[name, value] : std::as_const(m_fields)) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // At most 18 digits keeps toLongLong from overflowing; an empty value or "+5" is
            // refused. Repeated lengths must agree: "10" twice passes, "10" then "12" is refused.
            bool ok = value.size() <= 18
                      && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            const qint64 length = ok ? value.toLongLong(&ok) : -1;
            if (!ok || (m_length >= 0 && length != m_length)) {
                refuse(malformed());
                return;
            }
            m_length = length;
        } else if (name.compare("Location", Qt::CaseInsensitive) == 0 && location.isEmpty()) {
            location = value;
        }
    }
    // A redirect with no Location is told as the answer itself.
    if (isRedirect(m_status) && !location.isEmpty()) {
        redirect(location);
        return;
    }
    const bool encoded = !header("Transfer-Encoding").isEmpty();
    // A 200 is refused before its head is told; other statuses are told first, so their status
    // still counts.
    if (encoded && m_status == 200) {
        refuse(QStringLiteral("in a transfer encoding not asked for"));
        return;
    }
    // A 204 or 304 gets length 0, so deliver() ends it at once.
    if (encoded)
        m_length = -1;
    else if (m_status == 204 || m_status == 304)
        m_length = 0;
    m_state = State::Body;
    m_told = true;
    emit headCame();
    // The status spoke; its page cannot be read.
    if (encoded)
        refuse(QStringLiteral("in a transfer encoding not asked for"));
    else
        deliver();
}

void MapTileHttp10Fetch::redirect(const QByteArray &location)
{
    // The count runs across the connections of one fetch; the first redirect past the limit is
    // refused.
    const int most = m_request.maximumRedirectsAllowed();
    if (++m_redirects > most) {
        refuse(redirectedTooOften(most));
        return;
    }
    const QUrl next = m_url.resolved(QUrl::fromEncoded(location));
    const QString scheme = next.scheme();
    // https may go anywhere, plain http only from http.
    const bool safe = scheme == u"https" || (scheme == u"http" && m_url.scheme() == u"http");
    if (!next.isValid() || next.host().isEmpty() || !safe) {
        refuse(redirectedWhereItMayNotGo());
        return;
    }
    connectTo(next);
}

void MapTileHttp10Fetch::deliver()
{
    if (m_state != State::Body)
        return;
    if (bytesAvailable() > 0)
        emit bytesCame();
    // The state is checked again because a slot on bytesCame may already have ended the fetch.
    if (m_state == State::Body && m_length >= 0 && m_read >= m_length)
        end(End::Whole);
}

void MapTileHttp10Fetch::closed()
{
    if (m_state == State::Body) {
        deliver();
        // Without a length, the connection's orderly end is the body's.
        if (m_state == State::Body)
            end(m_length < 0 && !peerReset() ? End::Whole : End::Failed);
    } else if (m_state == State::Head) {
        end(End::Failed);
    }
}

void MapTileHttp10Fetch::keepDescriptor()
{
    // Each new connection drops the previous duplicate; the duplicate stays valid after Qt closes
    // its own descriptor.
    closeDescriptor();
    if (m_socket && m_socket->socketDescriptor() >= 0)
        m_descriptor = ::fcntl(int(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
}

void MapTileHttp10Fetch::closeDescriptor()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

bool MapTileHttp10Fetch::peerReset() const
{
    // Held open by the duplicate, a connection the peer closed in order
    // waits in CLOSE_WAIT for our side's close; one it reset is CLOSED. A
    // connection whose state cannot be read (none kept) ends as before.
    tcp_info info{};
    socklen_t size = sizeof info;
    if (m_descriptor < 0 || ::getsockopt(m_descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return false;
    return info.tcpi_state == TCP_CLOSE;
}

void MapTileHttp10Fetch::end(End end, const QString &refusal)
{
    // Only the first end counts; disconnecting the socket keeps its later signals away.
    if (m_state == State::Done)
        return;
    m_state = State::Done;
    if (m_socket)
        m_socket->disconnect(this);
    closeDescriptor();
    finish(end, refusal);
}
