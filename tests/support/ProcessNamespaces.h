#pragma once

#include <QByteArray>
#include <QString>

#include <sched.h>

// Putting the test process into Linux namespaces of its own (a network
// namespace, a mount namespace with it or not), for the support classes
// that give a test a network or files of its own.
//
// A namespace is entered only while the process has one thread, first
// thing in main(), before QCoreApplication: a network or mount namespace
// is the calling thread's alone, and a user namespace (where the process
// has no right to the others without one) is only made by a process of one
// thread. enter() checks it and refuses otherwise.
namespace ProcessNamespaces {

// strerror()'s text for error.
[[nodiscard]] QString errnoText(int error);

// Writes text to the file at path, which must exist (a kernel's file in
// /proc, say); whether it did, errno saying why not.
bool writeText(const char *path, const QByteArray &text);

// Moves the process into new namespaces of the kinds given (CLONE_NEWNET,
// with CLONE_NEWNS or not), in a user namespace too where it has no right to
// them alone (it is not root), as root there for its own user and group.
// A mount namespace's mounts are then its own (what is mounted in it stays
// in it), and the network namespace's loopback is up, at loopbackMtu where
// one is given. Why it could not, or empty.
[[nodiscard]] QString enter(int kinds, int loopbackMtu = 0);

// Puts a file holding text over target (/etc/hosts, say), in this mount
// namespace only. Why it could not, or empty.
[[nodiscard]] QString replaceFile(const char *target, const QByteArray &text);

} // namespace ProcessNamespaces
