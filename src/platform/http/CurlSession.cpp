#include "platform/http/CurlSession.h"

#include "platform/http/CurlLibrary.h"
#include "platform/http/HttpIdentity.h"

#include <QDeadlineTimer>
#include <QList>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace {

// For what is done with a handle: the library that made it is open.
const CurlLibrary &openLibrary()
{
    return *CurlLibrary::opened(QDeadlineTimer(0));
}

} // namespace

// What a session and its worker share: the session, until it goes. The
// worker calls on it only under the lock and while it is there; going, the
// session takes itself out under the lock, so that nothing is posted to it
// after.
struct CurlSession::Line
{
    QMutex lock;
    CurlSession *session = nullptr;
};

// The session's side on its thread: the multi handle, its sockets' watches
// and its timer, and the transfers in it. Made on the session's thread and
// moved to the worker before it starts; everything else it does, it does
// there, and it owns all it touches, so that it may outlive its session.
class CurlSession::Worker final : public QObject
{
public:
    explicit Worker(std::shared_ptr<Line> line)
        : m_line(std::move(line))
        , m_timer(new QTimer(this))
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    // First of all: the library opened (here, once per process) and the
    // multi handle made. Without them a transfer fails as it comes; the
    // next one tries again, as an opening this worker gave up waiting for
    // may have ended since.
    void open()
    {
        if (!m_curl)
            m_curl = CurlLibrary::load();
        if (!m_curl)
            return;
        m_multi = m_curl->multi_init();
        if (!m_multi)
            return;
        m_curl->multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Worker::socketChanged);
        m_curl->multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        m_curl->multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Worker::timerChanged);
        m_curl->multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    }

    void add(const std::shared_ptr<Transfer> &transfer)
    {
        transfer->m_worker = this;
        if (!m_multi)
            open();
        if (m_multi && !transfer->m_easy) {
            if (CURL *easy = m_curl->easy_init()) {
                transfer->m_easy = easy;
                transfer->m_fields = transfer->setUp(*m_curl, easy);
            }
        }
        if (m_multi && transfer->m_easy) {
            // Removed while its name is looked up, the transfer leaves the
            // lookup to curl's resolver thread instead of joining it: the
            // worker, and every other transfer on it, would wait out the
            // resolver's time-out.
            m_curl->easy_setopt(transfer->m_easy, CURLOPT_QUICK_EXIT, 1L);
            m_transfers.insert(transfer->m_easy, transfer);
            if (m_curl->multi_add_handle(m_multi, transfer->m_easy) == CURLM_OK)
                return;
            m_transfers.remove(transfer->m_easy);
        }
        // Nothing goes: libcurl could not be opened, or took no handle.
        finish(transfer, CURLE_FAILED_INIT);
        tell();
    }

    void remove(const std::shared_ptr<Transfer> &transfer)
    {
        if (!transfer->m_easy || !m_transfers.remove(transfer->m_easy))
            return;
        m_curl->multi_remove_handle(m_multi, transfer->m_easy);
        transfer->release(*m_curl);
    }

    void resume(const std::shared_ptr<Transfer> &transfer)
    {
        if (!transfer->m_easy || !m_transfers.contains(transfer->m_easy))
            return;
        // What curl kept of a write refused is handed over in this call.
        m_curl->easy_pause(transfer->m_easy, CURLPAUSE_CONT);
        collect();
        tell();
    }

    // After the event loop: every transfer removed and cleaned up, the
    // multi handle too (its connections closed).
    void close()
    {
        if (m_multi) {
            for (auto it = m_transfers.cbegin(); it != m_transfers.cend(); ++it) {
                m_curl->multi_remove_handle(m_multi, it.key());
                it.value()->release(*m_curl);
            }
            m_transfers.clear();
            m_curl->multi_cleanup(std::exchange(m_multi, nullptr));
        }
        m_dirty.clear();
        m_timer->stop();
        for (const Watch &watch : std::as_const(m_watches)) {
            delete watch.read;
            delete watch.write;
        }
        m_watches.clear();
    }

    // In one of curl's callbacks: transfer handed something over. Curl may
    // call one as it lets a transfer go, once it has left the session.
    void handedOver(Transfer *transfer)
    {
        std::shared_ptr<Transfer> held = m_transfers.value(transfer->m_easy);
        if (held && !std::exchange(transfer->m_dirty, true))
            m_dirty.append(std::move(held));
    }

