/*
 * Moves a single-threaded process into new Linux namespaces. enter() counts the threads, tries
 * unshare() alone, and otherwise adds a user namespace and maps the caller's ids into it. It then
 * makes mounts private and brings loopback up. replaceFile() bind-mounts a temporary file over a
 * path, and writeText() writes kernel files while keeping errno for the caller.
 */
#include "support/ProcessNamespaces.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counted from the kernel's own list: Qt's QThread knows only its own.
int threadCount()
{
    // One entry per thread, plus "." and "..", which are skipped: a single thread gives a count of
    // 1. -1 means the list could not be read.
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

// The process is root in its user namespace, standing for this user and
// group outside it: a child it runs (ip, tc) then keeps the rights it needs
// over the namespace's network.
QString mapIds(uid_t uid, gid_t gid)
{
    using ProcessNamespaces::errnoText;
    using ProcessNamespaces::writeText;
    // The kernel refuses an unprivileged gid_map until setgroups is denied, so that write comes
    // first.
    if (!writeText("/proc/self/setgroups", "deny"))
        return QStringLiteral("cannot deny setgroups in the user namespace: ") + errnoText(errno);
    // "0 uid 1": id 0 inside stands for the caller's id outside, a range of one.
    if (!writeText("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1"))
        return QStringLiteral("cannot map the user in the user namespace: ") + errnoText(errno);
    if (!writeText("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
        return QStringLiteral("cannot map the group in the user namespace: ") + errnoText(errno);
    return {};
}

QString loopbackUp(int mtu)
{
    using ProcessNamespaces::errnoText;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QStringLiteral("no socket to set loopback up with: ") + errnoText(errno);
    ifreq request{};
    // Copying at most IFNAMSIZ - 1 bytes into the zeroed request keeps the name terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    QString failure;
    request.ifr_mtu = mtu;
    // An mtu of 0 or less skips the MTU step.
    if (mtu > 0 && ::ioctl(fd, SIOCSIFMTU, &request) != 0) {
        failure = QStringLiteral("cannot set loopback's MTU: ") + errnoText(errno);
    } else if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        failure = QStringLiteral("cannot read loopback's flags: ") + errnoText(errno);
    } else {
        request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            failure = QStringLiteral("cannot bring loopback up: ") + errnoText(errno);
    }
    ::close(fd);
    return failure;
}

} // namespace

namespace ProcessNamespaces {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeText(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Success needs the whole text in one write.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    // close() may change errno, so it is saved and restored.
    const int error = errno;
    ::close(fd);
    errno = error;
    return written;
}

QString enter(int kinds, int loopbackMtu)
{
    const int threads = threadCount();
    if (threads != 1) {
        return threads < 0 ? QStringLiteral("cannot count the process's threads (no /proc/self/task)")
                           : QStringLiteral("the process has %1 threads already: a namespace must be entered "
                                            "before any thread starts")
                                 .arg(threads);
    }
    // The ids are read before unshare(), because inside a fresh user namespace they are not mapped
    // yet.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // Plain unshare() is tried first, which works with the rights to do it; alone keeps its errno
    // for the message.
    if (::unshare(kinds) != 0) {
        const int alone = errno;
        if (::unshare(CLONE_NEWUSER | kinds) != 0) {
            return QStringLiteral("no %1 of its own: %2; nor with a user namespace: %3")
                .arg(kinds & CLONE_NEWNS ? QStringLiteral("network and mount namespaces")
                                         : QStringLiteral("network namespace"),
                     errnoText(alone), errnoText(errno));
        }
        if (const QString failure = mapIds(uid, gid); !failure.isEmpty())
            return failure;
    }
    // Making every mount private keeps mounts made here, such as replaceFile's, from spreading
    // outside.
    if ((kinds & CLONE_NEWNS) && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("cannot keep the namespace's mounts to itself: ") + errnoText(errno);
    // A new network namespace's loopback starts down.
    return loopbackUp(loopbackMtu);
}

QString replaceFile(const char *target, const QByteArray &text)
{
    // mkstemp fills in the XXXXXX and makes the file readable by its owner only, so fchmod below
    // opens it to every reader.
    char path[] = "/tmp/zuvel-namespace-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return QStringLiteral("cannot make a file to put over %1: %2").arg(QString::fromLatin1(target), errnoText(errno));
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fchmod(fd, 0644) == 0;
    // The errno of the write or fchmod is kept before close() can change it.
    const int writeError = errno;
    ::close(fd);
    QString failure;
    if (!written)
        failure = QStringLiteral("cannot write a file to put over %1: %2").arg(QString::fromLatin1(target), errnoText(writeError));
    else if (::mount(path, target, nullptr, MS_BIND, nullptr) != 0)
        failure = QStringLiteral("cannot put a file of its own over %1: %2").arg(QString::fromLatin1(target), errnoText(errno));
    // The mount keeps what it shows; the name is no longer needed.
    ::unlink(path);
    return failure;
}

} // namespace ProcessNamespaces
