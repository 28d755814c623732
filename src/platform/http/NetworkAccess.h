#pragma once

#include <QByteArray>

class QNetworkAccessManager;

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
    // (see HttpSession). Its connections are its own, so such a request
    // never goes out on a kept-alive connection that the server may be
    // closing at that moment; it shares the cookies of shared(). An
    // installed manager serves these requests too.
    [[nodiscard]] static QNetworkAccessManager *oneShot();

    // How the app names itself to the map tile and geocoding services, whose
    // usage policies ask every client for a User-Agent of its own:
    // "Zuvel/<version> (<kernel>; Qt <version>)".
    [[nodiscard]] static QByteArray userAgent();
};
