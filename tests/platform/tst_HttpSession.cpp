/*
 * Exercises HttpSession against a loopback HTTP server held by the test object. Each slot scripts
 * the server's answers with m_server.on, sends requests through responseJSON, and waits with a
 * QTRY_* macro until the handler built by record has filled an Outcome. The checks cover how the
 * address, query, body and headers arrive, and how each answer or failure is reported: kind, code,
 * fault, status, and whether the request went out. They also cover time-outs and answer deadlines,
 * sends shaped by a HttpRequestAdapter and retried by a HttpRequestRetrier, redirects, and
 * non-idempotent requests going out once on a connection of their own. cleanup runs after every
 * slot, resets the server, and fails the slot if the server saw a request nothing had scripted.
 */
#include "platform/http/HttpRequestAdapter.h"
#include "platform/http/HttpRequestRetrier.h"
#include "platform/http/HttpSession.h"
#include "platform/http/NetworkAccess.h"
#include "GeoServiceTestSupport.h"
#include "support/CompressedBodies.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTls.h"
#include "support/TimerBounds.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSet>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <optional>

// Registers HttpError::Kind and HttpError::Fault as metatypes so they can be QTest data columns
// read back with QFETCH; failureSaysItsKind_data and failureSaysWhetherTheRequestHadGoneOut_data
// add columns of these types.
Q_DECLARE_METATYPE(HttpError::Kind)
Q_DECLARE_METATYPE(HttpError::Fault)

namespace {

// What one response handler saw. Tests check calls as well as called, so a handler run twice,
// after a retry or a late completion, shows up as 2 rather than passing unnoticed.
struct Outcome
{
    bool called = false;
    int calls = 0;
    // Overwritten on each call, so after several calls only the last response is kept.
    HttpResponse response;
};

// Captures outcome by reference, so the Outcome must outlive every call the session may make. Each
// test keeps it in the same scope and waits on it there before returning.
HttpSession::ResponseHandler record(Outcome &outcome)
{
    return [&outcome](const HttpResponse &response) {
        outcome.called = true;
        ++outcome.calls;
        outcome.response = response;
    };
}

// Numbers each request it adapts in an X-Adapted header, so the server's record shows which send
// passed through how many adaptations. With three sends, the third carries X-Adapted: 3.
class CountingAdapter final : public HttpRequestAdapter
{
public:
    HttpRequest adapt(const HttpRequest &request) override
    {
        ++calls;
        // The request comes in as const, so the header is set on a copy and that copy is what goes
        // on.
        HttpRequest copy = request;
        copy.setHeader("X-Adapted", QByteArray::number(calls));
        return copy;
    }
    int calls = 0;
};

// Says yes while the failed request's retryCount is below retries and no after that, with no
// delay, and records every failure it is asked about. With the default of 0 it refuses at once.
// With 5, a request refused twice is retried at retryCount 0 and 1, then succeeds.
class ScriptedRetrier final : public HttpRequestRetrier
{
public:
    void should(HttpSession &, const FailedRequest &failed, RetryCompletion completion) override
    {
        seen.append(failed);
        const bool retry = failed.retryCount < retries;
        completion(retry, 0.0);
        // Calls the completion again with the opposite answer. Tests then expect one handler call
        // and no extra send, so the session must act on the first call only.
        completion(!retry, 0.0);  // extra calls must be ignored
    }
    // The number of yes answers: a failure with retryCount below this is sent again.
    int retries = 0;
    // Every failure in the order asked; tests read its size and each httpStatus and retryCount.
    QList<FailedRequest> seen;
};

// Keeps every failed request's completion without calling it: a request
// held for a token refresh that does not end.
class HoldingRetrier final : public HttpRequestRetrier
{
public:
    // Stores the completion and returns without calling it. answerDeadline calls every held one
    // after the deadline has ended the request, to show that a late yes sends nothing.
    void should(HttpSession &, const FailedRequest &, RetryCompletion completion) override { held.append(completion); }
    QList<RetryCompletion> held;
};

} // namespace

// The platform's HTTP client object against a real loopback server.
class tst_HttpSession : public QObject
{
    Q_OBJECT
private slots:
    // Starts the shared server once for all slots; the slots only change what it answers.
    void initTestCase() { QVERIFY(m_server.listen()); }
    // Reads the unexpected requests before reset clears them, and verifies only after reset. A
    // failing QVERIFY2 returns at once, and this order still leaves the server clean for the next
    // slot.
    void cleanup()
    {
        const QStringList unexpected = m_server.unexpectedRequests();
        m_server.reset();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    }

    // Pairs each address suffix and parameter set with the exact path and query the server must
    // record. Rows come in for GET and POST alike and are tagged with the method, as in
    // GET-unicode or POST-plus-is-escaped.
    void addressAndQueryArriveAsWritten_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QJsonObject>("parameters");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("query");

