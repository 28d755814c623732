#include "platform/kits/map/MapTileCurlFetch.h"

#include "platform/http/CurlLibrary.h"
#include "platform/http/CurlSession.h"
#include "platform/http/HttpIdentity.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSslConfiguration>

#include <algorithm>
#include <utility>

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

} // namespace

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

QByteArray MapTileCurlFetch::read(qint64 most)
{
    const QByteArray bytes = m_body.left(std::max<qint64>(most, 0));
    m_body.remove(0, bytes.size());
    if (m_paused && m_body.size() < m_bufferBytes && m_session && m_easy) {
        m_paused = false;
        m_session->resume(m_easy);
    }
    return bytes;
}

void MapTileCurlFetch::start(const QUrl &url)
{
    stop();
    if (!m_session || !m_session->library()) {
        end(End::Failed);
        return;
    }
    const CurlLibrary &curl = *m_session->library();
    m_url = url;
    m_headBytes = 0;
    m_headLines = 0;
    m_interimHeads = 0;
    m_status = 0;
    m_told = false;
    m_fields.clear();
    m_length = -1;
    m_redirectTo.clear();
    m_paused = false;

    m_easy = curl.easy_init();
    const QByteArray address = url.toEncoded();
    curl.easy_setopt(m_easy, CURLOPT_URL, address.constData());
    curl.easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(m_easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl.easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    m_error[0] = '\0';
    curl.easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error);
    CurlSession::useProxy(m_easy, url);
    // Redirects are followed here, by this fetch's rules.
    curl.easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Nothing inflated: the bytes are the answer's own.
    curl.easy_setopt(m_easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    for (const QByteArray &name : m_request.rawHeaderList()) {
        if (name.compare("Host", Qt::CaseInsensitive) != 0 && name.compare("Connection", Qt::CaseInsensitive) != 0)
            m_requestFields = curl.slist_append(m_requestFields, QByteArray(name + ": " + m_request.rawHeader(name)).constData());
    }
    curl.easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_requestFields);
    curl.easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &MapTileCurlFetch::headArrived);
    curl.easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl.easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &MapTileCurlFetch::bodyArrived);
    curl.easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    if (url.scheme() == u"https") {
        // What Qt's default configuration trusts.
        CurlSession::trust(m_easy, QSslConfiguration::defaultConfiguration());
    }
    m_session->add(m_easy, [this](CURLcode result) { transferDone(result); });
}

void MapTileCurlFetch::stop()
{
    // Whatever there is came from the library, loaded for good.
    const CurlLibrary *curl = CurlLibrary::load();
    if (m_easy) {
        if (m_session)
            m_session->remove(m_easy);
        curl->easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    if (m_requestFields)
        curl->slist_free_all(m_requestFields);
    m_requestFields = nullptr;
}

size_t MapTileCurlFetch::headArrived(char *bytes, size_t size, size_t count, void *fetch)
{
    auto *self = static_cast<MapTileCurlFetch *>(fetch);
    const size_t length = size * count;
    return self->takeHeadLine(QByteArray(bytes, qsizetype(length))) ? length : 0;
}

size_t MapTileCurlFetch::bodyArrived(char *bytes, size_t size, size_t count, void *fetch)
{
    auto *self = static_cast<MapTileCurlFetch *>(fetch);
    const size_t length = size * count;
    if (!self->m_told || self->m_done)
        return length;
    if (self->m_body.size() >= self->m_bufferBytes) {
        self->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    self->m_body.append(bytes, qsizetype(length));
    // Told once a turn of the event loop, whatever curl handed over
    // meanwhile: a chunked body comes a chunk to a call, however small.
    if (!std::exchange(self->m_reportDue, true))
        QMetaObject::invokeMethod(self, &MapTileCurlFetch::report, Qt::QueuedConnection);
    return length;
}

void MapTileCurlFetch::report()
{
    if (std::exchange(m_reportDue, false) && !m_done)
        emit bytesCame();
}

bool MapTileCurlFetch::takeHeadLine(QByteArray line)
{
    if (m_told)
        return true;  // trailers of a chunked body: not the head
    m_headBytes += line.size();
    if (m_headBytes > maximumHeadBytes) {
        m_refusal = headTooLong();
        return false;
    }
    if (++m_headLines > maximumHeadLines) {
        m_refusal = QStringLiteral("whose head is longer than %1 lines").arg(maximumHeadLines);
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
        m_refusal = malformed();
    return ok;
}

bool MapTileCurlFetch::takeStatusLine(const QByteArray &line)
{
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

bool MapTileCurlFetch::takeField(const QByteArray &line)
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

bool MapTileCurlFetch::headEnded()
{
    if (m_status < 200) {
        // An interim head: no answer yet.
        if (++m_interimHeads > maximumInterimHeads) {
            m_refusal = QStringLiteral("with more than %1 interim heads").arg(maximumInterimHeads);
            return false;
        }
        m_status = 0;
        m_fields.clear();
        emit interimHeadCame();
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
                m_refusal = malformed();
                return false;
            }
            length = announced;
        } else if (name.compare("Location", Qt::CaseInsensitive) == 0 && location.isEmpty()) {
            location = value;
        }
    }
    if (isRedirect(m_status) && !location.isEmpty()) {
        const int most = m_request.maximumRedirectsAllowed();
        const QUrl next = m_url.resolved(QUrl::fromEncoded(location));
        const QString scheme = next.scheme();
        const bool safe = scheme == u"https" || (scheme == u"http" && m_url.scheme() == u"http");
        if (++m_redirects > most)
            m_refusal = redirectedTooOften(most);
        else if (!next.isValid() || next.host().isEmpty() || !safe)
            m_refusal = redirectedWhereItMayNotGo();
        else
            m_redirectTo = next;
        // Its page is not read.
        return false;
    }
    // Curl reads a chunked body; any other transfer coding was not asked
    // for (no TE sent) and is not undone.
    const QByteArray coding = header("Transfer-Encoding").trimmed().toLower();
    const bool encoded = !coding.isEmpty() && coding != "chunked";
    if (encoded && m_status == 200) {
        m_refusal = notAskedFor();
        return false;
    }
    if (!coding.isEmpty())
        length = -1;
    else if (m_status == 204 || m_status == 304)
        length = 0;
    m_length = length;
    m_told = true;
    emit headCame();
    // The status spoke; its page cannot be read.
    if (encoded) {
        m_refusal = notAskedFor();
        return false;
    }
    return true;
}

void MapTileCurlFetch::transferDone(CURLcode result)
{
    if (m_done)
        return;
    if (result == CURLE_WRITE_ERROR && m_redirectTo.isValid()) {
        const QUrl next = m_redirectTo;
        start(next);
        return;
    }
    if (!m_refusal.isEmpty()) {
        end(End::Refused, m_refusal);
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
        if (QByteArrayView(m_error).contains("chunk")) {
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
            qCWarning(lcMapTileFetch).noquote() << "a map tile server's certificate was refused:" << QString::fromUtf8(m_error);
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
    // Every byte is told before the end.
    if (std::exchange(m_reportDue, false))
        emit bytesCame();
    m_done = true;
    finish(end, refusal);
}
