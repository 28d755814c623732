#include "platform/kits/map/MapTileCurlFetch.h"

#include "platform/http/CurlLibrary.h"
#include "platform/http/CurlSession.h"
#include "platform/http/HttpIdentity.h"
#include "platform/kits/map/MapTileSchedule.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSslConfiguration>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMapTileFetch, "zuvel.platform.map")

namespace {

QString malformed()
{
    return QStringLiteral("whose head is malformed");
}

QString headTooLong()
{
    return QStringLiteral("whose head is longer than %1 bytes").arg(MapTileCurlFetch::maximumHeadBytes);
}

QString notAskedFor()
{
    return QStringLiteral("in a transfer encoding not asked for");
}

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
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

using Fields = QList<QPair<QByteArray, QByteArray>>;

// The field's value, several fields of the name joined by ", ".
QByteArray joined(const Fields &fields, const QByteArray &name)
{
    QByteArray value;
    for (const auto &[field, fieldValue] : fields) {
        if (field.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!value.isEmpty())
            value += ", ";
        value += fieldValue;
    }
    return value;
}

// What TCP says of a connection: whether it is made, the bytes it
// delivered, and its retransmission time-out.
struct TcpState
{
    bool established = false;
    qint64 received = 0;
    qint64 rtoMs = -1;
};

// A socket curl opened for tiles, named apart from any other that takes
// its number once it is closed.
struct TileSocket
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    quint64 serial = 0;
};

// The sockets curl opened for tiles, with their ends once known: a transfer
// finds the one its request goes out on by the ends curl names as it is
// made or taken (kept alive, it was opened by another transfer), and asks
// TCP about it here, while it is still that socket: a number closed may
// be another connection's at once, on any thread. Curl opens and closes
// them on the sessions' workers.
class TileSockets
{
public:
    static TileSocket opened(curl_socket_t socket)
    {
        Registry &r = registry();
        const QMutexLocker locker(&r.lock);
        const TileSocket made{socket, ++r.lastSerial};
        Ends ends;
        ends.serial = made.serial;
        r.ends.insert(socket, ends);
        return made;
    }
    // Before the socket is closed: from then on TCP is asked nothing of it.
    static void closed(curl_socket_t socket)
    {
        Registry &r = registry();
        const QMutexLocker locker(&r.lock);
        r.ends.remove(socket);
    }
    // The socket between those ends; none (CURL_SOCKET_BAD) when none is
    // known.
    static TileSocket between(const char *localIp, int localPort, const char *peerIp, int peerPort)
    {
        Registry &r = registry();
        const QMutexLocker locker(&r.lock);
        for (auto it = r.ends.begin(); it != r.ends.end(); ++it) {
            if (!it->known)
                it->known = read(it.key(), *it);
            if (it->known && it->localPort == localPort && it->peerPort == peerPort && it->localIp == localIp
                && it->peerIp == peerIp)
                return TileSocket{it.key(), it->serial};
        }
        return {};
    }
    // What TCP says of it; nothing once it is closed, or where TCP does not
    // say.
    static std::optional<TcpState> tcpState(const TileSocket &tile)
    {
        Registry &r = registry();
        const QMutexLocker locker(&r.lock);
        const auto it = r.ends.constFind(tile.socket);
        if (it == r.ends.cend() || it->serial != tile.serial)
            return std::nullopt;
        tcp_info info{};
        socklen_t length = sizeof info;
        if (getsockopt(tile.socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
            || length < socklen_t(offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received))
            return std::nullopt;
        // TCP_ESTABLISHED, as <netinet/tcp.h> numbers the states.
        constexpr int established = 1;
        return TcpState{info.tcpi_state == established, qint64(info.tcpi_bytes_received), qint64(info.tcpi_rto / 1000)};
    }

private:
    struct Ends
    {
        quint64 serial = 0;
        bool known = false;
        QByteArray localIp;
        int localPort = 0;
        QByteArray peerIp;
        int peerPort = 0;
    };
    struct Registry
    {
        QMutex lock;
        QHash<curl_socket_t, Ends> ends;
        quint64 lastSerial = 0;
    };

    // Never destroyed: a worker that ends alone may close its sockets
    // after main() has returned.
    static Registry &registry()
    {
        static Registry *const r = new Registry;
        return *r;
    }

    // Once connected: the address and port of each end, written as curl
    // writes them.
    static bool read(curl_socket_t socket, Ends &ends)
    {
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (getsockname(socket, reinterpret_cast<sockaddr *>(&local), &localLength) != 0
            || getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
            return false;
        return write(local, ends.localIp, ends.localPort) && write(peer, ends.peerIp, ends.peerPort);
    }
    static bool write(const sockaddr_storage &address, QByteArray &ip, int &port)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET) {
            const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
            port = ntohs(v4.sin_port);
            ip = inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        } else if (address.ss_family == AF_INET6) {
            const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
            port = ntohs(v6.sin6_port);
            ip = inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        } else {
            return false;
        }
        return !ip.isEmpty();
    }
};

} // namespace

