#pragma once

#include <QByteArray>
#include <QString>
#include <QUdpSocket>

// A name server that takes every question and answers none, as the
// system's resolver meets one: in the process's own mount and network
// namespaces, /etc/resolv.conf names 127.0.0.1 alone (a time-out of
// timeoutSeconds, one attempt) and /etc/nsswitch.conf looks hosts up in
// files, then DNS; listen() takes 127.0.0.1:53 there. A name that
// /etc/hosts lacks (name()) is then looked up by getaddrinfo() for the
// whole time-out, on whichever thread asks, as it is behind a network
// whose DNS has gone silent. Nothing outside the process sees it, and it
// goes with the process.
//
// enter() must run before the process starts any thread, first thing in
// main(), before QCoreApplication (ProcessNamespaces.h says why). A child
// process started later shares the namespaces (its enter() finds itself
// there): one of the two listens at a time.
//
// Where the system allows no such namespace, failure() says why; a test
// then fails with it where CI is set (a CI machine runs as root) and skips
// with it elsewhere (SILENT_RESOLVER_REQUIRE).
class SilentResolver
{
public:
    static constexpr int timeoutSeconds = 30;

    [[nodiscard]] static bool enter();
    [[nodiscard]] static bool entered();
    [[nodiscard]] static QString failure();
    // A name looked up there, and only there.
    [[nodiscard]] static QByteArray name() { return QByteArrayLiteral("tiles.never-answered.test"); }

    // Takes the questions sent to 127.0.0.1:53, once entered; whether it does.
    [[nodiscard]] bool listen();
    // Waits (running the event loop) until a question came, ms at most.
    [[nodiscard]] bool waitForQuestion(int ms = 10'000);
    [[nodiscard]] int questions() const { return m_questions; }

private:
    void take();

    QUdpSocket m_socket;
    int m_questions = 0;
};

// In a test function: stops it where the process has no silent resolver,
// failing where CI is set, else skipping, with why.
#define SILENT_RESOLVER_REQUIRE(resolver)                                                          \
    do {                                                                                           \
        if (!(resolver).listen()) {                                                                \
            const QString said_ = QStringLiteral("no silent resolver: ") + SilentResolver::failure(); \
            if (!qEnvironmentVariableIsEmpty("CI"))                                                \
                QFAIL(qPrintable(said_));                                                          \
            QSKIP(qPrintable(said_));                                                              \
        }                                                                                          \
    } while (false)
