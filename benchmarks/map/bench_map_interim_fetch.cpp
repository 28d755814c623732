// The tiles of a server that sends interim heads, as the map asks them
// over its one fetch (libcurl, HTTP/1.1 on kept-alive connections): views of 20 tiles,
// each answered "103 Early Hints" then the tile (some 2 KB, as the
// development server's), at most 12 at once as the map's two lanes ask, by
// a server on a thread of its own over loopback, plain and over TLS; three
// views first to warm up. Per view, the wall time, the interface thread's
// processor time per tile, the connections opened; over the run, the peak
// resident size above its start.
//
//   build/benchmarks/bench_map_interim_fetch [VIEWS]

#include "platform/http/CurlSession.h"
#include "platform/kits/map/MapTileCurlFetch.h"
#include "support/LoadAverage.h"
#include "support/LoopbackTls.h"
#include "support/ResidentPeak.h"
#include "support/ThreadCpuTime.h"
#include "support/TileImages.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

// Serves tiles over loopback, plain or TLS, on whichever thread it is moved to. It answers each
// request with an interim 103 head followed by the PNG tile, and counts accepted connections so a
// view can tell how many connections its fetches opened.
class TileServer : public QObject
{
public:
    explicit TileServer(bool tls)
    {
        if (tls) {
            auto *server = new QSslServer(this);
            server->setSslConfiguration(loopbackServerTls());
            m_server = server;
            // A QSslServer queues a socket only once its handshake is done, and this signal fires
            // at that point.
            connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TileServer::take);
        } else {
            m_server = new QTcpServer(this);
            connect(m_server, &QTcpServer::newConnection, this, &TileServer::take);
        }
        // The listener takes any free port on the loopback address; port() reads it back for the
        // request URLs.
        m_server->listen(QHostAddress::LocalHost);
    }
    [[nodiscard]] quint16 port() const { return m_server->serverPort(); }
    // This counter is atomic because the server's thread increments it while view() reads it on
    // the main thread.
    std::atomic<int> connections{0};

private:
    void take()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++connections;
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                // Bytes left over from an earlier readyRead are kept on the socket and joined to
                // the new ones. The loop below then answers every complete head, including several
                // pipelined in one read.
                QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
                qsizetype end = 0;
                while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
                    const QByteArray head = buffer.left(end);
                    buffer.remove(0, end + 4);
                    const QList<QByteArray> parts = head.split(' ');
                    // A head "GET /tiles/16/5/3.png HTTP/1.1" splits into "", "tiles", "16", "5",
                    // "3.png", so entries 2, 3 and 4 are z, x and y; the y value is cut at the
                    // dot.
                    const QList<QByteArray> path = parts.value(1).split('/');  // /tiles/z/x/y.png
                    const QByteArray tile = tilePng(path.value(2).toInt(), path.value(3).toInt(),
                                                    path.value(4).split('.').value(0).toInt());
                    // The connection is closed only when the client asks for it; otherwise it
                    // stays open, so the connection count shows how far connections are reused.
                    const bool close = head.contains("HTTP/1.0") || head.contains("Connection: close");
                    // The interim head, with its own blank line, and the final answer go out in
                    // one write, so the client has to skip the 103 before it reaches the 200.
                    socket->write("HTTP/1.1 103 Early Hints\r\nLink: </tiles/style.css>; rel=preload\r\n\r\n"
                                  "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                                  + QByteArray::number(tile.size()) + "\r\n"
                                  + (close ? "Connection: close\r\n\r\n" : "\r\n") + tile);
                    if (close) {
                        socket->disconnectFromHost();
                        return;
                    }
                }
                socket->setProperty("buffer", buffer);
            });
        }
    }

    QTcpServer *m_server = nullptr;
};

// Results of one view; whole counts the tiles that ended Whole with status 200 and a PNG
// signature.
struct Figures
{
    double wallMs = 0;
    double cpuUsPerTile = 0;
    int connections = 0;
    int whole = 0;
};