namespace {

int socketClosing(void *, curl_socket_t socket)
{
    TileSockets::closed(socket);
    return close(socket);
}

} // namespace

// Curl's callbacks are given this, on the session's worker; the fetch reads
// what they handed over on its own thread. The head's rules are kept here,
// by what this transfer read alone.
class MapTileCurlFetch::Transfer final : public CurlSession::Transfer
{
public:
    struct Head
    {
        int status = 0;
        Fields fields;
        qint64 length = -1;
    };

    // What the worker sets the transfer up with, read on the owner's
    // thread.
    struct Request
    {
        QUrl url;
        QByteArray address;
        QList<QByteArray> fields;  // "Name: value"
        QNetworkProxy proxy;
        QSslConfiguration tls;
    };

    Transfer(Request request, int redirects, int mostRedirects, qint64 bufferBytes)
        : m_request(std::move(request))
        , m_url(m_request.url)
        , m_redirects(redirects)
        , m_mostRedirects(mostRedirects)
        , m_bufferBytes(bufferBytes)
    {
    }

    curl_slist *setUp(const CurlLibrary &curl, CURL *easy) override;

    static size_t headArrived(char *bytes, size_t size, size_t count, void *transfer);
    static size_t bodyArrived(char *bytes, size_t size, size_t count, void *transfer);
    // The request's connection is made or taken, between these ends.
    static int prepared(void *transfer, char *peerIp, char *localIp, int peerPort, int localPort);
    // Curl read or wrote something of the transfer, or waits on it.
    static int progressed(void *transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    // Curl made a socket for its connection (it may try more than one).
    void madeSocket(const TileSocket &socket) { m_made.append(socket); }

    // What curl says of a failure; read by the fetch once ended.
    char error[CURL_ERROR_SIZE] = {};
    // Set before the end, read by the fetch once ended: the rule the answer
    // broke, or where it redirects.
    QString refusal;
    QUrl redirectTo;

    // Under lock(): handed over and not taken yet.
    std::optional<Head> head;
    QByteArray body;
    // Under lock(): the interim heads read and not told yet.
    int interimHeads = 0;
    // Under lock(): its connection is made, with TCP's time-out on it then
    // (-1 where TCP does not say); what the connection carried for it.
    bool connected = false;
    qint64 rtoMs = -1;
    qint64 carried = 0;
    // Under lock(): of the body, what came and the fetch's reader has not
    // read, here and in the fetch; whether the transfer waits for it.
    qint64 unread = 0;
    bool paused = false;

private:
    // What the connection carried for it, as TCP counts it where it can
    // say, else its head and body; false when that is past the bound.
    bool carry(qint64 counted);
    // Its connection is made (TCP's handshake, on the socket given): told
    // once, with TCP's time-out on it.
    void madeConnection(const TileSocket &socket);
    // False when the line breaks a rule; refusal then says which.
    bool takeHeadLine(QByteArray line);
    bool takeStatusLine(const QByteArray &line);
    bool takeField(const QByteArray &line);
    bool headEnded();

    const Request m_request;
    CURL *m_handle = nullptr;  // the worker's, once set up
    bool m_proxied = false;
    const QUrl m_url;
    const int m_redirects;  // followed before this request
    const int m_mostRedirects;
    const qint64 m_bufferBytes;

    // The worker's alone: its connection's socket and what TCP had
    // delivered on it before; its head and body as curl handed them over.
    QList<TileSocket> m_made;  // the sockets curl made for it
    bool m_connectionMade = false;
    TileSocket m_socket;
    qint64 m_receivedBefore = 0;
    qint64 m_counted = 0;
    qint64 m_carried = 0;
    // The heads read so far of this request.
    qint64 m_headBytes = 0;
    int m_headLines = 0;
    int m_interimHeads = 0;
    int m_status = 0;
    bool m_final = false;
    Fields m_fields;
};

size_t MapTileCurlFetch::Transfer::headArrived(char *bytes, size_t size, size_t count, void *transfer)
{
    auto *self = static_cast<Transfer *>(transfer);
    const size_t length = size * count;
    if (!self->carry(qint64(length)))
        return 0;
    return self->takeHeadLine(QByteArray(bytes, qsizetype(length))) ? length : 0;
}

size_t MapTileCurlFetch::Transfer::bodyArrived(char *bytes, size_t size, size_t count, void *transfer)
{
    auto *self = static_cast<Transfer *>(transfer);
    const size_t length = size * count;
    if (!self->m_final)
        return length;
    const QMutexLocker locker(&self->lock());
    if (self->unread >= self->m_bufferBytes) {
        self->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // One hand-over for every piece that comes until the fetch takes them:
    // a chunked body comes a chunk to a call, however small.
    self->body.append(bytes, qsizetype(length));
    self->unread += qint64(length);
    self->handedOver();
    self->m_counted += qint64(length);
    return length;
}

int MapTileCurlFetch::socketMade(void *transfer, curl_socket_t socket, curlsocktype purpose)
{
    if (purpose == CURLSOCKTYPE_IPCXN) {
        static_cast<Transfer *>(transfer)->madeSocket(TileSockets::opened(socket));
        // Curl sets the probes' idle time and interval; TCP gives the
        // connection up as it gives up its own data.
        const unsigned int giveUpMs = MapTileSchedule::tcpGiveUpMs;
        setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &giveUpMs, sizeof giveUpMs);
    }
    return CURL_SOCKOPT_OK;
}

curl_slist *MapTileCurlFetch::Transfer::setUp(const CurlLibrary &curl, CURL *easy)
{
    m_handle = easy;
    curl.easy_setopt(easy, CURLOPT_URL, m_request.address.constData());
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    m_proxied = CurlSession::useProxy(easy, m_request.url, m_request.proxy);
    // A tunnel's own head is the proxy's, no answer of the server's.
    curl.easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Redirects are followed by the fetch, by its rules.
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Nothing inflated: the bytes are the answer's own.
    curl.easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_slist *fields = nullptr;
    for (const QByteArray &field : m_request.fields)
        fields = curl.slist_append(fields, field.constData());
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, fields);
    if (m_request.url.scheme() == u"https")
        CurlSession::trust(easy, m_request.tls);
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::headArrived);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::bodyArrived);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl.easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::prepared);
    curl.easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progressed);
    curl.easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Its sockets known by their ends, and kept alive by TCP's probes.
    curl.easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &MapTileCurlFetch::socketMade);
    curl.easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    curl.easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &socketClosing);
    curl.easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl.easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, long(keepAliveIdleSeconds));
    curl.easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, long(keepAliveIntervalSeconds));
    return fields;
}

