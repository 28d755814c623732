#include "platform/links/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLinks, "zuvel.platform.links")

namespace {

constexpr char ack = '\x06';
constexpr char refusal = '\x15';
constexpr int peerTimeoutMs = 5000;
constexpr int probeTimeoutMs = 1000;
constexpr int lockTimeoutMs = 3000;

// True when no app listens on the socket: it does not exist, or it is a
// file a crashed app left behind.
bool isNobodyThere(QLocalSocket::LocalSocketError error)
{
    return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
}

// Whose turn it is to look and listen: an advisory lock on a file next to
// the socket, held while one start looks. The system lets go of it when a
// start ends, however it ends, so no stale lock is ever left; nothing is
// written, so taking it waits for no disk (a lock file written and synced
// on every start cost a start tens of milliseconds on a busy disk).
class Turn
{
public:
    explicit Turn(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
        , m_error(m_fd < 0 ? errno : 0)
    {
    }
    ~Turn()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(Turn)

    // False when the file cannot be opened or locked (error() says why), or
    // another start kept its turn for longer than timeoutMs.
    bool take(int timeoutMs)
    {
        if (m_fd < 0)
            return false;
        QElapsedTimer clock;
        clock.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_error = errno;
                return false;
            }
            if (clock.elapsed() >= timeoutMs)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    // The system's error that kept the turn from being taken; 0 when
    // another start held it.
    [[nodiscard]] int error() const { return m_error; }

private:
    const int m_fd;
    int m_error;
};

// Answers the peer and lets the connection go once the answer is out.
void answer(QLocalSocket *socket, char reply)
{
    QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
    socket->write(QByteArray(1, reply));
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace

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

SingleInstance::HandOver SingleInstance::sendToRunningInstance(const LaunchRequest &request, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return isNobodyThere(socket.error()) ? HandOver::NoRunningApp : HandOver::NoAnswer;

    const QByteArray message = request.toMessage() + '\n';
    if (message.size() > maxMessageSize) {
        socket.abort();
        return HandOver::TooLarge;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return HandOver::NoAnswer;
    // The running instance answers once it has the whole message.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return socket.state() == QLocalSocket::UnconnectedState ? HandOver::Refused : HandOver::NoAnswer;
    }
    return socket.read(1) == QByteArray(1, ack) ? HandOver::Delivered : HandOver::Refused;
}

QString SingleInstance::describe(HandOver outcome)
{
    switch (outcome) {
    case HandOver::Delivered:
        return QStringLiteral("handed over to the running app");
    case HandOver::NoRunningApp:
        return QStringLiteral("no running app to hand over to");
    case HandOver::TooLarge:
        return QStringLiteral("the request is longer than the running app accepts (%1 bytes)").arg(maxMessageSize);
    case HandOver::Refused:
        return QStringLiteral("the running app could not read the request");
    case HandOver::NoAnswer:
        return QStringLiteral("the running app did not answer");
    }
    return {};
}

SingleInstance::Listen SingleInstance::listen()
{
    if (m_server && m_server->isListening())
        return Listen::Listening;

    // Two starts at once look and listen one after the other. One that
    // cannot get its turn leaves the socket to the other.
    const QString lockPath = socketPath() + QStringLiteral(".lock");
    Turn turn(lockPath);
    if (!turn.take(lockTimeoutMs)) {
        if (!turn.error())
            return Listen::HeldByRunningApp;
        // A folder in its place, another owner's file: no start can take
        // turns, whether or not an app runs.
        m_error = QStringLiteral("cannot use the lock file %1 (%2)").arg(lockPath, qt_error_string(turn.error()));
        return Listen::LockUnavailable;
    }

    // Listening replaces whatever socket file is in the way, so first ask:
    // only a socket nobody answers on is a crashed app's leftover. An app
    // that holds it, busy or not, keeps it.
    QLocalSocket probe;
    probe.connectToServer(m_serverName);
    if (probe.waitForConnected(probeTimeoutMs) || !isNobodyThere(probe.error()))
        return Listen::HeldByRunningApp;
    QLocalServer::removeServer(m_serverName);

    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        qCWarning(lcLinks) << "cannot listen for links:" << server->errorString();
        return Listen::Failed;
    }
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Listen::Listening;
}

QString SingleInstance::socketPath() const
{
    // Where QLocalServer puts a socket given by name only.
    return QDir::isAbsolutePath(m_serverName) ? m_serverName : QDir::temp().filePath(m_serverName);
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
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0 ? buffer->size() > maxMessageSize : end + 1 > maxMessageSize) {
                qCWarning(lcLinks) << "message from another instance is too long; refused";
                deadline->stop();
                answer(socket, refusal);
                return;
            }
            if (end < 0)
                return;
            deadline->stop();
            const std::optional<LaunchRequest> request = LaunchRequest::fromMessage(buffer->left(end));
            if (!request) {
                qCWarning(lcLinks) << "message from another instance is not understood; refused";
                answer(socket, refusal);
                return;
            }
            answer(socket, ack);
            emit requestReceived(*request);
        });
    }
}
