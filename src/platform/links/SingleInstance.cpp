#include "platform/links/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

#include <memory>

Q_LOGGING_CATEGORY(lcLinks, "zuvel.platform.links")

namespace {
constexpr char ack = '\x06';
constexpr int peerTimeoutMs = 5000;
}

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(serverName)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameFor(const QString &sessionKey)
{
    // Hashed: the key may hold a user's paths, the socket name is public.
    const QByteArray hash = QCryptographicHash::hash(sessionKey.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("zuvel-") + QString::fromLatin1(hash);
}

bool SingleInstance::sendToRunningInstance(const LaunchRequest &request, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(request.toMessage() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running instance answers once it has the whole message.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.read(1) == QByteArray(1, ack);
}

bool SingleInstance::listen()
{
    if (m_server && m_server->isListening())
        return true;
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError) {
            qCWarning(lcLinks) << "cannot listen for links:" << server->errorString();
            delete server;
            return false;
        }
        // Nobody answered before we got here, so the socket is a leftover.
        QLocalServer::removeServer(m_serverName);
        if (!server->listen(m_serverName)) {
            qCWarning(lcLinks) << "cannot listen for links:" << server->errorString();
            delete server;
            return false;
        }
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        deadline->start(peerTimeoutMs);
        connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, deadline] {
            buffer->append(socket->readAll());
            if (buffer->size() > maxMessageSize) {
                qCWarning(lcLinks) << "message from another instance is too long; dropped";
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0)
                return;
            deadline->stop();
            const std::optional<LaunchRequest> request = LaunchRequest::fromMessage(buffer->left(end));
            socket->write(QByteArray(1, ack));
            socket->flush();
            socket->disconnectFromServer();
            if (!request) {
                qCWarning(lcLinks) << "message from another instance is not understood; dropped";
                return;
            }
            emit requestReceived(*request);
        });
    }
}
