/*
 * Drives NetworkService end to end against a local scripted HTTP server. Each test scripts answers
 * per method and path, builds a request through the app's builders, runs it, and inspects what the
 * callback heard, the requests the server recorded and the session state left behind. The tables
 * cover the headers sent, how the envelope and status become data or an error, the text-read road
 * for the in-progress order list beside the parsed road, transport failures, changes whose answer
 * was lost, 401 handling with refresh and forced sign-out, offline short-circuiting, and answers
 * arriving after their session ended.
 */
#include "NetworkTestSupport.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTcpServer>

#include "core/AppErrorType.h"
#include "core/MyOrdersListInProgress.h"
#include "core/ServiceCountryList.h"
#include "network/ApiAnswer.h"
#include "network/ApiRequest.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/OrderApiRequestBuilder.h"
#include "network/RequestManager.h"
#include "network/SupportApiRequestBuilder.h"
#include "network/TokenAdapter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonObjectText.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpSession.h"
#include "support/NoSuccessAnswers.h"

using namespace NetworkTest;
using namespace Qt::StringLiterals;

namespace {

// What the order list's callback heard, on the road read from its text.
struct TextOutcome
{
    // Counts callback calls, so a test can prove the callback ran exactly once, or never.
    int calls = 0;
    std::optional<JsonData> data;
    AppErrorPtr error;
};

// Runs the in-progress order list through ApiDataCallback, which hands over a JsonData rather than
// a QJsonObject. It then waits up to 5 s for the first call. The outcome is shared with the
// lambda, so it outlives the callback whichever ends first.
std::shared_ptr<TextOutcome> runInProgressFromText()
{
    auto outcome = std::make_shared<TextOutcome>();
    NetworkService().execute(OrderApiRequestBuilder::getMyOrders(
        MyOrdersViewType::InProgress, ApiDataCallback([outcome](const std::optional<JsonData> &data, const AppErrorPtr &error) {
            ++outcome->calls;
            outcome->data = data;
            outcome->error = error;
        })));
    // The wait's result is dropped. A timeout shows up as calls == 0 in the caller's own check.
    static_cast<void>(QTest::qWaitFor([&] { return outcome->calls > 0; }, 5000));
    return outcome;
}

// An address on 127.0.0.1 where nothing listens: connecting is refused.
QString refusingAddress()
{
    // Binds a free port on the loopback address and closes it at once, so the URL names a port
    // where nothing listens. If binding fails, the result is an empty string.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return {};
    const quint16 port = probe.serverPort();
    probe.close();
    return u"http://127.0.0.1:%1/countries/"_s.arg(port);
}

// Plain GET of the service country list, used by the tests that need any simple request.
ServiceRequestModel countries(ApiCallback cb)
{
    return SupportApiRequestBuilder::getServiceCountryList(std::move(cb));
}

// Stores a service country list with one default entry, or an empty one. expiredAccess and
// oneExpiryRunsTheHookOnce show that this choice decides whether an expired session goes to the
// expiry handler (known) or back to the callback (unknown).
void knowServiceCountries(bool known)
{
    ServiceCountryList::Response list;
    if (known)
        list.results = QList<ServiceCountry>{ServiceCountry{}};
    else
        list.results = QList<ServiceCountry>{};
    MVDataHandler::shared().setAppServiceCountry(list);
}

} // namespace

// Request execution: headers, the answer envelope, offline and expired access.
class tst_NetworkService : public QObject
{
    Q_OBJECT
public:
    // The requests whose failures are told by what they change.
    enum class Request { Cancel, Profile, PasswordChange, PasswordReset, SignUp, Code, SignIn, ResetCode, Countries };
    // Registered with the meta-object system so that test rows and QFETCH can carry these enum
    // values.
    Q_ENUM(Request)
    // Who asked, as the request went out, and what the server says to it
    // once a refresh has renewed the pair.
    enum class Session { SignedOut, SignedInAcceptedAfterRefresh, SignedInRefusedAgain };
    Q_ENUM(Session)
    // What becomes of a request answered 401.
    enum class Outcome401 { ToldAsAnswered, AnsweredAfterRefresh, SignedOut };
    Q_ENUM(Outcome401)

private slots:
    void initTestCase() { QVERIFY(startApi(m_server, m_documents)); }
    void init() { resetState(); }
    void cleanup() { NETWORK_VERIFY_SERVER_CLEAN(m_server); }

    void headers_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("authorization");  // empty = absent
        QTest::addColumn<QByteArray>("deviceHeader");   // empty = absent