int MapTileCurlFetch::Transfer::prepared(void *transfer, char *peerIp, char *localIp, int peerPort, int localPort)
{
    // Made here, or kept alive and made by another transfer: the request
    // goes out now, whatever the head and framing of its connection's
    // last answer carried.
    auto *self = static_cast<Transfer *>(transfer);
    const TileSocket socket = TileSockets::between(localIp, localPort, peerIp, peerPort);
    self->madeConnection(socket);
    self->m_socket = socket;
    const std::optional<TcpState> tcp = TileSockets::tcpState(socket);
    self->m_receivedBefore = tcp ? tcp->received : 0;
    return CURL_PREREQFUNC_OK;
}

void MapTileCurlFetch::Transfer::madeConnection(const TileSocket &socket)
{
    if (std::exchange(m_connectionMade, true))
        return;
    const std::optional<TcpState> tcp = TileSockets::tcpState(socket);
    const QMutexLocker locker(&lock());
    connected = true;
    rtoMs = tcp ? tcp->rtoMs : -1;
    handedOver();
}

int MapTileCurlFetch::Transfer::progressed(void *transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *self = static_cast<Transfer *>(transfer);
    // TCP's handshake done, whatever follows it (TLS, a proxy's tunnel):
    // from here the silence is an answer's, not TCP's.
    if (!self->m_connectionMade) {
        curl_off_t connectedUs = 0;
        CurlLibrary::load()->easy_getinfo(self->m_handle, CURLINFO_CONNECT_TIME_T, &connectedUs);
        if (connectedUs > 0) {
            for (const TileSocket &socket : std::as_const(self->m_made)) {
                if (const std::optional<TcpState> tcp = TileSockets::tcpState(socket); tcp && tcp->established) {
                    self->madeConnection(socket);
                    break;
                }
            }
        }
    }
    // Curl reads framing it hands over nowhere (chunk extensions) as it
    // reads the rest: TCP's count sees it.
    return self->carry(0) ? 0 : 1;
}

