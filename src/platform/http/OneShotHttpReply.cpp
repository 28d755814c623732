#include "platform/http/OneShotHttpReply.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace {

// What the socket holds of the body at most before more is handed to it:
// the system's own buffers say how much has gone.
constexpr qint64 kWriteAhead = 64 * 1024;
// A head (status line and header fields) longer than this is no answer of
// an HTTP server.
constexpr qsizetype kLongestHead = 64 * 1024;

QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyProtocolError: return QNetworkReply::UnknownProxyError;
    default: break;
    }
    return QNetworkReply::UnknownNetworkError;
}

// The next line of input (its end, LF or CRLF, taken off), if a whole one is there.
std::optional<QByteArray> takeLine(QByteArray &input)
{
    const qsizetype end = input.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = input.left(end);
    input.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

OneShotHttpReply::OneShotHttpReply(QNetworkAccessManager *manager, const QNetworkRequest &request,
                                   const QByteArray &verb, QByteArray body, QObject *parent)
    : QNetworkReply(parent)
    , m_manager(manager)
    , m_verb(verb)
    , m_body(std::move(body))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::CustomOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QMetaObject::invokeMethod(this, &OneShotHttpReply::start, Qt::QueuedConnection);
}

OneShotHttpReply::~OneShotHttpReply() = default;

qint64 OneShotHttpReply::bytesAvailable() const
{
    return m_buffer.size() + QNetworkReply::bytesAvailable();
}

qint64 OneShotHttpReply::readData(char *data, qint64 maxSize)
{
    const qint64 count = std::min<qint64>(maxSize, m_buffer.size());
    if (count <= 0)
        return m_finished ? -1 : 0;
    std::memcpy(data, m_buffer.constData(), size_t(count));
    m_buffer.remove(0, count);
    return count;
}

void OneShotHttpReply::abort()
{
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

void OneShotHttpReply::start()
{
    if (m_finished)
        return;
    const QUrl address = url();
    const bool secure = address.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    if (secure) {
        auto *socket = new QSslSocket(this);
        socket->setSslConfiguration(request().sslConfiguration());
        connect(socket, &QSslSocket::encrypted, this, [this] {
            emit encrypted();
            sendRequest();
        });
        m_socket = socket;
    } else {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &OneShotHttpReply::sendRequest);
    }
    if (m_manager && m_manager->proxy().type() != QNetworkProxy::DefaultProxy)
        m_socket->setProxy(m_manager->proxy());
    connect(m_socket, &QIODevice::readyRead, this, &OneShotHttpReply::readAnswer);
    connect(m_socket, &QIODevice::bytesWritten, this, &OneShotHttpReply::bytesWritten);
    connect(m_socket, &QAbstractSocket::disconnected, this, &OneShotHttpReply::connectionEnded);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &OneShotHttpReply::socketFailed);
    emit socketStartedConnecting();
    const quint16 port = quint16(address.port(secure ? 443 : 80));
    if (secure)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(address.host(), port);
    else
        m_socket->connectToHost(address.host(), port);
}

QByteArray OneShotHttpReply::requestHead() const
{
    const QNetworkRequest &sent = request();
    // The target as Qt's stack writes it: path and query, escaped, its dot
    // segments taken out.
    QUrl target = url();
    QUrl::FormattingOptions format = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveUserInfo
                                     | QUrl::RemoveFragment | QUrl::FullyEncoded;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;

    QByteArray head = m_verb + ' ' + target.toEncoded(format) + " HTTP/1.1\r\n";
    head += "Host: " + url().authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() + "\r\n";
    bool hasLength = false;
    bool hasConnection = false;
    bool hasCookie = false;
    for (const QByteArray &name : sent.rawHeaderList()) {
        if (name.compare("host", Qt::CaseInsensitive) == 0)
            continue;
        hasLength = hasLength || name.compare("content-length", Qt::CaseInsensitive) == 0;
        hasConnection = hasConnection || name.compare("connection", Qt::CaseInsensitive) == 0;
        hasCookie = hasCookie || name.compare("cookie", Qt::CaseInsensitive) == 0;
        head += name + ": " + sent.rawHeader(name) + "\r\n";
    }
    if (!hasLength && (!m_body.isEmpty() || m_verb != "GET"))
        head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    if (!hasConnection)
        head += "Connection: close\r\n";
    QNetworkCookieJar *jar = m_manager ? m_manager->cookieJar() : nullptr;
    if (!hasCookie && jar) {
        QByteArrayList cookies;
        for (const QNetworkCookie &cookie : jar->cookiesForUrl(url()))
            cookies.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        if (!cookies.isEmpty())
            head += "Cookie: " + cookies.join("; ") + "\r\n";
    }
    head += "\r\n";
    return head;
}

