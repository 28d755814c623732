#pragma once

#include <QByteArray>

class QNetworkAccessManager;
class QNetworkRequest;

// The process's one network access manager, shared by every HTTP client
// object (web pages load in their engine's own network service). Made on
// first use on the calling (main) thread; the application or a test may
// install another one before that. Each manager made here sends every
// request with the app's identity (HttpIdentity): its header fields, its
// proxy (a proxy factory of the manager's own, HttpIdentity::proxyFactory(),
// which the web engine cannot replace), its authorities.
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

    // Redirects a request of the app follows at most: enough for a service
    // that moved, while one that sends a request round in circles fails at
    // once rather than after Qt's own 50.
    static constexpr int maximumRedirects = 3;

    // What every request of the app asks of its server, set on it before it
    // goes: the app's identity (HttpIdentity: its name, the person's
    // language, the answer as it is, uncompressed) and maximumRedirects at
    // most. The managers above set the identity on every request they
    // send, whoever made it.
    static void askPlainly(QNetworkRequest &request);
};
