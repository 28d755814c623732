#pragma once

#include <QHash>
#include <QNetworkProxy>
#include <QObject>
#include <QTimer>

#include <curl/curl.h>

#include <functional>
#include <utility>

class QSocketNotifier;
class QSslConfiguration;
class QUrl;

struct CurlLibrary;

// One libcurl multi handle driven from Qt's event loop: curl's sockets are
// watched by QSocketNotifiers, its timer is a QTimer. Its transfers share
// its connections, kept alive between them, unless a transfer forbids it.
// Made, it opens libcurl (CurlLibrary) if no session did before; where
// libcurl cannot be opened, library() is nullptr and nothing may be added.
class CurlSession final : public QObject
{
    Q_OBJECT
public:
    // With curl's result, once a transfer ends.
    using Done = std::function<void(CURLcode)>;

    explicit CurlSession(QObject *parent = nullptr);
    ~CurlSession() override;
    Q_DISABLE_COPY_MOVE(CurlSession)

    // The library its transfers are made with; nullptr when it cannot be had.
    [[nodiscard]] const CurlLibrary *library() const { return m_curl; }

    void add(CURL *easy, Done done);
    // Removes a transfer, ended or not: its done is never called.
    void remove(CURL *easy);
    // A paused transfer goes on, from the next turn of the event loop.
    void resume(CURL *easy);
    // True the first time a certificate of host is refused: it is told
    // once, not for each of its tiles.
    [[nodiscard]] bool firstRefusalOf(const QString &host) { return !std::exchange(m_refusedHosts[host], true); }

    // Has easy go through the proxy Qt's stack would take for url (the
    // application's, HttpIdentity's, unless chosen is other than the
    // default), with its credentials, in a tunnel for https alone; through
    // none else, so that curl reads no proxy of its own from the
    // environment. A tunnel's CONNECT names the app as its requests do.
    // True when it goes through one.
    static bool useProxy(CURL *easy, const QUrl &url, const QNetworkProxy &chosen = QNetworkProxy());
    // Has easy trust, beyond the system's authorities (curl reads those
    // itself), what configuration trusts.
    static void trust(CURL *easy, const QSslConfiguration &configuration);

private:
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int socketChanged(CURL *easy, curl_socket_t socket, int what, void *session, void *);
    static int timerChanged(CURLM *multi, long milliseconds, void *session);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void collect();

    const CurlLibrary *m_curl = nullptr;
    CURLM *m_multi = nullptr;
    QTimer m_timer;
    QHash<curl_socket_t, Watch> m_watches;
    QHash<CURL *, Done> m_transfers;
    QHash<QString, bool> m_refusedHosts;
};
