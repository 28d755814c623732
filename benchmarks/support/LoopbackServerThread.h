#pragma once

// A benchmark's own server on a thread of its own, listening on loopback:
// what it serves costs the thread the benchmark measures nothing.

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QThread>

class LoopbackServerThread
{
public:
    // The server moves to the thread, listens before this returns and goes
    // with the thread.
    explicit LoopbackServerThread(QTcpServer *server)
    {
        server->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, server, &QObject::deleteLater);
        m_thread.start();
        QMetaObject::invokeMethod(server, [this, server] {
            server->listen(QHostAddress::LocalHost);
            m_port = server->serverPort();
        }, Qt::BlockingQueuedConnection);
    }
    ~LoopbackServerThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    Q_DISABLE_COPY_MOVE(LoopbackServerThread)

    [[nodiscard]] QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    QThread m_thread;
    quint16 m_port = 0;
};
