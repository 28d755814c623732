/*
 * Drives every request builder against a loopback server and checks what arrives there: method,
 * raw path, decoded query and JSON body, plus the friendly name on the request's signature. build
 * turns a data-row tag into a builder call, so the same table can make a request twice: once to
 * read its name and once through run to send it. Other tests check that a value which cannot stay
 * one path segment fails before anything is sent. They also check that every Order endpoint that
 * writes a value into its address lists that value in pathValues.
 */
#include "NetworkTestSupport.h"

#include <QJsonArray>
#include <QRegularExpression>

#include "network/ApiRequest.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/OrderApiRequestBuilder.h"
#include "network/RequestManager.h"
#include "network/SupportApiRequestBuilder.h"
#include "network/requests/MobileConfigRequest.h"
#include "platform/foundation/Bundle.h"
#include "platform/http/HttpSession.h"

using namespace NetworkTest;
using namespace Qt::StringLiterals;

namespace {

// Returns the model for the row named tag. An unknown tag aborts the run through qFatal, so a
// table row without a builder cannot pass unnoticed.
ServiceRequestModel build(const QString &tag, ApiCallback cb)
{
    if (tag == u"myOrders")
        return OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::InProgress, cb);
    if (tag == u"completedOrders")
        return OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::Completed, cb);
    if (tag == u"orderDetail")
        return OrderApiRequestBuilder::getOrderDetail(u"SO+1/2 x"_qs, cb);
    // The row expects longitude "0" and country_code "OM", taken from the country init sets. So
    // the "ae" given here is not sent, and the missing coordinate goes out as 0.
    if (tag == u"checkServiceZone-point-elsewhere")
        return OrderApiRequestBuilder::checkServiceZone(ServiceZone::Request{u"ae"_qs, u"23.5"_qs, std::nullopt}, cb);
    // With an empty request both coordinates go out as "0" and the country still comes from init.
    if (tag == u"checkServiceZone-no-country")
        return OrderApiRequestBuilder::checkServiceZone(ServiceZone::Request{}, cb);
    if (tag == u"getTimeSlot")
        return OrderApiRequestBuilder::getTimeSlot(
            TimeSlot::Request{u"B2C"_qs, u"7"_qs, u"Shop & Co"_qs, u"SO1"_qs, u"23.1"_qs, u"58.2"_qs, u"G+1"_qs}, cb);
    if (tag == u"scheduleOrder") {
        Schedule::Request r;
        r.tracking_number = u"T1"_qs;
        r.transit_type = u"delivery"_qs;
        r.address_line = u"Way 1"_qs;
        r.address_lat = u"23.1"_qs;
        r.address_lng = u"58.2"_qs;
        r.address_geofence_code = u"G1"_qs;
        r.time_slot_id = u"9"_qs;
        // Sent as a JSON array of numbers, [1, 2.5]. client_id is never set here, yet the row
        // expects it in the body as "".
        r.resource_ids = QList<double>{1, 2.5};
        r.scheduled_date = u"2026-12-14"_qs;
        r.comments = u"gate"_qs;
        r.so_number = u"SO1"_qs;
        return OrderApiRequestBuilder::scheduleOrder(r, cb);
    }
    if (tag == u"orderTrackingHistory")
        return OrderApiRequestBuilder::getOrderTrackingHistory(u"T 1/2?#"_qs, cb);
    if (tag == u"orderTrackingHistory-dots-inside")
        return OrderApiRequestBuilder::getOrderTrackingHistory(u"...a..b."_qs, cb);
    if (tag == u"cancelOrder")
        return OrderApiRequestBuilder::cancelOrder(u"T1"_qs, u"not home"_qs, cb);
    if (tag == u"signUp")
        return AuthApiRequestBuilder::signUp(
            SignUp::Credential::Request{std::nullopt, u"L"_qs, u"e@x.co"_qs, u"+968"_qs, u"9123"_qs, u"Pa$$w0rd"_qs}, cb);
    if (tag == u"signIn")
        return AuthApiRequestBuilder::signin(SignIn::Credential::Request{std::nullopt, u"P"_qs}, cb);
    if (tag == u"resetPassword")
        return AuthApiRequestBuilder::resetPassword(u"e@x.co"_qs, cb);
    if (tag == u"resetPasswordCode")
        return AuthApiRequestBuilder::getResetPasswordCode(u"e@x.co"_qs, cb);
    if (tag == u"updatePassword")
        return AuthApiRequestBuilder::updatePassword(PasswordResetModel::Request{u"K1"_qs, u"P2"_qs, u"e@x.co"_qs}, cb);
    if (tag == u"changePassword")
        return AuthApiRequestBuilder::changePassword(ChangePasswordScene::Request{std::nullopt, u"N"_qs}, cb);
    if (tag == u"getOTP")
        return AuthApiRequestBuilder::getOTP(cb);
    if (tag == u"verifyOTP")
        return AuthApiRequestBuilder::verifyOTP(MobileNumberVerify::Credential::Request{u"1234"_qs}, cb);
    if (tag == u"userProfile")
        return AuthApiRequestBuilder::getUserProfile(cb);
    // The row expects this as {"data": {"sound": true, "notfication": false}}.
    if (tag == u"profileSettings")
        return AuthApiRequestBuilder::updateProfileSettings(MobileConfigRequest(true, false).toDictionary(), cb);
    if (tag == u"updateStatus")
        return SupportApiRequestBuilder::getAppUpdateStatus(u"OM"_qs, u"1.0.0"_qs, cb);
    if (tag == u"registerDevice")
        return SupportApiRequestBuilder::registerDevice(cb);
    if (tag == u"registerDeviceToken")
        return SupportApiRequestBuilder::registerDeviceToken(u"0A1B"_qs, cb);
    if (tag == u"serviceCountryList")
        return SupportApiRequestBuilder::getServiceCountryList(cb);
    qFatal("no builder for %s", qPrintable(tag));
}

} // namespace

