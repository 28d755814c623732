#include "support/SilentResolver.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct State
{
    bool entered = false;
    QString failure = QStringLiteral("SilentResolver::enter() was not called");
};

State &state()
{
    static State s;
    return s;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int threadCount()
{
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(tasks);
    return count;
}

bool writeFile(const QByteArray &path, const QByteArray &text)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    const int error = errno;
    ::close(fd);
    errno = error;
    return written;
}

QByteArray readFile(const char *path)
{
    QByteArray text;
    if (FILE *file = std::fopen(path, "re")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, qsizetype(read));
        std::fclose(file);
    }
    return text;
}

// The process stands for this user and group in its user namespace.
QString mapIds(uid_t uid, gid_t gid)
{
    if (!writeFile("/proc/self/setgroups", "deny"))
        return QStringLiteral("cannot deny setgroups in the user namespace: ") + errnoText(errno);
    if (!writeFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1"))
        return QStringLiteral("cannot map the user in the user namespace: ") + errnoText(errno);
    if (!writeFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
        return QStringLiteral("cannot map the group in the user namespace: ") + errnoText(errno);
    return {};
}

QString loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QStringLiteral("no socket to set loopback up with: ") + errnoText(errno);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    QString failure;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        failure = QStringLiteral("cannot read loopback's flags: ") + errnoText(errno);
    } else {
        request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            failure = QStringLiteral("cannot bring loopback up: ") + errnoText(errno);
    }
    ::close(fd);
    return failure;
}

// The system's file at target, replaced in this namespace by one holding text.
QString replaceFile(const char *target, const QByteArray &text)
{
    char folder[] = "/tmp/zuvel-resolver-XXXXXX";
    if (!::mkdtemp(folder))
        return QStringLiteral("no folder for a file of its own: ") + errnoText(errno);
    const QByteArray file = QByteArray(folder) + "/file";
    QString failure;
    if (!writeFile(file, text))
        failure = QStringLiteral("cannot write a file of its own: ") + errnoText(errno);
    else if (::mount(file.constData(), target, nullptr, MS_BIND, nullptr) != 0)
        failure = QStringLiteral("cannot put a file of its own over %1: %2").arg(QString::fromLatin1(target), errnoText(errno));
    // The mount keeps what it shows.
    ::unlink(file.constData());
    ::rmdir(folder);
    return failure;
}

QByteArray resolvConf()
{
    return "nameserver 127.0.0.1\noptions timeout:" + QByteArray::number(SilentResolver::timeoutSeconds) + " attempts:1\n";
}

QString enterNamespaces()
{
    // A child of a process that entered them is in them already.
    if (readFile("/etc/resolv.conf") == resolvConf())
        return {};
    const int threads = threadCount();
    if (threads != 1) {
        return threads < 0 ? QStringLiteral("cannot count the process's threads (no /proc/self/task)")
                           : QStringLiteral("the process has %1 threads already: the namespaces must be entered "
                                            "before any thread starts")
                                 .arg(threads);
    }
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
        const int alone = errno;
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) {
            return QStringLiteral("no mount and network namespaces of its own: %1; nor with a user namespace: %2")
                .arg(errnoText(alone), errnoText(errno));
        }
        if (const QString failure = mapIds(uid, gid); !failure.isEmpty())
            return failure;
    }
    // What is mounted here stays here.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("cannot keep the namespace's mounts to itself: ") + errnoText(errno);
    if (const QString failure = loopbackUp(); !failure.isEmpty())
        return failure;
    if (const QString failure = replaceFile("/etc/resolv.conf", resolvConf()); !failure.isEmpty())
        return failure;
    // Hosts from files, then DNS alone (no multicast DNS, no resolver
    // service outside the namespace); the rest as the system has it.
    QByteArrayList lines = readFile("/etc/nsswitch.conf").split('\n');
    lines.removeIf([](const QByteArray &line) { return line.trimmed().startsWith("hosts:"); });
    lines.append("hosts: files dns");
    if (const QString failure = replaceFile("/etc/nsswitch.conf", lines.join('\n') + '\n'); !failure.isEmpty())
        return failure;
    return {};
}

} // namespace

bool SilentResolver::enter()
{
    State &s = state();
    if (s.entered)
        return true;
    s.failure = enterNamespaces();
    s.entered = s.failure.isEmpty();
    return s.entered;
}

bool SilentResolver::entered()
{
    return state().entered;
}

QString SilentResolver::failure()
{
    return state().failure;
}

bool SilentResolver::listen()
{
    if (!entered())
        return false;
    if (m_socket.state() == QAbstractSocket::BoundState)
        return true;
    if (!m_socket.bind(QHostAddress::LocalHost, 53)) {
        state().failure = QStringLiteral("cannot take 127.0.0.1:53: ") + m_socket.errorString();
        return false;
    }
    QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { take(); });
    return true;
}

bool SilentResolver::waitForQuestion(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (m_questions == 0 && !deadline.hasExpired())
        QTest::qWait(10);
    return m_questions > 0;
}

void SilentResolver::take()
{
    // Read, never answered.
    while (m_socket.hasPendingDatagrams()) {
        static_cast<void>(m_socket.receiveDatagram());
        ++m_questions;
    }
}