bool MapTileCurlFetch::Transfer::carry(qint64 counted)
{
    m_counted += counted;
    qint64 carried = m_counted;
    if (const std::optional<TcpState> tcp = TileSockets::tcpState(m_socket))
        carried = std::max(carried, tcp->received - m_receivedBefore);
    if (carried <= m_carried)
        return true;
    m_carried = carried;
    {
        const QMutexLocker locker(&lock());
        this->carried = carried;
        handedOver();
    }
    if (carried > (m_request.url.scheme() == u"https" ? maximumCarriedBytesOverTls : maximumCarriedBytes)) {
        refusal = QStringLiteral("whose framing is longer than any tile's");
        return false;
    }
    return true;
}

bool MapTileCurlFetch::Transfer::takeHeadLine(QByteArray line)
{
    if (m_final)
        return true;  // trailers of a chunked body: not the head
    m_headBytes += line.size();
    if (m_headBytes > maximumHeadBytes) {
        refusal = headTooLong();
        return false;
    }
    if (++m_headLines > maximumHeadLines) {
        refusal = QStringLiteral("whose head is longer than %1 lines").arg(maximumHeadLines);
        return false;
    }
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    bool ok = true;
    if (!m_status)
        ok = takeStatusLine(line);
    else if (line.isEmpty())
        return headEnded();
    else
        ok = takeField(line);
    if (!ok)
        refusal = malformed();
    return ok;
}

bool MapTileCurlFetch::Transfer::takeStatusLine(const QByteArray &line)
{
    // One for each worker: sessions read heads on threads of their own.
    static thread_local const QRegularExpression statusLine(
        QStringLiteral("^HTTP/1\\.[0-9] ([1-5][0-9][0-9])(?: [\\t\\x{20}-\\x{7e}\\x{80}-\\x{ff}]*)?$"));
    const QRegularExpressionMatch match = statusLine.match(QString::fromLatin1(line));
    const int status = match.hasMatch() ? match.captured(1).toInt() : 0;
    // 101 switches to a protocol that was not asked for.
    if (!status || status == 101)
        return false;
    m_status = status;
    return true;
}

bool MapTileCurlFetch::Transfer::takeField(const QByteArray &line)
{
    // A folded line begins with a space or a tab: no token before a colon.
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
        return false;
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (!isFieldValue(value))
        return false;
    m_fields.append({line.left(colon), value});
    return true;
}

