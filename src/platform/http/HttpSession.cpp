#include "platform/http/HttpSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/http/HttpRequestAdapter.h"
#include "platform/http/HttpRequestRetrier.h"
#include "platform/http/NetworkAccess.h"
#include "platform/ui/Accessibility.h"

Q_LOGGING_CATEGORY(lcHttp, "zuvel.platform.http", QtWarningMsg)

struct HttpSession::Task
{
    quint64 id = 0;
    HttpRequest original;
    HttpRequest sent;
    bool validateStatus = false;
    ResponseHandler handler;
    int retryCount = 0;
    QPointer<QNetworkReply> reply;
    // The request's answer deadline, running from the first send.
    QPointer<QTimer> deadline;
    bool timedOut = false;
    bool finished = false;
    // This send went out whole, or some of its answer came: the server may
    // have acted on it.
    bool requestSent = false;
};

namespace {

QNetworkRequest::CacheLoadControl cacheControl(HttpClientConfiguration::CachePolicy policy)
{
    switch (policy) {
    case HttpClientConfiguration::CachePolicy::ReloadIgnoringLocalCacheData:
        return QNetworkRequest::AlwaysNetwork;
    case HttpClientConfiguration::CachePolicy::ReturnCacheDataElseLoad:
        return QNetworkRequest::PreferCache;
    case HttpClientConfiguration::CachePolicy::UseProtocolCachePolicy:
        break;
    }
    return QNetworkRequest::PreferNetwork;
}

int milliseconds(double seconds)
{
    if (seconds <= 0)
        return 0;
    const double ms = seconds * 1000.0;
    return ms > 2.0e9 ? 2000000000 : static_cast<int>(ms);
}

// What a reply that ended without a usable HTTP answer failed of; status is
// the status line that came, if one did.
HttpError transportError(QNetworkReply::NetworkError error, bool timedOut, const QVariant &status)
{
    using Kind = HttpError::Kind;
    if (timedOut)
        return {Kind::Transport, HttpError::TimedOut};
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return {Kind::Transport, HttpError::CannotConnectToHost};
    case QNetworkReply::ContentReSendError:
        // Redirected with a body that may not go out again (a POST answered
        // 307 or 308): the server asked for what cannot be done. Else closed
        // before the answer (see OneShotBody).
        if (const int answered = status.toInt(); answered >= 300 && answered < 400)
            return {Kind::BadResponse, HttpError::BadServerResponse};
        return {Kind::Transport, HttpError::NetworkConnectionLost};
    case QNetworkReply::RemoteHostClosedError:
        return {Kind::Transport, HttpError::NetworkConnectionLost};
    case QNetworkReply::HostNotFoundError:
        return {Kind::Transport, HttpError::CannotFindHost};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return {Kind::Transport, HttpError::TimedOut};
    case QNetworkReply::OperationCanceledError:
        return {Kind::Transport, HttpError::Cancelled};
    case QNetworkReply::SslHandshakeFailedError:
        return {Kind::Transport, HttpError::SecureConnectionFailed};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return {Kind::Transport, HttpError::NotConnectedToInternet};
    case QNetworkReply::TooManyRedirectsError:
        return {Kind::BadResponse, HttpError::TooManyRedirects};
    case QNetworkReply::InsecureRedirectError:  // to a less safe scheme, or elsewhere with the credentials
    case QNetworkReply::ProtocolUnknownError:   // a redirect's: the address itself is http(s)
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return {Kind::BadResponse, HttpError::BadServerResponse};
    default:
        break;
    }
    const int number = static_cast<int>(error);
    // Proxy errors (101-199) come without an answer of the server's;
    // content, protocol and server errors (200 on) with one, so without it
    // here the answer could not be read.
    if (number > 100 && number < 200)
        return {Kind::Transport, HttpError::CannotConnectToHost};
    if (number >= 200)
        return {Kind::BadResponse, HttpError::BadServerResponse};
    return {Kind::Transport, HttpError::Unknown};
}

bool isTransportLevel(QNetworkReply::NetworkError error)
{
    // Qt numbers network-layer errors 1-99; 100+ are proxy, content and
    // protocol errors that come with (or instead of) an HTTP answer.
    return (error != QNetworkReply::NoError && static_cast<int>(error) < 100)
        || error == QNetworkReply::ContentReSendError;
}

