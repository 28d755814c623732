#pragma once

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

// A folder as a child process sees it on a full disk: a file system of its
// own where no file, folder or socket can be made (ENOSPC), mounted over the
// folder in the child's own view of the mounts, so that nothing else sees it
// and it goes with the last process that does. Another child may join that
// view and see the same full folder. Root needs nothing more; another user
// gets the view through a user namespace of its own (Debian allows them),
// keeping its ids.
//
// Made in the parent; mountIn() and join() run in the child between fork and
// exec (QProcess::setChildProcessModifier), where only calls safe in a
// signal handler are.
class FullFolder
{
public:
    FullFolder()
        : m_uid(::getuid())
        , m_gid(::getgid())
    {
    }

    // The folder, which must exist, is full from now on for this process
    // and its own.
    [[nodiscard]] bool mountIn(const char *folder) const
    {
        if (m_uid == 0) {
            if (::unshare(CLONE_NEWNS) != 0)
                return false;
        } else {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return false;
            char map[32];
            if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", idMap(map, m_uid))
                || !write("/proc/self/gid_map", idMap(map, m_gid)))
                return false;
        }
        // Nothing mounted from here reaches the other views.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        // One inode, the folder's own.
        return ::mount("full", folder, "tmpfs", MS_NOSUID | MS_NODEV, "size=4k,nr_inodes=1,mode=0700") == 0;
    }

    // Sees the mounts as process pid sees them.
    [[nodiscard]] bool join(pid_t pid) const
    {
        char path[64];
        const int user = m_uid == 0 ? -1 : ::open(nsPath(path, pid, "user"), O_RDONLY | O_CLOEXEC);
        const int mounts = ::open(nsPath(path, pid, "mnt"), O_RDONLY | O_CLOEXEC);
        const bool joined = mounts >= 0 && (m_uid == 0 || (user >= 0 && ::setns(user, CLONE_NEWUSER) == 0))
                            && ::setns(mounts, CLONE_NEWNS) == 0;
        for (const int fd : {user, mounts}) {
            if (fd >= 0)
                ::close(fd);
        }
        return joined;
    }

private:
    static bool write(const char *file, const char *text)
    {
        const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const ssize_t length = ssize_t(std::strlen(text));
        const bool written = ::write(fd, text, size_t(length)) == length;
        ::close(fd);
        return written;
    }

    // Writes the number's digits at out; returns the end.
    static char *digits(char *out, unsigned long number)
    {
        char reversed[24];
        int count = 0;
        do {
            reversed[count++] = char('0' + number % 10);
            number /= 10;
        } while (number);
        while (count)
            *out++ = reversed[--count];
        return out;
    }

    // "ID ID 1": the id is itself in the new namespace.
    static const char *idMap(char *out, unsigned long id)
    {
        char *end = digits(out, id);
        *end++ = ' ';
        end = digits(end, id);
        std::strcpy(end, " 1");
        return out;
    }

    static const char *nsPath(char *out, pid_t pid, const char *kind)
    {
        std::strcpy(out, "/proc/");
        char *end = digits(out + std::strlen(out), (unsigned long)pid);
        std::strcpy(end, "/ns/");
        std::strcpy(end + 4, kind);
        return out;
    }

    uid_t m_uid;
    gid_t m_gid;
};
