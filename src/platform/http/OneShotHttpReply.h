#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>

class QAbstractSocket;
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
// What it does as Qt's replies do: the request's raw headers, "Host" and
// the cookies of the manager's jar; the answer's headers and cookies kept;
// interim heads (1xx) passed over; a body framed by its length, in chunks
// or by the close; plain or TLS (the request's SSL configuration, its
// errors never ignored); the application's proxy. Progress as the bytes go
// (uploadProgress as the system takes them, requestSent once all have
// gone) and come (downloadProgress); errors with Qt's codes: refused, host
// not found, closed or reset before the answer ended (RemoteHostClosedError,
// the status kept when its head came), cancelled (abort), TLS, an answer
// that is not HTTP (ProtocolFailure). It follows no redirect: a 307 or 308,
// which would send the body again, fails with ContentReSendError as Qt's
// stack does for a body it cannot read twice; any other stands as the
// answer.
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
    enum class Reading { StatusLine, Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    void start();
    void sendRequest();
    void writeMore();
    void bytesWritten(qint64 bytes);
    void readAnswer();
    [[nodiscard]] bool readStatusLine(const QByteArray &line);
    [[nodiscard]] bool headArrived();
    void takeBody(const QByteArray &bytes);
    void connectionEnded();
    void socketFailed();
    void finishAnswer();
    void fail(NetworkError code, const QString &text);
    void end(NetworkError code, const QString &text);
    [[nodiscard]] QByteArray requestHead() const;

    QPointer<QNetworkAccessManager> m_manager;
    QByteArray m_verb;
    QByteArray m_body;
    QAbstractSocket *m_socket = nullptr;
    QByteArray m_head;              // the request's head, until it is written
    qint64 m_headBytes = 0;
    qint64 m_bodyQueued = 0;        // of m_body, handed to the socket
    qint64 m_written = 0;           // of head and body, taken by the system
    bool m_requestSent = false;

    Reading m_reading = Reading::StatusLine;
    QByteArray m_input;             // read from the socket, not yet parsed
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_headSize = 0;
    qint64 m_length = -1;           // the body's announced length, -1 when none
    qint64 m_chunkLeft = 0;
    qint64 m_received = 0;          // of the body
    QByteArray m_buffer;            // the body, not yet read by the caller
    bool m_finished = false;
};
