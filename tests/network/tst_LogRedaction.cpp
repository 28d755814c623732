/*
 * Checks LogRedaction and its use in the request log. describe replaces the values of known secret
 * keys with "<redacted>" at any depth of objects and arrays; describeUrl does the same for query
 * parameters; describeHeaders hides the Authorization value. The request tests run real sign-in
 * and profile calls against a local HTTP server, with the personal category's debug lines turned
 * on through LogCapture, and search the captured text. The last test keeps the default rules and
 * also captures standard output, expecting none of the request's details anywhere.
 */
#include "NetworkTestSupport.h"
#include "support/LogCapture.h"
#include "support/StdoutCapture.h"

#include <QJsonArray>

#include "network/AuthApiRequestBuilder.h"
#include "network/LogRedaction.h"

using namespace NetworkTest;
using namespace Qt::StringLiterals;

// The request log keeps its lines, only in the category for personal data
// ("zuvel.personal", off by default), and never shows a secret.
class tst_LogRedaction : public QObject
{
    Q_OBJECT
private slots:
    // startApi brings up the loopback server and a temporary documents directory once for all
    // tests. Each test then starts from resetState and ends with the server check in cleanup.
    void initTestCase() { QVERIFY(startApi(m_server, m_documents)); }
    void init() { resetState(); }
    void cleanup() { NETWORK_VERIFY_SERVER_CLEAN(m_server); }

    void describe_data()
    {
        QTest::addColumn<QJsonObject>("value");
        QTest::addColumn<QString>("text");
        // QJsonObject keeps its keys sorted, so the expected text is in key order. Only the
        // password value is hidden.
        QTest::newRow("flat") << QJsonObject{{"username", "u"}, {"password", "p"}} << uR"({"password":"<redacted>","username":"u"})"_s;
        // Redaction reaches nested objects and leaves a non-secret number as it is.
        QTest::newRow("nested") << QJsonObject{{"data", QJsonObject{{"access_token", "a"}, {"id_token", "i"}, {"n", 1}}}}
                                << uR"({"data":{"access_token":"<redacted>","id_token":"<redacted>","n":1}})"_s;
        // Objects inside arrays are redacted too.
        QTest::newRow("in-list") << QJsonObject{{"l", QJsonArray{QJsonObject{{"otp", "1"}}}}} << uR"({"l":[{"otp":"<redacted>"}]})"_s;
        // Each listed key's value becomes the string "<redacted>" whatever its type; here every
        // value was the number 1.
        QTest::newRow("all-keys") << QJsonObject{{"current_password", 1}, {"new_password", 1}, {"code", 1}, {"refresh_token", 1},
                                                 {"token", 1}, {"device_token", 1}}
                                  << uR"({"code":"<redacted>","current_password":"<redacted>","device_token":"<redacted>","new_password":"<redacted>","refresh_token":"<redacted>","token":"<redacted>"})"_s;
    }
    void describe()
    {
        QFETCH(QJsonObject, value);
        QFETCH(QString, text);
        QCOMPARE(LogRedaction::describe(value), text);
    }

    void urlAndHeaders()
    {
        // Only the otp and code parameters are hidden. The e-mail stays, still percent-encoded.
        QCOMPARE(LogRedaction::describeUrl(u"http://h/x/?email=a%40b&otp=12&code=9"_s), u"http://h/x/?email=a%40b&otp=<redacted>&code=<redacted>"_s);
        // The Authorization value must not appear, while the Accept value still does.
        const QString headers = LogRedaction::describeHeaders({{u"Authorization"_s, u"QVX secret"_s}, {u"Accept"_s, u"application/json"_s}});
        QVERIFY(!headers.contains(u"secret"_s));
        QVERIFY(headers.contains(u"application/json"_s));
    }

