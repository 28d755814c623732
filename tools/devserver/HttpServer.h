#pragma once

#include <QHostAddress>
#include <QObject>
#include <functional>

#include "HttpTypes.h"

class HttpConnection;
class HttpListener;

// A small HTTP/1.1 server: request line, headers, a body with Content-Length
// (no chunked bodies), keep-alive and pipelining. Limits on the head and the
// body are enforced before anything is buffered beyond them, so an oversized
// or malformed request is refused without reaching the handler.
//
// The handler may answer at once or later (after work on another thread).
// Requests on one connection are handed on one at a time, so they take effect
// in the order sent and their answers go out in that order; other
// connections go ahead meanwhile. No client can hold the server:
// a request must arrive whole within a time limit however its bytes trickle
// in, a connection that waits for nothing is closed after an idle time, a
// connection is not read while too many of its answers are unsent, and
// connections beyond a cap are answered 503 and closed. Out of descriptors,
// waiting connections are left waiting until some close, without spinning.
// A client that half-closes after its requests still gets their answers.
class HttpServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpServer)

public:
    // Gets each request with where to send its answer.
    using Handler = std::function<void(const HttpRequest &, HttpResponder)>;
    // Called for requests refused before the handler: status and a short reason.
    using RefusalBuilder = std::function<HttpResponse(int status, const QString &reason)>;

    struct Limits
    {
        int requestTimeoutMs = 10000; // to receive one request's head and body
        int idleTimeoutMs = 30000;    // with no request begun, or with answers the client does not read
        int maxConnections = 256;
    };

    static constexpr qsizetype MaxHeadBytes = 16 * 1024;
    static constexpr qsizetype MaxBodyBytes = 64 * 1024;
    // After a last answer, so much of what the client still sends is read and
    // dropped before closing, so that the close does not reset the connection
    // before the client has read that answer.
    static constexpr qint64 MaxDrainBytes = 16 * 1024 * 1024;
    static constexpr int DrainTimeoutMs = 2000;
    // A connection is not read while this many of its answers, or this many
    // bytes of them, are unsent: pipelining cannot make the server hold more.
    static constexpr int MaxUnsentAnswers = 32;
    static constexpr qsizetype MaxUnsentBytes = 256 * 1024;

    HttpServer(Handler handler, RefusalBuilder refusal, Limits limits, QObject *parent = nullptr);
    ~HttpServer() override;

    [[nodiscard]] bool listen(const QHostAddress &address, quint16 port);
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString errorString() const;

signals:
    // Emitted once per answered request, for the request log.
    void answered(const QByteArray &method, const QByteArray &rawPath, int status);

private:
    friend class HttpConnection;

    void onIncoming(qintptr descriptor);

    HttpListener *m_listener = nullptr;
    Handler m_handler;
    RefusalBuilder m_refusal;
    Limits m_limits;
    int m_connections = 0; // served ones; refused ones are not counted
};
