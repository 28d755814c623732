#pragma once

#include <QByteArray>

class QNetworkAccessManager;
class QNetworkRequest;

// The process's one network access manager, shared by every HTTP client
// object (web pages load in their engine's own network service). Made on
// first use on the calling (main) thread; the application or a test may
// install another one before that.
class NetworkAccess
{
public:
    [[nodiscard]] static QNetworkAccessManager *shared();
    // Not owned; must outlive every user. nullptr restores the built-in one.
    static void setShared(QNetworkAccessManager *manager);

    // The manager for requests that must reach the server at most once
    // (see HttpSession). Each goes on a connection of its own, so it never
    // goes out on a kept-alive connection that the server may be closing at
    // that moment, with a reply that tells its answer's head as it comes,
    // a 401's too (OneShotHttpReply); it shares the cookies of shared(). An
    // installed manager serves these requests too.
    [[nodiscard]] static QNetworkAccessManager *oneShot();

    // The managers for map tiles, each with connections of its own (Qt
    // opens six to a host per manager): what a tile server does with its
    // answers never holds the connections of the API's requests. Lanes 0
    // and 1 carry the tiles; the last carries the tiles of an experiment
    // that tells a slow link from a server that trickles (see
    // MapTileSchedule). An installed manager serves them all.
    static constexpr int mapTileLanes = 3;
    [[nodiscard]] static QNetworkAccessManager *mapTiles(int lane);

    // How the app names itself to the map tile and geocoding services, whose
    // usage policies ask every client for a User-Agent of its own:
    // "Zuvel/<version> (<kernel>; Qt <version>)".
    [[nodiscard]] static QByteArray userAgent();

    // Redirects a request of the app follows at most: enough for a service
    // that moved, while one that sends a request round in circles fails at
    // once rather than after Qt's own 50.
    static constexpr int maximumRedirects = 3;

    // What every request of the app asks of its server, set on it before it
    // goes: the answer as it is, uncompressed ("Accept-Encoding: identity"),
    // and maximumRedirects at most. Without an Accept-Encoding of the
    // request's own, Qt asks for gzip and inflates whatever comes back on
    // the thread of the reply, the interface thread, where a small answer
    // may inflate to gigabytes; with one, it hands over the bytes as sent.
    static void askPlainly(QNetworkRequest &request);
};