    void requestLogShowsNoSecret()
    {
        // Every secret planted here contains "SECRET": the stored token, the password and the
        // three returned tokens. The last check therefore covers them all at once.
        TokenManager::storeToken(u"ACCESS-SECRET"_s, TokenKey::authToken);
        m_server.on("POST", "/login/", ScriptedAnswer::json(200, envelope("success", QJsonObject{
            {"access_token", "NEW-ACCESS-SECRET"}, {"refresh_token", "REFRESH-SECRET"}, {"id_token", "ID-SECRET"}})));
        // Turns on debug output for the personal category while the capture lives.
        LogCapture capture(u"zuvel.personal.debug=true"_s);
        const auto outcome = run([](ApiCallback cb) { return AuthApiRequestBuilder::signin({u"e@x.co"_s, u"PASSWORD-SECRET"_s}, cb); });
        const QString log = capture.text();
        QCOMPARE(outcome->calls, 1);
        QVERIFY(outcome->data);
        // The log shows the full URL, then the headers, params and success lines. The e-mail,
        // which is not a secret, stays visible.
        QVERIFY2(log.contains(u"zuvel.personal: responseJSON is calling urlString value ====> "_s + mvApiBaseUrl() + u"login/"_s),
                 qPrintable(log));
        QVERIFY(log.contains(u"zuvel.personal: responseJSON is calling headers value ====> "_s));
        QVERIFY(log.contains(u"zuvel.personal: calling request with params ====> "_s));
        QVERIFY(log.contains(u"zuvel.personal: initiateBaseApiRequestCall success "_s));
        QVERIFY(log.contains(u"e@x.co"_s));
        QVERIFY2(!log.contains(u"SECRET"_s), qPrintable(log));
    }

    void authorizationHeaderIsLoggedRedacted()
    {
        TokenManager::storeToken(u"ACCESS-SECRET"_s, TokenKey::authToken);
        m_server.on("GET", "/profile/", ScriptedAnswer::json(200, envelope("success", QJsonObject{{"name", "N"}})));
        LogCapture capture(u"zuvel.personal.debug=true"_s);
        const auto outcome = run([](ApiCallback cb) { return AuthApiRequestBuilder::getUserProfile(cb); });
        const QString log = capture.text();
        QCOMPARE(outcome->calls, 1);
        QCOMPARE(m_server.requests().first().header("Authorization"), std::optional<QByteArray>("QVX ACCESS-SECRET"));
        // Finds the headers line so the checks below look at that line alone.
        const qsizetype line = log.indexOf(u"responseJSON is calling headers value ====> "_s);
        QVERIFY(line >= 0);
        // mid takes from the line's start up to its newline. The server received the real token,
        // yet the logged line shows only the header name and the marker.
        const QString headers = log.mid(line, log.indexOf(u'\n', line) - line);
        QVERIFY2(headers.contains(u"Authorization"_s), qPrintable(headers));
        QVERIFY2(headers.contains(u"<redacted>"_s), qPrintable(headers));
        QVERIFY2(!log.contains(u"SECRET"_s), qPrintable(log));
    }

    // With the default rules a request and its answer leave nothing on the
    // console: no address, no body, no answer.
    void requestLogIsOffByDefault()
    {
        m_server.on("POST", "/login/", ScriptedAnswer::json(200, envelope("success", QJsonObject{{"first_name", "Amalthea"}})));
        // Both standard output and the log categories are captured, so a line written either way
        // would be caught.
        StdoutCapture out;
        LogCapture capture;
        const auto outcome = run([](ApiCallback cb) { return AuthApiRequestBuilder::signin({u"e@x.co"_s, u"P"_s}, cb); });
        const QString log = QString::fromUtf8(out.text()) + capture.text();
        QCOMPARE(outcome->calls, 1);
        // Neither the e-mail, nor a value from the answer, nor the endpoint, nor the log's own
        // prefix may appear.
        for (const QString &value : {u"e@x.co"_s, u"Amalthea"_s, u"login/"_s, u"responseJSON"_s})
            QVERIFY2(!log.contains(value), qPrintable(log));
    }

private:
    // Kept for the whole test case; each test scripts its answers with on().
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
};

QTEST_GUILESS_MAIN(tst_LogRedaction)
#include "tst_LogRedaction.moc"
