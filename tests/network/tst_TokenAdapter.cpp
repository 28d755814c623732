#include "NetworkTestSupport.h"

#include "network/AuthApiRequestBuilder.h"
#include "network/OrderApiRequestBuilder.h"
#include "network/RequestManager.h"
#include "network/TokenAdapter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpSession.h"

#include <QScopeGuard>
#include <QUrlQuery>

using namespace NetworkTest;
using namespace Qt::StringLiterals;

namespace {

ScriptedAnswer tokenPair(const char *access, const char *refresh)
{
    return ScriptedAnswer::json(200, envelope("success", QJsonObject{{"access_token", access}, {"refresh_token", refresh}}));
}

// /order/ answers 401 to the old token and echoes the order number otherwise.
LoopbackHttpServer::Responder ordersFor(const QByteArray &validToken)
{
    return [validToken](const RecordedRequest &r) {
        if (r.header("Authorization") != std::optional<QByteArray>("QVX " + validToken))
            return ScriptedAnswer::json(401, envelope("error", QJsonObject{{"error", "Unauthorised"}, {"code", "401"}}));
        return ScriptedAnswer::json(200, envelope("success", QJsonObject{{"so", r.queryItems().value(u"sonumber"_s)}}));
    };
}

QString orderNumber(const HttpRequest &request)
{
    return QUrlQuery(request.url()).queryItemValue(u"sonumber"_s);
}

// Sits in front of the token adapter on the shared client object and notes
// the order in which requests were held and sent again.
class OrderRecorder final : public HttpRequestAdapter, public HttpRequestRetrier
{
public:
    explicit OrderRecorder(TokenAdapter &inner) : m_inner(inner) {}
    HttpRequest adapt(const HttpRequest &request) override
    {
        HttpRequest adapted = m_inner.adapt(request);
        if (adapted.header("Authorization") == std::optional<QByteArray>("QVX new"))
            resent << orderNumber(adapted);
        return adapted;
    }
    void should(HttpSession &session, const FailedRequest &failed, RetryCompletion completion) override
    {
        held << orderNumber(failed.request);
        m_inner.should(session, failed, completion);
    }
    QStringList held;
    QStringList resent;

private:
    TokenAdapter &m_inner;
};

} // namespace

