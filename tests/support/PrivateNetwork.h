#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A network of the process's own, for a test that must reach several hosts
// by address and by name: a network namespace whose loopback also answers
// for the given addresses (nothing of it leaves the process, nor sees the
// machine's), and a mount namespace whose /etc/hosts names them, so that
// every stack's resolver (glibc's, the web engine's, a child's such as a
// proxy's) finds them without asking any DNS server. The process's children
// share both.
//
// enter() must run before the process starts any thread, first thing in
// main(), before QCoreApplication (ProcessNamespaces.h says why). Where the
// system allows no such namespace, failure() says why.
class PrivateNetwork
{
public:
    struct Name
    {
        QString host;
        QString address;
    };

    static bool enter(const QStringList &addresses, const QList<Name> &names);
    [[nodiscard]] static bool entered();
    [[nodiscard]] static QString failure();
};
