#include "platform/http/OneShotHttpReply.h"

#include "platform/http/CurlLibrary.h"
#include "platform/http/CurlSession.h"
#include "platform/http/HttpIdentity.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace {

// A head (status line and header fields) longer than this is no answer of
// an HTTP server. Curl keeps its own bound on each line.
constexpr qint64 kLongestHead = 64 * 1024;

// The session of the manager's one-shot requests, made with the first.
CurlSession *sessionOf(QObject *owner)
{
    auto *session = owner->findChild<CurlSession *>(QString(), Qt::FindDirectChildrenOnly);
    return session ? session : new CurlSession(owner);
}

bool named(const QByteArray &name, const char *wanted)
{
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

} // namespace

using Fields = QList<QPair<QByteArray, QByteArray>>;

// Made on the reply's thread from what the request is; the session's worker
// makes its handle and sets it up, and curl's callbacks are given it, on
// that worker. The reply reads what they handed over on its own thread.
class OneShotHttpReply::Transfer final : public CurlSession::Transfer
{
public:
    // What goes, read on the reply's thread (the manager's cookies and
    // proxy are that thread's).
    struct Request
    {
        QUrl url;
        QByteArray address;  // the whole address as curl sends it
        QByteArray verb;
        QByteArray body;
        QByteArrayList fields;  // "Name: value", or "Name;" for one without a value
        QNetworkProxy proxy;  // as proxyFor() chose it
        QSslConfiguration tls;  // for https
    };

    struct Head
    {
        int status = 0;
        QByteArray reason;
        Fields headers;
    };

    explicit Transfer(Request request)
        : request(std::move(request))
    {
    }

    static size_t headArrived(char *bytes, size_t size, size_t count, void *transfer);
    static size_t bodyArrived(char *bytes, size_t size, size_t count, void *transfer);
    static int wentOut(CURL *easy, curl_infotype type, char *bytes, size_t size, void *transfer);

    // Read on the worker alone while curl may read it: the body is sent
    // from here.
    const Request request;
    // Set on the worker, read once ended: whether it went through a proxy;
    // the rule the answer broke; what curl says of a failure and knows of
    // the connection.
    bool proxied = false;
    NetworkError refusal = NoError;
    QString refusalText;
    QString failure;
    long systemError = 0;
    long proxyStatus = 0;

    // Under lock(): handed over. What went of the request so far, the
    // final head and the body not taken yet.
    qint64 headWent = 0;
    qint64 bodyWent = 0;
    std::optional<Head> head;
    QByteArray body;

protected:
    curl_slist *setUp(const CurlLibrary &curl, CURL *easy) override;

    void ending(const CurlLibrary &curl, CURL *easy, CURLcode result) override
    {
        curl.easy_getinfo(easy, CURLINFO_OS_ERRNO, &systemError);
        curl.easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
        failure = m_error[0] ? QString::fromUtf8(m_error) : QString::fromUtf8(curl.easy_strerror(result));
    }

private:
    [[nodiscard]] bool takeHeadLine(QByteArray line);
    [[nodiscard]] bool readStatusLine(const QByteArray &line);
    void refuse(NetworkError code, const QString &text);

    // The worker's alone: what curl says of a failure, and the head being
    // read.
    char m_error[CURL_ERROR_SIZE] = {};
    int m_status = 0;  // 0 before its status line
    QByteArray m_reason;
    Fields m_headers;
    qint64 m_headSize = 0;
    bool m_final = false;
};

curl_slist *OneShotHttpReply::Transfer::setUp(const CurlLibrary &curl, CURL *easy)
{
    curl.easy_setopt(easy, CURLOPT_URL, request.address.constData());
    curl.easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // At most once: a connection of its own, closed after the answer.
    curl.easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl.easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // The bytes are the answer's own: nothing inflated.
    curl.easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // Through a proxy as Qt's stack goes: handed whole when plain, in a
    // tunnel for https, the tunnel's own head not told.
    proxied = CurlSession::useProxy(easy, request.url, request.proxy);
    curl.easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (request.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0)
        CurlSession::trust(easy, request.tls);
    curl_slist *fields = nullptr;
    for (const QByteArray &field : request.fields)
        fields = curl.slist_append(fields, field.constData());
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, fields);

    curl.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.verb.constData());
    if (request.verb == "HEAD") {
        curl.easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (!request.body.isEmpty() || request.verb != "GET") {
        // From memory, its length told; the body lives as long as the transfer.
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl.easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.constData());
    }
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::headArrived);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::bodyArrived);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // What of the request the system took, as it takes it: curl tells it
    // only to a debug function, and calls one only when verbose (see the
    // header).
    curl.easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Transfer::wentOut);
    curl.easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    curl.easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    return fields;
}