// Every endpoint as the server sees it: method, raw path, query and body.
class tst_RequestBuilders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(startApi(m_server, m_documents)); }
    void init()
    {
        // resetState clears what earlier tests left. The stored email and country "om" then feed
        // the OTP, sign-up, geofence and device rows.
        resetState();
        Repository::device().saveObject(u"a+b@c.co"_s, Repository::DeviceSpecific::email);
        setUserCurrentCountryCode(u"om"_s);
    }
    void cleanup() { NETWORK_VERIFY_SERVER_CLEAN(m_server); }

    void endpoints_data()
    {
        QTest::addColumn<QString>("friendlyName");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QJsonObject>("query");   // decoded; empty = no query at all
        QTest::addColumn<QJsonValue>("body");     // undefined = no body

        // An undefined value marks a row that must send no body. An empty object marks one that
        // must send no query.
        const QJsonValue none(QJsonValue::Undefined);
        const QJsonObject noQuery;
        // Shortens the table below. The reference is the newly added row, so the columns stream
        // straight onto it.
        const auto row = [](const char *tag) -> QTestData & { return QTest::newRow(tag); };

        row("myOrders") << u"Order Inprogress"_s << QByteArray("GET") << QByteArray("/orders/inprogress/") << noQuery << none;
        row("completedOrders") << u"Order Completed"_s << QByteArray("GET") << QByteArray("/orders/completed/") << noQuery << none;
        // "SO+1/2 x" travels in the query, not the path, and must come back decoded unchanged.
        row("orderDetail") << u"Get Order Details"_s << QByteArray("GET") << QByteArray("/order/")
                           << QJsonObject{{"sonumber", "SO+1/2 x"}} << none;
        row("checkServiceZone-point-elsewhere") << u"Get Geofence"_s << QByteArray("GET") << QByteArray("/geofence/")
                                                << QJsonObject{{"latitude", "23.5"}, {"longitude", "0"}, {"country_code", "OM"}} << none;
        row("checkServiceZone-no-country") << u"Get Geofence"_s << QByteArray("GET") << QByteArray("/geofence/")
                                           << QJsonObject{{"latitude", "0"}, {"longitude", "0"}, {"country_code", "OM"}} << none;
        row("getTimeSlot") << u"Get Timeslot"_s << QByteArray("GET") << QByteArray("/timeslot/")
                           << QJsonObject{{"business_type", "B2C"}, {"client_id", "7"}, {"client_name", "Shop & Co"},
                                          {"so_number", "SO1"}, {"lat", "23.1"}, {"lng", "58.2"}, {"geofence_code", "G+1"}}
                           << none;
        // Values in this body stay strings, apart from resource_ids.
        row("scheduleOrder") << u"Schedule Order"_s << QByteArray("POST") << QByteArray("/schedule/") << noQuery
                             << QJsonValue(QJsonObject{
                                    {"tracking_number", "T1"}, {"transit_type", "delivery"}, {"client_id", ""},
                                    {"address_line", "Way 1"}, {"address_lat", "23.1"}, {"address_lng", "58.2"},
                                    {"address_geofence_code", "G1"}, {"time_slot_id", "9"}, {"resource_ids", QJsonArray{1, 2.5}},
                                    {"scheduled_date", "2026-12-14"}, {"comments", "gate"}, {"so_number", "SO1"}});
        // The expected path is compared raw, escapes included.
        row("orderTrackingHistory") << u"Order History"_s << QByteArray("GET") << QByteArray("/track/T%201%2F2%3F%23/status/")
                                    << noQuery << none;
        row("orderTrackingHistory-dots-inside") << u"Order History"_s << QByteArray("GET") << QByteArray("/track/...a..b./status/")
                                                << noQuery << none;
        row("cancelOrder") << u"Cancel Order"_s << QByteArray("POST") << QByteArray("/cancel/T1/") << noQuery
                           << QJsonValue(QJsonObject{{"comments", "not home"}});
        row("signUp") << u"Sign Up"_s << QByteArray("POST") << QByteArray("/user/") << noQuery
                      << QJsonValue(QJsonObject{{"first_name", ""}, {"last_name", "L"}, {"email", "e@x.co"},
                                                {"phone_number", "+9689123"}, {"country_code", "om"}, {"password", "Pa$$w0rd"},
                                                {"device_info", QJsonObject{{"id", "1234567"}, {"os", "ios"},
                                                                            {"os_version", "simulator"}, {"info", "device_info"}}}});
        row("signIn") << u"Login"_s << QByteArray("POST") << QByteArray("/login/") << noQuery
                      << QJsonValue(QJsonObject{{"username", ""}, {"password", "P"}});
        row("resetPassword") << u"Password reset"_s << QByteArray("POST") << QByteArray("/password/reset/") << noQuery
                             << QJsonValue(QJsonObject{{"email", "e@x.co"}});
        row("resetPasswordCode") << u"Password reset code"_s << QByteArray("POST") << QByteArray("/password/otp/") << noQuery
                                 << QJsonValue(QJsonObject{{"email", "e@x.co"}});
        row("updatePassword") << u"Password update"_s << QByteArray("POST") << QByteArray("/password/") << noQuery
                              << QJsonValue(QJsonObject{{"password", "P2"}, {"code", "K1"}, {"email", "e@x.co"}});
        row("changePassword") << u"Change Password"_s << QByteArray("POST") << QByteArray("/profile/password/") << noQuery
                              << QJsonValue(QJsonObject{{"current_password", ""}, {"new_password", "N"}});
        row("getOTP") << u"Get OTP"_s << QByteArray("GET") << QByteArray("/register/otp/")
                      << QJsonObject{{"email", "a+b@c.co"}} << none;
        row("verifyOTP") << u"Verify OTP"_s << QByteArray("POST") << QByteArray("/register/otp/") << noQuery
                         << QJsonValue(QJsonObject{{"email", "a+b@c.co"}, {"otp", "1234"}});
        row("userProfile") << u"Get User Profile"_s << QByteArray("GET") << QByteArray("/profile/") << noQuery << none;
        row("profileSettings") << u"Profile Settings"_s << QByteArray("POST") << QByteArray("/profile/") << noQuery
                               << QJsonValue(QJsonObject{{"data", QJsonObject{{"sound", true}, {"notfication", false}}}});
        row("updateStatus") << u"App Update"_s << QByteArray("GET") << QByteArray("/appupdate/")
                            << QJsonObject{{"country_code", "OM"}, {"app_version", "1.0.0"}} << none;
        row("registerDevice") << u"Device Registration"_s << QByteArray("POST") << QByteArray("/device/") << noQuery
                              << QJsonValue(QJsonObject{{"device_region", "OM"}, {"device_model", "Apple"}});
        row("registerDeviceToken") << u"Device Token Registration"_s << QByteArray("POST") << QByteArray("/devicetoken/")
                                   << noQuery << QJsonValue(QJsonObject{{"device_token", "0A1B"}});
        row("serviceCountryList") << u"Get country"_s << QByteArray("GET") << QByteArray("/countries/") << noQuery << none;
    }
    void endpoints()
    {
        QFETCH(QString, friendlyName);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QJsonObject, query);
        QFETCH(QJsonValue, body);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());

        // The server answers this method and path with a success envelope around {"ok": true}.
        m_server.on(method, path, ScriptedAnswer::json(200, envelope("success", QJsonObject{{"ok", true}})));
        // Building with an empty callback, without executing, only reads the signature's friendly
        // name.
        QCOMPARE(build(tag, {}).signature()->friendlyName(), friendlyName);
        const auto outcome = run([&](ApiCallback cb) { return build(tag, cb); });

        QCOMPARE(outcome->calls, 1);
        // The callback gets the envelope's inner object, not the whole envelope.
        QCOMPARE(outcome->data, std::optional<QJsonObject>(QJsonObject{{"ok", true}}));
        QCOMPARE(m_server.requestCount(), 1);
        const RecordedRequest r = m_server.requests().first();
        QCOMPARE(r.method, method);
        QCOMPARE(r.path, path);

        // Rebuilds the received query as a JSON object so it compares directly with the row's
        // decoded query.
        QJsonObject receivedQuery;
        const auto items = r.queryItems();
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            receivedQuery.insert(it.key(), it.value());
        QCOMPARE(receivedQuery, query);
        // A "?" with no items would give an empty query that still counts as present, so this
        // checks presence separately.
        QCOMPARE(r.hasQuery, !query.isEmpty());

        if (body.isUndefined()) {
            // On failure the message prints the unexpected body.
            QVERIFY2(r.body.isEmpty(), r.body.constData());
        } else if (tag == u"registerDevice") {
            // The device's own values vary; the keys and the two fixed ones do not.
            const QJsonObject sent = r.jsonBody();
            // QJsonObject::keys returns keys in sorted order, so this list is alphabetical.
            QCOMPARE(sent.keys(), (QStringList{"device_language", "device_memory", "device_model", "device_os",
                                               "device_region", "phone_model"}));
            for (const QJsonValue &v : sent)
                QVERIFY(v.isString());
            QCOMPARE(sent.value("device_region"), body.toObject().value("device_region"));
            QCOMPARE(sent.value("device_model"), body.toObject().value("device_model"));
            // The OS name is fixed and the version after it is not.
            QVERIFY(sent.value("device_os").toString().startsWith(u"ios "_s));
        } else {
            QVERIFY(r.bodyIsJsonObject());
            QCOMPARE(r.jsonBody(), body.toObject());
        }
    }

    // A value written into an address stays one segment: "." and ".." would
    // be resolved away (/track/../status/ is /status/), a blank one leaves
    // an empty segment. Neither is sent; the callback hears why at once.
    void valueThatCannotBeOneSegmentIsNotSent_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("value");
        // Each value is paired with both endpoints, so the table has 24 rows named such as
        // "track-dot".
        const QList<std::pair<const char *, QString>> values{
            {"dot", u"."_s},
            {"dot-dot", u".."_s},
            {"escaped-dot", u"%2e"_s},
            {"escaped-dot-dot-mixed-case", u"%2E%2e"_s},
            {"half-escaped", u".%2E"_s},
            {"half-escaped-other-half", u"%2e."_s},
            {"escaped-twice", u"%252e%252E"_s},
            {"dot-dot-between-blanks", u" .. "_s},
            {"empty", u""_s},
            {"null", QString()},
            {"blank", u" "_s},
            {"white-space", u"\t \n"_s},
        };
        for (const QString &endpoint : {u"track"_s, u"cancel"_s}) {
            for (const auto &[tag, value] : values)
                QTest::addRow("%s-%s", qPrintable(endpoint), tag) << endpoint << value;
        }
    }
    void valueThatCannotBeOneSegmentIsNotSent()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, value);
        // The warning must be issued, or the test fails. Matching it also keeps it out of the
        // output.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not sent: .* value in its address"_s));
        auto outcome = std::make_shared<Outcome>();
        const ServiceRequestModel model = endpoint == u"track"
            ? OrderApiRequestBuilder::getOrderTrackingHistory(value, recordInto(outcome))
            : OrderApiRequestBuilder::cancelOrder(value, u"not home"_s, recordInto(outcome));
        // A plain NetworkService is enough here. No request is expected to reach the shared
        // session.
        NetworkService().execute(model);
        QCOMPARE(outcome->calls, 1);  // before execute returns, as offline
        QVERIFY(!outcome->data);
        QVERIFY(outcome->error);
        // The refusal uses the localized invalid tracking number text for either endpoint. The
        // next two checks prove a translation was found, not the bare key.
        QCOMPARE(outcome->error->msg(), localized(u"INVALID_TRACKING_NUMBER_MSG"_s));
        QVERIFY(!outcome->error->msg().isEmpty());
        QVERIFY(outcome->error->msg() != u"INVALID_TRACKING_NUMBER_MSG"_s);
        // Nothing may be left pending on the shared session, and the server must have received
        // nothing.
        QCOMPARE(RequestManager::sharedInstance().manager().pendingRequestCount(), 0);
        QCOMPARE(m_server.requestCount(), 0);
    }

    // Every endpoint that writes a value into its address names it, so none
    // escapes the check above.
    void everyValueInAnAddressIsChecked()
    {
        const QString probe = u"PROBE-7"_s;
        // Walks every case value from myOrders to cancelOrder, casting each integer in between,
        // with one probe value as the parameter.
        for (int c = int(ApiRequest::Order::Case::myOrders); c <= int(ApiRequest::Order::Case::cancelOrder); ++c) {
            const ApiRequest::Order endpoint(static_cast<ApiRequest::Order::Case>(c), probe);
            // Module and method together form the endpoint's address. The probe is in the address
            // only if the endpoint writes its value there.
            const bool inAddress = QString(endpoint.apiModule() + endpoint.apiMethod()).contains(probe);
            // pathValues must hold the probe exactly when the address does. An endpoint that
            // writes a value without naming it would skip the segment check.
            QCOMPARE(endpoint.pathValues().contains(probe), inAddress);
        }
    }

private:
    // Started once in initTestCase and shared by all tests. m_documents is the temporary folder
    // handed to startApi.
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
};

QTEST_GUILESS_MAIN(tst_RequestBuilders)
#include "tst_RequestBuilders.moc"
