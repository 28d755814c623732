#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QNetworkReply>
#include <QPointer>

#include <curl/curl.h>

#include <memory>

class CurlSession;
class QNetworkAccessManager;

// One HTTP/1.1 exchange on a connection of its own, for a request that must
// reach the server at most once (NetworkAccess::oneShot): the request
// written once, its answer read to the end of its body, the connection
// closed. Qt's own HTTP stack keeps the head of a 401 (and 407) to itself
// until the body after it has come whole, to look for a login challenge
// there; when the connection is lost in that body, the reply never learns
// the status at all. Here every final head is told as it comes
// (metaDataChanged, the status attribute), whatever becomes of the body
// after it, so a refusal cut short is still a refusal.
//
// Libcurl speaks the HTTP (on the manager's CurlSession, on its worker,
// which also sets the transfer up from what the reply read of the request
// on its own thread): the connection, the request, the heads and their
// bounds, the body's framing, TLS, the proxy; however a server frames its
// answer, the reply's thread only hears of what came, once for all that
// came meanwhile. Curl never sends the request twice: its connection is
// fresh and never reused, nothing is retried, no redirect followed, no
// "Expect: 100-continue" sent unless asked for. This reply tells what curl
// hands it as Qt's replies do.
//
// What of the request went (uploadProgress, requestSent, encrypted) is
// what the system took, as it took it: curl tells that only to a debug
// function (CURLOPT_DEBUGFUNCTION, its HEADER_OUT and DATA_OUT parts, each
// called as a send returns), and calls one only when verbose
// (CURLOPT_VERBOSE). No other callback tells it: a progress function is
// called when curl sees fit, with the body's count alone; a read function,
// before the bytes go. So the transfer is verbose, and the text curl
// formats for its debug function besides (a line for each step of the
// connection and of a TLS handshake) is dropped there.
//
// What it does as Qt's replies do: the request's raw headers, "Host" and
// the cookies of the manager's jar; the answer's headers and cookies kept;
// interim heads (1xx) passed over; a body framed by its length, in chunks
// or by the close; plain or TLS (the request's SSL configuration's
// authorities trusted besides the system's, its errors never ignored); the
// app's identity (HttpIdentity: its header fields, its proxy, a tunnel for
// https alone). Progress as the bytes go (uploadProgress as the
// system takes them, requestSent once all have gone) and come
// (downloadProgress); errors with Qt's codes: refused, host not found,
// closed or reset before the answer ended (RemoteHostClosedError, the
// status kept when its head came), cancelled (abort), TLS, an answer that
// is not HTTP (ProtocolFailure). It follows no redirect: a 307 or 308,
// which would send the body again, fails with ContentReSendError as Qt's
// stack does for a body it cannot read twice; any other stands as the
// answer. Where libcurl cannot be loaded (CurlLibrary), it fails before
// anything left, as a request that could not connect (UnknownNetworkError).
class OneShotHttpReply final : public QNetworkReply
{
    Q_OBJECT
public:
    // Starts once control returns to the event loop, so that the caller
    // connects to it first. The manager's cookie jar is read and fed.
    OneShotHttpReply(QNetworkAccessManager *manager, const QNetworkRequest &request, const QByteArray &verb,
                     QByteArray body, QObject *parent = nullptr);
    ~OneShotHttpReply() override;
    Q_DISABLE_COPY_MOVE(OneShotHttpReply)

    void abort() override;
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    // The exchange on the session's worker: the head read there and kept
    // within its bounds, the body, what of the request went, the verdict.
    class Transfer;

    void start();
    [[nodiscard]] QByteArrayList requestFields() const;
    // Takes what the transfer handed over: what went, the head, the body,
    // the end, told in that order.
    void heard();
    void headEnded(int status, const QByteArray &reason, const QList<QPair<QByteArray, QByteArray>> &headers);
    void transferDone(CURLcode result);
    void end(NetworkError code, const QString &text);
    void release();

    QPointer<QNetworkAccessManager> m_manager;
    QByteArray m_verb;
    QByteArray m_body;
    QPointer<CurlSession> m_session;
    std::shared_ptr<Transfer> m_transfer;
    qint64 m_bodyWent = 0;          // of the body, taken by the system
    bool m_requestSent = false;
    bool m_encrypted = false;

    bool m_told = false;            // the final head came
    bool m_chunked = false;         // its body comes in chunks
    qint64 m_length = -1;           // the body's announced length, -1 when none
    qint64 m_received = 0;          // of the body
    QByteArray m_buffer;            // the body, not yet read by the caller
    bool m_finished = false;
};