size_t OneShotHttpReply::Transfer::headArrived(char *bytes, size_t size, size_t count, void *transfer)
{
    auto *self = static_cast<Transfer *>(transfer);
    const size_t length = size * count;
    return self->takeHeadLine(QByteArray(bytes, qsizetype(length))) ? length : 0;
}

size_t OneShotHttpReply::Transfer::bodyArrived(char *bytes, size_t size, size_t count, void *transfer)
{
    auto *self = static_cast<Transfer *>(transfer);
    const size_t length = size * count;
    if (length > 0 && self->m_final) {
        const QMutexLocker locker(&self->lock());
        self->body.append(bytes, qsizetype(length));
        self->handedOver();
    }
    return length;
}

int OneShotHttpReply::Transfer::wentOut(CURL *, curl_infotype type, char *, size_t size, void *transfer)
{
    // Curl tells each part of the request as it hands it to the system:
    // what went, as a socket's bytesWritten says.
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_DATA_OUT)
        return 0;
    auto *self = static_cast<Transfer *>(transfer);
    const QMutexLocker locker(&self->lock());
    if (type == CURLINFO_HEADER_OUT)
        self->headWent += qint64(size);
    else
        self->bodyWent += qint64(size);
    self->handedOver();
    return 0;
}

bool OneShotHttpReply::Transfer::takeHeadLine(QByteArray line)
{
    if (m_final)
        return true;  // trailers of a chunked body: not the head
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    m_headSize += line.size();
    if (m_headSize > kLongestHead) {
        refuse(ProtocolFailure, QStringLiteral("The answer's head is too long"));
        return false;
    }
    if (!m_status) {
        if (!readStatusLine(line)) {
            refuse(ProtocolFailure, QStringLiteral("The answer's status line cannot be read"));
            return false;
        }
        m_headers.clear();
        return true;
    }
    if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        return true;
    }
    if (m_status < 200) {
        // An interim head: the answer is still to come.
        m_status = 0;
        m_headers.clear();
        m_headSize = 0;
        return true;
    }
    m_final = true;
    {
        const QMutexLocker locker(&lock());
        head = Head{m_status, m_reason, m_headers};
        handedOver();
    }
    if (m_status == 307 || m_status == 308) {
        // Followed, it would send the body again.
        refuse(ContentReSendError, QStringLiteral("The request was redirected with its body"));
        return false;
    }
    return true;
}

bool OneShotHttpReply::Transfer::readStatusLine(const QByteArray &line)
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

void OneShotHttpReply::Transfer::refuse(NetworkError code, const QString &text)
{
    if (refusal == NoError) {
        refusal = code;
        refusalText = text;
    }
}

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

OneShotHttpReply::~OneShotHttpReply()
{
    release();
}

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
    end(OperationCanceledError, QStringLiteral("Operation canceled"));
}

void OneShotHttpReply::start()
{
    if (m_finished)
        return;
    m_session = sessionOf(m_manager ? static_cast<QObject *>(m_manager.data()) : this);
    const QUrl address = url();

    // The target as Qt's stack writes it: path and query, escaped, its dot
    // segments taken out; curl sends it as it is.
    QUrl target = address;
    QUrl::FormattingOptions format = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveUserInfo
                                     | QUrl::RemoveFragment | QUrl::FullyEncoded;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;
    Transfer::Request sent;
    sent.url = address;
    sent.address = address.toEncoded(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                     | QUrl::RemoveFragment | QUrl::FullyEncoded)
                   + target.toEncoded(format);
    sent.verb = m_verb;
    sent.body = m_body;
    sent.fields = requestFields();
    sent.proxy = CurlSession::proxyFor(address, m_manager ? m_manager->proxy() : QNetworkProxy());
    if (address.scheme().compare(u"https", Qt::CaseInsensitive) == 0)
        sent.tls = request().sslConfiguration();
    const auto transfer = std::make_shared<Transfer>(std::move(sent));

    const QPointer<OneShotHttpReply> alive(this);
    emit socketStartedConnecting();
    // Aborted meanwhile, or gone: nothing leaves.
    if (!alive || m_finished)
        return;
    m_transfer = transfer;
    m_session->add(transfer, [this] { heard(); });
}

