#include "support/PrivateNetwork.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct State
{
    bool entered = false;
    QString failure;
};

State &state()
{
    static State instance;
    return instance;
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

bool writeText(const char *file, const QByteArray &text)
{
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    const int error = errno;
    ::close(fd);
    errno = error;
    return written;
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

// Runs ip with arguments, without a thread: the process may have none yet.
QString ip(const QStringList &arguments)
{
    const char *program = nullptr;
    for (const char *candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (::access(candidate, X_OK) == 0) {
            program = candidate;
            break;
        }
    }
    if (!program)
        return QStringLiteral("ip (iproute2) is not installed");
    QList<QByteArray> texts;
    for (const QString &argument : arguments)
        texts.append(argument.toLocal8Bit());
    QList<char *> argv{const_cast<char *>("ip")};
    for (QByteArray &text : texts)
        argv.append(text.data());
    argv.append(nullptr);
    pid_t child = 0;
    if (const int error = ::posix_spawn(&child, program, nullptr, nullptr, argv.data(), environ); error != 0)
        return QStringLiteral("cannot run ip: ") + errnoText(error);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("ip %1 failed").arg(arguments.join(u' '));
    return {};
}

} // namespace

bool PrivateNetwork::enter(const QStringList &addresses, const QList<Name> &names)
{
    State &s = state();
    if (s.entered)
        return true;
    const int threads = threadCount();
    if (threads != 1) {
        s.failure = QStringLiteral("the process has %1 threads already: a namespace must be entered before any "
                                   "thread starts")
                        .arg(threads);
        return false;
    }
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        const int alone = errno;
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
            s.failure = QStringLiteral("no network and mount namespaces of its own: %1; nor with a user namespace: %2")
                            .arg(errnoText(alone), errnoText(errno));
            return false;
        }
        if (!writeText("/proc/self/setgroups", "deny")
            || !writeText("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
            || !writeText("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")) {
            s.failure = QStringLiteral("cannot map the user in the user namespace: ") + errnoText(errno);
            return false;
        }
    }
    // What is mounted here stays here.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        s.failure = QStringLiteral("cannot keep the mounts private: ") + errnoText(errno);
        return false;
    }
    s.failure = loopbackUp();
    if (!s.failure.isEmpty())
        return false;
    for (const QString &address : addresses) {
        s.failure = ip({QStringLiteral("address"), QStringLiteral("add"), address + QStringLiteral("/32"),
                        QStringLiteral("dev"), QStringLiteral("lo")});
        if (!s.failure.isEmpty())
            return false;
    }

    // The hosts file: loopback's names, then the test's.
    QByteArray hosts = "127.0.0.1 localhost\n::1 localhost\n";
    for (const Name &name : names)
        hosts += name.address.toLatin1() + ' ' + name.host.toLatin1() + '\n';
    char path[] = "/tmp/zuvel-hosts-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        s.failure = QStringLiteral("cannot make a hosts file: ") + errnoText(errno);
        return false;
    }
    const bool written = ::write(fd, hosts.constData(), size_t(hosts.size())) == hosts.size() && ::fchmod(fd, 0644) == 0;
    ::close(fd);
    const bool mounted = written && ::mount(path, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
    const int error = errno;
    // The mount holds the file; its name is no longer needed.
    ::unlink(path);
    if (!mounted) {
        s.failure = QStringLiteral("cannot put the hosts file in place: ") + errnoText(error);
        return false;
    }
    s.entered = true;
    return true;
}

bool PrivateNetwork::entered()
{
    return state().entered;
}

QString PrivateNetwork::failure()
{
    return state().failure;
}