private:
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int socketChanged(CURL *, curl_socket_t socket, int what, void *worker, void *)
    {
        static_cast<Worker *>(worker)->watch(socket, what);
        return 0;
    }

    static int timerChanged(CURLM *, long milliseconds, void *worker)
    {
        QTimer *timer = static_cast<Worker *>(worker)->m_timer;
        if (milliseconds < 0)
            timer->stop();
        else
            timer->start(int(milliseconds));
        return 0;
    }

    void watch(curl_socket_t socket, int what)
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

    void act(curl_socket_t socket, int events)
    {
        if (!m_multi)
            return;
        int running = 0;
        m_curl->multi_socket_action(m_multi, socket, events, &running);
        collect();
        tell();
    }

    // Transfers curl is done with leave the multi handle, told with their
    // result.
    void collect()
    {
        int left = 0;
        while (CURLMsg *message = m_curl->multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL *easy = message->easy_handle;
            const CURLcode result = message->data.result;
            const std::shared_ptr<Transfer> transfer = m_transfers.take(easy);
            if (!transfer)
                continue;
            m_curl->multi_remove_handle(m_multi, easy);
            transfer->ending(*m_curl, easy, result);
            finish(transfer, result);
        }
    }

    // transfer has ended with result: its handle cleaned up, its owner to
    // be told.
    void finish(const std::shared_ptr<Transfer> &transfer, CURLcode result)
    {
        {
            const QMutexLocker locker(&transfer->m_lock);
            transfer->m_ended = true;
            transfer->m_result = result;
        }
        if (m_curl)
            transfer->release(*m_curl);
        if (!std::exchange(transfer->m_dirty, true))
            m_dirty.append(transfer);
    }

    // The owners of transfers that handed something over hear of it, each
    // once, unless a call to it is on its way already, while their session
    // is there.
    void tell()
    {
        const QList<std::shared_ptr<Transfer>> dirty = std::exchange(m_dirty, {});
        if (dirty.isEmpty())
            return;
        const QMutexLocker line(&m_line->lock);
        CurlSession *session = m_line->session;
        for (const std::shared_ptr<Transfer> &transfer : dirty) {
            transfer->m_dirty = false;
            if (!session)
                continue;
            {
                const QMutexLocker locker(&transfer->m_lock);
                if (std::exchange(transfer->m_calling, true))
                    continue;
            }
            // Gone before it comes, the session takes the call with it.
            QMetaObject::invokeMethod(
                session, [session, transfer] { session->hear(transfer); }, Qt::QueuedConnection);
        }
    }

    const std::shared_ptr<Line> m_line;
    const CurlLibrary *m_curl = nullptr;
    CURLM *m_multi = nullptr;
    QTimer *m_timer;
    QHash<curl_socket_t, Watch> m_watches;
    QHash<CURL *, std::shared_ptr<Transfer>> m_transfers;
    QList<std::shared_ptr<Transfer>> m_dirty;
};

// The worker's thread: its loop runs until the session stops it, directly;
// then the worker closes and goes, with whatever was still asked of it.
class CurlSession::Thread final : public QThread
{
public:
    explicit Thread(Worker *worker)
        : m_worker(worker)
    {
    }

protected:
    void run() override
    {
        m_worker->open();
        exec();
        m_worker->close();
        delete m_worker;
    }

private:
    Worker *const m_worker;
};

CurlSession::Transfer::Transfer(CURL *easy, curl_slist *fields)
    : m_easy(easy)
    , m_fields(fields)
{
}

CurlSession::Transfer::~Transfer()
{
    // Made by its owner and never added (once added, the worker cleaned
    // it up).
    if (m_easy || m_fields)
        release(openLibrary());
}

curl_slist *CurlSession::Transfer::setUp(const CurlLibrary &, CURL *)
{
    return nullptr;
}

void CurlSession::Transfer::handedOver()
{
    m_worker->handedOver(this);
}

void CurlSession::Transfer::ending(const CurlLibrary &, CURL *, CURLcode)
{
}

void CurlSession::Transfer::release(const CurlLibrary &curl)
{
    if (m_easy)
        curl.easy_cleanup(std::exchange(m_easy, nullptr));
    if (m_fields)
        curl.slist_free_all(std::exchange(m_fields, nullptr));
}

CurlSession::CurlSession(QObject *parent)
    : QObject(parent)
    , m_line(std::make_shared<Line>())
{
    m_line->session = this;
    m_worker = new Worker(m_line);
    auto *thread = new Thread(m_worker);
    m_worker->moveToThread(thread);
    thread->setObjectName(QStringLiteral("libcurl"));
    // Freed here once it has finished, when the session did not wait that
    // long.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_thread = thread;
    thread->start();
}

CurlSession::~CurlSession()
{
    m_heard.clear();
    {
        const QMutexLocker locker(&m_line->lock);
        m_line->session = nullptr;
    }
    if (!m_thread)
        return;
    // Not an event: while the application object is being destroyed, none
    // is delivered.
    m_thread->quit();
    if (m_thread->wait(QDeadlineTimer(endingBoundMs))) {
        delete m_thread.data();
        return;
    }
    qCWarning(lcHttp) << "a libcurl session's worker was still busy" << endingBoundMs
                      << "ms after the session went; it ends alone";
}

const CurlLibrary *CurlSession::library() const
{
    return CurlLibrary::opened(QDeadlineTimer(CurlLibrary::openingBoundMs));
}

void CurlSession::add(const std::shared_ptr<Transfer> &transfer, std::function<void()> heard)
{
    m_heard.insert(transfer.get(), std::move(heard));
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, transfer] { worker->add(transfer); }, Qt::QueuedConnection);
}

void CurlSession::remove(const std::shared_ptr<Transfer> &transfer)
{
    if (m_heard.remove(transfer.get()))
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, transfer] { worker->remove(transfer); }, Qt::QueuedConnection);
}

void CurlSession::resume(const std::shared_ptr<Transfer> &transfer)
{
    if (m_heard.contains(transfer.get()))
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, transfer] { worker->resume(transfer); }, Qt::QueuedConnection);
}

void CurlSession::hear(const std::shared_ptr<Transfer> &transfer)
{
    bool ended = false;
    {
        const QMutexLocker locker(&transfer->m_lock);
        transfer->m_calling = false;
        ended = transfer->m_ended;
    }
    const auto it = m_heard.constFind(transfer.get());
    if (it == m_heard.cend())
        return;
    // Its owner may remove it, or go, or take the session with it.
    const std::function<void()> heard = it.value();
    if (ended)
        m_heard.erase(it);
    heard();
}

QNetworkProxy CurlSession::proxyFor(const QUrl &url, const QNetworkProxy &chosen)
{
    return chosen.type() != QNetworkProxy::DefaultProxy ? chosen : HttpIdentity::proxyFor(url);
}

bool CurlSession::useProxy(CURL *easy, const QUrl &url, const QNetworkProxy &chosen)
{
    const CurlLibrary &curl = openLibrary();
    const QNetworkProxy proxy = proxyFor(url, chosen);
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
        openLibrary().easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
}
