#pragma once

#include <QHash>
#include <QMutex>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <utility>

class QSslConfiguration;
class QThread;
class QUrl;

struct CurlLibrary;

// One libcurl multi handle, driven on a thread of the session's own (as
// Qt's network access runs HTTP on a thread of its own), so that what a
// server sends (its framing parsed byte by byte, however long; TLS) never
// holds the thread that made the session: curl's sockets are watched by
// QSocketNotifiers and its timer is a QTimer, all on that worker. A thread
// for each session, not one for the process: a session's transfers never
// wait on another's (a tile server's flood delays no change).
//
// Its transfers share its connections, kept alive between them, unless a
// transfer forbids it. Made, it starts its worker, which opens libcurl
// (CurlLibrary) if no session did before: the thread that makes a session
// never opens it. A transfer added before the worker has it waits for it
// (CurlLibrary::openingBoundMs at most, the next one tries again); where
// libcurl cannot be opened, every transfer ends at once, failed
// (CURLE_FAILED_INIT), and the log says why once.
//
// A transfer (Transfer) is made on the owner's thread and handed to the
// worker, which makes its easy handle and sets it up (Transfer::setUp);
// every transfer of the app is made so. (A handle the owner made with
// library() is taken too: the benchmarks and tests measure and hold the
// worker's way against it.) From then on only the worker touches the
// handle, in curl's callbacks, which hand over what came under the
// transfer's lock; the owner hears of it on its own thread, once for
// all that was handed over meanwhile (at most once a socket event), so
// that what the owner does grows with the bytes, not with the pieces curl
// handed them in. Removed, ended or left when the session goes, the handle
// is taken out of the multi handle and cleaned up on the worker.
//
// Nothing of a session waits without a bound, whatever a name lookup or
// the event loop does:
// - A name still being looked up when its transfer is removed (or left as
//   the session goes) is left to curl's resolver thread, which ends alone
//   (CURLOPT_QUICK_EXIT on every handle). Joined, it held the worker for
//   the resolver's whole time-out (resolv.conf's timeout for each attempt
//   and name server: 10 s by default with one), every other transfer of
//   the session with it.
// - Going, the session stops its worker's event loop directly
//   (QThread::quit()), not by an event: once the application object is
//   being destroyed (a session left as its child), Qt delivers no event on
//   any thread, and a queued request to close was never run. The worker
//   then removes every transfer and cleans up its multi handle (closing
//   its connections) after its loop, and ends.
// - The session waits endingBoundMs for that at most. A worker still busy
//   then (held in a callback) finishes alone: it owns everything it
//   touches (its transfers, its multi handle, its thread object, freed
//   once it has finished), and the log says so.
// No owner hears anything more once its session has begun to go.
class CurlSession final : public QObject
{
    Q_OBJECT
    class Worker;
    class Thread;
    struct Line;

public:
    // One transfer, shared by its owner and the session's worker.
    class Transfer
    {
    public:
        // A transfer whose easy handle the worker makes and sets up
        // (setUp()) once it has the library: nothing of libcurl is
        // touched on the owner's thread.
        Transfer() = default;
        // Takes easy, made and set up by the owner with library() (its
        // callbacks' data being this transfer, never an object of the
        // owner's thread), and fields, the header list easy sends (may be
        // nullptr): cleaned up once curl is done with them, on the worker.
        Transfer(CURL *easy, curl_slist *fields);
        virtual ~Transfer();
        Q_DISABLE_COPY_MOVE(Transfer)

        // What passes between the worker's callbacks and the owner is
        // read and written under it.
        [[nodiscard]] QMutex &lock() const { return m_lock; }
        // Under lock(): curl is done with the transfer, with result
        // (CURLE_FAILED_INIT when libcurl could not be opened).
        [[nodiscard]] bool hasEnded() const { return m_ended; }
        [[nodiscard]] CURLcode result() const { return m_result; }

    protected:
        // On the worker, for a transfer made without a handle, before it is
        // added: sets easy up (its callbacks' data being this transfer).
        // Returns the header list easy sends (nullptr for none), cleaned
        // up with it.
        virtual curl_slist *setUp(const CurlLibrary &curl, CURL *easy);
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

    // How long a session waits for its worker to end as it goes: far more
    // than closing takes (milliseconds), far less than a frozen window.
    static constexpr int endingBoundMs = 1000;

    explicit CurlSession(QObject *parent = nullptr);
    ~CurlSession() override;
    Q_DISABLE_COPY_MOVE(CurlSession)

    // The library for owners that make their transfers' handles
    // themselves, as the worker opened it; nullptr when it cannot be had.
    // Until the worker has opened it (the first session of the process,
    // just made), this waits for that, CurlLibrary::openingBoundMs at
    // most: a transfer set up by the worker (Transfer()) never needs it.
    [[nodiscard]] const CurlLibrary *library() const;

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

    // The proxy Qt's stack would take for url: HttpIdentity's, unless
    // chosen is other than the default. Asked on the owner's thread, as
    // Qt's stack asks.
    [[nodiscard]] static QNetworkProxy proxyFor(const QUrl &url, const QNetworkProxy &chosen = QNetworkProxy());
    // Has easy go through proxyFor(url, chosen), with its credentials, in a
    // tunnel for https alone; through none else, so that curl reads no
    // proxy of its own from the environment. A tunnel's CONNECT names the
    // app as its requests do. True when it goes through one.
    static bool useProxy(CURL *easy, const QUrl &url, const QNetworkProxy &chosen = QNetworkProxy());
    // Has easy trust, beyond the system's authorities (curl reads those
    // itself), what configuration trusts.
    static void trust(CURL *easy, const QSslConfiguration &configuration);

private:
    void hear(const std::shared_ptr<Transfer> &transfer);

    std::shared_ptr<Line> m_line;
    QPointer<QThread> m_thread;
    Worker *m_worker = nullptr;
    // The owners' ears, on this thread.
    QHash<const Transfer *, std::function<void()>> m_heard;
    QHash<QString, bool> m_refusedHosts;
};