// Methods a server may receive twice with the effect of once (RFC 9110 9.2.2).
bool isIdempotent(const QByteArray &method)
{
    static const QByteArrayList methods{"GET", "HEAD", "OPTIONS", "TRACE", "PUT", "DELETE"};
    return methods.contains(method.toUpper());
}

// A request body the HTTP stack can read once and never rewind. When a
// connection closes before the answer, the stack sends the request again on
// its own after rewinding the body, not knowing whether the server acted on
// the first one. With this body it reports the lost connection instead
// (ContentReSendError), so a cancel or a schedule is never sent twice behind
// the caller's back.
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *out, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_data.size() - m_read);
        if (count <= 0)
            return maxSize > 0 ? -1 : 0;  // -1: the end of a sequential device
        std::memcpy(out, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

} // namespace

struct RetryCompletion::State
{
    std::atomic_bool called{false};
    Decide decide;
};

RetryCompletion::RetryCompletion(Decide decide)
    : m_state(std::make_shared<State>())
{
    m_state->decide = std::move(decide);
}

void RetryCompletion::operator()(bool retry, double delaySeconds) const
{
    if (!m_state->called.exchange(true))
        m_state->decide(retry, delaySeconds, std::nullopt);
}

void RetryCompletion::failWith(const HttpError &error) const
{
    if (!m_state->called.exchange(true))
        m_state->decide(false, 0.0, error);
}

