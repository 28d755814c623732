// Every address the app asks of its API, as the server sees it: the base
// address, then the path, with one "/" between them. Run twice by CTest:
// under a base as the build gives it ("http://127.0.0.1:<port>/") and, with
// ZUVEL_TEST_BARE_API_BASE set, under one that has a path of its own and no
// trailing "/" ("http://127.0.0.1:<port>/api/v1"). An address put together
// anywhere but in ApiAddress shows in one run or the other: as a double
// slash, a path run into the base's, or one outside the base's path.

#include "NetworkTestSupport.h"

#include "network/ApiAddress.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/OrderApiRequestBuilder.h"
#include "network/RemoteStaticPage.h"
#include "network/RequestManager.h"
#include "network/SupportApiRequestBuilder.h"
#include "network/requests/MobileConfigRequest.h"
#include "platform/http/HttpSession.h"

#include <functional>

using namespace NetworkTest;
using namespace Qt::StringLiterals;

namespace {

ScriptedAnswer ok()
{
    return ScriptedAnswer::json(200, envelope("success", QJsonObject{{"ok", true}}));
}

ScriptedAnswer tokenPair()
{
    return ScriptedAnswer::json(200, envelope("success", QJsonObject{{"access_token", "A2"}, {"refresh_token", "R2"}}));
}

// What makes the app ask for one address. wire(path) is the raw path the
// server should see for path below the base; the asking registers any
// other answers it needs and returns once the app has asked.
using Ask = std::function<void(LoopbackHttpServer &server, const std::function<QByteArray(const char *)> &wire)>;

// One API request from its builder, answered.
Ask endpoint(std::function<ServiceRequestModel(ApiCallback)> build)
{
    return [build](LoopbackHttpServer &, const auto &) {
        const auto outcome = run(build);
        QCOMPARE(outcome->calls, 1);
        QCOMPARE(outcome->data, std::optional<QJsonObject>(QJsonObject{{"ok", true}}));
    };
}

} // namespace

Q_DECLARE_METATYPE(Ask)

