#pragma once

#include "platform/links/LaunchRequest.h"

#include <QObject>
#include <QPointer>

class QLocalServer;

// One running app per user: the first instance listens on a local socket
// (owner-only), later ones hand their link or push payload to it and quit.
// A later start never takes the socket from an app that still holds it.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // Longest message accepted from a peer, its end of line included; links
    // and payloads are small.
    static constexpr qint64 maxMessageSize = 64 * 1024;

    // How a hand-over to the running app went.
    enum class HandOver {
        Delivered,          // the running app has it
        NoRunningApp,       // nobody holds the socket: this start is the app
        TooLarge,           // refused before sending: longer than maxMessageSize
        Refused,            // the running app could not read it
        NoAnswer,           // the running app holds the socket but did not answer (busy)
    };
    Q_ENUM(HandOver)

    enum class Listen {
        Listening,
        HeldByRunningApp,   // another app answers on the socket
        LockUnavailable,    // the lock file starts take turns with cannot be used: errorString()
        Failed,             // the socket cannot be made
    };
    Q_ENUM(Listen)

    explicit SingleInstance(const QString &serverName, QObject *parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // The socket name for one running app: the same key (the user's data
    // folder and desktop session, say) gives the same name.
    [[nodiscard]] static QString serverNameFor(const QString &sessionKey);

    // Sends the request to a running instance and waits (briefly) for its
    // answer.
    [[nodiscard]] HandOver sendToRunningInstance(const LaunchRequest &request, int timeoutMs = 2000) const;
    // A sentence for the user about a hand-over that did not happen.
    [[nodiscard]] static QString describe(HandOver outcome);

    // Starts listening. A socket left by a crashed instance (nobody answers
    // on it) is replaced; one a running app answers on is left alone. Two
    // starts take turns through a lock file next to the socket.
    [[nodiscard]] Listen listen();
    [[nodiscard]] bool isListening() const;
    // Why the last listen() gave LockUnavailable: the file and the system's
    // reason.
    [[nodiscard]] QString errorString() const { return m_error; }

signals:
    void requestReceived(const LaunchRequest &request);

private:
    void acceptConnections();
    [[nodiscard]] QString socketPath() const;

    QString m_serverName;
    QPointer<QLocalServer> m_server;
    QString m_error;
};
