#pragma once

#include <QHash>
#include <QMutex>
#include <QNetworkProxy>
#include <QObject>
#include <QThread>

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <utility>

class QSslConfiguration;
class QUrl;

struct CurlLibrary;

// One libcurl multi handle, driven on a thread of the session's own (as
// Qt's network access runs HTTP on a thread of its own), so that what a
// server sends (its framing parsed byte by byte, however long; TLS) never
// holds the thread that made the session: curl's sockets are watched by
// QSocketNotifiers and its timer is a QTimer, all on that worker. A thread
// for each session, not one for the process: a session's transfers never
// wait on another's (a tile server's flood delays no change), and the
// thread ends with the session that owns it, while the application is
// whole.
//
// Its transfers share its connections, kept alive between them, unless a
// transfer forbids it. Made, it opens libcurl (CurlLibrary) if no session
// did before, and starts its worker; where libcurl cannot be opened,
// library() is nullptr, no thread is started and nothing may be added.
//
// A transfer (Transfer) is made and set up on the owner's thread, then
// handed to the worker: from then on only the worker touches its easy
// handle, in curl's callbacks, which hand over what came under the
// transfer's lock; the owner hears of it on its own thread, once for all
// that was handed over meanwhile (at most once a socket event), so that
// what the owner does grows with the bytes, not with the pieces curl
// handed them in. Removed, ended or left when the session goes, the handle
// is taken out of the multi handle and cleaned up on the worker. Gone, the
// session has removed every transfer, cleaned up its multi handle and
// ended its worker; no owner hears anything more.
class CurlSession final : public QObject
{
    Q_OBJECT
    class Worker;

public:
    // One transfer, shared by its owner and the session's worker.
    class Transfer
    {
    public:
        // Takes easy, made and set up by the owner (its callbacks' data
        // being this transfer, never an object of the owner's thread), and
        // fields, the header list easy sends (may be nullptr): cleaned up
        // once curl is done with them, on the worker.
        Transfer(CURL *easy, curl_slist *fields);
        virtual ~Transfer();
        Q_DISABLE_COPY_MOVE(Transfer)

        // What passes between the worker's callbacks and the owner is
        // read and written under it.
        [[nodiscard]] QMutex &lock() const { return m_lock; }
        // Under lock(): curl is done with the transfer, with result.
        [[nodiscard]] bool hasEnded() const { return m_ended; }
        [[nodiscard]] CURLcode result() const { return m_result; }

    protected:
        // On the worker, in one of curl's callbacks: something was handed
        // over; the owner hears of it once the socket event is over.
        void handedOver();
        // On the worker, once curl is done with it (before hasEnded() and
        // before its handle is cleaned up): what the owner will want of
        // the handle is read here.
        virtual void ending(const CurlLibrary &curl, CURL *easy, CURLcode result);

    private:
        friend class CurlSession;
        friend class CurlSession::Worker;
        // On the worker: easy and fields cleaned up.
        void release(const CurlLibrary &curl);

        mutable QMutex m_lock;
        CURL *m_easy = nullptr;
        curl_slist *m_fields = nullptr;
        // The worker's alone.
        Worker *m_worker = nullptr;
        bool m_dirty = false;  // handed over since the owner was last told
        // Under lock.
        bool m_calling = false;  // a call to the owner is on its way
        bool m_ended = false;
        CURLcode m_result = CURLE_OK;
    };

    explicit CurlSession(QObject *parent = nullptr);
    ~CurlSession() override;
    Q_DISABLE_COPY_MOVE(CurlSession)

    // The library its transfers are made with; nullptr when it cannot be had.
    [[nodiscard]] const CurlLibrary *library() const { return m_curl; }

    // Hands transfer to the worker, which adds it to the multi handle.
    // heard is called on this thread after something was handed over, and
    // after the transfer ended, until it is removed; it may remove the
    // transfer, add others, or delete its owner.
    void add(const std::shared_ptr<Transfer> &transfer, std::function<void()> heard);
    // Removes a transfer, ended or not: heard is never called again.
    void remove(const std::shared_ptr<Transfer> &transfer);
    // A paused transfer goes on, on the worker.
    void resume(const std::shared_ptr<Transfer> &transfer);
    // True the first time a certificate of host is refused: it is told
    // once, not for each of its tiles.
    [[nodiscard]] bool firstRefusalOf(const QString &host) { return !std::exchange(m_refusedHosts[host], true); }

    // Has easy go through the proxy Qt's stack would take for url
    // (HttpIdentity's, unless chosen is other than the default), with its
    // credentials, in a tunnel for https alone; through
    // none else, so that curl reads no proxy of its own from the
    // environment. A tunnel's CONNECT names the app as its requests do.
    // True when it goes through one.
    static bool useProxy(CURL *easy, const QUrl &url, const QNetworkProxy &chosen = QNetworkProxy());
    // Has easy trust, beyond the system's authorities (curl reads those
    // itself), what configuration trusts.
    static void trust(CURL *easy, const QSslConfiguration &configuration);

private:
    void hear(const std::shared_ptr<Transfer> &transfer);

    const CurlLibrary *m_curl = nullptr;
    QThread m_thread;
    Worker *m_worker = nullptr;
    // The owners' ears, on this thread.
    QHash<const Transfer *, std::function<void()>> m_heard;
    QHash<QString, bool> m_refusedHosts;
};
