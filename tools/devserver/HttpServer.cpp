#include "HttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Per-connection parse state, kept on the socket itself.
constexpr const char *BufferProperty = "zuvelBuffer";

constexpr int IdleTimeoutMs = 30000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && !QByteArray("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

} // namespace

HttpServer::HttpServer(Handler handler, RefusalBuilder refusal, QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_handler(std::move(handler))
    , m_refusal(std::move(refusal))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 HttpServer::port() const
{
    return m_server->serverPort();
}

QString HttpServer::errorString() const
{
    return m_server->errorString();
}

void HttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(IdleTimeoutMs);
        connect(idle, &QTimer::timeout, socket, &QTcpSocket::disconnectFromHost);
        idle->start();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, idle] {
            idle->start();
            onReadyRead(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void HttpServer::onReadyRead(QTcpSocket *socket)
{
    if (socket->property("zuvelClosing").toBool()) {
        // A refused body is read and dropped so that closing does not reset
        // the connection before the client has read the refusal.
        qint64 remaining = socket->property("zuvelDiscard").toLongLong() - socket->readAll().size();
        socket->setProperty("zuvelDiscard", remaining);
        if (remaining <= 0)
            socket->disconnectFromHost();
        return;
    }
    QByteArray buffer = socket->property(BufferProperty).toByteArray();
    buffer += socket->readAll();

    // Several requests may arrive back to back on one connection.
    while (!buffer.isEmpty()) {
        // Until this request's line is read, a refusal is logged without a
        // method and path, not with those of the connection's last request.
        socket->setProperty("zuvelMethod", QByteArray("-"));
        socket->setProperty("zuvelPath", QByteArray("-"));
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            socket->setProperty(BufferProperty, buffer);
            if (buffer.size() > MaxHeadBytes)
                refuse(socket, 431, QStringLiteral("The request head is too large"));
            return;
        }
        if (headEnd > MaxHeadBytes) {
            refuse(socket, 431, QStringLiteral("The request head is too large"));
            return;
        }

        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !isToken(requestLine.at(0)) || !requestLine.at(2).startsWith("HTTP/1.")) {
            refuse(socket, 400, QStringLiteral("Malformed request line"));
            return;
        }

        HttpRequest request;
        request.method = requestLine.at(0);
        const bool http10 = requestLine.at(2) == "HTTP/1.0";
        QByteArray target = requestLine.at(1);
        if (target.startsWith("http://") || target.startsWith("https://")) {
            const qsizetype authorityStart = target.indexOf("//") + 2;
            const qsizetype pathStart = target.indexOf('/', authorityStart);
            target = pathStart < 0 ? QByteArray("/") : target.mid(pathStart);
        }
        if (!target.startsWith('/')) {
            refuse(socket, 400, QStringLiteral("Malformed request target"));
            return;
        }
        const qsizetype queryStart = target.indexOf('?');
        request.rawPath = queryStart < 0 ? target : target.left(queryStart);
        // For the log line of a request refused further down.
        socket->setProperty("zuvelMethod", request.method);
        socket->setProperty("zuvelPath", request.rawPath);
        if (queryStart >= 0)
            request.query.setQuery(QString::fromUtf8(target.mid(queryStart + 1)));

        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (line.isEmpty())
                continue;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || !isToken(line.left(colon))) {
                refuse(socket, 400, QStringLiteral("Malformed header line"));
                return;
            }
            const QByteArray name = line.left(colon).toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (request.headers.contains(name) && name == "content-length" && request.headers.value(name) != value) {
                refuse(socket, 400, QStringLiteral("Conflicting Content-Length headers"));
                return;
            }
            request.headers.insert(name, value);
        }

        if (request.headers.contains("transfer-encoding")) {
            refuse(socket, 411, QStringLiteral("Send the body with a Content-Length"));
            return;
        }
        qint64 length = 0;
        if (request.headers.contains("content-length")) {
            bool ok = false;
            const QByteArray text = request.headers.value("content-length");
            length = text.toLongLong(&ok);
            if (!ok || length < 0 || text.startsWith('+') || text.startsWith('-')) {
                refuse(socket, 400, QStringLiteral("Malformed Content-Length"));
                return;
            }
        }
        if (length > MaxBodyBytes) {
            const qint64 received = buffer.size() - (headEnd + 4);
            refuse(socket, 413, QStringLiteral("The request body is larger than %1 bytes").arg(MaxBodyBytes),
                   length <= MaxDrainBytes ? length - received : 0);
            return;
        }
        const qsizetype bodyStart = headEnd + 4;
        if (buffer.size() - bodyStart < length) {
            socket->setProperty(BufferProperty, buffer);
            return; // wait for the rest of the body
        }
        request.body = buffer.mid(bodyStart, length);
        buffer.remove(0, bodyStart + length);

        const QByteArray connection = request.header("connection").toLower();
        const bool keepAlive = http10 ? connection.contains("keep-alive") : !connection.contains("close");

        HttpResponse response = m_handler(request);
        emit answered(request.method, request.rawPath, response.status);
        write(socket, response, keepAlive);
        if (!keepAlive) {
            socket->setProperty("zuvelClosing", true);
            socket->disconnectFromHost();
            return;
        }
    }
    socket->setProperty(BufferProperty, QByteArray());
}

void HttpServer::refuse(QTcpSocket *socket, int status, const QString &reason, qint64 drainBytes)
{
    // The stream cannot be trusted after a refused head: answer, then close
    // once the announced body (if any, and not absurdly large) has been dropped.
    socket->setProperty(BufferProperty, QByteArray());
    socket->setProperty("zuvelClosing", true);
    socket->setProperty("zuvelDiscard", drainBytes);
    emit answered(socket->property("zuvelMethod").toByteArray(), socket->property("zuvelPath").toByteArray(), status);
    write(socket, m_refusal(status, reason), false);
    if (drainBytes <= 0)
        socket->disconnectFromHost();
}

void HttpServer::write(QTcpSocket *socket, const HttpResponse &response, bool keepAlive)
{
    QByteArray out;
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += response.body;
    socket->write(out);
}