HttpSession::HttpSession(HttpClientConfiguration configuration, QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
{
}

HttpSession::~HttpSession()
{
    cancelAll();
}

void HttpSession::cancelAll()
{
    const auto tasks = m_tasks;
    m_tasks.clear();
    for (const auto &task : tasks) {
        task->finished = true;
        delete task->deadline;
        if (task->reply) {
            task->reply->disconnect(this);
            task->reply->abort();
            task->reply->deleteLater();
        }
    }
}

void HttpSession::responseJSON(const HttpRequest &request, bool validateStatus, ResponseHandler handler)
{
    auto task = std::make_shared<Task>();
    task->id = m_nextTaskId++;
    task->original = request;
    task->validateStatus = validateStatus;
    task->handler = std::move(handler);
    m_tasks.insert(task->id, task);
    if (const int deadlineMs = milliseconds(request.answerDeadline()); deadlineMs > 0) {
        // The session's own, gone with the answer: it must not hold the
        // task, and with it the caller's handler, once answered.
        auto *deadline = new QTimer(this);
        deadline->setSingleShot(true);
        deadline->setInterval(deadlineMs);
        const std::weak_ptr<Task> weak = task;
        connect(deadline, &QTimer::timeout, this, [this, weak] {
            if (const std::shared_ptr<Task> expired = weak.lock())
                expire(expired);
        });
        task->deadline = deadline;
        deadline->start();
    }
    start(task);
}

void HttpSession::expire(const std::shared_ptr<Task> &task)
{
    if (task->finished)
        return;
    // Whatever it waits on now (the server, a send again, a refresh the
    // retrier holds it for), its time is up.
    if (QNetworkReply *reply = task->reply) {
        task->reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    qCDebug(lcHttp) << "answer deadline passed" << task->sent.method();
    HttpResponse response;
    response.request = task->sent;
    response.error = HttpError{HttpError::Kind::Transport, HttpError::TimedOut, task->requestSent};
    deliver(task, std::move(response));
}

void HttpSession::start(const std::shared_ptr<Task> &task)
{
    task->timedOut = false;
    task->requestSent = false;
    task->sent = m_adapter ? m_adapter->adapt(task->original) : task->original;
    const HttpRequest &request = task->sent;

    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        HttpResponse response;
        response.request = request;
        response.error = HttpError{HttpError::Kind::InvalidUrl, url.isValid() && !url.scheme().isEmpty()
                                                                    ? HttpError::UnsupportedUrl
                                                                    : HttpError::BadUrl};
        // Failures are reported later, like any answer.
        QTimer::singleShot(0, this, [this, task, response]() mutable { fail(task, std::move(response)); });
        return;
    }

    QUrl wireUrl = url;
    const QString rawPath = url.path(QUrl::FullyEncoded);
    if (rawPath.startsWith(QLatin1String("//"))) {
        // Qt's HTTP stack normalises the request target and would merge a
        // leading "//" into "/"; "/." in front normalises back to the path
        // exactly as written.
        wireUrl.setPath(QStringLiteral("/.") + rawPath, QUrl::TolerantMode);
    }
    QNetworkRequest qrequest(wireUrl);
    for (const auto &[name, value] : m_configuration.httpAdditionalHeaders)
        qrequest.setRawHeader(name, value);
    for (const auto &[name, value] : request.headers())
        qrequest.setRawHeader(name, value);
    NetworkAccess::askPlainly(qrequest);
    qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheControl(m_configuration.requestCachePolicy));
    qrequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          request.header("Authorization") ? QNetworkRequest::SameOriginRedirectPolicy
                                                          : QNetworkRequest::NoLessSafeRedirectPolicy);
    qrequest.setTransferTimeout(0);  // our own timers below

    QNetworkAccessManager *nam = NetworkAccess::shared();
    QNetworkReply *reply = nullptr;
    const QByteArray &method = request.method();
    if (!isIdempotent(method)) {
        // On a connection of its own, closed after the answer: a kept-alive
        // one may be closing just as the request goes out.
        nam = NetworkAccess::oneShot();
        qrequest.setRawHeader("Connection", "close");
        qrequest.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
        // With its length given, the stack reads the body straight from the
        // device instead of copying it into a buffer it could rewind.
        auto *body = new OneShotBody(request.body().value_or(QByteArray()));
        qrequest.setHeader(QNetworkRequest::ContentLengthHeader, body->bytesAvailable());
        qrequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = nam->sendCustomRequest(qrequest, method, body);
        body->setParent(reply);
    } else if (method == "GET" && !request.body()) {
        reply = nam->get(qrequest);
    } else if (method == "HEAD") {
        reply = nam->head(qrequest);
    } else if (request.body()) {
        reply = nam->sendCustomRequest(qrequest, method, *request.body());
    } else {
        reply = nam->sendCustomRequest(qrequest, method);
    }
    task->reply = reply;

    // Whether the server may have the request: written whole (Qt's word
    // comes once the head is out, so a body counts by its own progress), or
    // any of an answer come (a server may answer before it has read all).
    const auto sent = [task] { task->requestSent = true; };
    if (const qint64 bodySize = request.body() ? request.body()->size() : 0; bodySize > 0) {
        // Its own size: Qt's total is what it has read so far of a body it
        // reads once.
        connect(reply, &QNetworkReply::uploadProgress, this, [task, bodySize](qint64 done, qint64) {
            if (done >= bodySize)
                task->requestSent = true;
        });
    } else {
        connect(reply, &QNetworkReply::requestSent, this, sent);
    }
    connect(reply, &QNetworkReply::metaDataChanged, this, sent);
    connect(reply, &QNetworkReply::downloadProgress, this, [task](qint64 received, qint64) {
        if (received > 0)
            task->requestSent = true;
    });

    // Request time-out: no data moved for that long. Resource time-out: the
    // whole transfer took that long.
    if (const int idleMs = milliseconds(m_configuration.timeoutIntervalForRequest); idleMs > 0) {
        auto *idle = new QTimer(reply);
        idle->setSingleShot(true);
        idle->setInterval(idleMs);
        auto restart = [idle](qint64, qint64) { idle->start(); };
        connect(reply, &QNetworkReply::downloadProgress, idle, restart);
        connect(reply, &QNetworkReply::uploadProgress, idle, restart);
        connect(idle, &QTimer::timeout, reply, [task, reply] {
            task->timedOut = true;
            reply->abort();
        });
        idle->start();
    }
    if (const int totalMs = milliseconds(m_configuration.timeoutIntervalForResource); totalMs > 0) {
        // A timer of the reply's own, gone with it: a single-shot timer
        // would hold the task, and with it the caller's handler, until it
        // ran out long after the answer.
        auto *total = new QTimer(reply);
        total->setSingleShot(true);
        total->setInterval(totalMs);
        connect(total, &QTimer::timeout, reply, [task, reply] {
            task->timedOut = true;
            reply->abort();
        });
        total->start();
    }

    connect(reply, &QNetworkReply::finished, this, [this, task] { finishReply(task); });
}