bool MapTileCurlFetch::Transfer::headEnded()
{
    // A proxy that asks for the app's credentials is answered by curl with
    // the request again: no answer yet. One that refuses them for good ends
    // the transfer with no answer.
    if (m_status == 407 && m_proxied) {
        m_status = 0;
        m_fields.clear();
        return true;
    }
    if (m_status < 200) {
        // An interim head: no answer yet.
        if (++m_interimHeads > maximumInterimHeads) {
            refusal = QStringLiteral("with more than %1 interim heads").arg(maximumInterimHeads);
            return false;
        }
        m_status = 0;
        m_fields.clear();
        const QMutexLocker locker(&lock());
        ++interimHeads;
        handedOver();
        return true;
    }
    QByteArray location;
    qint64 length = -1;
    for (const auto &[name, value] : std::as_const(m_fields)) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = value.size() <= 18
                      && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            const qint64 announced = ok ? value.toLongLong(&ok) : -1;
            if (!ok || (length >= 0 && announced != length)) {
                refusal = malformed();
                return false;
            }
            length = announced;
        } else if (name.compare("Location", Qt::CaseInsensitive) == 0 && location.isEmpty()) {
            location = value;
        }
    }
    if (isRedirect(m_status) && !location.isEmpty()) {
        const QUrl next = m_url.resolved(QUrl::fromEncoded(location));
        const QString scheme = next.scheme();
        const bool safe = scheme == u"https" || (scheme == u"http" && m_url.scheme() == u"http");
        if (m_redirects + 1 > m_mostRedirects)
            refusal = redirectedTooOften(m_mostRedirects);
        else if (!next.isValid() || next.host().isEmpty() || !safe)
            refusal = redirectedWhereItMayNotGo();
        else
            redirectTo = next;
        // Its page is not read.
        return false;
    }
    // Curl reads a chunked body; any other transfer coding was not asked
    // for (no TE sent) and is not undone.
    const QByteArray coding = joined(m_fields, "Transfer-Encoding").trimmed().toLower();
    const bool encoded = !coding.isEmpty() && coding != "chunked";
    if (encoded && m_status == 200) {
        refusal = notAskedFor();
        return false;
    }
    if (!coding.isEmpty())
        length = -1;
    else if (m_status == 204 || m_status == 304)
        length = 0;
    m_final = true;
    {
        const QMutexLocker locker(&lock());
        head = Head{m_status, m_fields, length};
        handedOver();
    }
    // The status spoke; its page cannot be read.
    if (encoded) {
        refusal = notAskedFor();
        return false;
    }
    return true;
}

MapTileCurlFetch::MapTileCurlFetch(const QNetworkRequest &request, qint64 bufferBytes, CurlSession *session,
                                   QObject *parent)
    : MapTileFetch(parent)
    , m_request(request)
    , m_bufferBytes(bufferBytes)
    , m_session(session)
{
    // The app's identity, whoever made the request.
    HttpIdentity::identify(m_request);
    // Once its signals are connected.
    QMetaObject::invokeMethod(this, [this] { start(m_request.url()); }, Qt::QueuedConnection);
}

MapTileCurlFetch::~MapTileCurlFetch()
{
    stop();
}

QByteArray MapTileCurlFetch::header(const QByteArray &name) const
{
    return joined(m_fields, name);
}

QByteArray MapTileCurlFetch::read(qint64 most)
{
    const QByteArray bytes = m_body.left(std::max<qint64>(most, 0));
    m_body.remove(0, bytes.size());
    if (m_transfer && !bytes.isEmpty()) {
        bool resume = false;
        {
            const QMutexLocker locker(&m_transfer->lock());
            m_transfer->unread -= bytes.size();
            resume = m_transfer->paused && m_transfer->unread < m_bufferBytes;
            if (resume)
                m_transfer->paused = false;
        }
        if (resume && m_session)
            m_session->resume(m_transfer);
    }
    return bytes;
}

void MapTileCurlFetch::start(const QUrl &url)
{
    m_carriedBefore = m_carried;
    stop();
    if (!m_session) {
        end(End::Failed);
        return;
    }
    m_url = url;
    m_status = 0;
    m_told = false;
    // A redirect's request goes out on a connection it makes or takes anew.
    m_connected = false;
    m_fields.clear();
    m_length = -1;

    // What the worker sets the transfer up with, read here, where Qt's
    // stack would read it.
    Transfer::Request request;
    request.url = url;
    request.address = url.toEncoded();
    for (const QByteArray &name : m_request.rawHeaderList()) {
        if (name.compare("Host", Qt::CaseInsensitive) != 0 && name.compare("Connection", Qt::CaseInsensitive) != 0)
            request.fields.append(name + ": " + m_request.rawHeader(name));
    }
    request.proxy = CurlSession::proxyFor(url);
    // What Qt's default configuration trusts.
    if (url.scheme() == u"https")
        request.tls = QSslConfiguration::defaultConfiguration();
    m_transfer = std::make_shared<Transfer>(std::move(request), m_redirects, m_request.maximumRedirectsAllowed(),
                                            m_bufferBytes);
    m_session->add(m_transfer, [this] { heard(); });
}