        // With nothing stored, neither header is sent.
        QTest::newRow("nothing-stored") << QString() << QString() << u"profile"_s << QByteArray() << QByteArray();
        QTest::newRow("token-only") << u"tok en"_s << QString() << u"profile"_s << QByteArray("QVX tok en") << QByteArray();
        QTest::newRow("device-only") << QString() << u"dev-1"_s << u"profile"_s << QByteArray() << QByteArray("dev-1");
        QTest::newRow("both") << u"t1"_s << u"dev-1"_s << u"profile"_s << QByteArray("QVX t1") << QByteArray("dev-1");
        // An empty token that is still non-null sends no Authorization, just like no token at all.
        QTest::newRow("empty-token-is-none") << u""_s << u"dev-1"_s << u"profile"_s << QByteArray() << QByteArray("dev-1");
        // Sign-in, sign-up and the code request never carry Authorization, even with a token
        // stored; a device id set beforehand is still sent.
        QTest::newRow("login-never-carries-it") << u"t1"_s << u"dev-1"_s << u"login"_s << QByteArray() << QByteArray("dev-1");
        QTest::newRow("signup-never-carries-it") << u"t1"_s << QString() << u"signup"_s << QByteArray() << QByteArray();
        QTest::newRow("otp-never-carries-it") << u"t1"_s << QString() << u"otp"_s << QByteArray() << QByteArray();
    }
    void headers()
    {
        QFETCH(QString, token);
        QFETCH(QString, deviceId);
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, deviceHeader);
        // A null string in a row means "store nothing", unlike the empty string in
        // empty-token-is-none, which is stored.
        if (!token.isNull())
            TokenManager::storeToken(token, TokenKey::authToken);
        if (!deviceId.isNull())
            MVDataHandler::shared().setDeviceId(deviceId);

        const ScriptedAnswer ok = ScriptedAnswer::json(200, envelope("success", QJsonObject{}));
        std::function<ServiceRequestModel(ApiCallback)> build;
        // Each endpoint gets its own scripted success, so the header checks run on a request the
        // server actually recorded.
        if (endpoint == u"profile") {
            m_server.on("GET", "/profile/", ok);
            build = [](ApiCallback cb) { return AuthApiRequestBuilder::getUserProfile(cb); };
        } else if (endpoint == u"login") {
            m_server.on("POST", "/login/", ok);
            build = [](ApiCallback cb) { return AuthApiRequestBuilder::signin({u"e"_s, u"p"_s}, cb); };
        } else if (endpoint == u"signup") {
            m_server.on("POST", "/user/", ok);
            build = [](ApiCallback cb) { return AuthApiRequestBuilder::signUp({u"f"_s, u"l"_s, u"e"_s, u"+1"_s, u"2"_s, u"p"_s}, cb); };
        } else {
            m_server.on("GET", "/register/otp/", ok);
            build = [](ApiCallback cb) { return AuthApiRequestBuilder::getOTP(cb); };
        }
        const auto outcome = run(build);
        QCOMPARE(outcome->calls, 1);
        const RecordedRequest r = m_server.requests().first();
        QCOMPARE(r.header("Content-Type"), std::optional<QByteArray>("application/json"));
        QCOMPARE(r.header("Accept"), std::optional<QByteArray>("application/json"));
        // Both the value and the presence are compared, so an empty header that was sent would
        // still fail the row.
        QCOMPARE(r.header("Authorization").value_or(QByteArray()), authorization);
        QCOMPARE(r.hasHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(r.header("X-Device-Id").value_or(QByteArray()), deviceHeader);
        QCOMPARE(r.hasHeader("X-Device-Id"), !deviceHeader.isEmpty());
    }

    void answerEnvelope_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("successWithoutData");

        // The localized generic text expected wherever no server words can be read.
        const QString wrong = localized(u"SOMETHING_WENT_WRONG_MSG"_s);
        // A 4xx without its envelope gives the table's verdict on the
        // request; any other status without it is the server's failure.
        const QString missing = u"Information you seek, does not exist"_s;
        const auto error = [](const QJsonObject &data) { return envelope("error", data); };

        // The hasData rows expect exactly {"x":1}. Every row, success included, still hands the
        // callback an error object: code 0 and empty text for a plain success.
        QTest::newRow("success-with-data") << ScriptedAnswer::json(200, envelope("success", QJsonObject{{"x", 1}})) << true << 0 << QString() << false;
        // A success with no data, null data or an array for data counts as a success without data:
        // no data, code 0 and the text "No Data". This holds under 201 too.
        QTest::newRow("success-without-data") << ScriptedAnswer::json(200, envelope("success", QJsonValue(QJsonValue::Undefined))) << false << 0 << u"No Data"_s << true;
        QTest::newRow("success-without-data-201") << ScriptedAnswer::json(201, envelope("success", QJsonValue::Null)) << false << 0 << u"No Data"_s << true;
        QTest::newRow("success-data-array") << ScriptedAnswer::json(200, envelope("success", QJsonArray{})) << false << 0 << u"No Data"_s << true;
        // Only a 2xx status makes a success, whatever the envelope says.
        QTest::newRow("success-under-500") << ScriptedAnswer::json(500, envelope("success", QJsonValue(QJsonValue::Undefined))) << false << 0 << wrong << false;
        // Under 5xx a success envelope is no success: code 0 and the generic text, whatever its
        // data.
        QTest::newRow("success-data-null-under-503") << ScriptedAnswer::json(503, envelope("success", QJsonValue::Null)) << false << 0 << wrong << false;
        QTest::newRow("success-with-data-under-500") << ScriptedAnswer::json(500, envelope("success", QJsonObject{{"x", 1}})) << false << 0 << wrong << false;
        // Under 502, an error text inside a success envelope is still read: the text and the
        // string code 5003 come through.
        QTest::newRow("success-with-error-text-under-502") << ScriptedAnswer::json(502, envelope("success", QJsonObject{{"error", "Try later"}, {"code", "5003"}})) << false << 5003 << u"Try later"_s << false;
        // A 404 with a success envelope is a failure as well, told with the generic text.
        QTest::newRow("success-under-404") << ScriptedAnswer::json(404, envelope("success", QJsonObject{{"x", 1}})) << false << 0 << wrong << false;
        // The status must be exactly the lower-case "success"; "SUCCESS" is a failure even under
        // 200.
        QTest::newRow("status-upper-case-is-error") << ScriptedAnswer::json(200, envelope("SUCCESS", QJsonObject{{"x", 1}})) << false << 0 << wrong << false;
        QTest::newRow("no-status") << ScriptedAnswer::json(200, QByteArray(R"({"data":{}})")) << false << 0 << wrong << false;
        QTest::newRow("error-text-code") << ScriptedAnswer::json(400, error({{"error", "Bad"}, {"code", "4001"}})) << false << 4001 << u"Bad"_s << false;
        // A code is taken only from a string of digits. The number 4001, or the string "x1" in the
        // next row, gives code 0, while the error text is still used.
        QTest::newRow("error-numeric-code") << ScriptedAnswer::json(400, error({{"error", "Bad"}, {"code", 4001}})) << false << 0 << u"Bad"_s << false;
        QTest::newRow("error-code-not-a-number") << ScriptedAnswer::json(400, error({{"error", "Bad"}, {"code", "x1"}})) << false << 0 << u"Bad"_s << false;
        // An error envelope without text falls to the generic text, and its code "1" is dropped to
        // 0.
        QTest::newRow("error-without-text") << ScriptedAnswer::json(400, error({{"code", "1"}})) << false << 0 << wrong << false;
        // An error envelope under 200 is honoured: its text and code 7 are reported.
        QTest::newRow("error-in-200") << ScriptedAnswer::json(200, error({{"error", "Nope"}, {"code", "7"}})) << false << 7 << u"Nope"_s << false;
        // A refusal whose text is "No Data" stays a refusal.
        QTest::newRow("refusal-no-data-without-code") << ScriptedAnswer::json(400, error({{"error", "No Data"}})) << false << 0 << u"No Data"_s << false;
        QTest::newRow("refusal-no-data-without-code-in-200") << ScriptedAnswer::json(200, error({{"error", "No Data"}})) << false << 0 << u"No Data"_s << false;
        // 1005 under 400 is reported like any other code, and the single request below shows no
        // refresh was tried.
        QTest::newRow("1005-with-400-is-ordinary") << ScriptedAnswer::json(400, error({{"error", "Exp"}, {"code", "1005"}})) << false << 1005 << u"Exp"_s << false;
        // Without a readable envelope the HTTP status becomes the code: 500, 204, 200, 404, 503,
        // 429 and 302 below. The generic text is used except for 404.
        QTest::newRow("500-html") << ScriptedAnswer::raw(500, "<html>oops</html>", "text/html") << false << 500 << wrong << false;
        // A JSON object without a status under 500 gives code 0, not 500.
        QTest::newRow("500-object-without-status") << ScriptedAnswer::json(500, QByteArray(R"({"detail":"x"})")) << false << 0 << wrong << false;
        QTest::newRow("204-empty") << ScriptedAnswer::empty(204) << false << 204 << wrong << false;
        QTest::newRow("200-not-json") << ScriptedAnswer::raw(200, "hello") << false << 200 << wrong << false;
        QTest::newRow("200-json-array") << ScriptedAnswer::json(200, QByteArray("[1,2]")) << false << 200 << wrong << false;
        // A 404 without an envelope gives the not-found words in the missing text above.
        QTest::newRow("404-empty") << ScriptedAnswer::empty(404) << false << 404 << missing << false;
        QTest::newRow("503-html") << ScriptedAnswer::raw(503, "<html>busy</html>", "text/html") << false << 503 << wrong << false;
        QTest::newRow("429-empty") << ScriptedAnswer::empty(429) << false << 429 << wrong << false;
        // A 302 without a Location header is delivered as an answer of its own, not followed.
        QTest::newRow("302-without-a-place-to-go") << ScriptedAnswer::empty(302) << false << 302 << wrong << false;
    }
    void answerEnvelope()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, hasData);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, successWithoutData);
        m_server.on("GET", "/countries/", answer);

        const auto outcome = run(countries);
        QCOMPARE(outcome->calls, 1);
        QCOMPARE(outcome->data.has_value(), hasData);
        if (hasData)
            QCOMPARE(*outcome->data, (QJsonObject{{"x", 1}}));
        // Every row must leave an error object, so the checks below run for successes as well.
        QVERIFY(outcome->error);
        QCOMPARE(outcome->error->code(), code);
        QCOMPARE(outcome->error->msg(), message);
        QCOMPARE(outcome->error->isSuccessWithoutData(), successWithoutData);
        // ApiAnswer must agree with the error's own flag on every row.
        QCOMPARE(ApiAnswer(outcome->data, outcome->error).isSuccessWithoutData(), successWithoutData);
        // Exactly one request: none of these statuses leads to a retry or a refresh.
        QCOMPARE(m_server.requestCount(), 1);
    }

    // The order list's answer is read once, from its text: every answer
    // takes the same envelope rules as on the parsed road; a success hands
    // the data object on as the own reader read it, texts and escapes whole.
    void listAnswerFromTextTakesTheSameRules_data() { answerEnvelope_data(); }
    // Runs the same rows as answerEnvelope, but the answer is read from its text into a JsonData.
    void listAnswerFromTextTakesTheSameRules()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, hasData);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, successWithoutData);
        m_server.on("GET", "/orders/inprogress/", answer);

        // Copies the shared outcome into three local names.
        const auto [calls, data, error] = *runInProgressFromText();
        QCOMPARE(calls, 1);
        QCOMPARE(data.has_value(), hasData);
        if (hasData) {
            QCOMPARE(data->toObject(), (QJsonObject{{"x", 1}}));
            QCOMPARE(data->toStorable().metaType(), QMetaType::fromType<JsonObjectText>()); // not parsed by Qt
        }
        QVERIFY(error);
        QCOMPARE(error->code(), code);
        QCOMPARE(error->msg(), message);
        QCOMPARE(error->isSuccessWithoutData(), successWithoutData);
        QCOMPARE(ApiAnswer(data, error).isSuccessWithoutData(), successWithoutData);
        QCOMPARE(m_server.requestCount(), 1);
    }

    void listAnswerFromTextKeepsItsTexts()
    {
        const QByteArray body = "{\"status\":\"success\",\"data\":{\"orders\":[{\"client_name\":"
                                "\"\xd9\x85\xd8\xb1\xd9\x8a\xd9\x85 \\\"\xd8\xa7\xd9\x84\xd9\x86\xd9\x88\xd8\xb1\\\" \\ud83d\\ude00\","
                                "\"delivery_isscheduled\":true,\"delivery_scheduledate\":\"2027-1-5\",\"so_number\":null,"
                                "\"is_schedulable\":1}]}}";
        m_server.on("GET", "/orders/inprogress/", ScriptedAnswer::json(200, body));
        std::optional<JsonData> data;
        NetworkService().execute(OrderApiRequestBuilder::getMyOrders(
            MyOrdersViewType::InProgress,
            ApiDataCallback([&](const std::optional<JsonData> &d, const AppErrorPtr &) { data = d; })));
        // Spins the event loop until the callback has stored data; it fails after QTRY's default
        // timeout.
        QTRY_VERIFY(data);
        const auto list = data->map<MyOrdersListInProgress::Response>();
        QCOMPARE(list.orders->size(), 1);
        const Orders &order = list.orders->first();
        // The expected name is the same text with its escapes resolved into the characters they
        // stand for.
        QCOMPARE(order.client_name, QString::fromUtf8("\xd9\x85\xd8\xb1\xd9\x8a\xd9\x85 \"\xd8\xa7\xd9\x84\xd9\x86\xd9\x88\xd8\xb1\" \xf0\x9f\x98\x80"));
        QVERIFY(order.delivery_isscheduled);
        // A date with one-digit month and day still maps to the right date.
        QCOMPARE(order.deliveryDate.date(), QDate(2027, 1, 5));
        QVERIFY(order.so_number.isEmpty()); // null keeps the default
        QVERIFY(!order.is_schedulable);     // a number is not a bool
        // Qt's own parse of the same body must give an equal data object, so reading from the text
        // loses nothing.
        const QJsonObject expected = QJsonDocument::fromJson(body).object().value(u"data"_s).toObject();
        QCOMPARE(data->toObject(), expected);
    }

    // The two roads of a list answer, the parsed one and the one read from
    // its text, side by side on the same answer: the same callback's data and
    // failure, the same answer for a scene, and the message the app shows.
    void textRoadAnswersAsTheParsedRoad_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("successWithoutData");

        const QString wrong = localized(u"SOMETHING_WENT_WRONG_MSG"_s);
        const auto error = [](const QJsonObject &data) { return envelope("error", data); };
        // Rows from the shared noSuccessAnswers list carry their own expected message and never
        // any data.
        for (const SceneTest::NoSuccessAnswer &row : SceneTest::noSuccessAnswers())
            QTest::newRow(row.tag.constData()) << row.answer << false << row.message << false;
        QTest::newRow("refusal-no-data-without-code-in-200")
            << ScriptedAnswer::json(200, error({{"error", "No Data"}})) << false << u"No Data"_s << false;
        // The refusal text "No Data" with code 4040 under 404 stays a refusal, not a success
        // without data.
        QTest::newRow("refusal-no-data-with-code-under-404")
            << ScriptedAnswer::json(404, error({{"error", "No Data"}, {"code", "4040"}})) << false << u"No Data"_s << false;
        // Under 502 the text inside the success envelope becomes the message on both roads.
        QTest::newRow("success-with-error-text-under-502")
            << ScriptedAnswer::json(502, envelope("success", QJsonObject{{"error", "Try later"}, {"code", "5003"}}))
            << false << u"Try later"_s << false;
        // A 2xx success with a data object has data and no message; 201 counts like 200.
        QTest::newRow("success-with-list") << ScriptedAnswer::json(200, envelope("success", QJsonObject{{"orders", QJsonArray{}}}))
                                           << true << QString() << false;
        QTest::newRow("success-with-list-201") << ScriptedAnswer::json(201, envelope("success", QJsonObject{{"orders", QJsonArray{}}}))
                                               << true << QString() << false;
        QTest::newRow("success-without-data") << ScriptedAnswer::json(200, envelope("success", QJsonValue(QJsonValue::Undefined)))
                                              << false << u"No Data"_s << true;
        // 206 is a 2xx status too, so null data there is a success without data.
        QTest::newRow("success-data-null-206") << ScriptedAnswer::json(206, envelope("success", QJsonValue::Null))
                                                    << false << u"No Data"_s << true;
        QTest::newRow("success-data-list") << ScriptedAnswer::json(200, envelope("success", QJsonArray{QJsonObject{}}))
                                           << false << u"No Data"_s << true;
        // A status that is not a string is no success, even with a data object.
        QTest::newRow("status-not-text") << ScriptedAnswer::json(200, QByteArray(R"({"status":1,"data":{"orders":[]}})"))
                                         << false << wrong << false;
        QTest::newRow("success-upper-case") << ScriptedAnswer::json(200, envelope("SUCCESS", QJsonObject{{"orders", QJsonArray{}}}))
                                            << false << wrong << false;
        QTest::newRow("error-with-code-in-200") << ScriptedAnswer::json(200, error({{"error", "Nope"}, {"code", "7"}}))
                                                << false << u"Nope"_s << false;
    }
    void textRoadAnswersAsTheParsedRoad()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, hasData);
        QFETCH(QString, message);
        QFETCH(bool, successWithoutData);
        m_server.on("GET", "/orders/inprogress/", answer);

        // The parsed road runs first and the text road second, on the same scripted answer; the
        // server must therefore see two requests.
        const auto parsed = run([](ApiCallback cb) {
            return OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::InProgress, std::move(cb));
        });
        QCOMPARE(parsed->calls, 1);
        const auto [calls, data, error] = *runInProgressFromText();
        QCOMPARE(calls, 1);
        QCOMPARE(m_server.requestCount(), 2);

        // The callback's values, as on the parsed road.
        QCOMPARE(data.has_value(), parsed->data.has_value());
        if (data)
            QCOMPARE(data->toObject(), *parsed->data);
        QVERIFY(error && parsed->error);
        QCOMPARE(error->code(), parsed->error->code());
        QCOMPARE(error->msg(), parsed->error->msg());
        QCOMPARE(error->isSuccessWithoutData(), parsed->error->isSuccessWithoutData());
        // The transport-failure flags must match too, so neither road turns a server answer into a
        // connection error.
        QCOMPARE(error->isTransportFailure(), parsed->error->isTransportFailure());

        // What a scene makes of it.
        const ApiAnswer fromText(data, error);
        const ApiAnswer fromParsed(parsed->data, parsed->error);
        // For both roads, failure is exactly the absence of data.
        QCOMPARE(fromText.isFailure(), !hasData);
        QCOMPARE(fromParsed.isFailure(), !hasData);
        QCOMPARE(fromText.message(), message);
        QCOMPARE(fromParsed.message(), message);
        QCOMPARE(fromText.errorCode(), fromParsed.errorCode());
        QCOMPARE(fromText.isSuccessWithoutData(), successWithoutData);
        QCOMPARE(fromParsed.isSuccessWithoutData(), successWithoutData);
        if (hasData)
            QCOMPARE(fromText.jsonData().toStorable().metaType(), QMetaType::fromType<JsonObjectText>()); // not parsed by Qt
    }

    // A request that got no answer it can use is told by what went wrong,
    // in the app's words: never a text of Qt's, never "lost" for what the
    // server did. Codes stay those of the transport.
    void failureWithoutAnAnswerIsToldByItsKind_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("transportFailure");
        // Builds an empty answer with the given status and a Location header.
        const auto redirect = [](int status, const QString &to) {
            ScriptedAnswer answer = ScriptedAnswer::empty(status);
            answer.headers.append({QByteArrayLiteral("Location"), to.toLatin1()});
            return answer;
        };
        // The localized text for a server that could not be reached.
        const QString unreachable = localized(u"SERVER_UNREACHABLE_MSG"_s);
        const QString wrong = localized(u"SOMETHING_WENT_WRONG_MSG"_s);
        // A connection dropped before any answer, or in the middle of the body, is a transport
        // failure told with the unreachable text.
        QTest::newRow("dropped-before-answering") << false << ScriptedAnswer::drop() << HttpError::NetworkConnectionLost
                                                  << unreachable << true;
        QTest::newRow("dropped-mid-body") << false << ScriptedAnswer::json(200, envelope("success", QJsonObject{{"x", 1}})).cutShort()
                                          << HttpError::NetworkConnectionLost << unreachable << true;
        // A 307 to a port where nothing listens: the follow fails to connect, and that failure is
        // what gets reported.
        QTest::newRow("refused") << false << redirect(307, refusingAddress()) << HttpError::CannotConnectToHost
                                 << unreachable << true;
        // A redirect back to the same path ends in TooManyRedirects. It is told with the generic
        // text and is not a transport failure.
        QTest::newRow("redirect-loop") << false << redirect(302, u"/countries/"_s) << HttpError::TooManyRedirects << wrong
                                       << false;
        // Not followed: an answer of its own, without an envelope.
        QTest::newRow("redirect-to-another-scheme") << false << redirect(302, u"ftp://127.0.0.1/countries/"_s) << 302
                                                    << wrong << false;
        // A dropped POST is also told as unreachable; the check below shows it was not sent again.
        QTest::newRow("post-dropped") << true << ScriptedAnswer::drop() << HttpError::NetworkConnectionLost << unreachable
                                      << true;
        // A POST answered with 307 is not followed and comes back as BadServerResponse.
        QTest::newRow("post-answered-307") << true << redirect(307, u"/login/again/"_s) << HttpError::BadServerResponse
                                           << wrong << false;
    }
    void failureWithoutAnAnswerIsToldByItsKind()
    {
        QFETCH(bool, post);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(bool, transportFailure);
        std::shared_ptr<Outcome> outcome;
        if (post) {
            m_server.on("POST", "/login/", answer);
            outcome = run([](ApiCallback cb) { return AuthApiRequestBuilder::signin({u"e"_s, u"p"_s}, cb); });
        } else {
            m_server.on("GET", "/countries/", answer);
            outcome = run(countries);
        }
        QCOMPARE(outcome->calls, 1);
        QVERIFY(!outcome->data);
        QCOMPARE(outcome->error->code(), code);
        QCOMPARE(outcome->error->msg(), message);
        QCOMPARE(outcome->error->isTransportFailure(), transportFailure);
        // None of these failures counts as the server's refusal.
        QVERIFY(!outcome->error->isRefusal());
        // A POST must reach the server exactly once.
        if (post)
            QCOMPARE(m_server.requests("POST", "/login/").size(), 1);  // never sent again
    }

    // A change that went out and got no whole answer (reset under its head
    // or its body, closed before it, or none in time) may have been saved,
    // and is told so, in the words for what it changes; one that never left
    // (refused) could not reach the server. What is no change (a list,
    // sign-in, a code asked for again) keeps the words of its failure. A
    // password that may have changed is no longer remembered.
    void changeWhoseAnswerIsLostMayHaveBeenSaved_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("mayHaveBeenSaved");
        // The localized texts for a change that may have been saved, for a sign-up step, and for a
        // password that may have changed.
        const QString change = localized(u"CHANGE_MAY_BE_SAVED_MSG"_s);
        const QString signUpStep = localized(u"CHANGE_MAY_BE_SAVED_SIGN_IN_MSG"_s);
        const QString password = localized(u"PASSWORD_MAY_BE_CHANGED_MSG"_s);
        const QString unreachable = localized(u"SERVER_UNREACHABLE_MSG"_s);
        const QString tooLong = localized(u"REQUEST_TIMED_OUT_MSG"_s);
        // The success the server would have sent; each lost variant below cuts it off at a
        // different point.
        const ScriptedAnswer saved = ScriptedAnswer::json(200, envelope("success", QJsonObject{{"message", "Saved"}}));
        // Four ways the answer can be lost after the request went out.
        const QList<std::tuple<const char *, ScriptedAnswer>> lost{
            {"reset-after-the-head", saved.resetAfterHead()},
            {"reset-mid-body", saved.resetMidBody()},
            {"closed-mid-body", saved.cutShort()},
            {"reset-before-its-answer", ScriptedAnswer::drop()},
        };
        const QList<std::tuple<const char *, Request, QString>> changes{
            {"cancel", Request::Cancel, change},
            {"profile", Request::Profile, change},
            {"password-change", Request::PasswordChange, password},
            {"password-reset", Request::PasswordReset, password},
            {"sign-up", Request::SignUp, signUpStep},
            {"code", Request::Code, signUpStep},
        };
        // Each of the six changes is crossed with each of the four lost answers, plus one refused
        // row where nothing was sent: 30 rows.
        for (const auto &[changeTag, request, words] : changes) {
            for (const auto &[lostTag, answer] : lost)
                QTest::addRow("%s-%s", changeTag, lostTag) << request << false << answer << words << true;
            // Refused rows script no answer, since the server refuses every connection.
            QTest::addRow("%s-refused", changeTag) << request << true << ScriptedAnswer() << unreachable << false;
        }
        // Past the API's 30 s: one row of it.
        QTest::newRow("cancel-no-answer-in-time") << Request::Cancel << false << ScriptedAnswer::silence() << change
                                                  << true;
        // Sign-in, a reset code and a list are no changes. A lost answer for them is told as
        // unreachable and never as possibly saved.
        QTest::newRow("sign-in-reset-mid-body") << Request::SignIn << false << saved.resetMidBody() << unreachable
                                                << false;
        QTest::newRow("reset-code-reset-mid-body") << Request::ResetCode << false << saved.resetMidBody() << unreachable
                                                   << false;
        QTest::newRow("list-reset-mid-body") << Request::Countries << false << saved.resetMidBody() << unreachable
                                             << false;
        // A list that gets no answer in time is told as timed out, not as unreachable.
        QTest::newRow("list-no-answer-in-time") << Request::Countries << false << ScriptedAnswer::silence() << tooLong
                                                << false;
    }
    void changeWhoseAnswerIsLostMayHaveBeenSaved()
    {
        QFETCH(Request, request);
        QFETCH(bool, refused);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        QFETCH(bool, mayHaveBeenSaved);
        // Countries leaves the switch and falls through to the shared countries builder.
        const auto build = [request](ApiCallback cb) {
            switch (request) {
            case Request::Cancel: return OrderApiRequestBuilder::cancelOrder(u"TN-1"_s, u"Not at home"_s, cb);
            case Request::Profile: return AuthApiRequestBuilder::updateProfileSettings(QJsonObject{{"sound", false}}, cb);
            case Request::PasswordChange: return AuthApiRequestBuilder::changePassword({}, cb);
            case Request::PasswordReset: return AuthApiRequestBuilder::updatePassword({}, cb);
            case Request::SignUp: return AuthApiRequestBuilder::signUp({}, cb);
            case Request::Code: return AuthApiRequestBuilder::verifyOTP({}, cb);
            case Request::SignIn: return AuthApiRequestBuilder::signin({u"e"_s, u"p"_s}, cb);
            case Request::ResetCode: return AuthApiRequestBuilder::getResetPasswordCode(u"e@example.com"_s, cb);
            case Request::Countries: break;
            }
            return countries(cb);
        };
        // Every request here except the list is a POST.
        const QByteArray method = request == Request::Countries ? "GET" : "POST";
        const QMap<Request, QByteArray> paths{
            {Request::Cancel, "/cancel/TN-1/"},   {Request::Profile, "/profile/"},
            {Request::PasswordChange, "/profile/password/"}, {Request::PasswordReset, "/password/"},
            {Request::SignUp, "/user/"},          {Request::Code, "/register/otp/"},
            {Request::SignIn, "/login/"},         {Request::ResetCode, "/password/otp/"},
            {Request::Countries, "/countries/"},
        };
        const QByteArray path = paths.value(request);
        // A stored password lets the end of the test see whether a password that may have changed
        // was forgotten.
        MVDataHandler::shared().setUserPassword(u"Parcel#2024"_s);
        if (refused)
            m_server.refuseConnections();
        else
            m_server.on(method, path, answer);
        // The 60 s timeout lets the silent rows run past the API's own timeout.
        const std::shared_ptr<Outcome> outcome = run(build, 60000);
        // Connections are accepted again whether or not this row refused them, so the next row
        // starts from a listening server.
        QVERIFY(m_server.listenAgain());
        QCOMPARE(outcome->calls, 1);
        QVERIFY(!outcome->data);
        QCOMPARE(outcome->error->msg(), message);
        QCOMPARE(outcome->error->mayHaveBeenSaved(), mayHaveBeenSaved);
        QCOMPARE(ApiAnswer(outcome->data, outcome->error).mayHaveBeenSaved(), mayHaveBeenSaved);
        QVERIFY(outcome->error->isTransportFailure());
        QVERIFY(!outcome->error->isRefusal());
        // A refused row reaches the server zero times; every other row reaches it once.
        QCOMPARE(m_server.requests(method, path).size(), refused ? 0 : 1);
        // The password is cleared only when a password change or reset may have been saved.
        const bool passwordMayHaveChanged =
            mayHaveBeenSaved && (request == Request::PasswordChange || request == Request::PasswordReset);
        QCOMPARE(MVDataHandler::shared().userPassword().value_or(QString()),
                 passwordMayHaveChanged ? QString() : u"Parcel#2024"_s);
    }

    // A status that came is the server's word, whether or not the body after
    // it came whole: an answer cut after its head, or half-way through its
    // body, is told as the same status whole with a body that cannot be read,
    // and a 401 or 403 is refreshed and sent again first, as when whole. A
    // change refused so was not saved, and is not told that it may have been.
    void statusThatCameIsTheServersWord_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("atTheHead"); // cut once the head is out, else half-way through the body
        // A list goes on the shared connections, where Qt's own stack keeps
        // a 401's head back until its body is whole: cut, it is no answer.
        for (const auto &[requestTag, request] :
             {std::pair{"cancel", Request::Cancel}, std::pair{"list", Request::Countries}}) {
            // Cancel and list, each with 401, 403, 409 and 500, are cut either after the head or
            // mid-body. The list's 401 is skipped: 14 rows.
            for (const int status : {401, 403, 409, 500}) {
                if (status == 401 && request == Request::Countries)
                    continue;
                QTest::addRow("%s-%d-cut-after-the-head", requestTag, status) << request << status << true;
                QTest::addRow("%s-%d-cut-mid-body", requestTag, status) << request << status << false;
            }
        }
    }
    void statusThatCameIsTheServersWord()
    {
        QFETCH(Request, request);
        QFETCH(int, status);
        QFETCH(bool, atTheHead);
        // A cancel is a POST to its own path; a list is a GET of the countries.
        const bool cancel = request == Request::Cancel;
        const QByteArray method = cancel ? "POST" : "GET";
        const QByteArray path = cancel ? "/cancel/TN-1/" : "/countries/";
        const auto build = [cancel](ApiCallback cb) {
            return cancel ? OrderApiRequestBuilder::cancelOrder(u"TN-1"_s, u"Not at home"_s, cb) : countries(cb);
        };
        // The refused request is sent again after a refresh; that answers
        // a 401 with the change saved, a 403 with the same refusal.
        const ScriptedAnswer saved = ScriptedAnswer::json(200, envelope("success", QJsonObject{{"message", "Saved"}}));
        // The error envelope that the cut answers start from. The whole answer it is compared with
        // is an HTML body under the same status, which has no readable envelope either.
        const ScriptedAnswer refusal =
            ScriptedAnswer::json(status, envelope("error", QJsonObject{{"error", "Not now"}, {"code", "4000"}}));
        const ScriptedAnswer cut = atTheHead ? refusal.resetAfterHead() : refusal.resetMidBody();
        const ScriptedAnswer unreadable = ScriptedAnswer::raw(status, "<html><h1>No</h1></html>", "text/html");
        struct Told
        {
            std::shared_ptr<Outcome> outcome;
            int sends = 0;
            QStringList unexpected;
        };
        // Runs one request from a fresh state: server reset, signed in with the first pair, and a
        // refresh granting the second. The first send gets the given answer; later sends get the
        // saved success for 401, or the same answer otherwise.
        const auto tell = [&](const ScriptedAnswer &first) {
            m_server.reset();
            signIn(u"ACCESS-1"_s, u"REFRESH-1"_s);
            MVDataHandler::shared().setUserPassword(u"Parcel#2024"_s);
            m_server.on("POST", "/login/refresh/",
                        ScriptedAnswer::json(200, envelope("success", QJsonObject{{"access_token", "ACCESS-2"},
                                                                                  {"refresh_token", "REFRESH-2"}})));
            m_server.on(method, path, first, 1);
            m_server.on(method, path, status == 401 ? saved : first);
            Told told;
            told.outcome = run(build);
            told.sends = int(m_server.requests(method, path).size());
            told.unexpected = m_server.unexpectedRequests();
            return told;
        };
        // The whole HTML answer sets the expectation; the cut one must be told exactly the same.
        const Told whole = tell(unreadable);
        QVERIFY2(whole.unexpected.isEmpty(), qPrintable(whole.unexpected.join(u'\n')));
        QCOMPARE(whole.outcome->calls, 1);
        const Told cutShort = tell(cut);
        QCOMPARE(cutShort.outcome->calls, 1);
        QCOMPARE(cutShort.outcome->data, whole.outcome->data);
        const AppErrorPtr &expected = whole.outcome->error;
        const AppErrorPtr &error = cutShort.outcome->error;
        QCOMPARE(error->msg(), expected->msg());
        QCOMPARE(error->code(), expected->code());
        QCOMPARE(error->isTransportFailure(), expected->isTransportFailure());
        QVERIFY(!expected->mayHaveBeenSaved());
        QVERIFY(!error->mayHaveBeenSaved());
        // A cancel never goes out behind the person's back: once, and once
        // more after a refresh. Qt may send a list again on its own.
        const int sends = status == 401 || status == 403 ? 2 : 1;
        if (cancel) {
            QCOMPARE(whole.sends, sends);
            QCOMPARE(cutShort.sends, sends);
            const QList<RecordedRequest> sent = m_server.requests(method, path);
            // After a refresh, the last cancel sent carries the refreshed token; otherwise it
            // carries the original one.
            QCOMPARE(sent.constLast().header("Authorization").value_or(QByteArray()),
                     sends == 2 ? QByteArray("QVX ACCESS-2") : QByteArray("QVX ACCESS-1"));
        }
        // A refused change was not saved, so the password stays remembered.
        QCOMPARE(MVDataHandler::shared().userPassword().value_or(QString()), u"Parcel#2024"_s);
    }

    // Only the server's own words under a status that answers the request
    // are its refusal of it; under one that says it failed, or to ask again
    // later, they tell a failure.
    void refusalIsTheServersAnswer_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("refusal");
        const auto error = [](int status, const QJsonValue &code) {
            return ScriptedAnswer::json(status, envelope("error", QJsonObject{{"error", "Not here"}, {"code", code}}));
        };
        // An error envelope with text under 400, 404 or 200 is a refusal, whether its code is a
        // string or a number.
        QTest::newRow("400") << error(400, u"4010"_s) << true;
        QTest::newRow("400-numeric-code") << error(400, 4010) << true;
        QTest::newRow("404") << error(404, u"4004"_s) << true;
        QTest::newRow("error-in-200") << error(200, u"4010"_s) << true;
        // Under 408, 429 and 5xx the same words tell a failure instead.
        QTest::newRow("408") << error(408, u"4008"_s) << false;
        QTest::newRow("429") << error(429, u"4029"_s) << false;
        QTest::newRow("500") << error(500, u"5000"_s) << false;
        QTest::newRow("503") << error(503, u"5003"_s) << false;
        QTest::newRow("success-with-error-text-under-502")
            << ScriptedAnswer::json(502, envelope("success", QJsonObject{{"error", "Try later"}, {"code", "5003"}})) << false;
        // No text, an HTML body, or a dropped connection: none of these is a refusal.
        QTest::newRow("error-without-text") << ScriptedAnswer::json(400, envelope("error", QJsonObject{{"code", "1"}})) << false;
        QTest::newRow("400-html") << ScriptedAnswer::raw(400, "<html>no</html>", "text/html") << false;
        QTest::newRow("500-html") << ScriptedAnswer::raw(500, "<html>down</html>", "text/html") << false;
        QTest::newRow("dropped") << ScriptedAnswer::drop() << false;
    }
    void refusalIsTheServersAnswer()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, refusal);
        m_server.on("GET", "/countries/", answer);
        const auto outcome = run(countries);
        QCOMPARE(outcome->calls, 1);
        QCOMPARE(outcome->error->isRefusal(), refusal);
        QCOMPARE(ApiAnswer(outcome->data, outcome->error).isRefusal(), refusal);
    }

    void offlineCallsBackAtOnceAndSendsNothing()
    {
        // The provider reports no network, so execute answers at once, before it returns.
        Reachability::setStatusProvider([] { return Reachability::Status::NotReachable; });
        auto outcome = std::make_shared<Outcome>();
        NetworkService().execute(countries(recordInto(outcome)));
        QCOMPARE(outcome->calls, 1);  // before execute returned
        QVERIFY(!outcome->data);
        QCOMPARE(outcome->error->code(), 0);
        QCOMPARE(outcome->error->msg(), localized(u"NO_INTERNET_CONNECTION"_s));
        // A short wait so that a request sent late would still be counted.
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), 0);
    }

    // An API on this machine needs no network: an offline laptop or a
    // container with loopback alone still reaches it.
    void loopbackApiIsAskedWhenTheSystemIsOffline()
    {
        // With the app-level provider cleared, the system provider says offline; the request to
        // the loopback API must go out anyway.
        Reachability::setStatusProvider(nullptr);
        Reachability::setSystemStatusProvider([] { return Reachability::Status::NotReachable; });
        m_server.on("GET", "/countries/", ScriptedAnswer::json(200, envelope("success", QJsonObject{{"count", 0}})));
        const auto outcome = run(countries);
        QCOMPARE(outcome->calls, 1);
        QVERIFY2(outcome->error->msg().isEmpty(), qPrintable(outcome->error->msg()));
        QCOMPARE(outcome->data, (QJsonObject{{"count", 0}}));
        QCOMPARE(m_server.requests("GET", "/countries/").size(), 1);
    }

    void expiredAccess_data()
    {
        QTest::addColumn<bool>("countriesKnown");
        QTest::newRow("service-countries-known") << true;
        QTest::newRow("no-service-countries") << false;
    }
    void expiredAccess()
    {
        QFETCH(bool, countriesKnown);
        // Signs in, marks the user verified and sets a device id, so the test can check which of
        // these the forced sign-out clears.
        signIn(u"old"_s, u"r1"_s);
        Repository::user().saveObject(true, Repository::UserSpecific::isVarified);
        MVDataHandler::shared().setDeviceId(u"dev-1"_s);
        knowServiceCountries(countriesKnown);
        int expiries = 0;
        // Counts calls of the expiry handler, which the countries-known row expects to take the
        // expiry.
        SessionExpiryHandler::setHandler([&expiries] { ++expiries; });
        // Ended as a sign-out the person did not ask for, which the app tells.
        QList<UserSession::Ending> endings;
        const QMetaObject::Connection ending = connect(&UserSession::shared(), &UserSession::ended, this,
                                                       [&endings](UserSession::Generation, UserSession::Ending how) {
                                                           endings << how;
                                                       });
        // The session is over: the 401 carries the expired-access code, and
        // again once a refresh has brought a new pair.
        m_server.on("GET", "/countries/", ScriptedAnswer::json(401, envelope("error", QJsonObject{{"error", "Expired"}, {"code", "1005"}})));
        // The refresh succeeds, yet the retried request meets the same 401 with code 1005.
        m_server.on("POST", "/login/refresh/",
                    ScriptedAnswer::json(200, envelope("success", QJsonObject{{"access_token", "A2"}, {"refresh_token", "R2"}})));

        auto outcome = std::make_shared<Outcome>();
        NetworkService().execute(countries(recordInto(outcome)));
        // Three requests: the first 401, the refresh, and the retry that is refused again.
        QTRY_COMPARE(m_server.requestCount(), 3);
        // With countries known, the handler takes the expiry and the callback never runs. Without
        // them, the callback gets the server's 1005 and "Expired", and the handler does not run.
        if (countriesKnown) {
            QTRY_COMPARE(expiries, 1);
            // A short wait gives a late callback time to show.
            QTest::qWait(50);
            QCOMPARE(outcome->calls, 0);
        } else {
            QTRY_COMPARE(outcome->calls, 1);
            QCOMPARE(outcome->error->code(), 1005);
            QCOMPARE(outcome->error->msg(), u"Expired"_s);
            QCOMPARE(expiries, 0);
        }
        disconnect(ending);
        // Exactly one forced ending in either case.
        QCOMPARE(endings, QList<UserSession::Ending>{UserSession::Ending::Forced});
        QVERIFY(!TokenManager::token(TokenKey::authToken));
        QVERIFY(!TokenManager::token(TokenKey::refreshToken));
        QVERIFY(!MVDataHandler::shared().isUserVerfied());
        // Both tokens and the verified flag are cleared, but the device id survives the sign-out.
        QCOMPARE(MVDataHandler::shared().getDeviceId(), u"dev-1"_s);
    }

    // Every code the API gives with a 401, to a request made signed out (it
    // carried no token) and to one made signed in (it carried the
    // session's). Signed out, the 401 is the server's answer to the request
    // itself, whatever its code: no refresh, nobody signed out, the callback
    // called once with the server's words. Signed in, it waits for a refresh
    // and goes again; refused again, only the expired access signs out.
    void unauthorisedByCodeAndSession_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<ScriptedAnswer>("refusal");
        QTest::addColumn<Session>("session");
        QTest::addColumn<Outcome401>("outcome");
        QTest::addColumn<int>("code");       // of the callback's error, when told
        QTest::addColumn<QString>("words");

        // A 401 error envelope carrying the given code and words.
        const auto refusal = [](const char *code, const char *words) {
            return ScriptedAnswer::json(401, envelope("error", QJsonObject{{"error", words}, {"code", code}}));
        };
        const struct
        {
            const char *tag;
            ScriptedAnswer answer;
            int code;
            QString words;
        } codes[] = {
            {"access-expired-1005", refusal("1005", "Your session has expired."), 1005, u"Your session has expired."_s},
            {"refresh-refused-1006", refusal("1006", "Your session has ended."), 1006, u"Your session has ended."_s},
            {"wrong-credentials-4002", refusal("4002", "The e-mail or the password is not correct."), 4002,
             u"The e-mail or the password is not correct."_s},
            {"unknown-4999", refusal("4999", "Not for you."), 4999, u"Not for you."_s},
            // No envelope: the status's own words.
            {"no-envelope", ScriptedAnswer::raw(401, "<html>401</html>", "text/html"), 401,
             AppErrorType::typeForHTTPCode(401).message()},
        };
        const struct
        {
            const char *tag;
            QByteArray method;
            QByteArray path;
        } requests[] = {{"countries", "GET", "/countries/"}, {"password-reset", "POST", "/password/reset/"}};
        const struct
        {
            const char *tag;
            Session session;
        } sessions[] = {{"signed-out", Session::SignedOut},
                        {"signed-in-accepted-after-refresh", Session::SignedInAcceptedAfterRefresh},
                        {"signed-in-refused-again", Session::SignedInRefusedAgain}};
        // 2 requests × 5 codes × 3 sessions gives 30 rows.
        for (const auto &request : requests) {
            for (const auto &code : codes) {
                for (const auto &session : sessions) {
                    // Told as answered is the default. A retry that succeeds is answered after
                    // refresh. Only a retry refused again with the expired-access code signs out;
                    // for example, password-reset with 4002 refused again is still told as
                    // answered.
                    Outcome401 outcome = Outcome401::ToldAsAnswered;
                    if (session.session == Session::SignedInAcceptedAfterRefresh)
                        outcome = Outcome401::AnsweredAfterRefresh;
                    else if (session.session == Session::SignedInRefusedAgain && code.code == accessTokenExpiredCodeConstant)
                        outcome = Outcome401::SignedOut;
                    QTest::addRow("%s-%s-%s", request.tag, code.tag, session.tag)
                        << request.method << request.path << code.answer << session.session << outcome << code.code
                        << code.words;
                }
            }
        }
    }
    void unauthorisedByCodeAndSession()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(ScriptedAnswer, refusal);
        QFETCH(Session, session);
        QFETCH(Outcome401, outcome);
        QFETCH(int, code);
        QFETCH(QString, words);
        const bool signedIn = session != Session::SignedOut;
        // Signed-out rows store no token, so the first send carries no Authorization.
        if (signedIn)
            signIn(u"A1"_s, u"R1"_s);
        // As after the start: a forced sign-out would go to the handler.
        knowServiceCountries(true);
        int expiries = 0;
        SessionExpiryHandler::setHandler([&expiries] { ++expiries; });
        QList<UserSession::Ending> endings;
        const QMetaObject::Connection ending = connect(&UserSession::shared(), &UserSession::ended, this,
                                                       [&endings](UserSession::Generation, UserSession::Ending how) {
                                                           endings << how;
                                                       });
        // Disconnects even when a failed check returns early.
        const auto disconnectEnding = qScopeGuard([ending] { disconnect(ending); });
        const ScriptedAnswer accepted = ScriptedAnswer::json(200, envelope("success", QJsonObject{{"ok", true}}));
        // The first send is refused; the second is accepted or refused again, depending on the
        // row's session.
        m_server.on(method, path, refusal, 1);
        m_server.on(method, path, session == Session::SignedInAcceptedAfterRefresh ? accepted : refusal);
        m_server.on("POST", "/login/refresh/",
                    ScriptedAnswer::json(200, envelope("success", QJsonObject{{"access_token", "A2"}, {"refresh_token", "R2"}})));

        auto told = std::make_shared<Outcome>();
        NetworkService().execute(path == "/countries/" ? countries(recordInto(told))
                                                       : AuthApiRequestBuilder::resetPassword(u"a@b.co"_s, recordInto(told)));
        // Waits for either outcome, then for no pending requests and no refresh in flight, then
        // lets queued events run before counting.
        QTRY_VERIFY(told->calls > 0 || expiries > 0);
        QTRY_COMPARE(RequestManager::sharedInstance().manager().pendingRequestCount(), 0);
        QTRY_VERIFY(!RequestManager::sharedInstance().tokenAdapter().isRefreshing());
        QCoreApplication::processEvents();

        const QList<RecordedRequest> sent = m_server.requests(method, path);
        // Signed in: the original send with A1 and the retry after one refresh. Signed out: one
        // send without Authorization and no refresh.
        QCOMPARE(sent.size(), signedIn ? 2 : 1);
        QCOMPARE(sent.first().header("Authorization"),
                 signedIn ? std::optional<QByteArray>("QVX A1") : std::optional<QByteArray>());
        QCOMPARE(m_server.requests("POST", "/login/refresh/").size(), signedIn ? 1 : 0);
        switch (outcome) {
        case Outcome401::ToldAsAnswered:
            QCOMPARE(told->calls, 1);
            QVERIFY(!told->data);
            QCOMPARE(told->error->code(), code);
            QCOMPARE(told->error->msg(), words);
            QCOMPARE(ApiAnswer(told->data, told->error).message(), words);
            QCOMPARE(expiries, 0);
            QVERIFY(endings.isEmpty());
            // A signed-in row refused again with a code other than 1005 keeps the refreshed token
            // A2.
            QCOMPARE(TokenManager::token(TokenKey::authToken),
                     signedIn ? std::optional<QString>(u"A2"_s) : std::optional<QString>());
            break;
        case Outcome401::AnsweredAfterRefresh:
            QCOMPARE(told->calls, 1);
            QCOMPARE(told->data, std::optional<QJsonObject>(QJsonObject{{"ok", true}}));
            // The retry that succeeded carried the refreshed token.
            QCOMPARE(sent.last().header("Authorization"), std::optional<QByteArray>("QVX A2"));
            QCOMPARE(expiries, 0);
            QVERIFY(endings.isEmpty());
            break;
        case Outcome401::SignedOut:
            // On sign-out the callback never runs; the handler and the forced ending each happen
            // once, and both tokens are gone.
            QCOMPARE(told->calls, 0);
            QCOMPARE(expiries, 1);
            QCOMPARE(endings, QList<UserSession::Ending>{UserSession::Ending::Forced});
            QVERIFY(!TokenManager::token(TokenKey::authToken));
            QVERIFY(!TokenManager::token(TokenKey::refreshToken));
            break;
        }
    }

    void callbackKeepsWhatItCapturesUntilTheAnswer()
    {
        // The answer is delayed 100 ms, so the service and the test's own reference are both gone
        // before it arrives.
        m_server.on("GET", "/countries/", ScriptedAnswer::json(200, envelope("success", QJsonObject{})).after(100));
        auto keeper = std::make_shared<int>(42);
        std::weak_ptr<int> watch = keeper;
        int seen = 0;
        {
            // The service is destroyed at the end of this block while its request is still
            // pending.
            NetworkService service;
            service.execute(countries([keeper, &seen](const std::optional<QJsonObject> &, const AppErrorPtr &) { seen = *keeper; }));
        }
        keeper.reset();
        // Only the callback's capture still holds the int, so the pending request kept it alive.
        QVERIFY(!watch.expired());
        QTRY_COMPARE(seen, 42);
    }

    // A sign-out while the answer is on its way: the answer belongs to the
    // ended session and reaches nobody, whatever it says.
    void answerOfAnEndedSessionIsDropped_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::newRow("success") << ScriptedAnswer::json(200, envelope("success", QJsonObject{{"orders", QJsonArray{}}}));
        QTest::newRow("error") << ScriptedAnswer::json(400, envelope("error", QJsonObject{{"error", "Bad"}, {"code", "4001"}}));
        QTest::newRow("server-error") << ScriptedAnswer::raw(500, "<html></html>", "text/html");
        QTest::newRow("expired-access") << ScriptedAnswer::json(401, envelope("error", QJsonObject{{"error", "Expired"}, {"code", "1005"}}));
    }
    void answerOfAnEndedSessionIsDropped()
    {
        QFETCH(ScriptedAnswer, answer);
        signIn(u"old"_s, u"r1"_s);
        knowServiceCountries(true);
        int expiries = 0;
        SessionExpiryHandler::setHandler([&expiries] { ++expiries; });
        // Held back so the answer can be released after the sign-out.
        m_server.on("GET", "/orders/completed/", answer.heldBack());

        auto outcome = std::make_shared<Outcome>();
        NetworkService().execute(OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::Completed, recordInto(outcome)));
        // Waits until the server holds the request, so it was surely sent under the old session.
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        MVDataHandler::shared().logOutClearAccessToken();
        // The next account signs in before the answer comes.
        signIn(u"next"_s, u"r2"_s);
        m_server.release();
        QTRY_COMPARE(RequestManager::sharedInstance().manager().pendingRequestCount(), 0);
        QCoreApplication::processEvents();

        // Neither the callback nor the expiry handler runs, and no refresh is tried, not even for
        // the 1005 row.
        QCOMPARE(outcome->calls, 0);
        QCOMPARE(expiries, 0);
        // The new session's token is left untouched.
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(u"next"_s));
        QCOMPARE(m_server.requests("GET", "/orders/completed/").size(), 1);
        QVERIFY(m_server.requests("POST", "/login/refresh/").isEmpty());

        // Requests of the new session are answered as ever.
        m_server.on("GET", "/orders/inprogress/", ScriptedAnswer::json(200, envelope("success", QJsonObject{{"n", 1}})));
        // A request made under the new session still gets its data.
        const auto fresh = run([](ApiCallback cb) { return OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::InProgress, cb); });
        QCOMPARE(fresh->calls, 1);
        QCOMPARE(fresh->data, std::optional<QJsonObject>(QJsonObject{{"n", 1}}));
    }

    // Several requests meet the expired access: the first signs out, the
    // others belong to the ended session.
    void oneExpiryRunsTheHookOnce_data()
    {
        QTest::addColumn<bool>("countriesKnown");
        QTest::newRow("service-countries-known") << true;
        QTest::newRow("no-service-countries") << false;
    }
    void oneExpiryRunsTheHookOnce()
    {
        QFETCH(bool, countriesKnown);
        signIn(u"old"_s, u"r1"_s);
        knowServiceCountries(countriesKnown);
        int expiries = 0;
        SessionExpiryHandler::setHandler([&expiries] { ++expiries; });
        const QByteArray expired = envelope("error", QJsonObject{{"error", "Expired"}, {"code", "1005"}});
        // Three requests meet the same 401 with the expired-access code.
        m_server.on("GET", "/profile/", ScriptedAnswer::json(401, expired));
        m_server.on("GET", "/orders/inprogress/", ScriptedAnswer::json(401, expired));
        m_server.on("GET", "/orders/completed/", ScriptedAnswer::json(401, expired));
        // The refresh is granted once the three refusals are out, yet the
        // server refuses the access again.
        m_server.on("POST", "/login/refresh/",
                    ScriptedAnswer::json(200, envelope("success", QJsonObject{{"access_token", "A2"}, {"refresh_token", "R2"}})).heldBack());

        QList<std::shared_ptr<Outcome>> outcomes;
        for (int i = 0; i < 3; ++i)
            outcomes << std::make_shared<Outcome>();
        NetworkService().execute(AuthApiRequestBuilder::getUserProfile(recordInto(outcomes.at(0))));
        NetworkService().execute(OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::InProgress, recordInto(outcomes.at(1))));
        NetworkService().execute(OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::Completed, recordInto(outcomes.at(2))));
        // The three refusals plus the one refresh, which the server holds back.
        QTRY_COMPARE(m_server.requestCount(), 4);
        QCOMPARE(m_server.heldBackCount(), 1);
        m_server.release();
        // After release, three more requests arrive: 7 in all, with still only one refresh.
        QTRY_COMPARE(m_server.requestCount(), 7);
        QTRY_COMPARE(RequestManager::sharedInstance().manager().pendingRequestCount(), 0);
        QCoreApplication::processEvents();

        QCOMPARE(m_server.requests("POST", "/login/refresh/").size(), 1);
        // The handler runs once, and only when countries are known.
        QCOMPARE(expiries, countriesKnown ? 1 : 0);
        int calls = 0;
        for (const auto &outcome : std::as_const(outcomes)) {
            calls += outcome->calls;
            if (outcome->calls)
                QCOMPARE(outcome->error->code(), 1005);
        }
        // Without the countries the first answer goes back to its caller.
        QCOMPARE(calls, countriesKnown ? 0 : 1);
        // Whichever way it ends, the access token is gone.
        QVERIFY(!TokenManager::token(TokenKey::authToken));
    }

private:
    // Kept for the whole test case; each test scripts its answers with on().
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
};

QTEST_GUILESS_MAIN(tst_NetworkService)
#include "tst_NetworkService.moc"