void HttpSession::finishReply(const std::shared_ptr<Task> &task)
{
    QNetworkReply *reply = task->reply;
    if (!reply || task->finished)
        return;
    task->reply = nullptr;
    reply->deleteLater();

    HttpResponse response;
    response.request = task->sent;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError qerror = reply->error();
    // An answer cut off by a time-out or a lost connection has no body to
    // trust; its status line, when one came, is still the server's word on
    // the request (a refusal for its token is refused whatever follows).
    const bool transportFailed = task->timedOut || isTransportLevel(qerror);
    const int answered = status.isValid() ? status.toInt() : 0;
    // Cut short, only a final answer's status counts: not an interim head
    // (1xx), nor a redirect's, which was followed or not taken.
    const bool finalStatus = answered >= 200 && (answered < 300 || answered >= 400);
    if (answered > 0 && (!transportFailed || finalStatus)) {
        response.statusCode = answered;
        response.headers = reply->rawHeaderPairs();
        if (!transportFailed)
            response.data = reply->readAll();
    }

    if (transportFailed || !response.statusCode) {
        response.error = transportError(qerror, task->timedOut, status);
        // Only a cut answer keeps its status: one that stands as no answer
        // at all (not followed, not HTTP) does not.
        if (response.error->kind != HttpError::Kind::Transport) {
            response.statusCode.reset();
            response.headers.clear();
        }
    } else if (task->validateStatus && (*response.statusCode < 200 || *response.statusCode > 299)) {
        response.error = HttpError{HttpError::Kind::StatusValidation, HttpError::BadServerResponse};
    }
    if (response.error)
        response.error->requestSent = task->requestSent || status.isValid();

    if (response.error) {
        qCDebug(lcHttp) << "request failed" << response.request.method() << response.statusCode.value_or(0)
                        << response.error->code;
        fail(task, std::move(response));
    } else {
        deliver(task, std::move(response));
    }
}

void HttpSession::fail(const std::shared_ptr<Task> &task, HttpResponse response)
{
    if (task->finished)
        return;
    if (!m_retrier) {
        deliver(task, std::move(response));
        return;
    }

    HttpRequestRetrier::FailedRequest failed;
    failed.request = response.request;
    failed.error = *response.error;
    failed.httpStatus = response.statusCode;
    failed.retryCount = task->retryCount;

    QPointer<HttpSession> self(this);
    RetryCompletion completion([self, task, response](bool retry, double delaySeconds, std::optional<HttpError> replacement) {
        // Re-send or finish later on the session's thread, never inside the
        // retrier's own call.
        QMetaObject::invokeMethod(
            self.data(),
            [self, task, response, retry, delaySeconds, replacement]() {
                if (!self || task->finished)
                    return;
                if (replacement) {
                    HttpResponse failedResponse;
                    failedResponse.request = response.request;
                    failedResponse.error = replacement;
                    // What became of the request itself stands: answered
                    // (refused for its token, say), the server did not act
                    // on it unseen; with no answer, it may have.
                    failedResponse.error->requestSent = !response.statusCode && response.error->requestSent;
                    self->deliver(task, failedResponse);
                    return;
                }
                if (!retry) {
                    self->deliver(task, response);
                    return;
                }
                QTimer::singleShot(milliseconds(delaySeconds), self.data(), [self, task] {
                    if (!self || task->finished)
                        return;
                    ++task->retryCount;
                    self->start(task);
                });
            },
            Qt::QueuedConnection);
    });
    m_retrier->should(*this, failed, completion);
}

void HttpSession::deliver(const std::shared_ptr<Task> &task, HttpResponse response)
{
    if (task->finished)
        return;
    task->finished = true;
    m_tasks.remove(task->id);
    if (task->deadline) {
        task->deadline->stop();
        task->deadline->deleteLater();
    }

    if (response.isSuccess()) {
        const QByteArray body = response.data.value_or(QByteArray());
        const int status = response.statusCode.value_or(0);
        if (body.trimmed().isEmpty()) {
            if (status == 204 || status == 205) {
                response.json = QJsonValue(QJsonValue::Null);
            } else {
                response.error = HttpError{HttpError::Kind::JsonSerialization, HttpError::JsonReadCorrupt, true};
            }
        } else if (std::optional<JsonData> object = task->original.readsJsonText() ? JsonData::fromText(body) : std::nullopt) {
            // Read once, by the reader the answer is mapped with.
            response.object = std::move(object);
        } else {
            QJsonParseError parseError{};
            const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                response.error = HttpError{HttpError::Kind::JsonSerialization, HttpError::JsonReadCorrupt, true};
            } else if (document.isObject()) {
                response.json = document.object();
            } else if (document.isArray()) {
                response.json = document.array();
            }
        }
    }

    // What an answer sets off (a wait ending, an alert, a new screen) is one
    // move of the keyboard.
    const Accessibility::FocusMove move;
    if (task->handler)
        task->handler(response);
}
