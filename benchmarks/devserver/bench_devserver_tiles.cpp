// Map tiles of the development server as a map fills its screens. For each
// zoom level from 10 to 19: 64 tiles around Muscat asked one at a time, as
// they are drawn and again from the server's memory (latency p50, p95), and
// the next 64 asked at once as a map asks for a screenful (the app's network
// access makes 6 connections; time until the last one). Then the server's
// memory after a run of many more tiles. Tiles beyond the demo area are
// answered 404 and not counted as tiles.
//
//   build/benchmarks/bench_devserver_tiles [MANY_TILES]
//
// Default: 4000 tiles for the memory run.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DevServerProcess.h"

namespace {

struct Pass
{
    std::vector<qint64> latencyUs;
    qint64 wallMs = 0;
    qint64 bytes = 0;
    int tiles = 0;
    int outside = 0; // 404: beyond the demo area
    int failures = 0;
};

QPoint tileAt(double lat, double lng, int z)
{
    const double n = std::ldexp(1.0, z);
    const double s = std::sin(qDegreesToRadians(lat));
    return QPoint(int((lng + 180.0) / 360.0 * n), int((0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * n));
}

// Asks for the addresses, all at once or one after the other, and waits
// for every answer.
enum class Asked { AtOnce, OneAtATime };
Pass fetchAll(QNetworkAccessManager &network, const QList<QUrl> &urls, Asked asked = Asked::AtOnce)
{
    Pass pass;
    QElapsedTimer wall;
    wall.start();
    int open = 0;
    // An event loop, not polling, so that an answer is taken when it comes.
    QEventLoop loop;
    auto waitForAll = [&] {
        if (open > 0) {
            QTimer::singleShot(120000, &loop, &QEventLoop::quit);
            loop.exec();
        }
    };
    for (const QUrl &url : urls) {
        auto *timer = new QElapsedTimer;
        timer->start();
        QNetworkReply *reply = network.get(QNetworkRequest(url));
        ++open;
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, timer] {
            pass.latencyUs.push_back(timer->nsecsElapsed() / 1000);
            delete timer;
            const QByteArray body = reply->readAll();
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
                pass.bytes += body.size();
                ++pass.tiles;
            }
            else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 404)
                ++pass.outside;
            else
                ++pass.failures;
            reply->deleteLater();
            if (--open == 0)
                loop.quit();
        });
        if (asked == Asked::OneAtATime)
            waitForAll();
    }
    waitForAll();
    pass.wallMs = wall.elapsed();
    return pass;
}

double percentileMs(std::vector<qint64> values, double share)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return double(values.at(std::min(values.size() - 1, size_t(share * double(values.size()))))) / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int manyTiles = app.arguments().value(1, QStringLiteral("4000")).toInt();
    if (manyTiles < 1) {
        out << "usage: bench_devserver_tiles [MANY_TILES]\n";
        return 2;
    }
    DevServerProcess server;
    if (!server.waitUntilListening()) {
        out << "the server did not start\n";
        return 1;
    }
    out << "server memory (RSS) at the start: " << server.residentKiB() / 1024.0 << " MiB; " << QThread::idealThreadCount() << " cores\n";
    out << "zoom | one at a time, drawn: p50 ms, p95 ms; from memory: p50 ms | 64 at once: ms | KiB a tile\n";

    QNetworkAccessManager network;
    int failures = 0;
    for (int z = 10; z <= 19; ++z) {
        const QPoint centre = tileAt(23.60, 58.45, z);
        auto block = [&](int left) {
            QList<QUrl> urls;
            for (int dy = -4; dy < 4; ++dy) {
                for (int dx = 0; dx < 8; ++dx)
                    urls.append(server.url(QStringLiteral("tiles/%1/%2/%3.png").arg(z).arg(left + dx).arg(centre.y() + dy)));
            }
            return urls;
        };
        const Pass drawn = fetchAll(network, block(centre.x() - 8), Asked::OneAtATime);
        const Pass kept = fetchAll(network, block(centre.x() - 8), Asked::OneAtATime);
        const Pass screen = fetchAll(network, block(centre.x()));
        failures += drawn.failures + kept.failures + screen.failures;
        out << QString::asprintf("%4d | %6.2f %6.2f %6.2f | %6lld | %5.1f\n", z, percentileMs(drawn.latencyUs, 0.5),
                                 percentileMs(drawn.latencyUs, 0.95), percentileMs(kept.latencyUs, 0.5), screen.wallMs,
                                 double(drawn.bytes + screen.bytes) / 1024.0 / double(std::max(1, drawn.tiles + screen.tiles)));
        out.flush();
    }

    // Far more tiles than the server keeps: its memory must stay bounded.
    QList<QUrl> many;
    const QPoint west = tileAt(23.75, 57.75, 16);
    const QPoint east = tileAt(23.30, 58.90, 16);
    for (int y = west.y(); y <= east.y() && many.size() < manyTiles; ++y) {
        for (int x = west.x(); x <= east.x() && many.size() < manyTiles; ++x)
            many.append(server.url(QStringLiteral("tiles/16/%1/%2.png").arg(x).arg(y)));
    }
    const Pass run = fetchAll(network, many);
    failures += run.failures;
    out << "many tiles: " << many.size() << " at zoom 16 in " << run.wallMs << " ms (" << double(many.size()) * 1000.0 / double(std::max<qint64>(1, run.wallMs))
        << " tiles/s), " << double(run.bytes) / 1024.0 / 1024.0 << " MiB of PNG; server memory (RSS) after: " << server.residentKiB() / 1024.0
        << " MiB\n";
    out << "failures: " << failures << "\n";
    return failures == 0 ? 0 : 1;
}
