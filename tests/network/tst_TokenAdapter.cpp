#include "NetworkTestSupport.h"

#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkRequestConstants.h"
#include "network/OrderApiRequestBuilder.h"
#include "network/RequestManager.h"
#include "network/SentChanges.h"
#include "network/TokenAdapter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpSession.h"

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

// The server's envelope for a failure, its code as text.
ScriptedAnswer refusal(int status, const char *text, const char *code)
{
    return ScriptedAnswer::json(status, envelope("error", QJsonObject{{"error", text}, {"code", code}}));
}

QString orderNumber(const HttpRequest &request)
{
    return QUrlQuery(request.url()).queryItemValue(u"sonumber"_s);
}

// Sits in front of the token adapter on the shared client object while it
// lives and notes the order in which requests were held and sent again.
class OrderRecorder final : public HttpRequestAdapter, public HttpRequestRetrier
{
public:
    OrderRecorder()
        : m_inner(RequestManager::sharedInstance().tokenAdapter())
    {
        HttpSession &session = RequestManager::sharedInstance().manager();
        session.setAdapter(this);
        session.setRetrier(this);
    }
    ~OrderRecorder() override
    {
        HttpSession &session = RequestManager::sharedInstance().manager();
        session.setAdapter(&m_inner);
        session.setRetrier(&m_inner);
    }
    Q_DISABLE_COPY_MOVE(OrderRecorder)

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
        refusedPaths << failed.request.url().path();
        m_inner.should(session, failed, completion);
    }
    QStringList held;
    QStringList refusedPaths; // of every request the retrier was asked about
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
public:
    // What waits for the refresh.
    enum class Waiting {
        ListLoad, // a list (GET) refused 401, held by the adapter
        Change,   // a change (POST) refused 401, held by the adapter
        Launch,   // nothing: the refresh of the launch and of each return to the app
    };
    Q_ENUM(Waiting)
    // What the held request is told where it was made.
    enum class Told {
        ItsRefusal,
        ServerFailure,
        NoAnswer
    };
    Q_ENUM(Told)
    // Where a change is as the session ends.
    enum class ChangeState {
        NotSent,
        Out,     // its answer on the way: the server has it
        Refused, // refused 401 and held by the adapter for the refresh
    };
    Q_ENUM(ChangeState)