void MapTileCurlFetch::stop()
{
    if (m_transfer && m_session)
        m_session->remove(m_transfer);
    m_transfer.reset();
}

void MapTileCurlFetch::heard()
{
    if (!m_transfer || m_done)
        return;
    std::optional<Transfer::Head> head;
    QByteArray bytes;
    int interimHeads = 0;
    bool ended = false;
    CURLcode result = CURLE_OK;
    bool made = false;
    qint64 carried = 0;
    {
        const QMutexLocker locker(&m_transfer->lock());
        made = m_transfer->connected;
        if (made && !m_connected)
            m_rtoMs = m_transfer->rtoMs;
        carried = m_carriedBefore + m_transfer->carried;
        interimHeads = std::exchange(m_transfer->interimHeads, 0);
        head = std::exchange(m_transfer->head, std::nullopt);
        bytes = std::exchange(m_transfer->body, QByteArray());
        ended = m_transfer->hasEnded();
        result = m_transfer->result();
    }
    const QPointer<MapTileCurlFetch> alive(this);
    if (made && !std::exchange(m_connected, true)) {
        emit connected();
        if (!alive || m_done)
            return;
    }
    const bool carriedMore = carried > m_carried;
    m_carried = std::max(m_carried, carried);
    for (; interimHeads > 0; --interimHeads) {
        emit interimHeadCame();
        if (!alive || m_done)
            return;
    }
    if (head) {
        m_status = head->status;
        m_fields = std::move(head->fields);
        m_length = head->length;
        m_told = true;
        emit headCame();
        if (!alive || m_done)
            return;
    }
    // Every byte is told before the end.
    if (!bytes.isEmpty() || carriedMore) {
        if (m_body.isEmpty())
            m_body = std::move(bytes);
        else
            m_body.append(bytes);
        emit bytesCame();
        if (!alive || m_done)
            return;
    }
    if (ended)
        transferDone(result);
}

void MapTileCurlFetch::transferDone(CURLcode result)
{
    if (m_done)
        return;
    // Curl is done with it: what its callbacks decided is read here.
    const QUrl redirectTo = m_transfer->redirectTo;
    const QString refusal = m_transfer->refusal;
    const QByteArray error(m_transfer->error);
    stop();
    if (result == CURLE_WRITE_ERROR && redirectTo.isValid()) {
        ++m_redirects;
        start(redirectTo);
        return;
    }
    if (!refusal.isEmpty()) {
        end(End::Refused, refusal);
        return;
    }
    switch (result) {
    case CURLE_OK:
        end(m_told ? End::Whole : End::Failed);
        return;
    // What no honest HTTP/1.1 server sends: a reply that is no HTTP at all
    // (curl refuses HTTP/0.9), or a line of a head longer than curl keeps
    // (100 KiB, far past this fetch's bound; curl 7.88 calls that out of
    // memory, later versions too large).
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        end(End::Refused, malformed());
        return;
    case CURLE_OUT_OF_MEMORY:
#if LIBCURL_VERSION_NUM >= 0x080600
    case CURLE_TOO_LARGE:
#endif
        end(End::Refused, headTooLong());
        return;
    // A chunked body curl cannot read (a chunk's size that is no number, or
    // none curl can hold, as 2^63; a chunk longer than it said) is no HTTP;
    // curl tells it from a reset by its message alone ("... in
    // chunked-encoding", or of a chunk's size in later versions).
    case CURLE_RECV_ERROR:
        if (error.contains("chunk")) {
            end(End::Refused, QStringLiteral("whose chunks are malformed"));
            return;
        }
        end(End::Failed);
        return;
    // The network's as likely as the server's (a portal, a proxy that
    // intercepts), but its own line: else the log says only that the
    // server does not answer.
    case CURLE_PEER_FAILED_VERIFICATION:
        if (m_session && m_session->firstRefusalOf(m_url.host()))
            qCWarning(lcMapTileFetch).noquote() << "a map tile server's certificate was refused:" << QString::fromUtf8(error);
        end(End::Failed);
        return;
    default:
        end(End::Failed);
        return;
    }
}

void MapTileCurlFetch::end(End end, const QString &refusal)
{
    if (m_done)
        return;
    m_done = true;
    stop();
    finish(end, refusal);
}
