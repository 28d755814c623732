#pragma once

// An HTTP server for the benchmarks that answers every request with one
// body (JSON unless told otherwise), keeping connections alive, on a thread of its own: serving costs
// the interface thread nothing, so what the benchmark measures there is the
// app's own work. With silent set it reads requests and never answers; with
// chunked set it announces no length and sends the body as one chunk, at
// once and without a copy, so the server holds no more than the body.

#include "support/LoopbackServerThread.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <mutex>

class ThreadedAnswerServer
{
public:
    ThreadedAnswerServer()
        : m_server(new Server)
        , m_thread(m_server)
    {
    }
    Q_DISABLE_COPY_MOVE(ThreadedAnswerServer)

    [[nodiscard]] QString baseUrl() const { return m_thread.baseUrl(); }
    void setBody(const QByteArray &body, const QByteArray &contentType = "application/json")
    {
        m_server->setBody(body, contentType);
    }
    void setSilent(bool silent) { m_server->setSilent(silent); }
    void setChunked(bool chunked) { m_server->setChunked(chunked); }
    // Connections its clients opened so far.
    [[nodiscard]] int connections() const { return m_server->connections(); }

private:
    class Server : public QTcpServer
    {
    public:
        ~Server() override
        {
            // A socket closing as a child would report to a server whose
            // members are gone.
            const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>();
            for (QTcpSocket *socket : sockets) {
                QObject::disconnect(socket, nullptr, nullptr, nullptr);
                delete socket;
            }
        }
        void setBody(const QByteArray &body, const QByteArray &contentType)
        {
            std::lock_guard lock(m_mutex);
            m_body = body;
            m_contentType = contentType;
        }
        void setSilent(bool silent)
        {
            std::lock_guard lock(m_mutex);
            m_silent = silent;
        }
        void setChunked(bool chunked)
        {
            std::lock_guard lock(m_mutex);
            m_chunked = chunked;
        }

        [[nodiscard]] int connections() const { return m_connections; }

    protected:
        void incomingConnection(qintptr descriptor) override
        {
            ++m_connections;
            auto *socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
            connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                m_pending.remove(socket);
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                QByteArray &pending = m_pending[socket];
                pending += socket->readAll();
                // Requests without a body, as the benchmarks send.
                for (qsizetype end; (end = pending.indexOf("\r\n\r\n")) >= 0;) {
                    pending.remove(0, end + 4);
                    QByteArray body;
                    QByteArray contentType;
                    bool chunked = false;
                    {
                        std::lock_guard lock(m_mutex);
                        if (m_silent)
                            continue;
                        body = m_body;
                        contentType = m_contentType;
                        chunked = m_chunked;
                    }
                    if (chunked) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType
                                      + "\r\nTransfer-Encoding: chunked\r\n\r\n");
                        socket->write(QByteArray::number(body.size(), 16) + "\r\n");
                        socket->write(body);
                        socket->write("\r\n0\r\n\r\n");
                        continue;
                    }
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n");
                    socket->write(body);
                }
            });
        }

    private:
        std::mutex m_mutex;
        QByteArray m_body;
        QByteArray m_contentType = "application/json";
        bool m_silent = false;
        bool m_chunked = false;
        std::atomic_int m_connections{0};
        QHash<QTcpSocket *, QByteArray> m_pending;
    };

    Server *m_server;
    LoopbackServerThread m_thread;
};