void OneShotHttpReply::sendRequest()
{
    if (m_finished)
        return;
    const QByteArray head = requestHead();
    m_headBytes = head.size();
    m_socket->write(head);
    writeMore();
}

void OneShotHttpReply::writeMore()
{
    while (m_bodyQueued < m_body.size() && m_socket->bytesToWrite() < kWriteAhead) {
        const qint64 part = std::min<qint64>(kWriteAhead, m_body.size() - m_bodyQueued);
        const qint64 queued = m_socket->write(m_body.constData() + m_bodyQueued, part);
        if (queued <= 0)
            return;
        m_bodyQueued += queued;
    }
}

void OneShotHttpReply::bytesWritten(qint64 bytes)
{
    if (m_finished)
        return;
    m_written += bytes;
    const qint64 bodyDone = std::clamp<qint64>(m_written - m_headBytes, 0, m_body.size());
    if (!m_body.isEmpty() && bodyDone > 0)
        emit uploadProgress(bodyDone, m_body.size());
    if (!m_requestSent && m_written >= m_headBytes + m_body.size()) {
        m_requestSent = true;
        emit requestSent();
    }
    writeMore();
}

bool OneShotHttpReply::readStatusLine(const QByteArray &line)
{
    // "HTTP/1.1 200 OK"
    if (!line.startsWith("HTTP/"))
        return false;
    const qsizetype codeAt = line.indexOf(' ');
    if (codeAt < 0)
        return false;
    const QByteArray rest = line.mid(codeAt + 1);
    const qsizetype reasonAt = rest.indexOf(' ');
    bool number = false;
    const int status = rest.left(reasonAt < 0 ? rest.size() : reasonAt).toInt(&number);
    if (!number || status < 100 || status > 999)
        return false;
    m_status = status;
    m_reason = reasonAt < 0 ? QByteArray() : rest.mid(reasonAt + 1);
    return true;
}

bool OneShotHttpReply::headArrived()
{
    if (m_status >= 100 && m_status < 200) {
        // An interim head: the answer is still to come.
        m_headers.clear();
        m_headSize = 0;
        m_reading = Reading::StatusLine;
        return true;
    }
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(m_reason));
    // Fields of one name are one field, as Qt joins them.
    QList<QPair<QByteArray, QByteArray>> fields;
    QNetworkCookieJar *jar = m_manager ? m_manager->cookieJar() : nullptr;
    bool chunked = false;
    for (const auto &[name, value] : std::as_const(m_headers)) {
        const bool cookie = name.compare("set-cookie", Qt::CaseInsensitive) == 0;
        if (cookie && jar)
            jar->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
        if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0 && value.toLower().contains("chunked"))
            chunked = true;
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            bool number = false;
            const qint64 length = value.trimmed().toLongLong(&number);
            m_length = number && length >= 0 ? length : -1;
        }
        const auto same = std::find_if(fields.begin(), fields.end(), [&name](const auto &field) {
            return field.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (same == fields.end())
            fields.append({name, value});
        else
            same->second += (cookie ? "\n" : ", ") + value;
    }
    for (const auto &[name, value] : std::as_const(fields))
        setRawHeader(name, value);
    if (chunked)
        m_length = -1;
    emit metaDataChanged();
    if (m_status == 307 || m_status == 308) {
        // Followed, it would send the body again.
        fail(ContentReSendError, QStringLiteral("The request was redirected with its body"));
        return false;
    }
    if (m_verb == "HEAD" || m_status == 204 || m_status == 304 || (!chunked && m_length == 0)) {
        finishAnswer();
        return false;
    }
    m_reading = chunked ? Reading::ChunkSize : Reading::Body;
    return true;
}

void OneShotHttpReply::takeBody(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_buffer += bytes;
    m_received += bytes.size();
    emit readyRead();
    emit downloadProgress(m_received, m_length);
}