QByteArrayList OneShotHttpReply::requestFields() const
{
    // With the app's identity, whoever made the request.
    QNetworkRequest sent = request();
    HttpIdentity::identify(sent);
    QByteArrayList fields;
    const auto add = [&fields](const QByteArray &field) { fields.append(field); };
    add("Host: " + url().authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1());
    bool hasConnection = false;
    bool hasCookie = false;
    bool hasType = false;
    bool hasAccept = false;
    bool hasExpect = false;
    for (const QByteArray &name : sent.rawHeaderList()) {
        if (named(name, "host"))
            continue;
        hasConnection = hasConnection || named(name, "connection");
        hasCookie = hasCookie || named(name, "cookie");
        hasType = hasType || named(name, "content-type");
        hasAccept = hasAccept || named(name, "accept");
        hasExpect = hasExpect || named(name, "expect");
        const QByteArray value = sent.rawHeader(name);
        // "Name;" is curl's way to send a field with no value.
        add(value.isEmpty() ? QByteArray(name + ';') : QByteArray(name + ": " + value));
    }
    if (!hasConnection)
        add("Connection: close");
    // Fields curl would add of its own, not sent unless asked for.
    if (!hasType)
        add("Content-Type:");
    if (!hasAccept)
        add("Accept:");
    if (!hasExpect)
        add("Expect:");
    QNetworkCookieJar *jar = m_manager ? m_manager->cookieJar() : nullptr;
    if (!hasCookie && jar) {
        QByteArrayList cookies;
        for (const QNetworkCookie &cookie : jar->cookiesForUrl(url()))
            cookies.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        if (!cookies.isEmpty())
            add("Cookie: " + cookies.join("; "));
    }
    return fields;
}

void OneShotHttpReply::heard()
{
    if (!m_transfer || m_finished)
        return;
    qint64 headWent = 0;
    qint64 bodyWent = 0;
    std::optional<Transfer::Head> head;
    QByteArray bytes;
    bool ended = false;
    CURLcode result = CURLE_OK;
    {
        const QMutexLocker locker(&m_transfer->lock());
        headWent = m_transfer->headWent;
        bodyWent = m_transfer->bodyWent;
        head = std::exchange(m_transfer->head, std::nullopt);
        bytes = std::exchange(m_transfer->body, QByteArray());
        ended = m_transfer->hasEnded();
        result = m_transfer->result();
    }
    // Whoever hears a signal may abort the reply, or delete it.
    const QPointer<OneShotHttpReply> alive(this);
    const auto gone = [&alive] { return !alive || alive->m_finished; };
    if (headWent > 0 && !m_encrypted && url().scheme().compare(u"https", Qt::CaseInsensitive) == 0) {
        // The handshake is done once the head can go.
        m_encrypted = true;
        emit encrypted();
        if (gone())
            return;
    }
    bodyWent = std::min<qint64>(bodyWent, m_body.size());
    if (bodyWent > m_bodyWent) {
        m_bodyWent = bodyWent;
        emit uploadProgress(m_bodyWent, m_body.size());
        if (gone())
            return;
    }
    if (!m_requestSent && headWent > 0 && m_bodyWent == m_body.size()) {
        m_requestSent = true;
        emit requestSent();
        if (gone())
            return;
    }
    if (head) {
        headEnded(head->status, head->reason, head->headers);
        if (gone())
            return;
    }
    if (!bytes.isEmpty()) {
        m_received += bytes.size();
        if (m_buffer.isEmpty())
            m_buffer = std::move(bytes);
        else
            m_buffer.append(bytes);
        emit readyRead();
        if (gone())
            return;
        emit downloadProgress(m_received, m_length);
        if (gone())
            return;
    }
    if (ended)
        transferDone(result);
}

