#pragma once

#include "platform/kits/map/MapTileFetch.h"

#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

class CurlSession;

// A tile asked for with libcurl over HTTP/1.1 on the session's kept-alive
// connections (TLS for https, the peer's certificate and name verified
// against the system's authorities and those Qt's default configuration
// adds; through the proxy a QTcpSocket would take, none from the
// environment). The map's one way to its tiles: curl reads past interim
// heads, and holds every framing a server may send within bounds of its
// own or these.
//
// Bounds of its own, kept as curl hands over each line of a head (curl
// itself holds no line past 100 KiB): the heads of an answer, interim ones
// included, at most maximumHeadBytes and maximumHeadLines together, at most
// maximumInterimHeads of them, each status line "HTTP/1.x NNN ..." and each
// field well formed (none folded, one length at most). Curl inflates
// nothing and reads a chunked body within bounds of its own (one it cannot
// read is malformed); another transfer coding was not asked for. What the
// connection carries for one answer (head, framing and body, as TCP counts
// what it delivered) is at most maximumCarriedBytes (over TLS,
// maximumCarriedBytesOverTls): framing without end (a chunk extension that
// never ends) costs no more. Of the body the fetch
// holds at most bufferBytes unread (and one write of curl's past it),
// pausing the transfer until it is read. A 301, 302, 303, 307 or 308 with a
// Location is followed as a new transfer, at most the request's
// maximumRedirectsAllowed() times, never from https to http nor to another
// scheme. What breaks these rules is the server's fault: the fetch ends
// refused, saying how. A reset, an answer cut short of its announced
// length or its last chunk, a certificate refused, a connection TCP gave up
// on: failed, in passing (a server's certificate refused is logged, once a
// session).
//
// Silence is TCP's to end: the fetch sets no time-out of its own. Its
// connections send TCP's keep-alive probes once nothing came for
// keepAliveIdleSeconds, then every keepAliveIntervalSeconds: a peer that
// went away (its machine restarted) answers one with a reset, and a
// connection whose peer answers nothing at all, not even the probes, is
// given up by TCP as it gives up its own unacknowledged data
// (MapTileSchedule::tcpGiveUpMs, some fifteen minutes: TCP_USER_TIMEOUT),
// never sooner, and the fetch fails. A congested link drops probes as it
// drops data; TCP's own patience is the least that is honest. A connection
// refused, reset or never made (TCP's own handshake retries) is told
// likewise, as it comes.
//
// Curl reads on the session's worker, and these rules are kept there, as
// each line comes, by the transfer's own state alone; the fetch tells of
// the connection, the head, the bytes and the end on its own thread, once
// for all that came meanwhile, however many pieces curl handed it in.
class MapTileCurlFetch final : public MapTileFetch
{
    Q_OBJECT
public:
    static constexpr qint64 maximumHeadBytes = 16 * 1024;
    static constexpr int maximumHeadLines = 100;
    static constexpr int maximumInterimHeads = 4;
    // A tile at its largest (MapTileDecoder::maximumTileBytes) in one-byte
    // chunks, six bytes for each, and its head; over TLS five times that,
    // as each chunk may come in a record of its own, which adds up to 29
    // bytes (TLS 1.2 with AES-GCM; 22 with 1.3).
    static constexpr qint64 maximumCarriedBytes = 16 * 1024 * 1024;
    static constexpr qint64 maximumCarriedBytesOverTls = 5 * maximumCarriedBytes;
    static constexpr int keepAliveIdleSeconds = 15;
    static constexpr int keepAliveIntervalSeconds = 15;

    MapTileCurlFetch(const QNetworkRequest &request, qint64 bufferBytes, CurlSession *session,
                     QObject *parent = nullptr);
    ~MapTileCurlFetch() override;
    Q_DISABLE_COPY_MOVE(MapTileCurlFetch)

    [[nodiscard]] int status() const override { return m_told ? m_status : 0; }
    [[nodiscard]] qint64 announcedLength() const override { return m_told ? m_length : -1; }
    [[nodiscard]] QByteArray header(const QByteArray &name) const override;
    [[nodiscard]] qint64 carriedBytes() const override { return m_carried; }
    [[nodiscard]] qint64 retransmissionTimeoutMs() const override { return m_rtoMs; }
    [[nodiscard]] qint64 bytesAvailable() const override { return m_body.size(); }
    [[nodiscard]] QByteArray read(qint64 most) override;

private:
    // The transfer of one request, on the session's worker: the head read
    // there by this fetch's rules, the body handed over, the verdict.
    class Transfer;
    // Curl made a socket for a transfer (its data).
    static int socketMade(void *transfer, curl_socket_t socket, curlsocktype purpose);

    void start(const QUrl &url);
    void stop();
    // Takes what the transfer handed over: the head, the bytes, the end.
    void heard();
    void transferDone(CURLcode result);
    void end(End end, const QString &refusal = {});

    QNetworkRequest m_request;
    qint64 m_bufferBytes;
    QPointer<CurlSession> m_session;
    std::shared_ptr<Transfer> m_transfer;
    QUrl m_url;
    int m_redirects = 0;
    bool m_done = false;

    // The final head, once handed over.
    int m_status = 0;
    bool m_told = false;
    QList<QPair<QByteArray, QByteArray>> m_fields;
    qint64 m_length = -1;

    // Of the transfers before this one (redirects followed).
    qint64 m_carriedBefore = 0;
    qint64 m_carried = 0;
    bool m_connected = false;
    qint64 m_rtoMs = -1;

    QByteArray m_body;  // came, unread
};
