#pragma once

#include <QHostAddress>
#include <QObject>
#include <functional>

#include "HttpTypes.h"

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on QTcpServer: request line, headers, a body with
// Content-Length (no chunked bodies), keep-alive. Limits on the head and the
// body are enforced before anything is buffered beyond them, so an oversized
// or malformed request is refused without reaching the handler.
class HttpServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpServer)

public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    // Called for requests refused before the handler: status and a short reason.
    using RefusalBuilder = std::function<HttpResponse(int status, const QString &reason)>;

    static constexpr qsizetype MaxHeadBytes = 16 * 1024;
    static constexpr qsizetype MaxBodyBytes = 64 * 1024;
    static constexpr qint64 MaxDrainBytes = 16 * 1024 * 1024;

    HttpServer(Handler handler, RefusalBuilder refusal, QObject *parent = nullptr);
    ~HttpServer() override;

    [[nodiscard]] bool listen(const QHostAddress &address, quint16 port);
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString errorString() const;

signals:
    // Emitted once per answered request, for the request log.
    void answered(const QByteArray &method, const QByteArray &rawPath, int status);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void refuse(QTcpSocket *socket, int status, const QString &reason, qint64 drainBytes = 0);
    void write(QTcpSocket *socket, const HttpResponse &response, bool keepAlive);

    QTcpServer *m_server = nullptr;
    Handler m_handler;
    RefusalBuilder m_refusal;
};
