/*
 * Gives the process a private network once: it enters new network and mount namespaces, adds each
 * address to loopback with ip, and puts a hosts file of the given names over /etc/hosts. The
 * outcome lives in one function-local State, so failure() keeps the reason of the step that
 * failed.
 */
#include "support/PrivateNetwork.h"

#include "support/ProcessNamespaces.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's environment is handed on to ip.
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

// Runs ip with arguments, without a thread: the process may have none yet.
QString ip(const QStringList &arguments)
{
    const char *program = nullptr;
    // The first executable path in this order is used.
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
    // argv points into texts, which keeps the bytes alive until the spawn; the list ends with a
    // null.
    QList<char *> argv{const_cast<char *>("ip")};
    for (QByteArray &text : texts)
        argv.append(text.data());
    argv.append(nullptr);
    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno.
    if (const int error = ::posix_spawn(&child, program, nullptr, nullptr, argv.data(), environ); error != 0)
        return QStringLiteral("cannot run ip: ") + ProcessNamespaces::errnoText(error);
    int status = 0;
    // A nonzero exit and a death by signal both count as failure.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("ip %1 failed").arg(arguments.join(u' '));
    return {};
}

} // namespace

bool PrivateNetwork::enter(const QStringList &addresses, const QList<Name> &names)
{
    State &s = state();
    // A later call after success does nothing and returns true.
    if (s.entered)
        return true;
    s.failure = ProcessNamespaces::enter(CLONE_NEWNET | CLONE_NEWNS);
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
    s.failure = ProcessNamespaces::replaceFile("/etc/hosts", hosts);
    if (!s.failure.isEmpty())
        return false;
    // entered is set only once every step has succeeded.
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
