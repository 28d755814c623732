#pragma once

#include "platform/links/LaunchRequest.h"

#include <QObject>
#include <QPointer>

class QLocalServer;

// One running app per user: the first instance listens on a local socket
// (owner-only), later ones hand their link or push payload to it and quit.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // Longest message accepted from a peer; links and payloads are small.
    static constexpr qint64 maxMessageSize = 64 * 1024;

    explicit SingleInstance(const QString &serverName, QObject *parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // The socket name for one running app: the same key (the user's data
    // folder and desktop session, say) gives the same name.
    [[nodiscard]] static QString serverNameFor(const QString &sessionKey);

    // Sends the request to a running instance and waits (briefly) for it to
    // be taken. False when no instance answers.
    [[nodiscard]] bool sendToRunningInstance(const LaunchRequest &request, int timeoutMs = 2000) const;

    // Starts listening; removes a stale socket left by a crashed instance.
    [[nodiscard]] bool listen();
    [[nodiscard]] bool isListening() const;

signals:
    void requestReceived(const LaunchRequest &request);

private:
    void acceptConnections();

    QString m_serverName;
    QPointer<QLocalServer> m_server;
};
