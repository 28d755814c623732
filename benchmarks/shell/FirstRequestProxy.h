#pragma once

// Stands between the app and its server on a thread of its own, passing the
// bytes on both ways, and notes when the first bytes of a request arrive
// (CLOCK_MONOTONIC, the clock of the first-frame probe): the moment the
// app's first request reaches the server, seen from outside the app.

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
        : m_server(new Server(upstreamPort, &m_firstRequestNs))
    {
        m_server->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
        m_thread.start();
        QMetaObject::invokeMethod(m_server, [this] {
            m_server->listen(QHostAddress::LocalHost);
            m_port = m_server->serverPort();
        }, Qt::BlockingQueuedConnection);
    }
    ~FirstRequestProxy()
    {
        m_thread.quit();
        m_thread.wait();
    }
    Q_DISABLE_COPY_MOVE(FirstRequestProxy)

    [[nodiscard]] QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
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
    QThread m_thread;
    Server *m_server;
    quint16 m_port = 0;
};
