/*
 * Tests RequestManager's refreshAccessToken against a loopback server. It does nothing without a
 * refresh token. Otherwise it posts the refresh token and stored email to /login/refresh/, with
 * the current access token and device id as headers. It stores a new pair only when a complete one
 * arrives and posts LogoutRequired only on a refusal. The tests also check which HttpSession
 * carries API requests and which carries the refresh, with their time-outs, and that an answer
 * arriving after a sign-out changes nothing. init counts LogoutRequired notifications in
 * m_logouts, and cleanup removes the observer so counts do not carry into the next test.
 */
#include "NetworkTestSupport.h"

#include "network/OrderApiRequestBuilder.h"
#include "network/RequestManager.h"
#include "network/TokenAdapter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/HttpSession.h"

using namespace NetworkTest;
using namespace Qt::StringLiterals;

// The launch and foreground refresh of the token pair, and the client
// objects API requests and the refresh go out on.
class tst_RequestManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(startApi(m_server, m_documents)); }
    void init()
    {
        resetState();
        m_logouts = 0;
        // Counts every LogoutRequired posted during the test. The observer is removed in cleanup.
        NotificationCenter::defaultCenter().addObserver(u"LogoutRequired"_s, this, [this](const Notification &) { ++m_logouts; });
    }
    void cleanup()
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        NETWORK_VERIFY_SERVER_CLEAN(m_server);
    }

    void withoutRefreshTokenNothingHappens()
    {
        bool called = false;
        // Runs right after resetState, with no refresh token stored.
        RequestManager::sharedInstance().refreshAccessToken([&called](bool) { called = true; });
        // Gives any stray request or late callback time to show up before the checks.
        QTest::qWait(100);
        QVERIFY(!called);
        QCOMPARE(m_server.requestCount(), 0);
        QCOMPARE(m_logouts, 0);
    }

    void refresh_data()
    {
        QTest::addColumn<QVariant>("storedEmail");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<int>("logouts");
        QTest::addColumn<QString>("accessAfter");
        QTest::addColumn<QString>("refreshAfter");

        // Builds a success envelope with the pair A2/R2 under any status.
        const auto pair = [](int status) {
            return ScriptedAnswer::json(status, envelope("success", QJsonObject{{"access_token", "A2"}, {"refresh_token", "R2"}}));
        };
        QTest::newRow("new-pair-null-email") << QVariant() << pair(200) << true << 0 << u"A2"_s << u"R2"_s;
        QTest::newRow("new-pair-with-email") << QVariant(u"a@b.co"_s) << pair(200) << true << 0 << u"A2"_s << u"R2"_s;
        // A 401 that still carries a full pair counts as success and stores it: the pair decides,
        // not the status.
        QTest::newRow("401-with-pair-is-success") << QVariant() << pair(401) << true << 0 << u"A2"_s << u"R2"_s;
        // A 2xx says the refresh was taken; without the pair it is broken, not a refusal.
        QTest::newRow("pair-without-refresh-token")
            << QVariant() << ScriptedAnswer::json(200, envelope("success", QJsonObject{{"access_token", "A2"}}))
            << false << 0 << u"A1"_s << u"R1"_s;
        // A 400 error envelope is a refusal: one sign-out is asked for, while the tokens stay for
        // that sign-out to remove.
        QTest::newRow("refused") << QVariant() << ScriptedAnswer::json(400, envelope("error", QJsonObject{{"error", "x"}}))
                                 << false << 1 << u"A1"_s << u"R1"_s;
        // A dropped or truncated answer is neither success nor refusal. Both tokens stay and no
        // sign-out is asked for.
        QTest::newRow("no-answer-keeps-all") << QVariant() << ScriptedAnswer::drop() << false << 0 << u"A1"_s << u"R1"_s;
        QTest::newRow("answer-cut-short-keeps-all") << QVariant() << pair(200).cutShort() << false << 0 << u"A1"_s << u"R1"_s;
    }
    void refresh()
    {
        QFETCH(QVariant, storedEmail);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, succeeded);
        QFETCH(int, logouts);
        QFETCH(QString, accessAfter);
        QFETCH(QString, refreshAfter);

        signIn(u"A1"_s, u"R1"_s);
        // The token id must outlive the refresh unchanged, whatever the answer.
        TokenManager::storeToken(u"ID1"_s, TokenKey::authTokenId);
        MVDataHandler::shared().setDeviceId(u"dev-9"_s);
        // Without a stored email the body carries "email": null.
        if (storedEmail.isValid())
            Repository::device().saveObject(storedEmail, Repository::DeviceSpecific::email);
        m_server.on("POST", "/login/refresh/", answer);

        std::optional<bool> result;
        RequestManager::sharedInstance().refreshAccessToken([&result](bool ok) { result = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QCOMPARE(*result, succeeded);
        QCOMPARE(m_logouts, logouts);
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(accessAfter));
        QCOMPARE(TokenManager::token(TokenKey::refreshToken), std::optional<QString>(refreshAfter));
        QCOMPARE(TokenManager::token(TokenKey::authTokenId), std::optional<QString>(u"ID1"_s));

        const RecordedRequest r = m_server.requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/login/refresh/"));
        const QJsonValue email = storedEmail.isValid() ? QJsonValue(storedEmail.toString()) : QJsonValue(QJsonValue::Null);
        QCOMPARE(r.jsonBody(), (QJsonObject{{"refresh_token", "R1"}, {"email", email}}));
        // The refresh carries the access token in force before it, with the "QVX" scheme.
        QCOMPARE(r.header("Authorization"), std::optional<QByteArray>("QVX A1"));
        QCOMPARE(r.header("X-Device-Id"), std::optional<QByteArray>("dev-9"));
    }

    // An API request is given up after 30 s without data or 60 s in all,
    // and so is the token refresh that holds such requests: the figures of
    // the client object each is out on, caught while the server holds it.
    // (That a client object keeps to its figures, platform.HttpSession's
    // timeOuts shows without waiting this long.)
    void requestsAreOutOnClientsOfTheApisTimeOuts_data()
    {
        QTest::addColumn<bool>("refresh");
        QTest::newRow("api-request") << false;
        QTest::newRow("token-refresh") << true;
    }
    void requestsAreOutOnClientsOfTheApisTimeOuts()
    {
        QFETCH(bool, refresh);
        signIn(u"A1"_s, u"R1"_s);
        const ScriptedAnswer order = ScriptedAnswer::json(200, envelope("success", QJsonObject{{"so", "1"}}));
        // The order request is first refused 401 once, which starts a refresh. That refresh is
        // held, and the order is answered normally once it is sent again.
        if (refresh) {
            m_server.on("GET", "/order/",
                        ScriptedAnswer::json(401, envelope("error", QJsonObject{{"error", "Unauthorised"}, {"code", "401"}})),
                        1);
            m_server.on("POST", "/login/refresh/",
                        ScriptedAnswer::json(200, envelope("success", QJsonObject{{"access_token", "A2"}, {"refresh_token", "R2"}}))
                            .heldBack());
            m_server.on("GET", "/order/", order);
        } else {
            m_server.on("GET", "/order/", order.heldBack());
        }
        RequestManager &requests = RequestManager::sharedInstance();
        // The refresh goes out on the token adapter's own session, and API requests go out on the
        // manager's session.
        const HttpSession &client = refresh ? requests.tokenAdapter().refreshSession() : requests.manager();
        // Counted before, so the held request must raise the pending count by exactly one.
        const int before = client.pendingRequestCount();

        auto outcome = std::make_shared<Outcome>();
        NetworkService().execute(OrderApiRequestBuilder::getOrderDetail(u"1"_s, recordInto(outcome)));
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        // Read while the server still holds the request, so it counts as pending on that session.
        const int pending = client.pendingRequestCount();
        const HttpClientConfiguration configuration = client.configuration();
        m_server.release();
        QTRY_COMPARE(outcome->calls, 1);
        QCOMPARE(outcome->data, std::optional<QJsonObject>(QJsonObject{{"so", "1"}}));
        // Waits for the refresh to end so it cannot run into the next test.
        QTRY_VERIFY(!requests.tokenAdapter().isRefreshing());

        QCOMPARE(pending, before + 1);
        QCOMPARE(configuration.timeoutIntervalForRequest, 30.0);
        QCOMPARE(configuration.timeoutIntervalForResource, 60.0);
    }

    // A launch refresh answered after a sign-out belongs to the ended
    // session: no pair is stored and nobody is signed out.
    void refreshAnsweredAfterASignOutChangesNothing_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::newRow("new-pair") << ScriptedAnswer::json(200, envelope("success", QJsonObject{{"access_token", "A2"}, {"refresh_token", "R2"}}));
        QTest::newRow("refused") << ScriptedAnswer::json(400, envelope("error", QJsonObject{{"error", "x"}}));
    }
    void refreshAnsweredAfterASignOutChangesNothing()
    {
        QFETCH(ScriptedAnswer, answer);
        signIn(u"A1"_s, u"R1"_s);
        m_server.on("POST", "/login/refresh/", answer.heldBack());
        std::optional<bool> result;
        RequestManager::sharedInstance().refreshAccessToken([&result](bool succeeded) { result = succeeded; });
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        // Signs out while the refresh is still held at the server.
        MVDataHandler::shared().logOutClearAccessToken();
        m_server.release();
        QTRY_VERIFY(result.has_value());
        // Even a new pair answers false once the session it belonged to has ended.
        QCOMPARE(*result, false);
        QCOMPARE(m_logouts, 0);
        // The cleared tokens stay cleared, since the late pair is not stored.
        QVERIFY(!TokenManager::token(TokenKey::authToken));
        QVERIFY(!TokenManager::token(TokenKey::refreshToken));
    }

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    // Reset in init and raised by the LogoutRequired observer.
    int m_logouts = 0;
};

QTEST_GUILESS_MAIN(tst_RequestManager)
#include "tst_RequestManager.moc"
