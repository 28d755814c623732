#pragma once

#include <functional>
#include <memory>

#include <QHash>
#include <QObject>

#include "platform/http/HttpClientConfiguration.h"
#include "platform/http/HttpResponse.h"

class HttpRequestAdapter;
class HttpRequestRetrier;
class QNetworkAccessManager;

// A client object: sends requests on the shared network access manager with
// its configuration (time-outs, cache policy, extra headers), passes each one
// through the installed adapter before every send, asks the installed
// retrier about every failure, and hands each outcome to a JSON answer
// handler on the main thread, exactly once.
//
// Redirects: a request that carries "Authorization" follows redirects only
// within the same origin, so the header never travels to another host; any
// request follows NetworkAccess::maximumRedirects at most.
//
// Answers are asked for uncompressed (NetworkAccess::askPlainly); one that
// comes compressed all the same is no JSON and fails as such.
//
// Deadline: a request with an answer deadline (HttpRequest::answerDeadline)
// is answered within it, from its first send on, whatever it meets on the
// way (a silent server, sends again, the retrier holding it for a token
// refresh): then it fails as timed out at once, without the retrier.
//
// Sending again: a request whose method is not idempotent (POST, PATCH...)
// goes on the wire at most once per send, on a connection of its own
// (NetworkAccess::oneShot). When that closes before the answer, it fails
// with NetworkConnectionLost; only the retrier may send it again.
// Redirected with its body (307, 308), it fails as the server's fault
// (HttpError::Kind::BadResponse); it follows no other redirect either,
// which stands as its answer. Idempotent requests share kept-alive
// connections and keep the HTTP stack's own second try.
//
// Failures carry a kind and a code (HttpError), never words, and whether
// the request had gone out whole or been answered in part (requestSent):
// Qt's word that it was written, or any of an answer. An answer cut after
// its status line fails as the transport did, with that status (for the
// retrier too): a 401 cut mid-body is still a refusal. A redirect
// followed too often or where it may not go is a BadResponse, as is an
// answer that is not HTTP; a redirect to another scheme is not followed,
// and stands as the answer.
class HttpSession : public QObject
{
    Q_OBJECT
public:
    using ResponseHandler = std::function<void(const HttpResponse &)>;

    explicit HttpSession(HttpClientConfiguration configuration = HttpClientConfiguration::defaultConfiguration(),
                         QObject *parent = nullptr);
    ~HttpSession() override;
    Q_DISABLE_COPY_MOVE(HttpSession)

    [[nodiscard]] const HttpClientConfiguration &configuration() const { return m_configuration; }

    // Not owned; each must outlive the session (or be unset first).
    void setAdapter(HttpRequestAdapter *adapter) { m_adapter = adapter; }
    void setRetrier(HttpRequestRetrier *retrier) { m_retrier = retrier; }
    [[nodiscard]] HttpRequestAdapter *adapter() const { return m_adapter; }
    [[nodiscard]] HttpRequestRetrier *retrier() const { return m_retrier; }

    // Sends request. With validateStatus, an answer outside 200-299 is a
    // failure (and reaches the retrier). The body is read as JSON: an empty
    // 204/205 answer gives null; for a request that reads its JSON text, an
    // object body arrives read by the mapper's reader (HttpResponse::object)
    // and is not parsed again. The handler always runs later, never inside
    // this call. Requests still open when the session is destroyed are
    // cancelled without calling their handlers.
    void responseJSON(const HttpRequest &request, bool validateStatus, ResponseHandler handler);

    [[nodiscard]] int pendingRequestCount() const { return static_cast<int>(m_tasks.size()); }

    // Drops every open request: it is aborted and its handler never runs.
    void cancelAll();

private:
    struct Task;
    void start(const std::shared_ptr<Task> &task);
    void finishReply(const std::shared_ptr<Task> &task);
    void fail(const std::shared_ptr<Task> &task, HttpResponse response);
    void deliver(const std::shared_ptr<Task> &task, HttpResponse response);
    void expire(const std::shared_ptr<Task> &task);

    HttpClientConfiguration m_configuration;
    HttpRequestAdapter *m_adapter = nullptr;
    HttpRequestRetrier *m_retrier = nullptr;
    QHash<quint64, std::shared_ptr<Task>> m_tasks;
    quint64 m_nextTaskId = 1;
};
