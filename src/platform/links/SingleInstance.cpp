#include "platform/links/SingleInstance.h"

#include "platform/foundation/PrivateDirectory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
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
// The longest note of where the app listens: a socket's path fits a socket
// address with its terminating zero, and the note ends its line.
constexpr qsizetype maxRecordSize = qsizetype(sizeof(sockaddr_un::sun_path));

// True when no app listens on the socket: it does not exist, or it is a
// file a crashed app left behind.
bool isNobodyThere(QLocalSocket::LocalSocketError error)
{
    return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
}

// Only a socket of this user's is handed a link, wherever a note says the
// app listens.
bool isUsersSocket(const QString &path)
{
    struct stat info = {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode)
           && info.st_uid == ::geteuid();
}

// Whether an app answers on the socket, busy or not.
bool someoneAnswers(const QString &socket, int timeoutMs)
{
    if (!isUsersSocket(socket))
        return false;
    QLocalSocket probe;
    probe.connectToServer(socket);
    return probe.waitForConnected(timeoutMs) || !isNobodyThere(probe.error());
}

int retryingLock(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Where the app that holds the turn listens, as it noted it in the lock
// file.
struct Record
{
    enum class Kind {
        None,    // nothing noted: the app is starting or quitting, or had no room to write
        NoLinks, // it listens nowhere
        Socket,
    };
    Kind kind = Kind::None;
    QString socket;
};

// The note is one line: the absolute path of the app's socket, or nothing
// when it listens nowhere. Anything else (a line half written, longer than
// a socket's address, more than one) is no note.
Record readRecord(int fd)
{
    char text[maxRecordSize + 1];
    ssize_t size = 0;
    do {
        size = ::pread(fd, text, sizeof text, 0);
    } while (size < 0 && errno == EINTR);
    if (size <= 0 || size > maxRecordSize || text[size - 1] != '\n')
        return {};
    const size_t length = size_t(size - 1);
    if (length == 0)
        return {Record::Kind::NoLinks, {}};
    if (text[0] != '/' || std::memchr(text, '\n', length) || std::memchr(text, '\0', length))
        return {};
    return {Record::Kind::Socket, QFile::decodeName(QByteArray(text, qsizetype(length)))};
}

// A file the app may take its turn on: a regular file of this user's.
bool isUsersFile(int fd)
{
    struct stat info = {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// Opened without following a link in its place, nor waiting on a pipe.
constexpr int lockOpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The note of a start that does not hold the turn.
Record recordIn(const QString &lockPath)
{
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | lockOpenFlags);
    if (fd < 0)
        return {};
    const Record record = isUsersFile(fd) ? readRecord(fd) : Record();
    ::close(fd);
    return record;
}

// Errors that keep a file from being made in a folder, though nothing is in
// its place: a full disk or quota, a read-only folder.
bool isNoRoomForAFile(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES || error == EPERM;
}

} // namespace

// Whose turn it is to look, listen and be the app of one set of stores: an
// advisory lock on a file in their folder. The system lets go of it when its
// process ends, however it ends, so no stale lock is ever left; taking it
// writes nothing, so it waits for no disk. Not inherited by the programs the
// app starts. The one that has the turn notes in the file where it listens.
//
// Where the file cannot be made (a full disk, a read-only folder), nobody
// has it open: the folder itself is locked instead, and whoever takes the
// turn on the file locks the folder too, so a start of either kind finds
// the other.
class StoresTurn
{
public:
    explicit StoresTurn(const QString &folder)
        : m_lockPath(folder + u'/' + QLatin1String(SingleInstance::lockFileName))
    {
        if (folder.isEmpty()) {
            m_problem = QStringLiteral("there is no folder for the app's data");
            return;
        }
        // Made as the stores' folders are, should the stores not be there yet.
        PrivateDirectory::create(folder);
        m_folder = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_folder < 0) {
            m_problem = cannotUse(errno);
            return;
        }
        m_file = ::openat(m_folder, SingleInstance::lockFileName, O_RDWR | O_CREAT | lockOpenFlags, 0600);
        if (m_file < 0) {
            const int error = errno;
            struct stat there = {};
            const bool exists = ::fstatat(m_folder, SingleInstance::lockFileName, &there, AT_SYMLINK_NOFOLLOW) == 0;
            if (exists && S_ISLNK(there.st_mode))
                m_problem = QStringLiteral("the lock file %1 is a symbolic link, which the app does not follow")
                                .arg(m_lockPath);
            else if (exists || !isNoRoomForAFile(error))
                m_problem = cannotUse(error);
            else
                m_noFileError = error;
            return;
        }
        if (!isUsersFile(m_file)) {
            m_problem = QStringLiteral("the lock file %1 is not a file of this user's").arg(m_lockPath);
            ::close(std::exchange(m_file, -1));
        }
    }
    ~StoresTurn()
    {
        for (const int fd : {m_file, m_folder}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    Q_DISABLE_COPY_MOVE(StoresTurn)

    // Takes the turn unless another has it; false then, or when it cannot
    // be taken (problem() says why).
    bool take()
    {
        if (!m_problem.isEmpty())
            return false;
        if (m_file >= 0) {
            if (const int error = retryingLock(m_file)) {
                if (error != EWOULDBLOCK)
                    m_problem = cannotUse(error);
                return false;
            }
        }
        if (const int error = retryingLock(m_folder)) {
            if (error == EWOULDBLOCK) {
                // Another app has the folder: with the file in hand, one
                // that could not make it.
                if (m_file >= 0)
                    ::flock(m_file, LOCK_UN);
                return false;
            }
            // A folder the system cannot lock (on some network file
            // systems) is needed only where the file could not be made.
            if (m_file < 0) {
                m_problem = cannotUse(m_noFileError);
                return false;
            }
        }
        return true;
    }

    // Why the turn cannot be taken, whether or not an app runs; "" when it
    // can.
    [[nodiscard]] QString problem() const { return m_problem; }

    // Notes where this app listens: a line, or nothing for no note. Not
    // synced: starts read it from the system's cache, and after a crash the
    // turn is free and whatever the file says is not looked at.
    void record(const QByteArray &line)
    {
        if (m_file < 0)
            return;
        if (::ftruncate(m_file, 0) != 0
            || (!line.isEmpty() && ::pwrite(m_file, line.constData(), size_t(line.size()), 0) != line.size()))
            qCWarning(lcLinks) << "cannot note where the app listens for links:" << qt_error_string(errno);
    }
    [[nodiscard]] Record recorded() const { return m_file >= 0 ? readRecord(m_file) : Record(); }

private:
    [[nodiscard]] QString cannotUse(int error) const
    {
        return QStringLiteral("cannot use the lock file %1 (%2)").arg(m_lockPath, qt_error_string(error));
    }

    QString m_lockPath;
    int m_folder = -1;
    int m_file = -1;
    // Why the file could not be made, where the folder alone is locked.
    int m_noFileError = 0;
    QString m_problem;
};

namespace {

// Answers the peer and lets the connection go once the answer is out.
void answer(QLocalSocket *socket, char reply)
{
    QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
    socket->write(QByteArray(1, reply));
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace

SingleInstance::SingleInstance(const QString &dataFolder, const QString &runtimeFolder, QObject *parent)
    : QObject(parent)
    , m_dataFolder(dataFolder)
    , m_runtimeFolder(runtimeFolder)
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::lockPath() const
{
    return m_dataFolder + u'/' + QLatin1String(lockFileName);
}

QString SingleInstance::socketPath() const
{
    if (m_runtimeFolder.isEmpty())
        return {};
    // The data folder by its one name, however the environment spells it.
    const QString canonical = QFileInfo(m_dataFolder).canonicalFilePath();
    const QString folder = canonical.isEmpty() ? QDir::cleanPath(QDir(m_dataFolder).absolutePath()) : canonical;
    // Hashed: short enough for a socket's address, and the path may name
    // the user.
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return m_runtimeFolder + QStringLiteral("/zuvel-") + QString::fromLatin1(hash);
}

SingleInstance::HandOver SingleInstance::sendToRunningInstance(const LaunchRequest &request, int timeoutMs) const
{
    // Where the app on these stores noted that it listens; where it noted
    // nothing, where this start would.
    const Record record = recordIn(lockPath());
    if (record.kind == Record::Kind::NoLinks)
        return HandOver::NoRunningApp;
    const QString target = record.kind == Record::Kind::Socket ? record.socket : socketPath();
    if (!isUsersSocket(target))
        return HandOver::NoRunningApp;
    QLocalSocket socket;
    socket.connectToServer(target);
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
    if (isListening())
        return Listen::Listening;

    if (!m_turn) {
        auto turn = std::make_unique<StoresTurn>(m_dataFolder);
        QElapsedTimer waited;
        waited.start();
        while (!turn->take()) {
            if (!turn->problem().isEmpty()) {
                // A folder in its place, a link, another owner's file: no
                // start can take turns, whether or not an app runs.
                m_error = turn->problem();
                return Listen::LockUnavailable;
            }
            // The turn of an app that answers where it noted it listens,
            // or of a start that has just become the app: it is the one to
            // hand over to. One that noted it listens nowhere, or where
            // nobody answers from here, cannot be handed anything.
            const Record record = turn->recorded();
            if (record.kind == Record::Kind::NoLinks)
                return Listen::Unreachable;
            if (record.kind == Record::Kind::Socket)
                return someoneAnswers(record.socket, probeTimeoutMs) ? Listen::HeldByRunningApp : Listen::Unreachable;
            if (someoneAnswers(socketPath(), probeTimeoutMs))
                return Listen::HeldByRunningApp;
            // Nothing noted and nobody answers: an app quitting, saving for
            // the last time, or another start looking.
            if (waited.elapsed() >= waitMs)
                return Listen::StillQuitting;
            QThread::msleep(turnPollMs);
        }
        // Listening replaces whatever socket file is in the way, so first
        // ask: only a socket nobody answers on is a crashed app's
        // leftover. An app that holds it, busy or not, keeps it.
        if (someoneAnswers(socketPath(), probeTimeoutMs))
            return Listen::HeldByRunningApp;
        // Kept for as long as this app runs, listening or not: no other
        // becomes the app meanwhile. What an earlier app noted goes.
        turn->record({});
        m_turn = std::move(turn);
    }

    const QString socket = socketPath();
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!socket.isEmpty())
        QLocalServer::removeServer(socket);
    if (socket.isEmpty() || !server->listen(socket)) {
        qCWarning(lcLinks) << "cannot listen for links:"
                           << (socket.isEmpty() ? QStringLiteral("no runtime folder") : server->errorString());
        m_turn->record(QByteArray(1, '\n'));
        return Listen::Failed;
    }
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    m_turn->record(QFile::encodeName(m_server->fullServerName()) + '\n');
    return Listen::Listening;
}

void SingleInstance::stopListening()
{
    // First the note, so that no start looks for the socket once it is
    // gone: they wait for the turn.
    if (m_turn)
        m_turn->record({});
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
    m_turn.reset();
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