void OneShotHttpReply::readAnswer()
{
    if (m_finished || !m_socket)
        return;
    m_input += m_socket->readAll();
    for (;;) {
        if (m_finished)
            return;
        switch (m_reading) {
        case Reading::StatusLine: {
            // Blank lines a server left before the answer are passed over.
            while (m_input.startsWith("\r\n") || m_input.startsWith('\n'))
                m_input.remove(0, m_input.startsWith('\n') ? 1 : 2);
            if (m_input.size() >= 5 && !m_input.startsWith("HTTP/")) {
                fail(ProtocolFailure, QStringLiteral("The answer is not HTTP"));
                return;
            }
            const std::optional<QByteArray> line = takeLine(m_input);
            if (!line) {
                if (m_input.size() > kLongestHead)
                    fail(ProtocolFailure, QStringLiteral("The answer's head is too long"));
                return;
            }
            if (!readStatusLine(*line)) {
                fail(ProtocolFailure, QStringLiteral("The answer's status line cannot be read"));
                return;
            }
            m_headers.clear();
            m_headSize = line->size();
            m_reading = Reading::Head;
            break;
        }
        case Reading::Head: {
            const std::optional<QByteArray> line = takeLine(m_input);
            if (!line) {
                if (m_headSize + m_input.size() > kLongestHead)
                    fail(ProtocolFailure, QStringLiteral("The answer's head is too long"));
                return;
            }
            m_headSize += line->size();
            if (m_headSize > kLongestHead) {
                fail(ProtocolFailure, QStringLiteral("The answer's head is too long"));
                return;
            }
            if (line->isEmpty()) {
                if (!headArrived())
                    return;
                break;
            }
            const qsizetype colon = line->indexOf(':');
            if (colon > 0)
                m_headers.append({line->left(colon).trimmed(), line->mid(colon + 1).trimmed()});
            break;
        }
        case Reading::Body: {
            const qint64 wanted = m_length < 0 ? m_input.size() : std::min<qint64>(m_length - m_received, m_input.size());
            takeBody(m_input.left(wanted));
            m_input.remove(0, wanted);
            if (m_length >= 0 && m_received == m_length) {
                finishAnswer();
                return;
            }
            if (m_input.isEmpty())
                return;
            break;
        }
        case Reading::ChunkSize: {
            const std::optional<QByteArray> line = takeLine(m_input);
            if (!line)
                return;
            // Extensions after ";" are passed over.
            const qsizetype extensions = line->indexOf(';');
            const QByteArray size = (extensions < 0 ? *line : line->left(extensions)).trimmed();
            bool number = false;
            m_chunkLeft = size.toLongLong(&number, 16);
            if (!number || m_chunkLeft < 0) {
                fail(ProtocolFailure, QStringLiteral("The answer's chunk cannot be read"));
                return;
            }
            m_reading = m_chunkLeft == 0 ? Reading::Trailer : Reading::ChunkData;
            break;
        }
        case Reading::ChunkData: {
            const qint64 wanted = std::min<qint64>(m_chunkLeft, m_input.size());
            takeBody(m_input.left(wanted));
            m_input.remove(0, wanted);
            m_chunkLeft -= wanted;
            if (m_chunkLeft > 0)
                return;
            m_reading = Reading::ChunkEnd;
            break;
        }
        case Reading::ChunkEnd: {
            const std::optional<QByteArray> line = takeLine(m_input);
            if (!line)
                return;
            m_reading = Reading::ChunkSize;
            break;
        }
        case Reading::Trailer: {
            const std::optional<QByteArray> line = takeLine(m_input);
            if (!line)
                return;
            if (line->isEmpty()) {
                finishAnswer();
                return;
            }
            break;
        }
        case Reading::Done:
            return;
        }
    }
}

void OneShotHttpReply::connectionEnded()
{
    if (m_finished)
        return;
    // What came before the end is read first.
    readAnswer();
    if (m_finished)
        return;
    if (m_reading == Reading::Body && m_length < 0) {
        // Its end told by the close.
        finishAnswer();
        return;
    }
    // Cut short: before the answer, or in it, its head kept when it came.
    fail(RemoteHostClosedError, QStringLiteral("The connection ended before the answer did"));
}

void OneShotHttpReply::socketFailed()
{
    if (m_finished || !m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        connectionEnded();
        return;
    }
    qCDebug(lcHttp) << "one-shot connection failed" << error;
    fail(replyError(error), m_socket->errorString());
}

void OneShotHttpReply::finishAnswer()
{
    m_reading = Reading::Done;
    end(NoError, QString());
}

void OneShotHttpReply::fail(NetworkError code, const QString &text)
{
    end(code, text);
}

void OneShotHttpReply::end(NetworkError code, const QString &text)
{
    if (m_finished)
        return;
    m_finished = true;
    // The connection is this request's alone: it goes with the answer.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    if (code != NoError) {
        setError(code, text);
        emit errorOccurred(code);
    }
    setFinished(true);
    emit finished();
}
