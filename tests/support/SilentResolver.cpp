#include "support/SilentResolver.h"

#include "support/ProcessNamespaces.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTest>

#include <cstdio>

namespace {

struct State
{
    bool entered = false;
    // Starts non-empty, so a listen() before enter() still has a reason to report.
    QString failure = QStringLiteral("SilentResolver::enter() was not called");
};

State &state()
{
    static State s;
    return s;
}

QByteArray readFile(const char *path)
{
    QByteArray text;
    // A file that cannot be opened reads as empty.
    if (FILE *file = std::fopen(path, "re")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, qsizetype(read));
        std::fclose(file);
    }
    return text;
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
    if (const QString failure = ProcessNamespaces::enter(CLONE_NEWNET | CLONE_NEWNS); !failure.isEmpty())
        return failure;
    if (const QString failure = ProcessNamespaces::replaceFile("/etc/resolv.conf", resolvConf()); !failure.isEmpty())
        return failure;
    // Hosts from files, then DNS alone (no multicast DNS, no resolver
    // service outside the namespace); the rest as the system has it.
    QByteArrayList lines = readFile("/etc/nsswitch.conf").split('\n');
    // Every hosts line is removed, whatever it listed; the other lines are kept as they are.
    lines.removeIf([](const QByteArray &line) { return line.trimmed().startsWith("hosts:"); });
    lines.append("hosts: files dns");
    return ProcessNamespaces::replaceFile("/etc/nsswitch.conf", lines.join('\n') + '\n');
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
    // A second call while bound returns at once and connects readyRead no second time.
    if (m_socket.state() == QAbstractSocket::BoundState)
        return true;
    if (!m_socket.bind(QHostAddress::LocalHost, 53)) {
        state().failure = QStringLiteral("cannot take 127.0.0.1:53: ") + m_socket.errorString();
        return false;
    }
    // Connected with the socket as context, so the connection goes when the socket does.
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
        // Each datagram counts as one question; its content is dropped.
        static_cast<void>(m_socket.receiveDatagram());
        ++m_questions;
    }
}
