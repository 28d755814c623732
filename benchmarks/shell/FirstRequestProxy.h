#pragma once

// Stands between the app and its server on a thread of its own, passing the
// bytes on both ways, and notes when the first bytes of a request arrive
// (CLOCK_MONOTONIC, the clock of the first-frame probe): the moment the
// app's first request reaches the server, seen from outside the app.

#include "support/LoopbackServerThread.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <ctime>

class FirstRequestProxy
{
public:
    explicit FirstRequestProxy(quint16 upstreamPort)
        : m_thread(new Server(upstreamPort, &m_firstRequestNs))
    {
    }
    Q_DISABLE_COPY_MOVE(FirstRequestProxy)

    [[nodiscard]] QString baseUrl() const { return m_thread.baseUrl(); }
    // Forgets the last first request.
    void reset() { m_firstRequestNs = 0; }
    // When the first request since reset() arrived, or 0.
    [[nodiscard]] qint64 firstRequestNs() const { return m_firstRequestNs; }

private:
    class Server : public QTcpServer
    {
    public:
        Server(quint16 upstreamPort, std::atomic<qint64> *first)
            : m_upstreamPort(upstreamPort)
            , m_first(first)
        {
        }

    protected:
        void incomingConnection(qintptr descriptor) override
        {
            auto *client = new QTcpSocket(this);
            client->setSocketDescriptor(descriptor);
            auto *upstream = new QTcpSocket(client);
            upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
            connect(client, &QTcpSocket::readyRead, client, [this, client, upstream] {
                const QByteArray bytes = client->readAll();
                if (!bytes.isEmpty()) {
                    timespec now{};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    qint64 none = 0;
                    m_first->compare_exchange_strong(none, qint64(now.tv_sec) * 1000000000LL + now.tv_nsec);
                }
                upstream->write(bytes);
            });
            connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
            connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
                upstream->disconnectFromHost();
                client->deleteLater();
            });
            connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        }

    private:
        quint16 m_upstreamPort;
        std::atomic<qint64> *m_first;
    };

    std::atomic<qint64> m_firstRequestNs{0};
    LoopbackServerThread m_thread;
};