// Keeps at most 12 fetches in flight: each one that ends asks the next, until all 20 have been
// asked. With 12 started, the first 8 ends start the rest, the last 12 start none, and the loop
// quits at the 20th end.
template<typename MakeFetch>
Figures view(TileServer &server, const QString &scheme, int firstTile, MakeFetch make)
{
    constexpr int tiles = 20;
    constexpr int atOnce = 12;
    const int connectionsBefore = server.connections;
    QEventLoop loop;
    int next = 0;
    int ended = 0;
    Figures figures;
    std::function<void()> ask = [&] {
        const int index = next++;
        QNetworkRequest request(QUrl(QStringLiteral("%1://127.0.0.1:%2/tiles/16/%3/%4.png")
                                         .arg(scheme)
                                         .arg(server.port())
                                         .arg(firstTile + index)
                                         .arg(index % 7)));
        request.setRawHeader("User-Agent", "Zuvel/bench");
        request.setRawHeader("Accept", "image/png,image/*;q=0.8");
        request.setRawHeader("Accept-Encoding", "identity");
        request.setMaximumRedirectsAllowed(3);
        MapTileFetch *fetch = make(request);
        auto body = std::make_shared<QByteArray>();
        // A tile can arrive in several pieces, so each piece is appended to the shared buffer.
        QObject::connect(fetch, &MapTileFetch::bytesCame, fetch, [fetch, body] { *body += fetch->readAll(); });
        QObject::connect(fetch, &MapTileFetch::ended, fetch, [&, fetch, body] {
            if (fetch->end() == MapTileFetch::End::Whole && fetch->status() == 200 && body->startsWith("\x89PNG"))
                ++figures.whole;
            fetch->deleteLater();
            if (++ended == tiles)
                loop.quit();
            else if (next < tiles)
                ask();
        });
    };
    QElapsedTimer clock;
    clock.start();
    const qint64 cpu = threadCpuNs();
    for (int i = 0; i < atOnce; ++i)
        ask();
    loop.exec();
    figures.wallMs = double(clock.nsecsElapsed()) / 1e6;
    // This is the processor time of this thread alone over the view, in microseconds per tile.
    figures.cpuUsPerTile = double(threadCpuNs() - cpu) / 1e3 / tiles;
    figures.connections = server.connections - connectionsBefore;
    return figures;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper of the two middle values; an empty list gives 0.
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    // The first argument sets the number of views, 30 by default; a value that is not a number, or
    // is below 1, becomes 1.
    const int views = std::max(1, app.arguments().value(1, QStringLiteral("30")).toInt());
    TrustedLoopbackCertificate trust;
    for (const bool tls : {false, true}) {
        QThread thread;
        thread.start();
        // The listener and its sockets are children of the server, so they move with it and accept
        // and read on the server's thread.
        auto server = std::make_unique<TileServer>(tls);
        server->moveToThread(&thread);
        const QString scheme = tls ? QStringLiteral("https") : QStringLiteral("http");
        {
            // A single session serves every view of a scheme, so connections can be reused from
            // view to view; firstConnections records what the cold first view had to open.
            auto session = std::make_unique<CurlSession>();
            QList<double> wall;
            QList<double> cpu;
            QList<double> connections;
            int whole = 0;
            int firstConnections = 0;
            std::optional<double> start;
            // Views -3 to -1 are warm-up and are not recorded. The peak is reset at view 0, so the
            // reported growth leaves out the warm-up.
            for (int v = -3; v < views; ++v) {
                if (v == 0)
                    start = resetPeakResidentMiB();
                // Passing (v + 3) * 20 gives each view its own block of 20 columns: view -3 gets 0
                // to 19 and view 0 gets 60 to 79.
                const Figures figures = view(*server, scheme, (v + 3) * 20, [&](const QNetworkRequest &request) {
                    return new MapTileCurlFetch(request, 64 * 1024, session.get());
                });
                if (v == -3)
                    firstConnections = figures.connections;
                if (v < 0)
                    continue;
                wall.append(figures.wallMs);
                cpu.append(figures.cpuUsPerTile);
                connections.append(figures.connections);
                whole += figures.whole;
            }
            out << scheme << ": " << views << " views of 20 tiles, "
                << whole << " whole; per view median " << QString::number(median(wall), 'f', 1) << " ms wall, "
                << QString::number(median(cpu), 'f', 0) << " us processor time a tile, "
                << median(connections) << " connections opened (the first view " << firstConnections << "); peak "
                << QString::number(start ? peakResidentMiB() - *start : 0, 'f', 1) << " MiB above the start"
                << "; load average " << loadAverage() << "\n";
            out.flush();
        }
        // The server is deleted on its own thread, where its sockets live; the blocking call makes
        // sure this is done before the thread is told to quit.
        QMetaObject::invokeMethod(server.get(), [&] { server.reset(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    return 0;
}
