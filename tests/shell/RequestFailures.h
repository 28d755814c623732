#pragma once

// The ways a request fails, as the failure tests script them on a loopback
// server, and the app's words for each.

#include "network/NetworkRequestConstants.h"
#include "support/LoopbackHttpServer.h"

#include <QMetaType>
#include <QString>

namespace RequestFailures {

enum class Failure {
    Status500,            // an error page
    NotJson,              // 200, a page that is no answer
    Refused,              // nothing listens
    Dropped,              // the connection reset
    TimedOut,             // no answer
    RedirectLoop,         // sent round in circles
    RedirectElsewhere,    // to another scheme
    PostRedirected,       // a POST answered 307: its body cannot go out again
};

enum class Words { Server, Network, TimedOut };

inline QString wordsFor(Words words)
{
    switch (words) {
    case Words::Network:
        return NetworkRequestConstants().FailureMSG(HttpError::Fault::Network);
    case Words::TimedOut:
        return NetworkRequestConstants().FailureMSG(HttpError::Fault::TimedOut);
    case Words::Server:
        break;
    }
    return NetworkRequestConstants().FailureMSG(HttpError::Fault::Server);
}

inline ScriptedAnswer redirect(int status, const QByteArray &to)
{
    ScriptedAnswer answer = ScriptedAnswer::empty(status);
    answer.headers.append({QByteArrayLiteral("Location"), to});
    return answer;
}

// Makes server fail method on path that way, the first times requests (a
// refusal holds until the server listens again).
inline void script(LoopbackHttpServer &server, const QByteArray &method, const QByteArray &path, Failure failure,
                   int times = LoopbackHttpServer::Unlimited)
{
    switch (failure) {
    case Failure::Status500:
        server.on(method, path, ScriptedAnswer::raw(500, "<html><h1>Internal Server Error</h1></html>", "text/html"),
                  times);
        break;
    case Failure::NotJson:
        server.on(method, path, ScriptedAnswer::raw(200, "<html><h1>Welcome</h1></html>", "text/html"), times);
        break;
    case Failure::Refused:
        server.refuseConnections();
        break;
    case Failure::Dropped:
        server.on(method, path, ScriptedAnswer::drop(), times);
        break;
    case Failure::TimedOut:
        server.on(method, path, ScriptedAnswer::silence(), times);
        break;
    case Failure::RedirectLoop:
        server.on(method, path, redirect(302, path), times);
        // A POST sent on by a 302 goes on as a GET.
        if (method != "GET")
            server.on("GET", path, redirect(302, path), times);
        break;
    case Failure::RedirectElsewhere:
        server.on(method, path, redirect(302, "ftp://127.0.0.1" + path), times);
        break;
    case Failure::PostRedirected:
        server.on(method, path, redirect(307, path), times);
        break;
    }
}

} // namespace RequestFailures

Q_DECLARE_METATYPE(RequestFailures::Failure)
Q_DECLARE_METATYPE(RequestFailures::Words)
