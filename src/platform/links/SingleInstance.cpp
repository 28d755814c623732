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
#include <utility>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLinks, "zuvel.platform.links")

namespace {

constexpr char ack = '\x06';
constexpr char refusal = '\x15';
constexpr int peerTimeoutMs = 5000;
constexpr int probeTimeoutMs = 1000;
// Between looks for the turn: a start waits for another for a moment (its
// look) or for an app's last saves, never for long.
constexpr int turnPollMs = 10;

// True when no app listens on the socket: it does not exist, or it is a
// file a crashed app left behind.
bool isNobodyThere(QLocalSocket::LocalSocketError error)
{
    return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
}

// Whether an app answers on the socket, busy or not.
bool someoneAnswers(const QString &serverName, int timeoutMs)
{
    QLocalSocket probe;
    probe.connectToServer(serverName);
    return probe.waitForConnected(timeoutMs) || !isNobodyThere(probe.error());
}

// Whose turn it is to look, listen and be the app: an advisory lock on a
// file next to the socket. The system lets go of it when its process
// ends, however it ends, so no stale lock is ever left; nothing is
// written, so taking it waits for no disk (a lock file written and synced
// on every start cost a start tens of milliseconds on a busy disk). Not
// inherited by the programs the app starts.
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

    // Takes the turn unless another has it; false then, or when the file
    // cannot be opened or locked (error() says why).
    bool take()
    {
        if (m_fd < 0)
            return false;
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                m_error = errno;
            return false;
        }
        return true;
    }

    // The system's error that kept the turn from being taken; 0 when
    // another holds it.
    [[nodiscard]] int error() const { return m_error; }

    // The open file, its lock with it, for the one that keeps the turn.
    [[nodiscard]] int keep() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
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

SingleInstance::~SingleInstance()
{
    release();
}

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
    if (!socket.waitForBytesWritten(timeoutMs) && socket.state() == QLocalSocket::ConnectedState)
        return HandOver::NoAnswer;
    // The running instance answers once it has the whole message.
    while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState) {
        if (!socket.waitForReadyRead(timeoutMs) && socket.state() == QLocalSocket::ConnectedState)
            return HandOver::NoAnswer;
    }
    if (socket.bytesAvailable() < 1)
        return HandOver::Closed;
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
    case HandOver::Closed:
        return QStringLiteral("the running app is quitting");
    }
    return {};
}

SingleInstance::Listen SingleInstance::listen(int waitMs)
{
    if (m_server && m_server->isListening())
        return Listen::Listening;

    if (m_turn < 0) {
        const QString lockPath = socketPath() + QStringLiteral(".lock");
        Turn turn(lockPath);
        QElapsedTimer waited;
        waited.start();
        while (!turn.take()) {
            if (turn.error()) {
                // A folder in its place, another owner's file: no start
                // can take turns, whether or not an app runs.
                m_error = QStringLiteral("cannot use the lock file %1 (%2)").arg(lockPath, qt_error_string(turn.error()));
                return Listen::LockUnavailable;
            }
            // The turn of an app that answers, or of a start that has
            // just become the app: it is the one to hand over to.
            if (someoneAnswers(m_serverName, probeTimeoutMs))
                return Listen::HeldByRunningApp;
            // Nobody answers: an app quitting, saving for the last time,
            // or another start looking.
            if (waited.elapsed() >= waitMs)
                return Listen::StillQuitting;
            QThread::msleep(turnPollMs);
        }
        // Listening replaces whatever socket file is in the way, so first
        // ask: only a socket nobody answers on is a crashed app's
        // leftover. An app that holds it, busy or not, keeps it.
        if (someoneAnswers(m_serverName, probeTimeoutMs))
            return Listen::HeldByRunningApp;
        // Kept for as long as this app runs, listening or not: no other
        // becomes the app meanwhile.
        m_turn = turn.keep();
    }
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

void SingleInstance::stopListening()
{
    // The socket file goes with the server, and so do the connections it
    // had not handed over yet.
    delete m_server.data();
    // Those taken but not answered: their starts hear the connection close
    // without a word, and wait for the turn.
    const QList<QLocalSocket *> peers = findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly);
    for (QLocalSocket *peer : peers)
        peer->abort();
}

void SingleInstance::release()
{
    stopListening();
    if (m_turn >= 0) {
        ::close(m_turn);
        m_turn = -1;
    }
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
