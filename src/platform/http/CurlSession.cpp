#include "platform/http/CurlSession.h"

#include "platform/http/CurlLibrary.h"
#include "platform/http/HttpIdentity.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>


CurlSession::CurlSession(QObject *parent)
    : QObject(parent)
    , m_curl(CurlLibrary::load())
{
    if (!m_curl)
        return;
    m_multi = m_curl->multi_init();
    m_curl->multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlSession::socketChanged);
    m_curl->multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    m_curl->multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlSession::timerChanged);
    m_curl->multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlSession::~CurlSession()
{
    if (m_curl) {
        for (auto it = m_transfers.cbegin(); it != m_transfers.cend(); ++it)
            m_curl->multi_remove_handle(m_multi, it.key());
        m_curl->multi_cleanup(m_multi);
    }
    m_transfers.clear();
    for (const Watch &watch : std::as_const(m_watches)) {
        delete watch.read;
        delete watch.write;
    }
}

void CurlSession::add(CURL *easy, Done done)
{
    m_transfers.insert(easy, std::move(done));
    m_curl->multi_add_handle(m_multi, easy);
}

void CurlSession::remove(CURL *easy)
{
    if (m_transfers.remove(easy))
        m_curl->multi_remove_handle(m_multi, easy);
}

void CurlSession::resume(CURL *easy)
{
    QMetaObject::invokeMethod(
        this,
        [this, easy] {
            if (m_transfers.contains(easy)) {
                m_curl->easy_pause(easy, CURLPAUSE_CONT);
                collect();
            }
        },
        Qt::QueuedConnection);
}

int CurlSession::socketChanged(CURL *, curl_socket_t socket, int what, void *session, void *)
{
    static_cast<CurlSession *>(session)->watch(socket, what);
    return 0;
}

int CurlSession::timerChanged(CURLM *, long milliseconds, void *session)
{
    auto *self = static_cast<CurlSession *>(session);
    if (milliseconds < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(int(milliseconds));
    return 0;
}

void CurlSession::watch(curl_socket_t socket, int what)
{
    Watch &watch = m_watches[socket];
    // Curl may change its mind inside a notifier's own signal.
    const auto let = [](QSocketNotifier *&notifier) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
            notifier = nullptr;
        }
    };
    const bool reading = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool writing = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (!reading)
        let(watch.read);
    if (!writing)
        let(watch.write);
    if (reading && !watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(watch.read, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_IN); });
    }
    if (writing && !watch.write) {
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this, [this, socket] { act(socket, CURL_CSELECT_OUT); });
    }
    if (what == CURL_POLL_REMOVE)
        m_watches.remove(socket);
}

void CurlSession::act(curl_socket_t socket, int events)
{
    int running = 0;
    m_curl->multi_socket_action(m_multi, socket, events, &running);
    collect();
}

void CurlSession::collect()
{
    QPointer<CurlSession> alive(this);
    int left = 0;
    while (CURLMsg *message = m_curl->multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto it = m_transfers.find(easy);
        if (it == m_transfers.end())
            continue;
        const Done done = std::move(it.value());
        m_transfers.erase(it);
        m_curl->multi_remove_handle(m_multi, easy);
        done(result);
        if (!alive)
            return;
    }
}

bool CurlSession::useProxy(CURL *easy, const QUrl &url, const QNetworkProxy &chosen)
{
    // Loaded: easy is its.
    const CurlLibrary &curl = *CurlLibrary::load();
    QNetworkProxy proxy = chosen;
    if (proxy.type() == QNetworkProxy::DefaultProxy) {
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
        proxy = proxies.value(0, QNetworkProxy::applicationProxy());
    }
    const QByteArray hostAndPort = QUrl::toAce(proxy.hostName()) + ':' + QByteArray::number(proxy.port());
    QByteArray address;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy: address = "http://" + hostAndPort; break;
    case QNetworkProxy::Socks5Proxy: address = "socks5h://" + hostAndPort; break;
    default: break;
    }
    curl.easy_setopt(easy, CURLOPT_PROXY, address.constData());
    // The app's name, also in a tunnel's CONNECT (the request's own field
    // stands for the request).
    curl.easy_setopt(easy, CURLOPT_USERAGENT, HttpIdentity::userAgent().constData());
    if (address.isEmpty())
        return false;
    // A tunnel for https alone: an http request is handed to the proxy
    // whole, as Qt's stack hands it.
    curl.easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, long(HttpIdentity::tunnels(url, proxy)));
    if (!proxy.user().isEmpty()) {
        // As a socket answers the proxy's challenge, whichever it is.
        curl.easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        curl.easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
        curl.easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
    }
    return true;
}

void CurlSession::trust(CURL *easy, const QSslConfiguration &configuration)
{
    QByteArray added;
    for (const QSslCertificate &certificate : configuration.caCertificates())
        added += certificate.toPem();
    if (!added.isEmpty()) {
        curl_blob blob{added.data(), size_t(added.size()), CURL_BLOB_COPY};
        CurlLibrary::load()->easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
}