// Holding 401/403 requests while one token refresh runs, then re-sending or
// failing them.
class tst_TokenAdapter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(startApi(m_server, m_documents)); }
    void init()
    {
        resetState();
        m_logouts = 0;
        NotificationCenter::defaultCenter().addObserver(u"LogoutRequired"_s, this, [this](const Notification &n) {
            QVERIFY(!n.object);
            QVERIFY(n.userInfo.isEmpty());
            ++m_logouts;
        });
    }
    void cleanup()
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        QTRY_VERIFY(!RequestManager::sharedInstance().tokenAdapter().isRefreshing());
        NETWORK_VERIFY_SERVER_CLEAN(m_server);
    }

    void manyUnauthorisedShareOneRefresh()
    {
        signIn(u"old"_s, u"r1"_s);
        m_server.on("GET", "/order/", ordersFor("new"));
        // Answered once every request is refused and held for it.
        m_server.on("POST", "//login/refresh/", tokenPair("new", "r2").heldBack(), 1);

        HttpSession &session = RequestManager::sharedInstance().manager();
        OrderRecorder recorder(RequestManager::sharedInstance().tokenAdapter());
        session.setAdapter(&recorder);
        session.setRetrier(&recorder);
        const auto restore = qScopeGuard([&session] {
            session.setAdapter(&RequestManager::sharedInstance().tokenAdapter());
            session.setRetrier(&RequestManager::sharedInstance().tokenAdapter());
        });

        constexpr int count = 20;
        QList<std::shared_ptr<Outcome>> outcomes;
        for (int i = 0; i < count; ++i) {
            auto outcome = std::make_shared<Outcome>();
            NetworkService().execute(OrderApiRequestBuilder::getOrderDetail(QString::number(i), recordInto(outcome)));
            outcomes << outcome;
        }
        QTRY_COMPARE_WITH_TIMEOUT(recorder.held.size(), count, 10000);
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        m_server.release();
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(outcomes.cbegin(), outcomes.cend(), [](const auto &o) { return o->calls > 0; }), 10000);
        QTest::qWait(50);

        const auto refreshes = m_server.requests("POST", "//login/refresh/");
        QCOMPARE(refreshes.size(), 1);
        QCOMPARE(refreshes.first().jsonBody(), (QJsonObject{{"refresh_token", "r1"}, {"email", QJsonValue::Null}}));
        QVERIFY(!refreshes.first().hasHeader("Authorization"));

        const auto orders = m_server.requests("GET", "/order/");
        QCOMPARE(orders.size(), 2 * count);
        QStringList firstRound;
        QStringList secondRound;
        for (const RecordedRequest &r : orders) {
            const QString so = r.queryItems().value(u"sonumber"_s);
            if (r.header("Authorization") == std::optional<QByteArray>("QVX old"))
                firstRound << so;
            else if (r.header("Authorization") == std::optional<QByteArray>("QVX new"))
                secondRound << so;
        }
        QCOMPARE(firstRound.size(), count);
        QCOMPARE(secondRound.size(), count);
        firstRound.sort();
        secondRound.sort();
        QCOMPARE(secondRound, firstRound);  // each re-sent exactly once
        QCOMPARE(recorder.held.size(), count);
        QCOMPARE(recorder.resent, recorder.held);  // in the order they were held
        for (int i = 0; i < count; ++i) {
            QCOMPARE(outcomes.at(i)->calls, 1);
            QCOMPARE(outcomes.at(i)->data, std::optional<QJsonObject>(QJsonObject{{"so", QString::number(i)}}));
        }
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(u"new"_s));
        QCOMPARE(TokenManager::token(TokenKey::refreshToken), std::optional<QString>(u"r2"_s));
        QCOMPARE(m_logouts, 0);
    }

    // A refused request whose token a finished refresh has replaced since
    // it went out only needs the new token: it is sent again at once, and
    // no second refresh spends the new refresh token.
    void refusedWithAReplacedTokenIsResentWithoutARefresh_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }
    void refusedWithAReplacedTokenIsResentWithoutARefresh()
    {
        QFETCH(int, status);
        signIn(u"old"_s, u"r1"_s);
        // The refusal of order 1 is held back until the refresh that order 2's started has ended.
        m_server.on("GET", "/order/", [status](const RecordedRequest &r) {
            const QString so = r.queryItems().value(u"sonumber"_s);
            if (r.header("Authorization") != std::optional<QByteArray>("QVX new")) {
                const ScriptedAnswer refusal =
                    ScriptedAnswer::json(status, envelope("error", QJsonObject{{"error", "Unauthorised"}, {"code", "401"}}));
                return so == u"1"_s ? refusal.heldBack() : refusal;
            }
            return ScriptedAnswer::json(200, envelope("success", QJsonObject{{"so", so}}));
        });
        m_server.on("POST", "//login/refresh/", tokenPair("new", "r2"), 1);

        auto slow = std::make_shared<Outcome>();
        NetworkService().execute(OrderApiRequestBuilder::getOrderDetail(u"1"_s, recordInto(slow)));
        QVERIFY(m_server.waitForRequests(1));
        auto fast = std::make_shared<Outcome>();
        NetworkService().execute(OrderApiRequestBuilder::getOrderDetail(u"2"_s, recordInto(fast)));
        QTRY_COMPARE(fast->calls, 1);
        QVERIFY(fast->data);
        QCOMPARE(slow->calls, 0);
        QCOMPARE(m_server.release(), 1);
        QTRY_COMPARE(slow->calls, 1);
        QCOMPARE(slow->data, std::optional<QJsonObject>(QJsonObject{{"so", "1"}}));

        QCOMPARE(m_server.requests("POST", "//login/refresh/").size(), 1);
        QStringList sent;
        for (const RecordedRequest &r : m_server.requests("GET", "/order/"))
            sent << r.queryItems().value(u"sonumber"_s) + u' ' + QString::fromLatin1(r.header("Authorization").value_or(""));
        QCOMPARE(sent, (QStringList{u"1 QVX old"_s, u"2 QVX old"_s, u"2 QVX new"_s, u"1 QVX new"_s}));
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(u"new"_s));
        QCOMPARE(TokenManager::token(TokenKey::refreshToken), std::optional<QString>(u"r2"_s));
        QCOMPARE(m_logouts, 0);
    }

    void refusedRefreshSignsOut_data()
    {
        QTest::addColumn<ScriptedAnswer>("refreshAnswer");
        QTest::newRow("error-envelope") << ScriptedAnswer::json(400, envelope("error", QJsonObject{{"error", "bad token"}}));
        QTest::newRow("pair-incomplete") << ScriptedAnswer::json(200, envelope("success", QJsonObject{{"access_token", "a"}}));
        QTest::newRow("not-json") << ScriptedAnswer::raw(502, "<html>gateway</html>", "text/html");
    }
    void refusedRefreshSignsOut()
    {
        QFETCH(ScriptedAnswer, refreshAnswer);
        signIn(u"old"_s, u"r1"_s);
        m_server.on("GET", "/order/", ScriptedAnswer::empty(403));
        // Answered once the three refusals are out.
        m_server.on("POST", "//login/refresh/", refreshAnswer.heldBack());

        QList<std::shared_ptr<Outcome>> outcomes;
        for (int i = 0; i < 3; ++i) {
            auto outcome = std::make_shared<Outcome>();
            NetworkService().execute(OrderApiRequestBuilder::getOrderDetail(QString::number(i), recordInto(outcome)));
            outcomes << outcome;
        }
        QTRY_COMPARE(m_server.requests("GET", "/order/").size(), 3);
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        m_server.release();
        QTRY_VERIFY(std::all_of(outcomes.cbegin(), outcomes.cend(), [](const auto &o) { return o->calls > 0; }));
        QTest::qWait(50);
        QCOMPARE(m_logouts, 1);
        QCOMPARE(m_server.requests("POST", "//login/refresh/").size(), 1);
        QCOMPARE(m_server.requests("GET", "/order/").size(), 3);
        for (const auto &o : outcomes) {
            QCOMPARE(o->calls, 1);
            QCOMPARE(o->error->code(), 403);
            QCOMPARE(o->error->msg(), u"You need to login agian"_s);
        }
        QVERIFY(!TokenManager::token(TokenKey::authToken));
        QVERIFY(!TokenManager::token(TokenKey::refreshToken));
    }

    void refreshWithoutAnAnswerKeepsTheTokens_data()
    {
        QTest::addColumn<ScriptedAnswer>("refreshAnswer");
        QTest::newRow("dropped-before-answering") << ScriptedAnswer::drop();
        QTest::newRow("dropped-mid-body") << tokenPair("new", "r2").cutShort();
    }
    void refreshWithoutAnAnswerKeepsTheTokens()
    {
        QFETCH(ScriptedAnswer, refreshAnswer);
        signIn(u"old"_s, u"r1"_s);
        m_server.on("GET", "/order/", ScriptedAnswer::json(401, envelope("error", QJsonObject{{"error", "Expired"}, {"code", "1005"}})));
        m_server.on("POST", "//login/refresh/", refreshAnswer);
        const auto outcome = run([](ApiCallback cb) { return OrderApiRequestBuilder::getOrderDetail(u"1"_s, cb); }, 10000);
        QCOMPARE(outcome->calls, 1);
        QCOMPARE(outcome->error->code(), HttpError::NetworkConnectionLost);
        QCOMPARE(m_logouts, 0);
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(u"old"_s));
        QCOMPARE(TokenManager::token(TokenKey::refreshToken), std::optional<QString>(u"r1"_s));
    }

    void refusedAgainAfterARefreshIsNotResentForever()
    {
        signIn(u"old"_s, u"r1"_s);
        m_server.on("GET", "/order/", ScriptedAnswer::empty(403));
        m_server.on("POST", "//login/refresh/", tokenPair("new", "r2"));
        const auto outcome = run([](ApiCallback cb) { return OrderApiRequestBuilder::getOrderDetail(u"1"_s, cb); });
        QTest::qWait(100);
        QCOMPARE(outcome->calls, 1);
        QCOMPARE(outcome->error->code(), 403);
        QCOMPARE(m_server.requests("GET", "/order/").size(), 2);
        QCOMPARE(m_server.requests("POST", "//login/refresh/").size(), 1);
    }

    void eachRefreshReadsTheKeychain()
    {
        signIn(u"a"_s, u"r1"_s);
        m_server.on("GET", "/order/", ordersFor("fresh"));
        m_server.on("POST", "//login/refresh/", tokenPair("b", "r2"), 1);
        m_server.on("POST", "//login/refresh/", tokenPair("fresh", "r4"), 1);

        auto first = run([](ApiCallback cb) { return OrderApiRequestBuilder::getOrderDetail(u"1"_s, cb); });
        QCOMPARE(first->calls, 1);
        QCOMPARE(first->error->code(), 401);  // "b" is not accepted either: re-sent once only

        // A sign-in since then stored another pair.
        signIn(u"c"_s, u"r3"_s);
        auto second = run([](ApiCallback cb) { return OrderApiRequestBuilder::getOrderDetail(u"2"_s, cb); });
        QCOMPARE(second->calls, 1);
        QVERIFY(second->data);

        const auto refreshes = m_server.requests("POST", "//login/refresh/");
        QCOMPARE(refreshes.size(), 2);
        QCOMPARE(refreshes.at(0).jsonBody().value("refresh_token").toString(), u"r1"_s);
        QCOMPARE(refreshes.at(1).jsonBody().value("refresh_token").toString(), u"r3"_s);
    }

    void signInRequestsStartNoRefresh_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("Login") << QByteArray("POST") << QByteArray("/login/");
        QTest::newRow("Get OTP") << QByteArray("GET") << QByteArray("/register/otp/");
        QTest::newRow("Sign Up") << QByteArray("POST") << QByteArray("/user/");
    }
    void signInRequestsStartNoRefresh()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        signIn(u"old"_s, u"r1"_s);
        m_server.on(method, path, ScriptedAnswer::json(401, envelope("error", QJsonObject{{"error", "Wrong"}, {"code", "4002"}})));
        const auto outcome = run([&](ApiCallback cb) {
            if (path == "/user/")
                return AuthApiRequestBuilder::signUp({u"f"_s, u"l"_s, u"e"_s, u"+1"_s, u"2"_s, u"p"_s}, cb);
            return method == "POST" ? AuthApiRequestBuilder::signin({u"e"_s, u"p"_s}, cb) : AuthApiRequestBuilder::getOTP(cb);
        });
        QCOMPARE(outcome->calls, 1);
        QCOMPARE(outcome->error->code(), 4002);
        QCOMPARE(outcome->error->msg(), u"Wrong"_s);
        QCOMPARE(m_server.requestCount(), 1);
        QVERIFY(!m_server.requests().first().hasHeader("Authorization"));
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(u"old"_s));
    }

    void adaptTouchesOnlyTheApi()
    {
        TokenManager::storeToken(u"t"_s, TokenKey::authToken);
        TokenAdapter &adapter = RequestManager::sharedInstance().tokenAdapter();

        const HttpRequest foreign("GET", u"http://localhost:%1/x"_s.arg(m_server.port()));
        QVERIFY(adapter.adapt(foreign).headers().isEmpty());

        HttpRequest own("GET", mvApiBaseUrl() + u"x"_s);
        QCOMPARE(adapter.adapt(own).header("Authorization"), std::optional<QByteArray>("QVX t"));

        // Without a stored token an Authorization the request already had stays.
        TokenManager::removeToken(TokenKey::authToken);
        own.setHeader("Authorization", "Basic abc");
        QCOMPARE(adapter.adapt(own).header("Authorization"), std::optional<QByteArray>("Basic abc"));
        QCOMPARE(adapter.adapt(own).header("Accept"), std::optional<QByteArray>("application/json"));
    }

    // The refresh was asked for by the signed-out account: its answer must
    // neither sign the next account in with the old pair nor sign it out.
    void refreshAnsweredAfterASignOutChangesNothing_data()
    {
        QTest::addColumn<ScriptedAnswer>("refreshAnswer");
        QTest::newRow("new-pair") << tokenPair("old-new", "old-r2");
        QTest::newRow("refused") << ScriptedAnswer::json(401, envelope("error", QJsonObject{{"error", "no"}}));
    }
    void refreshAnsweredAfterASignOutChangesNothing()
    {
        QFETCH(ScriptedAnswer, refreshAnswer);
        signIn(u"old"_s, u"r1"_s);
        m_server.on("GET", "/order/", ScriptedAnswer::json(401, envelope("error", QJsonObject{{"error", "Expired"}, {"code", "1005"}})));
        m_server.on("POST", "//login/refresh/", refreshAnswer.heldBack());
        auto outcome = std::make_shared<Outcome>();
        NetworkService().execute(OrderApiRequestBuilder::getOrderDetail(u"1"_s, recordInto(outcome)));
        QTRY_COMPARE(m_server.heldBackCount(), 1);

        MVDataHandler::shared().logOutClearAccessToken();
        signIn(u"next"_s, u"n1"_s);
        m_server.release();
        QTRY_VERIFY(!RequestManager::sharedInstance().tokenAdapter().isRefreshing());
        QTRY_COMPARE(RequestManager::sharedInstance().manager().pendingRequestCount(), 0);
        QCoreApplication::processEvents();

        QCOMPARE(m_logouts, 0);
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(u"next"_s));
        QCOMPARE(TokenManager::token(TokenKey::refreshToken), std::optional<QString>(u"n1"_s));
        // The old request is not sent again, with either account's token.
        QCOMPARE(m_server.requests("GET", "/order/").size(), 1);
        QCOMPARE(outcome->calls, 0);
    }

    // A request of the next account that fails while the old account's
    // refresh runs gets a refresh of its own.
    void nextAccountsRequestHeldDuringAnOldRefreshIsServed()
    {
        signIn(u"old"_s, u"r1"_s);
        m_server.on("GET", "/order/", ordersFor("fresh"));
        // The old refresh is answered only once the next account's request
        // has failed.
        m_server.on("POST", "//login/refresh/", tokenPair("old-new", "old-r2").heldBack(), 1);
        m_server.on("POST", "//login/refresh/", tokenPair("fresh", "n2"), 1);
        auto old = std::make_shared<Outcome>();
        NetworkService().execute(OrderApiRequestBuilder::getOrderDetail(u"1"_s, recordInto(old)));
        QTRY_COMPARE(m_server.heldBackCount(), 1);

        MVDataHandler::shared().logOutClearAccessToken();
        signIn(u"next"_s, u"n1"_s);
        auto next = std::make_shared<Outcome>();
        NetworkService().execute(OrderApiRequestBuilder::getOrderDetail(u"2"_s, recordInto(next)));
        QTRY_COMPARE(m_server.requests("GET", "/order/").size(), 2);
        QCOMPARE(m_server.release(), 1);
        QTRY_COMPARE(next->calls, 1);
        QVERIFY(next->data);
        QCOMPARE(next->data->value("so").toString(), u"2"_s);
        const QList<RecordedRequest> refreshes = m_server.requests("POST", "//login/refresh/");
        QCOMPARE(refreshes.size(), 2);
        QCOMPARE(refreshes.last().jsonBody().value("refresh_token").toString(), u"n1"_s);
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(u"fresh"_s));
        QCOMPARE(m_logouts, 0);
        QTRY_COMPARE(RequestManager::sharedInstance().manager().pendingRequestCount(), 0);
        QCOMPARE(old->calls, 0);
        QCOMPARE(m_server.requests("GET", "/order/").size(), 3);   // old once, next twice
    }

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    int m_logouts = 0;
};

QTEST_GUILESS_MAIN(tst_TokenAdapter)
#include "tst_TokenAdapter.moc"