        // A GET on the shared connections, a POST on one of its own
        // (NetworkAccess::oneShot): either goes as written.
        for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
            const char *tag = method.constData();
            // The base URL ends in a slash, so appending "/login/refresh/" gives
            // "//login/refresh/"; the doubled slash must reach the server, not be folded into one.
            QTest::addRow("%s-leading-double-slash-kept", tag) << method << u"/login/refresh/"_qs << QJsonObject()
                                                               << QByteArray("//login/refresh/") << QByteArray();
            QTest::addRow("%s-leading-double-slash-with-query", tag) << method << u"/x/"_qs << QJsonObject{{"a", "b"}}
                                                                     << QByteArray("//x/") << QByteArray("a=b");
            // An empty segment inside the path, as in "track//status/", also arrives untouched.
            QTest::addRow("%s-empty-segment-kept", tag) << method << u"track//status/"_qs << QJsonObject()
                                                        << QByteArray("/track//status/") << QByteArray();
            // '+' in a value goes out as %2B and the space as %20, so a server reading '+' as a
            // space cannot change "A+B 1".
            QTest::addRow("%s-plus-is-escaped", tag) << method << u"order/"_qs << QJsonObject{{"sonumber", "A+B 1"}}
                                                     << QByteArray("/order/") << QByteArray("sonumber=A%2BB%201");
            // Keys come out sorted as a, b, n, u, z. true becomes 1 and the number 2 its text. The
            // empty string and null both become an empty value. '&' and '=' inside a value are
            // escaped so they cannot split the query.
            QTest::addRow("%s-sorted-and-escaped", tag)
                << method << u"appupdate/"_qs
                << QJsonObject{{"z", "&="}, {"a", ""}, {"n", 2}, {"b", true}, {"u", QJsonValue::Null}}
                << QByteArray("/appupdate/") << QByteArray("a=&b=1&n=2&u=&z=%26%3D");
            // Non-ASCII text goes out as its UTF-8 bytes, each one percent-escaped.
            QTest::addRow("%s-unicode", tag) << method << u"x/"_qs << QJsonObject{{"q", u"مسقط"_qs}} << QByteArray("/x/")
                                             << QByteArray("q=%D9%85%D8%B3%D9%82%D8%B7");
        }
    }
    void addressAndQueryArriveAsWritten()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, suffix);
        QFETCH(QJsonObject, parameters);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, query);
        m_server.on(method, path, ScriptedAnswer::json(200, QByteArray("{}")));

        HttpSession session;
        Outcome outcome;
        // An empty object is passed as no parameters at all, so those rows expect no query rather
        // than an empty one.
        const auto params = parameters.isEmpty() ? std::nullopt : std::optional<QJsonObject>(parameters);
        // UrlQuery encoding is used for POST as well, so every parameter lands in the query.
        session.responseJSON(HttpRequest::make(method, m_server.baseUrl() + suffix, params, HttpRequest::ParameterEncoding::UrlQuery),
                             true, record(outcome));
        QTRY_VERIFY(outcome.called);
        QVERIFY(outcome.response.isSuccess());
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(m_server.requests().first().path, path);
        QCOMPARE(m_server.requests().first().query, query);
        // With UrlQuery encoding no parameter goes into a body, for a POST too.
        QVERIFY(m_server.requests().first().body.isEmpty());
    }

    // Configured headers and request headers are merged. The configuration's X-Client arrives, and
    // the request's Accept wins over the configured Accept of the same name. JsonBody encoding
    // serialises the parameters and sets Content-Type to application/json.
    void jsonBodyAndHeaders()
    {
        m_server.on("POST", "/p/", ScriptedAnswer::json(200, QByteArray(R"({"a":[1]})")));
        HttpClientConfiguration configuration;
        configuration.httpAdditionalHeaders = {{"X-Client", "c"}, {"Accept", "text/plain"}};
        HttpSession session(configuration);
        Outcome outcome;
        session.responseJSON(HttpRequest::make("POST", m_server.baseUrl() + u"p/"_qs, QJsonObject{{"k", "v"}},
                                               HttpRequest::ParameterEncoding::JsonBody, {{"Accept", "application/json"}}),
                             true, record(outcome));
        QTRY_VERIFY(outcome.called);
        const RecordedRequest r = m_server.requests().first();
        QCOMPARE(r.jsonBody(), (QJsonObject{{"k", "v"}}));
        QCOMPARE(r.header("X-Client"), std::optional<QByteArray>("c"));
        QCOMPARE(r.header("Accept"), std::optional<QByteArray>("application/json"));
        QCOMPARE(r.header("Content-Type"), std::optional<QByteArray>("application/json"));
        // Uncompressed: nothing is inflated on the interface thread.
        QCOMPARE(r.header("Accept-Encoding"), std::optional<QByteArray>("identity"));
        QCOMPARE(outcome.response.json.toObject().value("a").toArray().size(), 1);
    }

    // Columns: the scripted answer, whether responseJSON validates the status, the expected
    // success, the error kind (-1 when none), the status (0 when none came) and the data (empty
    // when none came).
    void answers_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("validate");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("data");

        // Marks rows with no error kind; answers only reads errorKind when success is false.
        const int none = -1;
        const auto kind = [](HttpError::Kind k) { return static_cast<int>(k); };
        QTest::newRow("200-object") << ScriptedAnswer::json(200, QByteArray(R"({"x":1})")) << true << true << none << 200 << QByteArray(R"({"x":1})");
        QTest::newRow("200-array") << ScriptedAnswer::json(200, QByteArray("[1,2]")) << true << true << none << 200 << QByteArray("[1,2]");
        QTest::newRow("204-empty") << ScriptedAnswer::empty(204) << true << true << none << 204 << QByteArray();
        // A 200 whose body is HTML fails as JsonSerialization, yet keeps its status and its bytes
        // as data.
        QTest::newRow("200-html") << ScriptedAnswer::raw(200, "<html></html>", "text/html") << true << false
                                  << kind(HttpError::Kind::JsonSerialization) << 200 << QByteArray("<html></html>");
        // With validation on, a 500 fails as StatusValidation but its JSON body still comes back
        // as data.
        QTest::newRow("500-validated") << ScriptedAnswer::json(500, QByteArray(R"({"status":"error"})")) << true << false
                                       << kind(HttpError::Kind::StatusValidation) << 500 << QByteArray(R"({"status":"error"})");
        // With validation off, a 401 counts as success and its body is handed over as data.
        QTest::newRow("401-not-validated") << ScriptedAnswer::json(401, QByteArray(R"({"d":1})")) << false << true << none << 401
                                           << QByteArray(R"({"d":1})");
        // Sent compressed though asked for as it is: the bytes as they came,
        // no JSON; a megabyte that would inflate to a gigabyte is never inflated.
        const QByteArray bomb = compressedZeros(qint64(1) << 30, Wrapping::Gzip).body;
        ScriptedAnswer compressed = ScriptedAnswer::raw(200, bomb, "application/json");
        // The Content-Encoding header is added by hand so the answer declares gzip, though
        // identity was asked for.
        compressed.headers.append({QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("gzip")});
        QTest::newRow("200-gzip-bomb") << compressed << true << false << kind(HttpError::Kind::JsonSerialization) << 200 << bomb;
        // No status came before the connection went, so status is compared as 0 through value_or.
        QTest::newRow("dropped") << ScriptedAnswer::drop() << true << false << kind(HttpError::Kind::Transport) << 0 << QByteArray();
        // Head received, connection closed or reset mid-body: no body to
        // use, but the status that came is still the server's word.
        QTest::newRow("cut-short") << ScriptedAnswer::json(200, QByteArray(R"({"status":"success","data":{}})")).cutShort() << true
                                   << false << kind(HttpError::Kind::Transport) << 200 << QByteArray();
        // Validation is off and the status is 409, yet the row still fails: the break mid-answer
        // outweighs an unchecked status.
        QTest::newRow("409-reset-after-head") << ScriptedAnswer::json(409, QByteArray(R"({"status":"error"})")).resetAfterHead()
                                              << false << false << kind(HttpError::Kind::Transport) << 409 << QByteArray();
    }
    void answers()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, validate);
        QFETCH(bool, success);
        QFETCH(int, errorKind);
        QFETCH(int, status);
        QFETCH(QByteArray, data);
        m_server.on("GET", "/a", answer);

        HttpSession session;
        Outcome outcome;
        session.responseJSON(HttpRequest("GET", m_server.baseUrl() + u"a"_qs), validate, record(outcome));
        // The handler must not run inside responseJSON itself; it comes later, from the event loop
        // that QTRY_VERIFY spins.
        QVERIFY(!outcome.called);  // never inside the call
        QTRY_VERIFY(outcome.called);
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.response.isSuccess(), success);
        if (!success)
            QCOMPARE(static_cast<int>(outcome.response.error->kind), errorKind);
        // value_or turns a missing status into 0 and missing data into an empty array, matching
        // the table's markers.
        QCOMPARE(outcome.response.statusCode.value_or(0), status);
        QCOMPARE(outcome.response.data.value_or(QByteArray()), data);
        // Every transport failure in this table is a lost connection with no data, even where a
        // status did arrive.
        if (!success && errorKind == static_cast<int>(HttpError::Kind::Transport)) {
            QCOMPARE(outcome.response.error->code, HttpError::NetworkConnectionLost);
            QVERIFY(!outcome.response.data);
        }
    }

    // A request sent once (a POST) on a connection of its own hears its
    // answer's status as the head comes, whatever becomes of the body after
    // it: a 401's too, whose head Qt's own stack keeps back until its body
    // is whole. The retrier is asked with that status; the request went out.
    void statusOfAnAnswerCutShortIsKept_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<int>("status");
        // Builds the same error body under any status, so rows differ only in the status and in
        // how the answer is broken.
        const auto refusal = [](int status) {
            return ScriptedAnswer::json(status, QByteArray(R"({"status":"error","data":{"error":"No","code":"1"}})"));
        };
        QTest::newRow("post-401-reset-after-the-head") << QByteArray("POST") << refusal(401).resetAfterHead() << 401;
        QTest::newRow("post-401-reset-mid-body") << QByteArray("POST") << refusal(401).resetMidBody() << 401;
        QTest::newRow("post-401-closed-mid-body") << QByteArray("POST") << refusal(401).cutShort() << 401;
        // A chunked body reset partway must still give up its head's status.
        QTest::newRow("post-401-chunked-reset-mid-body") << QByteArray("POST") << refusal(401).chunked().resetMidBody()
                                                         << 401;
        // A 103 interim head comes first; the status kept must be the final 401, not 103.
        QTest::newRow("post-401-after-an-interim-head") << QByteArray("POST")
                                                        << refusal(401).afterInterim(103).resetMidBody() << 401;
        QTest::newRow("post-403-reset-mid-body") << QByteArray("POST") << refusal(403).resetMidBody() << 403;
        QTest::newRow("post-200-reset-mid-body") << QByteArray("POST") << refusal(200).resetMidBody() << 200;
        // GET rows go on shared connections, yet they too must keep the status of the broken
        // answer.
        QTest::newRow("get-409-reset-mid-body") << QByteArray("GET") << refusal(409).resetMidBody() << 409;
        QTest::newRow("get-500-reset-after-the-head") << QByteArray("GET") << refusal(500).resetAfterHead() << 500;
    }
    void statusOfAnAnswerCutShortIsKept()
    {
        QFETCH(QByteArray, method);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(int, status);
        m_server.on(method, "/c", answer);
        HttpSession session;
        ScriptedRetrier retrier;
        // retries stays 0, so the retrier refuses and the failure reaches the handler after one
        // round. The retrier still records what it was asked.
        session.setRetrier(&retrier);
        // Only a POST carries a body; a GET goes without one.
        const auto body = method == "POST" ? std::optional<QJsonObject>(QJsonObject{{"comments", "late"}})
                                           : std::nullopt;
        Outcome outcome;
        session.responseJSON(HttpRequest::make(method, m_server.baseUrl() + u"c"_qs, body,
                                               HttpRequest::ParameterEncoding::JsonBody),
                             true, record(outcome));
        QTRY_VERIFY(outcome.called);
        QCOMPARE(outcome.calls, 1);
        QVERIFY(!outcome.response.isSuccess());
        QCOMPARE(outcome.response.error->kind, HttpError::Kind::Transport);
        QCOMPARE(outcome.response.error->code, HttpError::NetworkConnectionLost);
        // The head came back, so the request is reported as having gone out.
        QVERIFY(outcome.response.error->requestSent);
        QCOMPARE(outcome.response.statusCode, std::optional<int>(status));
        QVERIFY(!outcome.response.data);
        QCOMPARE(retrier.seen.size(), 1);
        // The retrier is asked with the status of the broken answer, not without one.
        QCOMPARE(retrier.seen.constFirst().httpStatus, std::optional<int>(status));
        // Only a POST is checked for a single send, because a GET may be sent again by the stack
        // itself.
        if (method == "POST")
            QCOMPARE(m_server.requests(method, "/c").size(), 1);
    }

    // A request sent once reads its answer however it is framed: by its
    // length, in chunks, ended by the close, in parts, after interim heads.
    void requestSentOnceReadsEveryFraming_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        // saved is const, so chunked, untilClose, inParts and afterInterim return altered copies
        // and every row starts from the same answer.
        const ScriptedAnswer saved = ScriptedAnswer::json(200, QByteArray(R"({"status":"success","data":{"n":12345}})"));
        QTest::newRow("length") << saved;
        QTest::newRow("chunked") << saved.chunked();
        QTest::newRow("until-close") << saved.untilClose();
        QTest::newRow("length-in-parts") << saved.inParts(4, 20);
        QTest::newRow("chunked-in-parts") << saved.chunked().inParts(4, 20);
        QTest::newRow("after-interim-heads") << saved.afterInterim(103, 2);
    }
    void requestSentOnceReadsEveryFraming()
    {
        QFETCH(ScriptedAnswer, answer);
        m_server.on("POST", "/s", answer);
        HttpSession session;
        Outcome outcome;
        session.responseJSON(HttpRequest::make("POST", m_server.baseUrl() + u"s"_qs, QJsonObject{{"k", "v"}},
                                               HttpRequest::ParameterEncoding::JsonBody),
                             true, record(outcome));
        QTRY_VERIFY(outcome.called);
        QVERIFY(outcome.response.isSuccess());
        QCOMPARE(outcome.response.statusCode, std::optional<int>(200));
        // The data is the body alone, byte for byte, with no chunk sizes or interim heads mixed
        // in, whatever framing carried it.
        QCOMPARE(outcome.response.data, std::optional<QByteArray>(R"({"status":"success","data":{"n":12345}})"));
        QCOMPARE(outcome.response.json.toObject().value(u"data"_qs).toObject().value(u"n"_qs).toInt(), 12345);
        const QList<RecordedRequest> sent = m_server.requests("POST", "/s");
        QCOMPARE(sent.size(), 1);
        // The single POST arrived with its JSON body whole.
        QCOMPARE(sent.constFirst().jsonBody(), (QJsonObject{{"k", "v"}}));
    }

    // A request sent once goes over TLS too, to a server whose certificate
    // is trusted, and to no other: an untrusted one is the handshake's
    // failure, and the request never left.
    void requestSentOnceGoesOverTls_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("trusted") << true;
        QTest::newRow("not-trusted") << false;
    }
    void requestSentOnceGoesOverTls()
    {
        QFETCH(bool, trusted);
        // Skipped where this Qt build has no TLS backend.
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS here");
        LoopbackHttpServer secure;
        // The second server, encrypted with the loopback server's TLS setup, runs beside m_server
        // only for this test.
        secure.encryptWith(loopbackServerTls());
        QVERIFY(secure.listen());
        // A 401 reset mid-body, as in the plain-connection rows, so the trusted case is checked
        // the same way.
        secure.on("POST", "/s", ScriptedAnswer::json(401, QByteArray(R"({"status":"error"})")).resetMidBody());
        // The trust object is created only in the trusted row and lives until the test returns;
        // the not-trusted row sends with none alive.
        std::optional<TrustedLoopbackCertificate> trust;
        if (trusted)
            trust.emplace();
        HttpSession session;
        Outcome outcome;
        session.responseJSON(HttpRequest::make("POST", secure.baseUrl() + u"s"_qs, QJsonObject{{"k", "v"}},
                                               HttpRequest::ParameterEncoding::JsonBody),
                             true, record(outcome));
        QTRY_VERIFY(outcome.called);
        QVERIFY(!outcome.response.isSuccess());
        if (trusted) {
            // Its head heard, cut short as over a plain connection.
            QCOMPARE(outcome.response.statusCode, std::optional<int>(401));
            QCOMPARE(outcome.response.error->code, HttpError::NetworkConnectionLost);
            QVERIFY(outcome.response.error->requestSent);
            QCOMPARE(secure.requests("POST", "/s").size(), 1);
            QCOMPARE(secure.requests("POST", "/s").constFirst().jsonBody(), (QJsonObject{{"k", "v"}}));
        } else {
            // An untrusted certificate fails the handshake as SecureConnectionFailed before any
            // request bytes go out, so requestSent is false and the server counts nothing.
            QCOMPARE(outcome.response.error->code, HttpError::SecureConnectionFailed);
            QVERIFY(!outcome.response.error->requestSent);
            QCOMPARE(secure.requestCount(), 0);
        }
        // cleanup only checks m_server, so the local server's unexpected requests are checked
        // here.
        LOOPBACK_VERIFY_NO_UNEXPECTED(secure);
    }

    // A request sent once carries its own fields and the ones HTTP needs,
    // none a transport adds of its own: no type or accepted types it did not
    // give, and no "Expect: 100-continue", for a large body too, that would
    // hold the body back for an answer first.
    void requestSentOnceCarriesOnlyItsOwnFields_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<qsizetype>("bodySize");
        QTest::newRow("post-empty") << QByteArray("POST") << qsizetype(0);
        QTest::newRow("post-small") << QByteArray("POST") << qsizetype(20);
        QTest::newRow("post-over-a-mebibyte") << QByteArray("POST") << qsizetype(3 * 1024 * 1024);
        QTest::newRow("patch-small") << QByteArray("PATCH") << qsizetype(20);
    }
    void requestSentOnceCarriesOnlyItsOwnFields()
    {
        QFETCH(QByteArray, method);
        QFETCH(qsizetype, bodySize);
        m_server.on(method, "/o", ScriptedAnswer::empty(204));
        HttpSession session;
        // Built directly rather than through make, so nothing supplies a Content-Type the request
        // did not give.
        HttpRequest request(method, m_server.baseUrl() + u"o"_qs);
        const QByteArray body(bodySize, 'b');
        request.setBody(body);
        request.setHeader("X-Own", "o");
        Outcome outcome;
        // Validation is off; the 204 is checked only for its status.
        session.responseJSON(request, false, record(outcome));
        // The longer wait allows for writing the three-mebibyte body.
        QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 10000);
        QCOMPARE(outcome.response.statusCode, std::optional<int>(204));
        const QList<RecordedRequest> sent = m_server.requests(method, "/o");
        QCOMPARE(sent.size(), 1);
        const RecordedRequest &r = sent.constFirst();
        // Sent as HTTP/1.1, so Host is required and checked against the base URL's authority.
        QCOMPARE(r.version, QByteArray("HTTP/1.1"));
        QCOMPARE(r.body.size(), body.size());
        QVERIFY(r.body == body);
        QCOMPARE(r.header("Host"), std::optional<QByteArray>(QUrl(m_server.baseUrl()).authority().toLatin1()));
        QCOMPARE(r.header("X-Own"), std::optional<QByteArray>("o"));
        // Content-Length is sent for every size, including 0 for the empty body.
        QCOMPARE(r.header("Content-Length"), std::optional<QByteArray>(QByteArray::number(bodySize)));
        // The connection is asked to close after this one exchange, so nothing else can ride on
        // it.
        QCOMPARE(r.header("Connection"), std::optional<QByteArray>("close"));
        // No Expect header even for the large body, so the body is not held back waiting for an
        // interim answer.
        QVERIFY(!r.hasHeader("Expect"));
        QVERIFY(!r.hasHeader("Content-Type"));
        QVERIFY(!r.hasHeader("Accept"));
    }

    // A request sent once goes through the proxy its manager was given: one
    // that refuses the connection fails it, and the server never hears of it.
    void requestSentOnceGoesThroughItsManagersProxy()
    {
        m_server.on("POST", "/x", ScriptedAnswer::empty(204));
        const QUrl refusing(refusingBaseUrl());
        // The manager used for requests sent once. It is shared, so the guard puts its proxy back
        // even when a check below returns early.
        QNetworkAccessManager *manager = NetworkAccess::oneShot();
        // The proxy is the refusing address, so the connection to it fails before the server is
        // reached.
        manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, refusing.host(), quint16(refusing.port())));
        const auto restore = qScopeGuard([manager] { manager->setProxy(QNetworkProxy()); });
        HttpSession session;
        Outcome outcome;
        session.responseJSON(HttpRequest::make("POST", m_server.baseUrl() + u"x"_qs, QJsonObject{{"k", "v"}},
                                               HttpRequest::ParameterEncoding::JsonBody),
                             true, record(outcome));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 10000);
        QVERIFY(!outcome.response.isSuccess());
        // The refusal counts as CannotConnectToHost, and since nothing was written, requestSent is
        // false.
        QCOMPARE(outcome.response.error->code, HttpError::CannotConnectToHost);
        QVERIFY(!outcome.response.error->requestSent);
        QCOMPARE(m_server.requestCount(), 0);
    }

    // Each time-out ends the request at its interval: not before it (Qt's
    // coarse timers may end 5 % early), nor long after it.
    void timeOuts_data()
    {
        QTest::addColumn<double>("requestTimeout");
        QTest::addColumn<double>("resourceTimeout");
        QTest::addColumn<ScriptedAnswer>("answer");
        // The answer would come long after the time-out and its looks below.
        QTest::newRow("no-data-for-too-long") << 1.0 << 60.0 << ScriptedAnswer::silence();
        // The whole transfer is allowed 1 s while the answer is held back far longer; the 30 s
        // request time-out is not reached.
        QTest::newRow("whole-transfer-too-long") << 30.0 << 1.0 << ScriptedAnswer::json(200, QByteArray("{}")).after(20000);
    }
    void timeOuts()
    {
        QFETCH(double, requestTimeout);
        QFETCH(double, resourceTimeout);
        QFETCH(ScriptedAnswer, answer);
        m_server.on("GET", "/slow", answer);
        HttpClientConfiguration configuration;
        configuration.timeoutIntervalForRequest = requestTimeout;
        configuration.timeoutIntervalForResource = resourceTimeout;
        HttpSession session(configuration);
        Outcome outcome;
        // look gets the shorter time-out in milliseconds (1.0 s gives 1000), the condition to
        // watch, and the send to run. It returns flags telling whether the end came too early or
        // too late, or nothing if it never came.
        const auto ended = TimerBounds::look(int(std::min(requestTimeout, resourceTimeout) * 1000),
                                             [&] { return outcome.called; }, [&] {
                                                 session.responseJSON(HttpRequest("GET", m_server.baseUrl() + u"slow"_qs),
                                                                      true, record(outcome));
                                             });
        QVERIFY(ended);
        QVERIFY2(!ended->atEarliest, "given up before its time-out");
        QVERIFY2(ended->atLatest, "given up long after its time-out");
        QVERIFY(!outcome.response.isSuccess());
        // Both rows end the same way: code TimedOut and fault TimedOut, whichever interval ran
        // out.
        QCOMPARE(outcome.response.error->code, HttpError::TimedOut);
        QCOMPARE(outcome.response.error->fault(), HttpError::Fault::TimedOut);
        // A time-out leaves no status, even though the delayed row's server would have answered
        // 200.
        QVERIFY(!outcome.response.statusCode);
    }

    // A request's answer deadline ends it at its interval from the first
    // send, whatever holds it up: a silent server, sends again, a retrier
    // holding it. Not before (Qt's coarse timers may end 5 % early), nor
    // long after; once, with a time-out, and nothing sends it again.
    void answerDeadline_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("retrierHolds");
        // Within the client's own time-outs, each of which would come later.
        QTest::newRow("silent-server") << QByteArray("GET") << ScriptedAnswer::silence() << false;
        QTest::newRow("silent-server-post") << QByteArray("POST") << ScriptedAnswer::silence() << false;
        // Each 401 comes late and the retrier says yes up to 1000 times, so sends repeat until the
        // deadline cuts them off.
        QTest::newRow("refused-and-sent-again") << QByteArray("GET") << ScriptedAnswer::empty(401).after(300) << false;
        // The retrier keeps the completion, so only the deadline can end the request.
        QTest::newRow("held-by-the-retrier") << QByteArray("GET") << ScriptedAnswer::empty(401) << true;
    }
    void answerDeadline()
    {
        QFETCH(QByteArray, method);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, retrierHolds);
        m_server.on(method, "/held", answer);
        HttpClientConfiguration configuration;
        // The client's own time-outs, 30 s and 60 s, lie far beyond the 1 s deadline.
        configuration.timeoutIntervalForRequest = 30;
        configuration.timeoutIntervalForResource = 60;
        HttpSession session(configuration);
        ScriptedRetrier sendsAgain;
        sendsAgain.retries = 1000;
        HoldingRetrier holds;
        // The cast gives the conditional operator one pointer type for both retriers.
        session.setRetrier(retrierHolds ? static_cast<HttpRequestRetrier *>(&holds) : &sendsAgain);
        HttpRequest request(method, m_server.baseUrl() + u"held"_qs);
        // Counted from the first send, not from each resend.
        request.setAnswerDeadline(1.0);
        Outcome outcome;
        const auto ended = TimerBounds::look(1000, [&] { return outcome.called; },
                                             [&] { session.responseJSON(request, true, record(outcome)); });
        QVERIFY(ended);
        QVERIFY2(!ended->atEarliest, "given up before its deadline");
        QVERIFY2(ended->atLatest, "given up long after its deadline");
        // One handler call, however many sends or held completions there were.
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.response.error->kind, HttpError::Kind::Transport);
        QCOMPARE(outcome.response.error->fault(), HttpError::Fault::TimedOut);
        QVERIFY(!outcome.response.statusCode);
        // The session keeps nothing of the request once the deadline has ended it.
        QCOMPARE(session.pendingRequestCount(), 0);
        const int sent = m_server.requestCount();
        // At least the first send reached the server; resends before the deadline are allowed.
        QVERIFY(sent >= 1);
        // The retrier's word, coming now, changes nothing.
        for (const RetryCompletion &completion : std::as_const(holds.held))
            completion(true, 0.0);
        // After the late yes, no further request may reach the server.
        QVERIFY(!m_server.waitForRequests(sent + 1, 500));
        QCOMPARE(outcome.calls, 1);
    }

    // A connection that closes before the answer leaves it open whether the
    // server acted on the request: a POST sent again may cancel or schedule
    // twice, so the transport reports the loss instead.
    void nonIdempotentRequestIsSentOnce_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<bool>("afterAnotherRequest");
        QTest::addColumn<ScriptedAnswer>("answer");
        // Closes the connection without writing any answer, so it is unknown whether the server
        // acted.
        const ScriptedAnswer hangUp = ScriptedAnswer::hangUpWithoutAnswer();
        // Rows that send a GET first leave a kept-alive connection the session could reuse for the
        // later request.
        QTest::newRow("post-after-a-get-closed") << QByteArray("POST") << true << true << hangUp;
        // The reset variant of the same loss must also end in one send.
        QTest::newRow("post-after-a-get-reset") << QByteArray("POST") << true << true << ScriptedAnswer::drop();
        QTest::newRow("post-first-closed") << QByteArray("POST") << true << false << hangUp;
        // A POST without a body is not idempotent either, so it is sent once as well.
        QTest::newRow("post-without-body") << QByteArray("POST") << false << true << hangUp;
        // A PATCH is treated the same way as a POST.
        QTest::newRow("patch") << QByteArray("PATCH") << true << true << hangUp;
    }
    void nonIdempotentRequestIsSentOnce()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, withBody);
        QFETCH(bool, afterAnotherRequest);
        QFETCH(ScriptedAnswer, answer);
        HttpSession session;
        // The earlier GET opens a kept-alive connection the request could reuse.
        if (afterAnotherRequest) {
            m_server.on("GET", "/orders/", ScriptedAnswer::json(200, QByteArray("{}")));
            Outcome first;
            session.responseJSON(HttpRequest("GET", m_server.baseUrl() + u"orders/"_qs), true, record(first));
            QTRY_VERIFY(first.called);
        }
        m_server.on(method, "/cancel/T1/", answer);

        Outcome outcome;
        const auto body = withBody ? std::optional<QJsonObject>(QJsonObject{{"comments", "late"}}) : std::nullopt;
        session.responseJSON(HttpRequest::make(method, m_server.baseUrl() + u"cancel/T1/"_qs, body,
                                               HttpRequest::ParameterEncoding::JsonBody),
                             true, record(outcome));
        QTRY_VERIFY(outcome.called);
        const QList<RecordedRequest> sent = m_server.requests(method, "/cancel/T1/");
        // One send only, even though the connection closed without an answer.
        QCOMPARE(sent.size(), 1);
        // The body, when given, arrived with that single send.
        QCOMPARE(sent.first().body.isEmpty(), !withBody);
        QCOMPARE(outcome.calls, 1);
        QVERIFY(!outcome.response.isSuccess());
        // No answer came, so no status; the loss is reported as Fault::Network.
        QVERIFY(!outcome.response.statusCode);
        QCOMPARE(outcome.response.error->code, HttpError::NetworkConnectionLost);
        QCOMPARE(outcome.response.error->fault(), HttpError::Fault::Network);
    }

    // A kept-alive connection may be closed by the server at any moment; a
    // request that cannot be sent again never rides one.
    void nonIdempotentRequestGoesOnAConnectionOfItsOwn()
    {
        m_server.on("GET", "/orders/", ScriptedAnswer::json(200, QByteArray("{}")));
        m_server.on("POST", "/schedule/", ScriptedAnswer::json(200, QByteArray("{}")));
        HttpSession session;
        // GET, POST, POST, GET: the POSTs come after a GET and before another, so there are
        // kept-alive connections they could take.
        for (const QByteArray method : {"GET", "POST", "POST", "GET"}) {
            Outcome outcome;
            const QString path = method == "GET" ? u"orders/"_qs : u"schedule/"_qs;
            // GETs put the parameters in the query, POSTs in a JSON body.
            session.responseJSON(HttpRequest::make(method, m_server.baseUrl() + path, QJsonObject{{"k", "v"}},
                                                   method == "GET" ? HttpRequest::ParameterEncoding::UrlQuery
                                                                   : HttpRequest::ParameterEncoding::JsonBody),
                                 true, record(outcome));
            QTRY_VERIFY(outcome.called);
            QVERIFY(outcome.response.isSuccess());
        }
        const QList<RecordedRequest> &all = m_server.requests();
        QCOMPARE(all.size(), 4);
        // First gathers every connection id a GET used, then adds each POST's in turn. A POST on a
        // GET's connection, or on the other POST's, fails the check.
        QSet<int> others;
        for (const RecordedRequest &r : all) {
            if (r.method == "GET")
                others.insert(r.connection);
        }
        for (const RecordedRequest &r : m_server.requests("POST", "/schedule/")) {
            QVERIFY2(!others.contains(r.connection), "a POST went out on a connection used before");
            others.insert(r.connection);
            QCOMPARE(r.jsonBody(), (QJsonObject{{"k", "v"}}));
        }
    }

    // Reading twice changes nothing: a GET keeps the stack's own second try.
    void idempotentRequestMaySurviveAClosedConnection()
    {
        // The three scripts for /orders/ are used in order: one 200, one hang-up, then the 200
        // with x:1 for later requests.
        m_server.on("GET", "/orders/", ScriptedAnswer::json(200, QByteArray("{}")), 1);
        m_server.on("GET", "/orders/", ScriptedAnswer::hangUpWithoutAnswer(), 1);
        m_server.on("GET", "/orders/", ScriptedAnswer::json(200, QByteArray(R"({"x":1})")));
        HttpSession session;
        Outcome first;
        session.responseJSON(HttpRequest("GET", m_server.baseUrl() + u"orders/"_qs), true, record(first));
        QTRY_VERIFY(first.called);
        Outcome second;
        // This GET meets the hang-up and is sent again by the stack, getting the x:1 answer.
        session.responseJSON(HttpRequest("GET", m_server.baseUrl() + u"orders/"_qs), true, record(second));
        QTRY_VERIFY(second.called);
        QVERIFY(second.response.isSuccess());
        QCOMPARE(second.response.json.toObject().value("x").toInt(), 1);
        // Three sends: the first GET, the hung-up send, and its resend.
        QCOMPARE(m_server.requestCount(), 3);
    }

    void adapterRunsOnEverySendAndRetrierDecides()
    {
        // Two 401s, then a 200; with retries at 5, the retrier says yes twice.
        m_server.on("GET", "/r", ScriptedAnswer::empty(401), 2);
        m_server.on("GET", "/r", ScriptedAnswer::json(200, QByteArray("{}")));
        CountingAdapter adapter;
        ScriptedRetrier retrier;
        retrier.retries = 5;
        HttpSession session;
        session.setAdapter(&adapter);
        session.setRetrier(&retrier);
        Outcome outcome;
        session.responseJSON(HttpRequest("GET", m_server.baseUrl() + u"r"_qs), true, record(outcome));
        QTRY_VERIFY(outcome.called);
        QVERIFY(outcome.response.isSuccess());
        // Every send is adapted, the first as well as both retries, so three calls.
        QCOMPARE(adapter.calls, 3);
        QCOMPARE(retrier.seen.size(), 2);
        QCOMPARE(retrier.seen.at(0).httpStatus, std::optional<int>(401));
        // retryCount counts the sends before this failure: 0 for the first 401, 1 for the second.
        QCOMPARE(retrier.seen.at(0).retryCount, 0);
        QCOMPARE(retrier.seen.at(1).retryCount, 1);
        // The third recorded request is the one that went out after three adaptations.
        QCOMPARE(m_server.requests().at(2).header("X-Adapted"), std::optional<QByteArray>("3"));
        // One handler call despite the retrier's contradicting second completions.
        QCOMPARE(outcome.calls, 1);
    }

    void retrierSayingNoEndsWithTheFailure()
    {
        m_server.on("GET", "/n", ScriptedAnswer::json(403, QByteArray(R"({"status":"error"})")));
        // retries stays 0, so the first failure ends the request.
        ScriptedRetrier retrier;
        HttpSession session;
        session.setRetrier(&retrier);
        Outcome outcome;
        session.responseJSON(HttpRequest("GET", m_server.baseUrl() + u"n"_qs), true, record(outcome));
        QTRY_VERIFY(outcome.called);
        QCOMPARE(m_server.requestCount(), 1);
        // Even when refused by validation, the 403's status and body reach the handler.
        QCOMPARE(outcome.response.statusCode, std::optional<int>(403));
        QCOMPARE(outcome.response.data, std::optional<QByteArray>(R"({"status":"error"})"));
    }

    void authorizationNeverFollowsARedirectToAnotherOrigin_data()
    {
        QTest::addColumn<bool>("withAuthorization");
        QTest::newRow("with-authorization") << true;
        QTest::newRow("without-authorization") << false;
    }
    void authorizationNeverFollowsARedirectToAnotherOrigin()
    {
        QFETCH(bool, withAuthorization);
        LoopbackHttpServer other;
        QVERIFY(other.listen());
        other.on("GET", "/landing", ScriptedAnswer::json(200, QByteArray("{}")));
        ScriptedAnswer redirect = ScriptedAnswer::empty(302);
        // Location points at the other server, on a different port and so a different origin.
        redirect.headers.append({"Location", (other.baseUrl() + u"landing"_qs).toLatin1()});
        m_server.on("GET", "/go", redirect);

        HttpRequest request("GET", m_server.baseUrl() + u"go"_qs);
        // The value is only checked for being absent at the other server.
        if (withAuthorization)
            request.setHeader("Authorization", "QVX secret");
        HttpSession session;
        Outcome outcome;
        session.responseJSON(request, true, record(outcome));
        QTRY_VERIFY(outcome.called);
        for (const RecordedRequest &r : other.requests())
            QVERIFY(!r.hasHeader("Authorization"));
        // With Authorization, the redirect is not followed at all: no request arrives and the
        // request fails. Without it, the other server is asked once and its 200 is the answer.
        QCOMPARE(other.requestCount(), withAuthorization ? 0 : 1);
        QCOMPARE(outcome.response.isSuccess(), !withAuthorization);
    }

    // A server that sends a request round in circles: a few redirects, then
    // a failure with no answer.
    void redirectsInACircleEndAfterAFew()
    {
        ScriptedAnswer redirect = ScriptedAnswer::empty(302);
        // A Location back to the same path, so every answer redirects again.
        redirect.headers.append({QByteArrayLiteral("Location"), QByteArrayLiteral("/circle")});
        m_server.on("GET", "/circle", redirect);
        HttpSession session;
        Outcome outcome;
        session.responseJSON(HttpRequest("GET", m_server.baseUrl() + u"circle"_qs), true, record(outcome));
        QTRY_VERIFY(outcome.called);
        // Qt sends a request once more when the kept-alive connection it
        // went out on closes under it, as a busy machine may see.
        const int asked = m_server.requestCount();
        // The first request plus NetworkAccess::maximumRedirects redirects; one more is tolerated
        // for the resend described above.
        QVERIFY2(asked >= 1 + NetworkAccess::maximumRedirects && asked <= 2 + NetworkAccess::maximumRedirects,
                 qPrintable(QString::number(asked)));
        QVERIFY(!outcome.response.isSuccess());
        // Running out of redirects ends as BadResponse with no status, not as the last 302.
        QCOMPARE(outcome.response.error->kind, HttpError::Kind::BadResponse);
        QVERIFY(!outcome.response.statusCode);
    }

    // However a request fails, it says how: a kind, a code and the fault a
    // person is told of (in the app's words, not here). A redirect that may
    // not be followed is the server's fault, never a lost connection; a POST
    // redirected with its body is not sent again.
    void failureSaysItsKind_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("withAuthorization");
        QTest::addColumn<QString>("address");  // empty: the server's "/f"
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<HttpError::Kind>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<HttpError::Fault>("fault");

        using Kind = HttpError::Kind;
        using Fault = HttpError::Fault;
        const auto redirect = [](int status, const QString &to) {
            ScriptedAnswer answer = ScriptedAnswer::empty(status);
            answer.headers.append({QByteArrayLiteral("Location"), to.toLatin1()});
            return answer;
        };
        // Nothing accepts connections at this address; the refused row expects
        // CannotConnectToHost.
        const QString nowhere = refusingBaseUrl();
        const QByteArray get("GET");
        const QByteArray post("POST");
        // Rows with an address of their own do not script the server, so their answer is left
        // default and is never used.
        QTest::newRow("refused") << get << false << nowhere + u"f"_qs << ScriptedAnswer() << Kind::Transport
                                 << HttpError::CannotConnectToHost << Fault::Network;
        QTest::newRow("dropped") << get << false << QString() << ScriptedAnswer::drop() << Kind::Transport
                                 << HttpError::NetworkConnectionLost << Fault::Network;
        QTest::newRow("post-dropped") << post << false << QString() << ScriptedAnswer::drop() << Kind::Transport
                                      << HttpError::NetworkConnectionLost << Fault::Network;
        // Following the Location back to /f without end runs into the redirect limit:
        // TooManyRedirects.
        QTest::newRow("redirect-loop") << get << false << QString() << redirect(302, u"/f"_qs) << Kind::BadResponse
                                       << HttpError::TooManyRedirects << Fault::Server;
        // Not followed: the redirect itself is the answer.
        QTest::newRow("redirect-to-another-scheme") << get << false << QString() << redirect(302, u"ftp://127.0.0.1/f"_qs)
                                                    << Kind::StatusValidation << HttpError::BadServerResponse
                                                    << Fault::Server;
        // Following this redirect would carry Authorization to another origin, so it is refused as
        // a bad response.
        QTest::newRow("redirect-elsewhere-with-credentials")
            << get << true << QString() << redirect(302, nowhere + u"f"_qs) << Kind::BadResponse
            << HttpError::BadServerResponse << Fault::Server;
        // A 307 keeps the method and body, so following it would send the POST again. It fails as
        // a bad response instead, and the server sees one POST.
        QTest::newRow("post-answered-307") << post << false << QString() << redirect(307, u"/g"_qs) << Kind::BadResponse
                                           << HttpError::BadServerResponse << Fault::Server;
        QTest::newRow("post-answered-308-with-credentials")
            << post << true << QString() << redirect(308, u"/g"_qs) << Kind::BadResponse << HttpError::BadServerResponse
            << Fault::Server;
        // The 500 passes validation's check as StatusValidation and is the server's fault.
        QTest::newRow("500") << get << false << QString() << ScriptedAnswer::raw(500, "<h1>down</h1>", "text/html")
                             << Kind::StatusValidation << HttpError::BadServerResponse << Fault::Server;
        QTest::newRow("not-json") << post << false << QString() << ScriptedAnswer::raw(200, "<h1>hi</h1>", "text/html")
                                  << Kind::JsonSerialization << HttpError::JsonReadCorrupt << Fault::Server;
        // A non-HTTP scheme is never sent; it fails as InvalidUrl with Fault::Other.
        QTest::newRow("unusable-address") << get << false << u"ftp://127.0.0.1/f"_qs << ScriptedAnswer()
                                          << Kind::InvalidUrl << HttpError::UnsupportedUrl << Fault::Other;
    }
    void failureSaysItsKind()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, withAuthorization);
        QFETCH(QString, address);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(HttpError::Kind, kind);
        QFETCH(int, code);
        QFETCH(HttpError::Fault, fault);
        // An empty address means the row targets the server's /f, scripted with the row's answer.
        const bool onServer = address.isEmpty();
        if (onServer) {
            m_server.on(method, "/f", answer);
            address = m_server.baseUrl() + u"f"_qs;
        }
        // GETs carry the parameters in the query, POSTs in a JSON body.
        HttpRequest request = HttpRequest::make(method, address, QJsonObject{{"k", "v"}},
                                                method == "GET" ? HttpRequest::ParameterEncoding::UrlQuery
                                                                : HttpRequest::ParameterEncoding::JsonBody);
        if (withAuthorization)
            request.setHeader("Authorization", "QVX secret");
        HttpSession session;
        Outcome outcome;
        session.responseJSON(request, true, record(outcome));
        QTRY_VERIFY(outcome.called);
        QCOMPARE(outcome.calls, 1);
        QVERIFY(!outcome.response.isSuccess());
        QCOMPARE(outcome.response.error->kind, kind);
        QCOMPARE(outcome.response.error->code, code);
        QCOMPARE(outcome.response.error->fault(), fault);
        // Refused rows never reach the server, so only server rows are counted for a single POST.
        if (method == "POST" && onServer)
            QCOMPARE(m_server.requests(method, "/f").size(), 1);
    }

    // Whether a failed request had gone out: written whole, or some of its
    // answer come, the server may have acted on it whatever came back;
    // refused, or its send answered (and turned down by the retrier), it
    // did not. Said for every kind of failure.
    void failureSaysWhetherTheRequestHadGoneOut_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("failedByTheRetrier");
        QTest::addColumn<HttpError::Fault>("fault");
        QTest::addColumn<bool>("sent");
        using Fault = HttpError::Fault;
        const QByteArray get("GET");
        const QByteArray post("POST");
        const ScriptedAnswer answered = ScriptedAnswer::json(200, QByteArray(R"({"status":"success","data":{}})"));
        // Nothing connected, so the POST never went out.
        QTest::newRow("post-refused") << post << true << ScriptedAnswer() << false << Fault::Network << false;
        // The POST was written whole before the reset, so the server may have acted on it.
        QTest::newRow("post-reset-before-its-answer") << post << false << ScriptedAnswer::drop() << false
                                                      << Fault::Network << true;
        QTest::newRow("post-closed-before-its-answer") << post << false << ScriptedAnswer::hangUpWithoutAnswer()
                                                       << false << Fault::Network << true;
        QTest::newRow("post-reset-after-the-head") << post << false << answered.resetAfterHead() << false
                                                   << Fault::Network << true;
        QTest::newRow("post-reset-mid-body") << post << false << answered.resetMidBody() << false << Fault::Network
                                             << true;
        QTest::newRow("post-closed-mid-body") << post << false << answered.cutShort() << false << Fault::Network
                                              << true;
        // No answer within the 1 s request time-out set below, after the POST was written whole.
        QTest::newRow("post-no-answer-in-time") << post << false << ScriptedAnswer::silence() << false
                                                << Fault::TimedOut << true;
        QTest::newRow("get-reset-mid-body") << get << false << answered.resetMidBody() << false << Fault::Network
                                            << true;
        // A 500 is still an answer to a request that went out.
        QTest::newRow("post-500") << post << false << ScriptedAnswer::raw(500, "<h1>down</h1>", "text/html") << false
                                  << Fault::Server << true;
        // The send was answered with a 401 and the retrier ended it with a failure of its own. The
        // fault reads Network, yet the request counts as not gone out, per the comment above.
        QTest::newRow("post-refused-401-then-failed-by-the-retrier")
            << post << false << ScriptedAnswer::empty(401) << true << Fault::Network << false;
    }
    void failureSaysWhetherTheRequestHadGoneOut()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, refused);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, failedByTheRetrier);
        QFETCH(HttpError::Fault, fault);
        QFETCH(bool, sent);
        QString address = refusingBaseUrl() + u"f"_qs;
        if (!refused) {
            m_server.on(method, "/f", answer);
            address = m_server.baseUrl() + u"f"_qs;
        }
        HttpClientConfiguration configuration;
        // A 1 s time-out keeps the silent row short.
        configuration.timeoutIntervalForRequest = 1;
        HttpSession session(configuration);
        // Ends the request with a failure of its own (a refresh that got no
        // answer, for the request it held).
        class FailingRetrier final : public HttpRequestRetrier
        {
        public:
            void should(HttpSession &, const FailedRequest &, RetryCompletion completion) override
            {
                // failWith ends the request with the given error instead of answering yes or no.
                completion.failWith({HttpError::Kind::Transport, HttpError::NetworkConnectionLost, true});
            }
        } retrier;
        // Only the retrier row installs it; the other rows end on their own failure.
        if (failedByTheRetrier)
            session.setRetrier(&retrier);
        const auto body = method == "POST" ? std::optional<QJsonObject>(QJsonObject{{"comments", "late"}})
                                           : std::nullopt;
        Outcome outcome;
        session.responseJSON(HttpRequest::make(method, address, body, HttpRequest::ParameterEncoding::JsonBody), true,
                             record(outcome));
        QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 10000);
        QCOMPARE(outcome.calls, 1);
        QVERIFY(!outcome.response.isSuccess());
        QCOMPARE(outcome.response.error->fault(), fault);
        QCOMPARE(outcome.response.error->requestSent, sent);
        // Whatever the failure, a POST that reached the server was sent there once.
        if (!refused && method == "POST")
            QCOMPARE(m_server.requests(method, "/f").size(), 1);
    }

    // A request whose body could not all be written before its time-out
    // (a server that takes no bytes) never went out: it timed out unsent.
    void timeOutBeforeTheRequestWasWrittenSaysItDidNotGoOut()
    {
        // A plain TCP server that is listened on but never read from.
        QTcpServer takesNothing;
        QVERIFY(takesNothing.listen(QHostAddress::LocalHost));
        // The system completes the connection; nobody reads from it.
        takesNothing.pauseAccepting();
        HttpClientConfiguration configuration;
        configuration.timeoutIntervalForRequest = 1;
        HttpSession session(configuration);
        // Far more than the system's buffers on both sides take.
        HttpRequest request("POST", u"http://127.0.0.1:%1/f"_qs.arg(takesNothing.serverPort()));
        // 64 MiB, so the write stalls long before the 1 s time-out.
        request.setBody(QByteArray(64 * 1024 * 1024, 'x'));
        Outcome outcome;
        session.responseJSON(request, true, record(outcome));
        // Allows for the 1 s time-out plus the time spent handing the large body to the socket.
        QTRY_VERIFY_WITH_TIMEOUT(outcome.called, 20000);
        QCOMPARE(outcome.response.error->fault(), HttpError::Fault::TimedOut);
        // The body was never all written, so the time-out counts the request as not gone out.
        QVERIFY(!outcome.response.error->requestSent);
    }

    void unusableAddressFailsLater()
    {
        HttpSession session;
        Outcome outcome;
        // Text that is no URL fails as InvalidUrl, reported later through the handler rather than
        // inside the call.
        session.responseJSON(HttpRequest("GET", u"not an address"_qs), true, record(outcome));
        QVERIFY(!outcome.called);
        QTRY_VERIFY(outcome.called);
        QCOMPARE(outcome.response.error->kind, HttpError::Kind::InvalidUrl);
        QVERIFY(!outcome.response.statusCode);
    }

    // Once answered, a request keeps nothing of its caller alive (a screen's
    // scene, its data), however long its time-outs are.
    void answeredRequestLetsGoOfItsHandler_data()
    {
        QTest::addColumn<double>("answerDeadline");
        // With no answer deadline only the configured time-outs are pending; the other row also
        // keeps a 60 s deadline pending when the answer comes.
        QTest::newRow("time-outs") << 0.0;
        QTest::newRow("answer-deadline") << 60.0;
    }
    void answeredRequestLetsGoOfItsHandler()
    {
        QFETCH(double, answerDeadline);
        m_server.on("GET", "/done", ScriptedAnswer::json(200, QByteArray("{}")));
        HttpClientConfiguration configuration;
        configuration.timeoutIntervalForRequest = 30;
        configuration.timeoutIntervalForResource = 60;
        HttpSession session(configuration);
        // Stands for the caller's state. The handler captures it by value and the local copy is
        // released at once, so held expires only when the session drops its handler.
        auto caller = std::make_shared<int>(0);
        const std::weak_ptr<int> held = caller;
        int answers = 0;
        HttpRequest request("GET", m_server.baseUrl() + u"done"_qs);
        request.setAnswerDeadline(answerDeadline);
        // The handler captures answers by reference, so it must not run after the test returns.
        session.responseJSON(request, true, [caller, &answers](const HttpResponse &) { ++answers; });
        caller.reset();
        // The answer has come; the timers are still far off.
        QTRY_COMPARE(answers, 1);
        // The timers are 30 s, 60 s and the deadline, so expiry shows the handler was released on
        // the answer, not when a timer fired.
        QTRY_VERIFY2(held.expired(), "the answered request still holds its handler");
    }

private:
    // Shared by every slot; started in initTestCase and reset in cleanup.
    LoopbackHttpServer m_server;
};

// The session needs only a core event loop, so no GUI application is created.
QTEST_GUILESS_MAIN(tst_HttpSession)
#include "tst_HttpSession.moc"