void OneShotHttpReply::headEnded(int status, const QByteArray &reason, const Fields &headers)
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(reason));
    // Fields of one name are one field, as Qt joins them.
    Fields fields;
    QNetworkCookieJar *jar = m_manager ? m_manager->cookieJar() : nullptr;
    bool chunked = false;
    for (const auto &[name, value] : headers) {
        const bool cookie = named(name, "set-cookie");
        if (cookie && jar)
            jar->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
        if (named(name, "transfer-encoding") && value.toLower().contains("chunked"))
            chunked = true;
        if (named(name, "content-length")) {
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
    m_chunked = chunked;
    m_told = true;
    emit metaDataChanged();
}

void OneShotHttpReply::transferDone(CURLcode result)
{
    if (m_finished)
        return;
    // Curl is done with it: what its callbacks decided and what it knew of
    // the connection are read here.
    const long systemError = m_transfer->systemError;
    const long proxyStatus = m_transfer->proxyStatus;
    const bool proxied = m_transfer->proxied;
    const NetworkError refusal = m_transfer->refusal;
    const QString refusalText = m_transfer->refusalText;
    const QString text = m_transfer->failure;
    release();
    if (refusal != NoError) {
        end(refusal, refusalText);
        return;
    }
    if (result != CURLE_OK)
        qCDebug(lcHttp) << "one-shot transfer failed" << int(result);
    switch (result) {
    case CURLE_FAILED_INIT:
        // Nothing left (curl never had it: libcurl could not be opened, or
        // made no handle for it): the request is as one that could not
        // connect.
        end(UnknownNetworkError, text.isEmpty() ? QStringLiteral("libcurl could not take the request") : text);
        return;
    case CURLE_OK:
        if (m_told)
            end(NoError, QString());
        else
            end(ProtocolFailure, QStringLiteral("The answer is not HTTP"));
        return;
    case CURLE_COULDNT_RESOLVE_HOST:
        end(HostNotFoundError, text);
        return;
    case CURLE_COULDNT_RESOLVE_PROXY:
        end(ProxyNotFoundError, text);
        return;
    case CURLE_COULDNT_CONNECT:
        if (proxied)
            end(ProxyConnectionRefusedError, text);
        else if (systemError == ECONNREFUSED)
            end(ConnectionRefusedError, text);
        else if (systemError == ETIMEDOUT)
            end(TimeoutError, text);
        else
            end(UnknownNetworkError, text);
        return;
    case CURLE_OPERATION_TIMEDOUT:
        end(TimeoutError, text);
        return;
    // Closed or reset before the answer ended; its head, when it came, is
    // kept. Curl tells chunks it cannot read by the same code, and only its
    // message says which.
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        if (result == CURLE_RECV_ERROR && m_chunked && text.contains(u"chunked-encoding"))
            end(ProtocolFailure, text);
        else if (proxyStatus == 407)
            end(ProxyAuthenticationRequiredError, text);
        else if (proxied && proxyStatus && (proxyStatus < 200 || proxyStatus > 299))
            end(UnknownProxyError, text);
        else
            end(RemoteHostClosedError, text);
        return;
    case CURLE_PROXY:
        end(proxyStatus == 407 ? ProxyAuthenticationRequiredError : UnknownProxyError, text);
        return;
    // No HTTP: no status line (curl refuses HTTP/0.9), a head curl cannot
    // read, a line of a head longer than curl keeps (curl 7.88 calls that
    // out of memory, later versions too large).
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_OUT_OF_MEMORY:
#if LIBCURL_VERSION_NUM >= 0x080600
    case CURLE_TOO_LARGE:
#endif
        end(ProtocolFailure, text);
        return;
    case CURLE_PEER_FAILED_VERIFICATION:
        // The network's as likely as the server's (a portal, a proxy that
        // intercepts): said once for each host.
        if (m_session && m_session->firstRefusalOf(url().host()))
            qCWarning(lcHttp).noquote() << "a server's certificate was refused:" << text;
        end(SslHandshakeFailedError, text);
        return;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
        end(SslHandshakeFailedError, text);
        return;
    default:
        end(UnknownNetworkError, text);
        return;
    }
}

void OneShotHttpReply::end(NetworkError code, const QString &text)
{
    if (m_finished)
        return;
    m_finished = true;
    // The connection is this request's alone: it goes with the answer.
    release();
    if (code != NoError) {
        setError(code, text);
        emit errorOccurred(code);
    }
    setFinished(true);
    emit finished();
}

void OneShotHttpReply::release()
{
    if (m_transfer && m_session)
        m_session->remove(m_transfer);
    m_transfer.reset();
}