class tst_ApiAddress : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen() && m_documents.isValid());
        m_bare = qEnvironmentVariableIsSet("ZUVEL_TEST_BARE_API_BASE");
        const QString base = m_bare ? m_server.baseUrl() + u"api/v1"_s : m_server.baseUrl();
        m_basePath = m_bare ? QByteArray("/api/v1/") : QByteArray("/");
        DocumentsFolder::setOverridePath(m_documents.path());
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(base));
        QCOMPARE(mvApiBaseUrl(), base);
    }
    void init() { resetState(); }
    void cleanup() { NETWORK_VERIFY_SERVER_CLEAN(m_server); }

    void joinsWithOneSlash_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("address");
        const QString host = u"https://api.example.com"_s;
        QTest::newRow("base-with-slash") << host + u"/"_s << u"login/refresh/"_s << host + u"/login/refresh/"_s;
        QTest::newRow("base-without-slash") << host << u"login/refresh/"_s << host + u"/login/refresh/"_s;
        QTest::newRow("both-bring-one") << host + u"/"_s << u"/login/refresh/"_s << host + u"/login/refresh/"_s;
        QTest::newRow("path-brings-it") << host << u"/login/refresh/"_s << host + u"/login/refresh/"_s;
        QTest::newRow("several-at-the-seam") << host + u"//"_s << u"//login/refresh/"_s << host + u"/login/refresh/"_s;
        QTest::newRow("base-path-with-slash") << host + u"/v2/"_s << u"orders/inprogress/"_s
                                              << host + u"/v2/orders/inprogress/"_s;
        QTest::newRow("base-path-without-slash") << host + u"/v2"_s << u"orders/inprogress/"_s
                                                 << host + u"/v2/orders/inprogress/"_s;
        // Only the seam changes: what the path holds further on is its own.
        QTest::newRow("path-kept-past-the-seam") << host + u"/"_s << u"track/T%2F1/status/"_s
                                                 << host + u"/track/T%2F1/status/"_s;
        QTest::newRow("empty-path") << host + u"/v2"_s << QString() << host + u"/v2/"_s;
    }
    void joinsWithOneSlash()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, address);
        QCOMPARE(ApiAddress::join(base, path), address);
    }

    // The API's headers (the session's token) go under the base, not to a
    // sibling whose path merely begins with the base's letters.
    void underTheBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("under");
        QTest::newRow("below-base-with-slash") << u"https://a.example/v2/"_s << u"https://a.example/v2/profile/"_s << true;
        QTest::newRow("below-base-without-slash") << u"https://a.example/v2"_s << u"https://a.example/v2/profile/"_s << true;
        QTest::newRow("sibling-of-base-without-slash") << u"https://a.example/v2"_s << u"https://a.example/v20/profile/"_s
                                                       << false;
        QTest::newRow("other-host") << u"https://a.example/"_s << u"https://b.example/profile/"_s << false;
        QTest::newRow("empty") << u"https://a.example/"_s << QString() << false;
    }
    void underTheBase()
    {
        QFETCH(QString, base);
        QFETCH(QString, address);
        QFETCH(bool, under);
        QCOMPARE(ApiAddress::isUnder(base, address), under);
    }

    // Each row: what the app asks (every builder's endpoint, the token
    // refresh at launch and after a refused request, the static pages), and
    // the path below the base where the server must see it.
    void everyAddressHasOneSlashAfterTheBase_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Ask>("ask");
        const auto row = [](const char *tag, const char *method, const char *path, Ask ask) {
            QTest::newRow(tag) << QByteArray(method) << QByteArray(path) << std::move(ask);
        };
        using Callback = ApiCallback;

        row("signUp", "POST", "user/", endpoint([](Callback cb) {
                return AuthApiRequestBuilder::signUp({u"F"_s, u"L"_s, u"e@x.co"_s, u"+968"_s, u"9123"_s, u"Pa$$w0rd1"_s}, cb);
            }));
        row("signIn", "POST", "login/", endpoint([](Callback cb) { return AuthApiRequestBuilder::signin({u"e@x.co"_s, u"P"_s}, cb); }));
        row("resetPassword", "POST", "password/reset/",
            endpoint([](Callback cb) { return AuthApiRequestBuilder::resetPassword(u"e@x.co"_s, cb); }));
        row("resetPasswordCode", "POST", "password/otp/",
            endpoint([](Callback cb) { return AuthApiRequestBuilder::getResetPasswordCode(u"e@x.co"_s, cb); }));
        row("updatePassword", "POST", "password/", endpoint([](Callback cb) {
                return AuthApiRequestBuilder::updatePassword({u"123456"_s, u"Pa$$w0rd2"_s, u"e@x.co"_s}, cb);
            }));
        row("changePassword", "POST", "profile/password/", endpoint([](Callback cb) {
                return AuthApiRequestBuilder::changePassword({u"Old$1234"_s, u"New$1234"_s}, cb);
            }));
        row("getOTP", "GET", "register/otp/", endpoint([](Callback cb) { return AuthApiRequestBuilder::getOTP(cb); }));
        row("verifyOTP", "POST", "register/otp/",
            endpoint([](Callback cb) { return AuthApiRequestBuilder::verifyOTP({u"1234"_s}, cb); }));
        row("userProfile", "GET", "profile/", endpoint([](Callback cb) { return AuthApiRequestBuilder::getUserProfile(cb); }));
        row("profileSettings", "POST", "profile/", endpoint([](Callback cb) {
                return AuthApiRequestBuilder::updateProfileSettings(MobileConfigRequest(true, false).toDictionary(), cb);
            }));
        row("myOrders", "GET", "orders/inprogress/", endpoint([](Callback cb) {
                return OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::InProgress, cb);
            }));
        row("completedOrders", "GET", "orders/completed/", endpoint([](Callback cb) {
                return OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::Completed, cb);
            }));
        row("orderDetail", "GET", "order/",
            endpoint([](Callback cb) { return OrderApiRequestBuilder::getOrderDetail(u"SO1"_s, cb); }));
        row("checkServiceZone", "GET", "geofence/", endpoint([](Callback cb) {
                return OrderApiRequestBuilder::checkServiceZone(ServiceZone::Request{u"om"_s, u"23.5"_s, u"58.4"_s}, cb);
            }));
        row("getTimeSlot", "GET", "timeslot/",
            endpoint([](Callback cb) { return OrderApiRequestBuilder::getTimeSlot(TimeSlot::Request{}, cb); }));
        row("scheduleOrder", "POST", "schedule/",
            endpoint([](Callback cb) { return OrderApiRequestBuilder::scheduleOrder(Schedule::Request{}, cb); }));
        row("orderTrackingHistory", "GET", "track/TN-1/status/",
            endpoint([](Callback cb) { return OrderApiRequestBuilder::getOrderTrackingHistory(u"TN-1"_s, cb); }));
        row("cancelOrder", "POST", "cancel/TN-1/",
            endpoint([](Callback cb) { return OrderApiRequestBuilder::cancelOrder(u"TN-1"_s, u"late"_s, cb); }));
        row("updateStatus", "GET", "appupdate/", endpoint([](Callback cb) {
                return SupportApiRequestBuilder::getAppUpdateStatus(u"OM"_s, u"1.0.0"_s, cb);
            }));
        row("registerDevice", "POST", "device/",
            endpoint([](Callback cb) { return SupportApiRequestBuilder::registerDevice(cb); }));
        row("registerDeviceToken", "POST", "devicetoken/",
            endpoint([](Callback cb) { return SupportApiRequestBuilder::registerDeviceToken(u"0A1B"_s, cb); }));
        row("serviceCountryList", "GET", "countries/",
            endpoint([](Callback cb) { return SupportApiRequestBuilder::getServiceCountryList(cb); }));

        // The launch's refresh and that of each return to the app.
        row("refresh-at-launch", "POST", "login/refresh/", [](LoopbackHttpServer &, const auto &) {
            signIn(u"A1"_s, u"R1"_s);
            std::optional<bool> renewed;
            RequestManager::sharedInstance().refreshAccessToken([&renewed](bool done) { renewed = done; });
            QTRY_VERIFY(renewed.has_value());
            QVERIFY(*renewed);
        });
        // The refresh a refused request waits for.
        row("refresh-after-refusal", "POST", "login/refresh/", [](LoopbackHttpServer &server, const auto &wire) {
            signIn(u"A1"_s, u"R1"_s);
            server.on("GET", wire("orders/inprogress/"),
                      ScriptedAnswer::json(401, envelope("error", QJsonObject{{"error", "Expired"}, {"code", "1005"}})), 1);
            server.on("GET", wire("orders/inprogress/"), ok(), 1);
            endpoint([](Callback cb) { return OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::InProgress, cb); })(
                server, wire);
            QCOMPARE(server.requests("GET", wire("orders/inprogress/")).size(), 2);
        });

        // The static pages built on the base; the privacy policy has an
        // address of its own.
        const auto page = [](RemoteStaticPage which) -> Ask {
            return [which](LoopbackHttpServer &, const auto &) {
                HttpSession session;
                bool answered = false;
                session.responseJSON(HttpRequest("GET", which.urlString()), true,
                                     [&answered](const HttpResponse &) { answered = true; });
                QTRY_VERIFY(answered);
            };
        };
        row("static-about", "GET", "static/about.html", page(RemoteStaticPage::about));
        row("static-support", "GET", "static/en_support.html", page(RemoteStaticPage::support));
        row("static-privacy", "GET", "static/privacy.html", page(RemoteStaticPage::privacy));
        row("static-terms", "GET", "static/terms.html", page(RemoteStaticPage::terms));
    }
    void everyAddressHasOneSlashAfterTheBase()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(Ask, ask);
        const QByteArray basePath = m_basePath;
        const auto wire = [basePath](const char *below) { return basePath + below; };
        // Answered only where it should go; anywhere else is unexpected.
        m_server.on(method, wire(path.constData()), path.endsWith("refresh/") ? tokenPair() : ok());

        ask(m_server, wire);

        QCOMPARE(m_server.requests(method, wire(path.constData())).size(), 1);
        for (const RecordedRequest &request : m_server.requests()) {
            QVERIFY2(request.path.startsWith(basePath), request.path.constData());
            QVERIFY2(!request.path.contains("//"), request.path.constData());
        }
    }

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    bool m_bare = false;
    QByteArray m_basePath;
};

QTEST_GUILESS_MAIN(tst_ApiAddress)
#include "tst_ApiAddress.moc"
