#pragma once

// The ways a request fails, as the failure tests script them on a loopback
// server, the app's words for each, and what those tests do around them.

#include "network/NetworkRequestConstants.h"
#include "platform/ui/UIAlertController.h"
#include "support/LoopbackHttpServer.h"
#include "support/SceneTestEnvironment.h"

#include <QMetaType>
#include <QString>

#include <initializer_list>

namespace RequestFailures {

// The longest a failure takes to be told: the API's 30 s, and a loaded
// machine.
constexpr int kLongestMs = 60000;

// From initMain: rows that wait out the API's 30 s would outlast Qt Test's
// watchdog of 5 minutes on a loaded machine.
inline void allowForTheApisTimeOut()
{
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "600000");
}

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

// From cleanup: the alerts answered, the app as new, the servers listening
// again after a refusal, and none of them asked for anything unexpected.
inline void cleanUp(std::initializer_list<LoopbackHttpServer *> servers)
{
    for (UIAlertController *alert : SceneTest::alerts())
        alert->dismiss(false);
    SceneTest::resetState();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (LoopbackHttpServer *server : servers) {
        QVERIFY(server->listenAgain());
        LOOPBACK_VERIFY_NO_UNEXPECTED(*server);
    }
}

} // namespace RequestFailures

Q_DECLARE_METATYPE(RequestFailures::Failure)
Q_DECLARE_METATYPE(RequestFailures::Words)