private slots:
    void initTestCase() { QVERIFY(startApi(m_server, m_documents)); }
    void init()
    {
        resetState();
        m_logouts = 0;
        m_fateAtLogout.reset();
        NotificationCenter::defaultCenter().addObserver(u"LogoutRequired"_s, this, [this](const Notification &n) {
            QVERIFY(!n.object);
            QVERIFY(n.userInfo.isEmpty());
            ++m_logouts;
            // What a sign-out now would tell of the changes it cuts off.
            m_fateAtLogout = SentChanges::fateOf(UserSession::shared().generation());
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
        m_server.on("POST", "/login/refresh/", tokenPair("new", "r2").heldBack(), 1);

        OrderRecorder recorder;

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

        const auto refreshes = m_server.requests("POST", "/login/refresh/");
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
        m_server.on("POST", "/login/refresh/", tokenPair("new", "r2"), 1);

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

        QCOMPARE(m_server.requests("POST", "/login/refresh/").size(), 1);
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
        QTest::newRow("error-envelope") << ScriptedAnswer::json(400,
                                                                envelope("error", QJsonObject{{"error", "bad token"}}));
    }
    void refusedRefreshSignsOut()
    {
        QFETCH(ScriptedAnswer, refreshAnswer);
        signIn(u"old"_s, u"r1"_s);
        m_server.on("GET", "/order/", ScriptedAnswer::empty(403));
        // Answered once the three refusals are out.
        m_server.on("POST", "/login/refresh/", refreshAnswer.heldBack());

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
        QCOMPARE(m_server.requests("POST", "/login/refresh/").size(), 1);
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
        m_server.on("POST", "/login/refresh/", refreshAnswer);
        const auto outcome = run([](ApiCallback cb) { return OrderApiRequestBuilder::getOrderDetail(u"1"_s, cb); }, 10000);
        QCOMPARE(outcome->calls, 1);
        QCOMPARE(outcome->error->code(), HttpError::NetworkConnectionLost);
        QCOMPARE(m_logouts, 0);
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(u"old"_s));
        QCOMPARE(TokenManager::token(TokenKey::refreshToken), std::optional<QString>(u"r1"_s));
    }

    // One reading of a refresh answer for both refreshes (the adapter's,
    // holding a list load or a change, and the launch's): only the server's
    // refusal of the refresh token, a 4xx but 408 and 429 with its envelope,
    // ends the session. Anything else keeps the tokens, and the request that
    // waited is told where it was made what happened, in the app's words,
    // never as the server's refusal of it; the server has it once, never
    // re-sent. A change the refusal cuts off is not saved, and said so.
    void refreshVerdict_data()
    {
        QTest::addColumn<ScriptedAnswer>("refreshAnswer");
        QTest::addColumn<Waiting>("waiting");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<Told>("told");

        struct Answer
        {
            const char *tag;
            ScriptedAnswer answer;
            bool refused;
            Told told;
        };
        const QList<Answer> answers{
            {"401-envelope", refusal(401, "Refresh token expired", "1005"), true, Told::ItsRefusal},
            // The development server's refusal.
            {"400-envelope", refusal(400, "Your session has ended. Please sign in again.", "1006"), true,
             Told::ItsRefusal},
            {"500-envelope", refusal(500, "Internal error", "5000"), false, Told::ServerFailure},
            {"503-envelope", refusal(503, "Busy, try again", "5003"), false, Told::ServerFailure},
            {"502-html", ScriptedAnswer::raw(502, "<html><h1>Bad Gateway</h1></html>", "text/html"), false,
             Told::ServerFailure},
            {"500-not-json", ScriptedAnswer::raw(500, "Internal Server Error"), false, Told::ServerFailure},
            {"429-envelope", refusal(429, "Too many requests", "4290"), false, Told::ServerFailure},
            {"408-envelope", refusal(408, "Request timeout", "4080"), false, Told::ServerFailure},
            // A proxy's page, or a JSON answer that is not the server's envelope.
            {"401-html", ScriptedAnswer::raw(401, "<html>Authorization Required</html>", "text/html"), false,
             Told::ServerFailure},
            {"401-json-without-status", ScriptedAnswer::json(401, QByteArray(R"({"detail":"Invalid token"})")), false,
             Told::ServerFailure},
            // A 2xx says the refresh was taken: without the pair it is broken, not a refusal.
            {"200-pair-incomplete", ScriptedAnswer::json(200, envelope("success", QJsonObject{{"access_token", "a"}})),
             false, Told::ServerFailure},
            {"200-error-envelope", refusal(200, "Refused", "1006"), false, Told::ServerFailure},
            {"dropped", ScriptedAnswer::drop(), false, Told::NoAnswer},
            {"hung-up", ScriptedAnswer::hangUpWithoutAnswer(), false, Told::NoAnswer},
        };
        const QList<QPair<Waiting, const char *>> waitings{
            {Waiting::ListLoad, "list-load"}, {Waiting::Change, "change"}, {Waiting::Launch, "launch"}};
        for (const Answer &a : answers) {
            for (const auto &[waiting, waitingTag] : waitings)
                QTest::addRow("%s-%s", a.tag, waitingTag) << a.answer << waiting << a.refused << a.told;
        }
    }
    void refreshVerdict()
    {
        QFETCH(ScriptedAnswer, refreshAnswer);
        QFETCH(Waiting, waiting);
        QFETCH(bool, refused);
        QFETCH(Told, told);
        signIn(u"old"_s, u"r1"_s);

        const QByteArray method = waiting == Waiting::Change ? "POST" : "GET";
        const QByteArray path = waiting == Waiting::Change ? "/cancel/TN-1/" : "/orders/inprogress/";
        const QByteArray refreshPath = "/login/refresh/";
        m_server.on("POST", refreshPath, refreshAnswer);
        std::shared_ptr<Outcome> outcome;
        if (waiting == Waiting::Launch) {
            std::optional<bool> renewed;
            RequestManager::sharedInstance().refreshAccessToken([&renewed](bool ok) { renewed = ok; });
            QTRY_VERIFY_WITH_TIMEOUT(renewed.has_value(), 10000);
            QCOMPARE(*renewed, false);
        } else {
            m_server.on(method, path, refusal(401, "Unauthorised", "401"));
            outcome = run(
                [waiting](ApiCallback cb) {
                    return waiting == Waiting::Change
                               ? OrderApiRequestBuilder::cancelOrder(u"TN-1"_s, u"Not at home"_s, cb)
                               : OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::InProgress, cb);
                },
                10000);
            QCOMPARE(outcome->calls, 1);
        }
        QTRY_VERIFY(!RequestManager::sharedInstance().tokenAdapter().isRefreshing());

        QCOMPARE(m_logouts, refused ? 1 : 0);
        // The launch's refresh leaves the tokens to the sign-out it asks for.
        const bool tokensRemoved = refused && waiting != Waiting::Launch;
        const auto kept = [tokensRemoved](const QString &token) {
            return tokensRemoved ? std::optional<QString>() : std::optional<QString>(token);
        };
        QCOMPARE(TokenManager::token(TokenKey::authToken), kept(u"old"_s));
        QCOMPARE(TokenManager::token(TokenKey::refreshToken), kept(u"r1"_s));
        QCOMPARE(m_server.requests("POST", refreshPath).size(), 1);
        if (waiting == Waiting::Launch)
            return;

        QCOMPARE(m_server.requests(method, path).size(), 1);
        QVERIFY(!outcome->data);
        const NetworkRequestConstants constants;
        switch (told) {
        case Told::ItsRefusal:
            QCOMPARE(outcome->error->msg(), u"Unauthorised"_s);
            QCOMPARE(outcome->error->code(), 401);
            QVERIFY(outcome->error->isRefusal());
            break;
        case Told::ServerFailure:
            QCOMPARE(outcome->error->msg(), constants.FailureMSG(HttpError::Fault::Server));
            QVERIFY(!outcome->error->isRefusal());
            QVERIFY(!outcome->error->isTransportFailure());
            break;
        case Told::NoAnswer:
            QCOMPARE(outcome->error->msg(), constants.FailureMSG(HttpError::Fault::Network));
            QVERIFY(!outcome->error->isRefusal());
            QVERIFY(outcome->error->isTransportFailure());
            break;
        }
        // The change the sign-out cuts off was refused for its token: the
        // server took none of it.
        if (refused)
            QCOMPARE(m_fateAtLogout.value_or(SentChanges::Fate::None),
                     waiting == Waiting::Change ? SentChanges::Fate::NotSaved : SentChanges::Fate::None);
        QCOMPARE(SentChanges::fateOf(UserSession::shared().generation()), SentChanges::Fate::None);
    }

    // What a sign-out can tell of the changes it cuts off, as another
    // request's refresh is refused: a change whose request had left may have
    // been saved (a password change: the new password may be the one in
    // force); one refused for its token and held for the refresh was not.
    void changesCutOffByARefusedRefresh_data()
    {
        QTest::addColumn<ChangeState>("cancel");
        QTest::addColumn<ChangeState>("password");
        QTest::addColumn<SentChanges::Fate>("fate");
        using enum ChangeState;
        using Fate = SentChanges::Fate;
        QTest::newRow("none") << NotSent << NotSent << Fate::None;
        QTest::newRow("change-out") << Out << NotSent << Fate::MayBeSaved;
        QTest::newRow("change-refused") << Refused << NotSent << Fate::NotSaved;
        QTest::newRow("password-out") << NotSent << Out << Fate::PasswordMayBeChanged;
        QTest::newRow("password-refused") << NotSent << Refused << Fate::NotSaved;
        QTest::newRow("change-out-password-refused") << Out << Refused << Fate::MayBeSaved;
        QTest::newRow("change-refused-password-out") << Refused << Out << Fate::PasswordMayBeChanged;
        QTest::newRow("both-out") << Out << Out << Fate::PasswordMayBeChanged;
    }
    void changesCutOffByARefusedRefresh()
    {
        QFETCH(ChangeState, cancel);
        QFETCH(ChangeState, password);
        QFETCH(SentChanges::Fate, fate);
        signIn(u"old"_s, u"r1"_s);
        const QByteArray cancelPath = "/cancel/TN-1/";
        const QByteArray passwordPath = "/profile/password/";
        // Answered only once each change is where the row puts it.
        m_server.on("POST", "/login/refresh/", refusal(401, "Refresh token expired", "1005").heldBack(), 1);
        m_server.on("GET", "/orders/inprogress/", refusal(401, "Unauthorised", "401"));
        const auto answerFor = [this](const QByteArray &path, ChangeState state) {
            if (state == ChangeState::Out)
                m_server.on(
                    "POST", path,
                    ScriptedAnswer::json(200, envelope("success", QJsonObject{{"message", "Done"}})).heldBack());
            else if (state == ChangeState::Refused)
                m_server.on("POST", path, refusal(401, "Unauthorised", "401"));
        };
        answerFor(cancelPath, cancel);
        answerFor(passwordPath, password);

        OrderRecorder recorder;

        QList<std::shared_ptr<Outcome>> outcomes{std::make_shared<Outcome>()};
        NetworkService().execute(
            OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::InProgress, recordInto(outcomes.last())));
        QTRY_COMPARE(m_server.heldBackCount("POST", "/login/refresh/"), 1);
        if (cancel != ChangeState::NotSent) {
            outcomes << std::make_shared<Outcome>();
            NetworkService().execute(
                OrderApiRequestBuilder::cancelOrder(u"TN-1"_s, u"Not at home"_s, recordInto(outcomes.last())));
        }
        if (password != ChangeState::NotSent) {
            outcomes << std::make_shared<Outcome>();
            ChangePasswordScene::Request change;
            change.oldPassword = u"Parcel#2024"_s;
            change.newPassword = u"Fresh@2025"_s;
            NetworkService().execute(AuthApiRequestBuilder::changePassword(change, recordInto(outcomes.last())));
        }
        // Out: the server holds its answer; refused: the adapter holds it.
        const auto count = [&](ChangeState state) { return int(cancel == state) + int(password == state); };
        QTRY_COMPARE(m_server.heldBackCount("POST", cancelPath) + m_server.heldBackCount("POST", passwordPath),
                     count(ChangeState::Out));
        QTRY_COMPARE(recorder.refusedPaths.size(), 1 + count(ChangeState::Refused));

        QCOMPARE(m_server.release("POST", "/login/refresh/"), 1);
        QTRY_COMPARE(m_logouts, 1);
        QCOMPARE(m_fateAtLogout.value_or(SentChanges::Fate::None), fate);
        m_server.release();
        QTRY_VERIFY(std::all_of(outcomes.cbegin(), outcomes.cend(), [](const auto &o) { return o->calls == 1; }));
        // The server saved what was out; what it refused was never sent again.
        QCOMPARE(m_server.requests("POST", cancelPath).size(), int(cancel != ChangeState::NotSent));
        QCOMPARE(m_server.requests("POST", passwordPath).size(), int(password != ChangeState::NotSent));
        QCOMPARE(SentChanges::fateOf(UserSession::shared().generation()), SentChanges::Fate::None);
    }

    void refusedAgainAfterARefreshIsNotResentForever()
    {
        signIn(u"old"_s, u"r1"_s);
        m_server.on("GET", "/order/", ScriptedAnswer::empty(403));
        m_server.on("POST", "/login/refresh/", tokenPair("new", "r2"));
        const auto outcome = run([](ApiCallback cb) { return OrderApiRequestBuilder::getOrderDetail(u"1"_s, cb); });
        QTest::qWait(100);
        QCOMPARE(outcome->calls, 1);
        QCOMPARE(outcome->error->code(), 403);
        QCOMPARE(m_server.requests("GET", "/order/").size(), 2);
        QCOMPARE(m_server.requests("POST", "/login/refresh/").size(), 1);
    }

    void eachRefreshReadsTheKeychain()
    {
        signIn(u"a"_s, u"r1"_s);
        m_server.on("GET", "/order/", ordersFor("fresh"));
        m_server.on("POST", "/login/refresh/", tokenPair("b", "r2"), 1);
        m_server.on("POST", "/login/refresh/", tokenPair("fresh", "r4"), 1);

        auto first = run([](ApiCallback cb) { return OrderApiRequestBuilder::getOrderDetail(u"1"_s, cb); });
        QCOMPARE(first->calls, 1);
        QCOMPARE(first->error->code(), 401);  // "b" is not accepted either: re-sent once only

        // A sign-in since then stored another pair.
        signIn(u"c"_s, u"r3"_s);
        auto second = run([](ApiCallback cb) { return OrderApiRequestBuilder::getOrderDetail(u"2"_s, cb); });
        QCOMPARE(second->calls, 1);
        QVERIFY(second->data);

        const auto refreshes = m_server.requests("POST", "/login/refresh/");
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

    // A request refused 401 or 403 is helped by a new token only when it
    // went out with the session's: made signed out it carried none, and its
    // refusal is the server's answer to the request itself, told as such,
    // with no refresh sent and nobody signed out.
    void onlyARequestThatCarriedATokenIsRefreshed_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedIn");
        const struct
        {
            const char *tag;
            QByteArray method;
            QByteArray path;
        } kinds[] = {
            {"list", "GET", "/order/"},
            {"password-reset", "POST", "/password/"},
            {"reset-code", "POST", "/password/reset/"},
            {"cancel", "POST", "/cancel/T1/"},
        };
        for (const auto &kind : kinds) {
            for (const int status : {401, 403}) {
                for (const bool signedIn : {false, true}) {
                    const QByteArray tag = QByteArray(kind.tag) + '-' + QByteArray::number(status)
                                           + (signedIn ? "-signed-in" : "-signed-out");
                    QTest::newRow(tag.constData()) << kind.method << kind.path << status << signedIn;
                }
            }
        }
    }
    void onlyARequestThatCarriedATokenIsRefreshed()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(bool, signedIn);
        if (signedIn)
            signIn(u"old"_s, u"r1"_s);
        m_server.on(method, path, [status](const RecordedRequest &r) {
            if (r.header("Authorization") == std::optional<QByteArray>("QVX new"))
                return ScriptedAnswer::json(200, envelope("success", QJsonObject{{"message", "Done"}}));
            return refusal(status, "Not for you", "4010");
        });
        // What the server says to a refresh with no refresh token.
        m_server.on("POST", "/login/refresh/",
                    signedIn ? tokenPair("new", "r2") : refusal(400, "Your session has ended.", "4011"));

        const auto outcome = run([&](ApiCallback cb) {
            if (path == "/password/")
                return AuthApiRequestBuilder::updatePassword({u"123456"_s, u"Parcel#2025"_s, u"a@b.co"_s}, cb);
            if (path == "/password/reset/")
                return AuthApiRequestBuilder::resetPassword(u"a@b.co"_s, cb);
            if (method == "POST")
                return OrderApiRequestBuilder::cancelOrder(u"T1"_s, u"late"_s, cb);
            return OrderApiRequestBuilder::getOrderDetail(u"1"_s, cb);
        });
        QTest::qWait(50);
        QCOMPARE(outcome->calls, 1);
        const QList<RecordedRequest> sent = m_server.requests(method, path);
        if (signedIn) {
            QCOMPARE(m_server.requests("POST", "/login/refresh/").size(), 1);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent.last().header("Authorization"), std::optional<QByteArray>("QVX new"));
            QVERIFY(outcome->data);
            QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(u"new"_s));
        } else {
            QCOMPARE(m_server.requests("POST", "/login/refresh/").size(), 0);
            QCOMPARE(sent.size(), 1);
            QVERIFY(!sent.first().hasHeader("Authorization"));
            QVERIFY(!outcome->data);
            QCOMPARE(outcome->error->code(), 4010);
            QCOMPARE(outcome->error->msg(), u"Not for you"_s);
        }
        QCOMPARE(m_logouts, 0);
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
        m_server.on("POST", "/login/refresh/", refreshAnswer.heldBack());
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
        m_server.on("POST", "/login/refresh/", tokenPair("old-new", "old-r2").heldBack(), 1);
        m_server.on("POST", "/login/refresh/", tokenPair("fresh", "n2"), 1);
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
        const QList<RecordedRequest> refreshes = m_server.requests("POST", "/login/refresh/");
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
    std::optional<SentChanges::Fate> m_fateAtLogout;
};

QTEST_GUILESS_MAIN(tst_TokenAdapter)
#include "tst_TokenAdapter.moc"
