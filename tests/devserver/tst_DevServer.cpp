/*
 * Runs the development server as a child process and checks its HTTP behaviour through plain
 * client calls and raw sockets. The checks cover the whole receiver journey, the time-slot data,
 * scheduling, token expiry and refresh, the session cap, refusal codes and wording, malformed
 * HTTP, the keys of each answer, command-line options, phone parsing, the profile, password reset
 * and code attempts. initTestCase starts one shared server and keeps a demo token and the offered
 * days from it; tests that only read or are refused use that server. Tests that change state start
 * a DevServerProcess of their own, so each of them begins from the seed. For refused requests,
 * snapshot() is taken before and after and the two must match. Qt Test runs each _data function
 * just before its test and after initTestCase, so the data functions can already use m_days.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QSet>
#include <QTime>
#include <QTimeZone>
#include <QUrlQuery>
#include <memory>

#include "DevServerCalls.h"
#include "DevServerProcess.h"

using namespace Qt::StringLiterals;

namespace {

// Sends bytes as they are (QNetworkAccessManager tidies paths such as "//login/")
// and returns what came back until the server closed the connection.
QByteArray sendRaw(const QUrl &server, const QByteArray &bytes)
{
    // Only the port of the server URL is used; the connection always goes to the local host.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    // Returns an empty answer if no connection is made within five seconds; statusOf then reads 0.
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(bytes);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // Reads in 200 ms slices until the server closes the connection or ten seconds pass. A request
    // left open on a kept-alive connection therefore costs the full ten seconds, which is why the
    // requests sent here end with Connection: close or with one the server refuses.
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000) {
        socket.waitForReadyRead(200);
        answer += socket.readAll();
    }
    // The last readAll picks up bytes that arrived together with the close.
    return answer + socket.readAll();
}

// A time-slot query for the demo order SO-50001 at the opera house, with
// some keys changed; a null value leaves the key out.
QString slotQuery(const QJsonObject &changes = {})
{
    // The defaults name order SO-50001 of client C-101 at the opera house in zone MCT-02.
    // initTestCase fetches m_days with exactly these values.
    QJsonObject keys{{u"business_type"_s, u"ecommerce"_s}, {u"client_id"_s, u"C-101"_s}, {u"client_name"_s, u"Bayt Al Kutub Books"_s},
                     {u"so_number"_s, u"SO-50001"_s}, {u"lat"_s, u"23.6144"_s}, {u"lng"_s, u"58.471"_s}, {u"geofence_code"_s, u"MCT-02"_s}};
    // A null value removes the key and any other value replaces it. For example {"so_number":
    // null} drops so_number, and {"lng": "east"} sends lng=east.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isNull())
            keys.remove(it.key());
        else
            keys.insert(it.key(), it.value());
    }
    // Values are expected as text: toString() turns any other JSON kind into an empty parameter.
    QUrlQuery query;
    for (auto it = keys.begin(); it != keys.end(); ++it)
        query.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value().toString())));
    // The path is relative, with no leading slash, as call() and url() take it.
    return u"timeslot/?"_s + query.toString(QUrl::FullyEncoded);
}

// The slots a day offers, as their count.
QList<int> slotCounts(const QJsonArray &days)
{
    // For the opera house days this gives {3, 2, 4, 0, 6, 1}; a day without slots counts 0.
    QList<int> counts;
    for (const QJsonValue &day : days)
        counts.append(int(day.toObject().value(u"slots").toArray().size()));
    return counts;
}

// Reads the three digits after "HTTP/1.1 ", so "HTTP/1.1 404 Not Found" gives 404. Anything else,
// including an empty answer from a failed connection, gives 0. In a run of several answers, only
// the first one is read.
int statusOf(const QByteArray &rawAnswer)
{
    return rawAnswer.startsWith("HTTP/1.1 ") ? rawAnswer.mid(9, 3).toInt() : 0;
}

// Parses everything after the first blank line. With several answers in the bytes, or with no
// blank line at all, the text is not one JSON object and the result is empty.
QJsonObject bodyOf(const QByteArray &rawAnswer)
{
    // indexOf gives -1 when there is no blank line, so parsing starts at byte 3 and yields an
    // empty object.
    return QJsonDocument::fromJson(rawAnswer.mid(rawAnswer.indexOf("\r\n\r\n") + 4)).object();
}

// Returns the order with this tracking number from a list answer, or an empty object. Callers use
// isEmpty() to show that an order has left a list.
QJsonObject findOrder(const Answer &list, const QString &trackingNumber)
{
    for (const QJsonValue &order : list.data().value(u"orders").toArray()) {
        if (order.toObject().value(u"tracking_number").toString() == trackingNumber)
            return order.toObject();
    }
    return {};
}

} // namespace

class tst_DevServer : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and released in cleanupTestCase. Tests that change state never use
    // it, so its seed data stays as it was for the read-only and refused checks.
    std::unique_ptr<DevServerProcess> m_server; // shared by the tests that leave no trace
    // One manager for every send() in this class.
    QNetworkAccessManager m_network;
    // Valid only on the shared server. Each test with its own server signs in there, because a
    // token from one server process means nothing to another.
    QString m_demoToken;
    // Filled once in initTestCase. The first slot of day 0 is free and its second slot is full,
    // which scheduleBody and the schedule rows rely on.
    QJsonArray m_days; // offered to SO-50001 at the opera house

    // A schedule body for ZV10000001 at the opera house in the first slot of
    // the first day, with some keys changed; a null value leaves the key out.
    static QJsonValue none() { return QJsonValue::Null; }

    // Needs m_days filled. On an empty list, at(0) yields empty objects and the slot keys go out
    // empty. Changes work as in slotQuery, but values keep their JSON kind, so a row can send a
    // latitude as a number or resource ids as a list.
    QByteArray scheduleBody(const QJsonObject &changes = {}) const
    {
        // Day 0 gives both the scheduled_date and the slot.
        const QJsonObject day = m_days.at(0).toObject();
        const QJsonObject slot = day.value(u"slots").toArray().at(0).toObject();
        // time_slot_id and resource_ids are copied as JSON values from the slot, so the resource
        // ids stay numbers, the kind timeSlotDays requires.
        QJsonObject body{{u"tracking_number"_s, u"ZV10000001"_s}, {u"transit_type"_s, u"delivery"_s}, {u"client_id"_s, u"C-101"_s},
                         {u"address_line"_s, u"Royal Opera House Muscat"_s}, {u"address_lat"_s, u"23.6144"_s}, {u"address_lng"_s, u"58.471"_s},
                         {u"address_geofence_code"_s, u"MCT-02"_s}, {u"time_slot_id"_s, slot.value(u"timeslot_id")},
                         {u"resource_ids"_s, slot.value(u"resource_ids")}, {u"scheduled_date"_s, day.value(u"date")},
                         {u"comments"_s, u"Ring twice"_s}, {u"so_number"_s, u"SO-50001"_s}};
        // Null removes the key, which lets rows test a request missing that field.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                body.remove(it.key());
            else
                body.insert(it.key(), it.value());
        }
        // json() turns the object into the bytes sent as the body.
        return json(body);
    }

    // Always targets the shared server. The path is relative and the authorization is passed
    // through as given; empty means none.
    Answer call(const QByteArray &method, const QString &path, const QByteArray &body = {}, const QByteArray &authorization = {})
    {
        return send(m_network, method, m_server->url(path), body, authorization);
    }

    // Returns an empty string when the sign-in is refused, since the answer then has no
    // access_token. Callers read isEmpty() as "refused". The refresh token is written only when a
    // pointer is given.
    QString signIn(DevServerProcess &server, const QString &email, const QString &password, QString *refreshToken = nullptr)
    {
        const Answer answer = send(m_network, "POST", server.url(QStringLiteral("login/")),
                                   json({{QStringLiteral("username"), email}, {QStringLiteral("password"), password}}));
        // A refused sign-in writes an empty refresh token.
        if (refreshToken)
            *refreshToken = answer.data().value(u"refresh_token").toString();
        // Each successful call starts a new session on that server.
        return answer.data().value(u"access_token").toString();
    }

    // Signs a new receiver up with this phone number as the app sends it,
    // verifies her code and reads her phone back where the profile screen
    // does; the profile's "mobile", or an empty object when a step failed.
    QJsonObject signUpAndReadPhone(DevServerProcess &server, const QString &email, const QString &phone)
    {
        // One password for every account this helper makes; it has to pass the server's password
        // rules, or sign-up answers 4006.
        const QString password = u"Phone@2468"_s;
        const Answer signedUp = send(m_network, "POST", server.url(u"user/"_s), json({
            {u"first_name"_s, u"Noor"_s}, {u"last_name"_s, u"Harthy"_s}, {u"email"_s, email}, {u"phone_number"_s, phone},
            {u"country_code"_s, u"OM"_s}, {u"password"_s, password}, {u"device_info"_s, QJsonObject()},
        }));
        // The refusal body is printed, so that in everyDialCodeOfThePickerComesBack the failing
        // number shows why.
        if (signedUp.status != 200) {
            qWarning("sign-up with %s: %s", qPrintable(phone), signedUp.body.constData());
            return {};
        }
        // The code is read from the server's console, where the server prints it for this e-mail.
        // Verification has to come before the sign-in, which would otherwise answer 4001.
        const QString code = server.waitForCode(u"sign-up"_s, email);
        if (send(m_network, "POST", server.url(u"register/otp/"_s), json({{u"email"_s, email}, {u"otp"_s, code}})).status != 200)
            return {};
        const QString token = signIn(server, email, password);
        // A failing step leaves no token or no profile, so the caller reads empty country_code and
        // national_number and its comparison fails.
        return send(m_network, "GET", server.url(u"profile/"_s), {}, bearer(token)).data().value(u"mobile").toObject();
    }

    // Everything a refused request must not have changed.
    QByteArray snapshot()
    {
        // Joins the bodies of four reads made with the demo token, whether the demo sign-in now
        // fails (0 or 1), and the codes of two code requests, into one byte string.
        QByteArray state;
        for (const QString &path : {QStringLiteral("orders/inprogress/"), QStringLiteral("orders/completed/"), QStringLiteral("profile/"), QStringLiteral("track/ZV10000001/status/")})
            state += call("GET", path, {}, bearer(m_demoToken)).body + '\n';
        // Each snapshot signs in once more, adding a session on the shared server.
        // oldestSessionsEndBeyondTheCap shows that sessions beyond a thousand end the oldest ones,
        // so the shared server must see far fewer sign-ins than that.
        state += QByteArray::number(signIn(*m_server, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword)).isEmpty());
        // No account made by a refused sign-up (4004), none verified by a refused code (4003, not 4007).
        state += ' ' + call("GET", QStringLiteral("register/otp/?email=ali%40zuvel.test")).code().toUtf8();
        // Each snapshot sends one wrong code for the pending account; the answer stays 4003
        // however many guesses have gone before.
        state += ' ' + call("POST", QStringLiteral("register/otp/"), R"({"email":"pending@zuvel.test","otp":"x"})").code().toUtf8();
        return state;
    }

private slots:
    void initTestCase()
    {
        // The server every test without a DevServerProcess of its own talks to.
        m_server = std::make_unique<DevServerProcess>();
        QVERIFY(m_server->waitUntilListening());
        // Signed in once; read-only and refused requests reuse this token.
        m_demoToken = signIn(*m_server, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword));
        QVERIFY(!m_demoToken.isEmpty());
        // The default slotQuery: SO-50001 at the opera house. These days feed timeSlotDays,
        // scheduleBody and the data functions.
        m_days = call("GET", slotQuery(), {}, bearer(m_demoToken)).data().value(u"timeslots").toArray();
        QVERIFY(!m_days.isEmpty());
    }

    void cleanupTestCase()
    {
        // Releases the shared server after the last test.
        m_server.reset();
    }

    // sign-up → code → sign-in → orders → slots → schedule → tracking → cancel → completed
    void wholeReceiverRoad()
    {
        // A server of its own, because sign-up, scheduling and cancelling change state.
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        const QString email = QStringLiteral("amal.e2e@zuvel.test");
        const QString password = QStringLiteral("Road@2026x");

        Answer answer = send(m_network, "POST", server.url(QStringLiteral("user/")), json({
            {QStringLiteral("first_name"), QStringLiteral("Amal")}, {QStringLiteral("last_name"), QStringLiteral("Rashdi")}, {QStringLiteral("email"), email},
            {QStringLiteral("phone_number"), QStringLiteral("+96899887766")}, {QStringLiteral("country_code"), QStringLiteral("OM")}, {QStringLiteral("password"), password},
            {QStringLiteral("device_info"), QJsonObject{{QStringLiteral("id"), QStringLiteral("1234567")}, {QStringLiteral("os"), QStringLiteral("ios")}, {QStringLiteral("os_version"), QStringLiteral("simulator")}, {QStringLiteral("info"), QStringLiteral("device_info")}}},
        }));
        // Sign-up answers 200 even though the account still needs its code.
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.isSuccess());
        // toBool(true) makes a missing key read as true, so the check fails rather than passing as
        // false.
        QCOMPARE(answer.data().value(u"is_otp_verified").toBool(true), false);
        // Kept only to check at the end that it never appears in the console output.
        const QString signUpToken = answer.data().value(u"token").toString();
        QVERIFY(!signUpToken.isEmpty());
        // The code the sign-up printed; it is later checked never to appear in a request log line.
        const QString firstCode = server.waitForCode(QStringLiteral("sign-up"), email);
        QVERIFY(!firstCode.isEmpty());

        // Not verified yet: sign-in answers 4001, and a new code can be asked for.
        answer = send(m_network, "POST", server.url(QStringLiteral("login/")), json({{QStringLiteral("username"), email}, {QStringLiteral("password"), password}}));
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.code(), QStringLiteral("4001"));
        answer = send(m_network, "GET", server.url(QStringLiteral("register/otp/?email=") + QString::fromLatin1(QUrl::toPercentEncoding(email))));
        QCOMPARE(answer.status, 200);
        // After a new code is asked for, this is the code verified below; firstCode only joins the
        // log check.
        const QString code = server.waitForCode(QStringLiteral("sign-up"), email, 2);

        // A wrong code answers 4003 and does not use up the right one; five wrong guesses are
        // needed for that, as wrongCodesRunOut shows.
        answer = send(m_network, "POST", server.url(QStringLiteral("register/otp/")), json({{QStringLiteral("email"), email}, {QStringLiteral("otp"), QStringLiteral("000000")}}));
        QCOMPARE(answer.code(), QStringLiteral("4003"));
        // Verification with the right code succeeds.
        answer = send(m_network, "POST", server.url(QStringLiteral("register/otp/")), json({{QStringLiteral("email"), email}, {QStringLiteral("otp"), code}}));
        QCOMPARE(answer.status, 200);
        QVERIFY(!answer.data().value(u"message").toString().isEmpty());

        QString refreshToken;
        // Only after verification does sign-in give both tokens.
        const QString token = signIn(server, email, password, &refreshToken);
        QVERIFY(!token.isEmpty());
        QVERIFY(!refreshToken.isEmpty());

        // The new account has its own demo orders; pick one not yet scheduled.
        answer = send(m_network, "GET", server.url(QStringLiteral("orders/inprogress/")), {}, bearer(token));
        QCOMPARE(answer.status, 200);
        QJsonObject order;
        // The first order that is schedulable and not yet scheduled.
        for (const QJsonValue &value : answer.data().value(u"orders").toArray()) {
            if (!value.toObject().value(u"delivery_isscheduled").toBool() && value.toObject().value(u"is_schedulable").toBool()) {
                order = value.toObject();
                break;
            }
        }
        // The new account has at least one such order.
        QVERIFY(!order.isEmpty());
        const QString tracking = order.value(u"tracking_number").toString();
        // New accounts get copies under tracking numbers of their own; the demo account's orders
        // are ZV10000001 and onwards.
        QVERIFY(!tracking.startsWith(u"ZV1000000")); // a copy, not the demo account's order
        const QString soNumber = order.value(u"so_number").toString();

        // The same opera house point as in the shared tests, answered with zone MCT-02.
        answer = send(m_network, "GET", server.url(QStringLiteral("geofence/?latitude=23.6144&longitude=58.471&country_code=OM")), {}, bearer(token));
        QCOMPARE(answer.status, 200);
        const QString zone = answer.data().value(u"code").toString();
        QCOMPARE(zone, QStringLiteral("MCT-02"));

        QUrlQuery slotQuery;
        slotQuery.addQueryItem(QStringLiteral("business_type"), order.value(u"business_type").toString());
        slotQuery.addQueryItem(QStringLiteral("client_id"), order.value(u"client_id").toString());
        slotQuery.addQueryItem(QStringLiteral("client_name"), order.value(u"client_name").toString());
        slotQuery.addQueryItem(QStringLiteral("so_number"), soNumber);
        slotQuery.addQueryItem(QStringLiteral("lat"), QStringLiteral("23.6144"));
        slotQuery.addQueryItem(QStringLiteral("lng"), QStringLiteral("58.471"));
        slotQuery.addQueryItem(QStringLiteral("geofence_code"), zone);
        answer = send(m_network, "GET", server.url(QStringLiteral("timeslot/?") + slotQuery.toString(QUrl::FullyEncoded)), {}, bearer(token));
        QCOMPARE(answer.status, 200);
        const QJsonArray days = answer.data().value(u"timeslots").toArray();
        // Six days are offered, as for the demo account in timeSlotDays.
        QCOMPARE(days.size(), 6);
        // The first slot of the second day is used.
        const QJsonObject day = days.at(1).toObject();
        const QJsonObject slot = day.value(u"slots").toArray().at(0).toObject();
        // Dates are ISO dates, written yyyy-MM-dd.
        QVERIFY(QDate::fromString(day.value(u"date").toString(), Qt::ISODate).isValid());
        // A slot is two times joined by an underscore.
        QCOMPARE(slot.value(u"timeslot").toString().split(u'_').size(), 2);

        // Every value comes from the order, zone, day and slot read above, so the server finds
        // them consistent.
        answer = send(m_network, "POST", server.url(QStringLiteral("schedule/")), json({
            {QStringLiteral("tracking_number"), tracking}, {QStringLiteral("transit_type"), QStringLiteral("delivery")}, {QStringLiteral("client_id"), order.value(u"client_id")},
            {QStringLiteral("address_line"), QStringLiteral("Royal Opera House Muscat")}, {QStringLiteral("address_lat"), QStringLiteral("23.6144")}, {QStringLiteral("address_lng"), QStringLiteral("58.471")},
            {QStringLiteral("address_geofence_code"), zone}, {QStringLiteral("time_slot_id"), slot.value(u"timeslot_id")},
            {QStringLiteral("resource_ids"), slot.value(u"resource_ids")}, {QStringLiteral("scheduled_date"), day.value(u"date")},
            {QStringLiteral("comments"), QStringLiteral("Leave it at the reception")}, {QStringLiteral("so_number"), soNumber},
        }), bearer(token));
        QCOMPARE(answer.status, 200);
        QVERIFY(!answer.data().value(u"message").toString().isEmpty());

        answer = send(m_network, "GET", server.url(QStringLiteral("orders/inprogress/")), {}, bearer(token));
        const QJsonObject scheduled = findOrder(answer, tracking);
        // The in-progress list now shows the order scheduled for the chosen day and slot.
        QCOMPARE(scheduled.value(u"delivery_isscheduled").toBool(), true);
        QCOMPARE(scheduled.value(u"delivery_scheduledate").toString(), day.value(u"date").toString());
        // The list writes the slot with a hyphen, so "9:00:00_12:00:00" comes back as
        // "9:00:00-12:00:00".
        QCOMPARE(scheduled.value(u"delivery_timeslot").toString(), slot.value(u"timeslot").toString().replace(u'_', u'-'));
        QCOMPARE(scheduled.value(u"delivery_address_line").toString(), QStringLiteral("Royal Opera House Muscat"));

        // Tracking shows the scheduling; the transit stage stays where it was.
        answer = send(m_network, "GET", server.url(QStringLiteral("track/%1/status/").arg(tracking)), {}, bearer(token));
        QCOMPARE(answer.status, 200);
        const QJsonObject trans = answer.data().value(u"trans_status").toObject();
        const QJsonArray history = trans.value(u"history").toArray();
        QCOMPARE(history.last().toObject().value(u"status_name").toString(), QStringLiteral("Delivery Scheduled"));
        // Scheduling adds a history entry, but the latest transit status keeps the order's
        // status_code from before.
        QCOMPARE(trans.value(u"latest").toObject().value(u"status_code").toString(), order.value(u"status_code").toString());
        // Seconds and an offset of four digits with no colon, such as +0400.
        static const QRegularExpression timestamp(QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d{4}\\z"));
        QVERIFY(timestamp.match(history.last().toObject().value(u"created_at").toString()).hasMatch());

        // The reason for cancelling goes in "comments".
        answer = send(m_network, "POST", server.url(QStringLiteral("cancel/%1/").arg(tracking)), json({{QStringLiteral("comments"), QStringLiteral("Bought it in a shop")}}), bearer(token));
        QCOMPARE(answer.status, 200);
        QVERIFY(!answer.data().value(u"message").toString().isEmpty());

        answer = send(m_network, "GET", server.url(QStringLiteral("orders/inprogress/")), {}, bearer(token));
        // A cancelled order leaves the in-progress list.
        QVERIFY(findOrder(answer, tracking).isEmpty());
        answer = send(m_network, "GET", server.url(QStringLiteral("orders/completed/")), {}, bearer(token));
        // It appears among the completed orders with live status CXL.
        QCOMPARE(findOrder(answer, tracking).value(u"live_status_code").toString(), QStringLiteral("CXL"));
        answer = send(m_network, "GET", server.url(QStringLiteral("track/%1/status/").arg(tracking)), {}, bearer(token));
        const QJsonObject live = answer.data().value(u"live_status").toObject().value(u"latest").toObject();
        QCOMPARE(live.value(u"status_code").toString(), QStringLiteral("CXL"));
        // The reason given is kept in the first comment of the latest live status.
        QVERIFY(live.value(u"comments").toArray().at(0).toString().contains(QStringLiteral("Bought it in a shop")));

        // A closed order cannot be scheduled or cancelled again.
        answer = send(m_network, "POST", server.url(QStringLiteral("cancel/%1/").arg(tracking)), json({{QStringLiteral("comments"), QStringLiteral("again")}}), bearer(token));
        // 4012 marks an order that is already closed.
        QCOMPARE(answer.code(), QStringLiteral("4012"));

        // The other receiver's orders stay out of reach.
        answer = send(m_network, "GET", server.url(QStringLiteral("track/ZV10000001/status/")), {}, bearer(token));
        // The other receiver's order gets the same 404 as an unknown tracking number.
        QCOMPARE(answer.status, 404);

        // The request log holds method, path and status only: no password, token or code.
        const QString output = server.output();
        // Request log lines, those starting with GET or POST, must hold none of the secrets, not
        // even the codes that the server prints elsewhere.
        for (const QString &secret : {password, token, refreshToken, code, firstCode})
            QVERIFY2(!output.split(u'\n').filter(QRegularExpression(QStringLiteral("^(GET|POST) "))).join(u'\n').contains(secret), qPrintable(secret));
        // Codes are printed on purpose; passwords and tokens never are.
        for (const QString &secret : {password, token, refreshToken, signUpToken})
            QVERIFY2(!output.contains(secret), qPrintable(secret));
        // A log line has the form method, path, status.
        QVERIFY(output.contains(QStringLiteral("POST /schedule/ 200")));
    }

    // The days offered differ in their number of slots, so that every layout
    // of the time-slot screen can be tried; one day has none.
    void timeSlotDays()
    {
        // One of each count, so every layout of the time-slot screen can be reached, with a day of
        // no slots in the middle.
        QCOMPARE(slotCounts(m_days), (QList<int>{3, 2, 4, 0, 6, 1}));
        // Starts from today's date in Muscat, so the first offered day must come after today
        // there.
        QDate previous = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Asia/Muscat")).date();
        QSet<QString> ids;
        bool hoursAndMinutesOnly = false;
        // Days must come in rising date order.
        for (const QJsonValue &value : std::as_const(m_days)) {
            const QJsonObject day = value.toObject();
            const QDate date = QDate::fromString(day.value(u"date").toString(), u"yyyy-MM-dd"_s);
            // Strictly after: the same date is never offered twice.
            QVERIFY(date > previous);
            // Fridays are never offered.
            QVERIFY(date.dayOfWeek() != Qt::Friday);
            // The day name is the C locale's short form of the weekday.
            QCOMPARE(day.value(u"day").toString(), QLocale::c().dayName(date.dayOfWeek(), QLocale::ShortFormat));
            previous = date;
            for (const QJsonValue &slotValue : day.value(u"slots").toArray()) {
                const QJsonObject slot = slotValue.toObject();
                const QStringList times = slot.value(u"timeslot").toString().split(u'_');
                QCOMPARE(times.size(), 2);
                QTime span[2];
                // Each time is read as H:mm:ss first and as H:mm when that fails. Both forms
                // occur, and the app has to read both.
                for (int i = 0; i < 2; ++i) {
                    span[i] = QTime::fromString(times.at(i), u"H:mm:ss"_s);
                    // A failed parse gives an invalid QTime, which triggers the shorter form.
                    if (!span[i].isValid()) {
                        span[i] = QTime::fromString(times.at(i), u"H:mm"_s);
                        // Records that at least one slot uses the short form, such as
                        // "13:00_16:30"; the check after the loop requires one.
                        hoursAndMinutesOnly = true;
                    }
                    QVERIFY2(span[i].isValid(), qPrintable(times.at(i)));
                }
                // Every slot starts before it ends.
                QVERIFY(span[0] < span[1]);
                const QString id = slot.value(u"timeslot_id").toString();
                // Slot ids are unique across all the days, not just within one day.
                QVERIFY(!id.isEmpty() && !ids.contains(id));
                ids.insert(id);
                const QJsonArray resources = slot.value(u"resource_ids").toArray();
                QVERIFY(!resources.isEmpty());
                // Resource ids must be JSON numbers; the app reads them as doubles.
                for (const QJsonValue &resource : resources)
                    QVERIFY(resource.isDouble());
            }
        }
        // Proves the fallback to H:mm was needed at least once.
        QVERIFY(hoursAndMinutesOnly);
        // The first slot of the first day, which schedulingShowsInTheOrderList later expects back
        // as "9:00:00-12:00:00".
        QCOMPARE(m_days.at(0).toObject().value(u"slots").toArray().at(0).toObject().value(u"timeslot").toString(), u"9:00:00_12:00:00"_s);
    }

    // In Seeb the first day is booked up, so a first day without slots can be tried.
    void aZoneWithItsFirstDayBooked()
    {
        // Seeb coordinates in zone MCT-04, with every other key as in the default query.
        const Answer answer = call("GET", slotQuery({{u"lat"_s, u"23.6705"_s}, {u"lng"_s, u"58.187"_s}, {u"geofence_code"_s, u"MCT-04"_s}}), {}, bearer(m_demoToken));
        QCOMPARE(answer.status, 200);
        const QJsonArray days = answer.data().value(u"timeslots").toArray();
        // Only the first day differs from the opera house days: its slots are taken.
        QCOMPARE(slotCounts(days), (QList<int>{0, 2, 4, 0, 6, 1}));
        // The first date is the same as at the opera house, so a booked-up day stays in the list
        // instead of being dropped.
        QCOMPARE(days.at(0).toObject().value(u"date"), m_days.at(0).toObject().value(u"date"));
    }

    // A full slot is refused and changes nothing; a free one schedules the
    // order, as the inbox then shows it; scheduling again moves it.
    void schedulingShowsInTheOrderList()
    {
        // A server of its own, since this test schedules.
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        // A token from this server; m_demoToken belongs to the shared one.
        const QByteArray token = bearer(signIn(server, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword)));
        // Each call fetches the list anew, so it reflects the latest change.
        auto inProgress = [&] { return send(m_network, "GET", server.url(u"orders/inprogress/"_s), {}, token); };
        // Counts the in-progress orders marked as scheduled.
        auto scheduledCount = [&] {
            int count = 0;
            for (const QJsonValue &order : inProgress().data().value(u"orders").toArray())
                count += order.toObject().value(u"delivery_isscheduled").toBool() ? 1 : 0;
            return count;
        };
        const Answer before = inProgress();
        // toBool(true) makes a missing key fail the check.
        QCOMPARE(findOrder(before, u"ZV10000001"_s).value(u"delivery_isscheduled").toBool(true), false);
        const int scheduledBefore = scheduledCount();

        // The second slot of the first day is the full one.
        const QJsonObject full = m_days.at(0).toObject().value(u"slots").toArray().at(1).toObject();
        Answer answer = send(m_network, "POST", server.url(u"schedule/"_s),
                             scheduleBody({{u"time_slot_id"_s, full.value(u"timeslot_id")}, {u"resource_ids"_s, full.value(u"resource_ids")}}), token);
        // A full slot answers 400 with 4011.
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.code(), u"4011"_s);
        QCOMPARE(answer.data().value(u"error").toString(), u"Slot full"_s);
        // The list is byte for byte the same, so the refused request changed nothing.
        QCOMPARE(inProgress().body, before.body);

        // A note of spaces is the receiver's own; a slot written "13:00_16:30".
        const QJsonObject thirdDay = m_days.at(2).toObject();
        // The third slot of the third day is written without seconds.
        const QJsonObject slot = thirdDay.value(u"slots").toArray().at(2).toObject();
        QCOMPARE(slot.value(u"timeslot").toString(), u"13:00_16:30"_s);
        // A note of only spaces is accepted here, unlike a cancel reason of spaces, which is
        // refused. The zone code is left out and the request still succeeds.
        answer = send(m_network, "POST", server.url(u"schedule/"_s),
                      scheduleBody({{u"time_slot_id"_s, slot.value(u"timeslot_id")}, {u"resource_ids"_s, slot.value(u"resource_ids")},
                                    {u"scheduled_date"_s, thirdDay.value(u"date")}, {u"comments"_s, u"   "_s}, {u"address_geofence_code"_s, none()}}),
                      token);
        QCOMPARE(answer.status, 200);
        // The data holds only the message, as text.
        QCOMPARE(shapeOf(answer.data()), QStringList{u"message:s"_s});
        // The date appears in the message as d MMM yyyy.
        const QString day = QDate::fromString(thirdDay.value(u"date").toString(), u"yyyy-MM-dd"_s).toString(u"d MMM yyyy"_s);
        QCOMPARE(answer.data().value(u"message").toString(), u"Your delivery is scheduled for %1 between 13:00 and 16:30."_s.arg(day));

        // The in-progress list now carries the schedule, the address and the coordinates as sent.
        QJsonObject order = findOrder(inProgress(), u"ZV10000001"_s);
        QCOMPARE(order.value(u"delivery_isscheduled").toBool(), true);
        QCOMPARE(order.value(u"delivery_scheduledate").toString(), thirdDay.value(u"date").toString());
        QCOMPARE(order.value(u"delivery_timeslot").toString(), u"13:00-16:30"_s);
        QCOMPARE(order.value(u"delivery_address_line").toString(), u"Royal Opera House Muscat"_s);
        QCOMPARE(order.value(u"delivery_lat").toString(), u"23.6144"_s);
        QCOMPARE(order.value(u"delivery_lng").toString(), u"58.471"_s);
        // Scheduling sets the live status to CNF.
        QCOMPARE(order.value(u"live_status_code").toString(), u"CNF"_s);
        // Exactly one more order counts as scheduled.
        QCOMPARE(scheduledCount(), scheduledBefore + 1);

        // The default body, with the first slot of the first day, schedules the same order again
        // and moves it.
        answer = send(m_network, "POST", server.url(u"schedule/"_s), scheduleBody(), token);
        QCOMPARE(answer.status, 200);
        order = findOrder(inProgress(), u"ZV10000001"_s);
        QCOMPARE(order.value(u"delivery_scheduledate").toString(), m_days.at(0).toObject().value(u"date").toString());
        QCOMPARE(order.value(u"delivery_timeslot").toString(), u"9:00:00-12:00:00"_s);
        // Still one more than before: rescheduling moves the order and adds no second scheduled
        // order.
        QCOMPARE(scheduledCount(), scheduledBefore + 1);
    }

    void refreshAfterExpiry()
    {
        // A two-step access lifetime, so the token lapses within the wait below.
        DevServerProcess server({QStringLiteral("--access-ttl"), QStringLiteral("2")});
        QVERIFY(server.waitUntilListening());
        QString refreshToken;
        const QString token = signIn(server, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword), &refreshToken);
        QVERIFY(!token.isEmpty());

        // Retried for up to ten seconds, until the token expires and the answer is 401.
        QTRY_COMPARE_WITH_TIMEOUT(send(m_network, "GET", server.url(QStringLiteral("orders/inprogress/")), {}, bearer(token)).status, 401, 10000);
        // The profile gives code 1005 for the same expired token.
        QCOMPARE(send(m_network, "GET", server.url(QStringLiteral("profile/")), {}, bearer(token)).code(), QStringLiteral("1005"));

        // The token adapter's address has a double slash after the base address.
        const QByteArray refreshBody = json({{QStringLiteral("refresh_token"), refreshToken}, {QStringLiteral("email"), QJsonValue::Null}});
        // Sent over a raw socket because QNetworkAccessManager would tidy the doubled slash that
        // the token adapter's address has.
        const QByteArray raw = sendRaw(server.url(QString()),
                                       "POST //login/refresh/ HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                       "Content-Length: " + QByteArray::number(refreshBody.size()) + "\r\n\r\n" + refreshBody);
        QCOMPARE(statusOf(raw), 200);
        const QJsonObject refreshedData = bodyOf(raw).value(QStringLiteral("data")).toObject();
        const QString access = refreshedData.value(QStringLiteral("access_token")).toString();
        const QString refreshed = refreshedData.value(QStringLiteral("refresh_token")).toString();
        QVERIFY(!access.isEmpty());
        QVERIFY(!refreshed.isEmpty());
        // A refresh rotates the refresh token too.
        QVERIFY(refreshed != refreshToken);
        QCOMPARE(send(m_network, "GET", server.url(QStringLiteral("orders/inprogress/")), {}, bearer(access)).status, 200);
        // The log keeps the path as sent, doubled slash included.
        QTRY_VERIFY(server.output().contains(QStringLiteral("POST //login/refresh/ 200")));
        Answer answer;

        // Two refreshes sent close together with one token get the same pair.
        answer = send(m_network, "POST", server.url(QStringLiteral("login/refresh/")), json({{QStringLiteral("refresh_token"), refreshToken}, {QStringLiteral("email"), QString::fromLatin1(DemoEmail)}}));
        QCOMPARE(answer.status, 200);
        // The same rotated refresh token comes back, not a third one.
        QCOMPARE(answer.data().value(u"refresh_token").toString(), refreshed);

        // The rotated pair refreshes on; an unknown token is refused without 401.
        answer = send(m_network, "POST", server.url(QStringLiteral("login/refresh/")), json({{QStringLiteral("refresh_token"), refreshed}, {QStringLiteral("email"), QJsonValue::Null}}));
        QCOMPARE(answer.status, 200);
        // An unknown refresh token gets 400 with 1006.
        answer = send(m_network, "POST", server.url(QStringLiteral("login/refresh/")), json({{QStringLiteral("refresh_token"), QStringLiteral("made-up")}, {QStringLiteral("email"), QJsonValue::Null}}));
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.code(), QStringLiteral("1006"));
        QVERIFY(!answer.isSuccess());
    }

    // Signing in over and over ends the oldest sessions beyond a thousand,
    // instead of growing the server without bound.
    void oldestSessionsEndBeyondTheCap()
    {
        // A fresh server, so only the sessions made here count.
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        // The demo account's sign-in body, reused for every request.
        const QByteArray body = json({{u"username"_s, QString::fromLatin1(DemoEmail)}, {u"password"_s, QString::fromLatin1(DemoPassword)}});
        // One sign-in request with its Content-Length; no Connection header, so the connection
        // stays open for the next one.
        const QByteArray signIn = "POST /login/ HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // 1001 sign-ins on one connection, then a request asking to close, so the server closes
        // and sendRaw returns.
        const QByteArray answers = sendRaw(server.url(QString()), signIn.repeated(1001) + "GET /countries/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QStringList tokens;
        // Collects every access token in the order the answers came.
        static const QRegularExpression access(u"\"access_token\":\"([^\"]+)\""_s);
        for (auto it = access.globalMatch(QString::fromLatin1(answers)); it.hasNext();)
            tokens.append(it.next().captured(1));
        // Every one of the 1001 sign-ins was answered.
        QCOMPARE(tokens.size(), 1001);
        // With 1001 sessions and a cap of a thousand, only the first token has ended: it gets
        // 1005.
        QCOMPARE(send(m_network, "GET", server.url(u"profile/"_s), {}, bearer(tokens.at(0))).code(), u"1005"_s);
        // The second token, the oldest one kept, still works.
        QCOMPARE(send(m_network, "GET", server.url(u"profile/"_s), {}, bearer(tokens.at(1))).status, 200);
        QCOMPARE(send(m_network, "GET", server.url(u"profile/"_s), {}, bearer(tokens.last())).status, 200);
    }

    void staleOrMissingTokenIs1005_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // The key is spelled notfication, as in the profile answer the app reads.
        const QByteArray settings = R"({"data":{"sound":false,"notfication":false}})";
        QTest::newRow("orders-inprogress") << QByteArray("GET") << QStringLiteral("orders/inprogress/") << QByteArray();
        QTest::newRow("orders-completed") << QByteArray("GET") << QStringLiteral("orders/completed/") << QByteArray();
        QTest::newRow("order-detail") << QByteArray("GET") << QStringLiteral("order/?sonumber=SO-50001") << QByteArray();
        QTest::newRow("geofence") << QByteArray("GET") << QStringLiteral("geofence/?latitude=23.6&longitude=58.5&country_code=OM") << QByteArray();
        QTest::newRow("timeslot") << QByteArray("GET") << QStringLiteral("timeslot/?so_number=SO-50001&lat=23.6144&lng=58.471") << QByteArray();
        QTest::newRow("schedule") << QByteArray("POST") << QStringLiteral("schedule/") << QByteArray("{}");
        QTest::newRow("track") << QByteArray("GET") << QStringLiteral("track/ZV10000001/status/") << QByteArray();
        QTest::newRow("cancel") << QByteArray("POST") << QStringLiteral("cancel/ZV10000001/") << QByteArray(R"({"comments":"x"})");
        QTest::newRow("profile") << QByteArray("GET") << QStringLiteral("profile/") << QByteArray();
        QTest::newRow("profile-settings") << QByteArray("POST") << QStringLiteral("profile/") << settings;
        QTest::newRow("change-password") << QByteArray("POST") << QStringLiteral("profile/password/") << QByteArray(R"({"current_password":"Demo@1234","new_password":"Other@1234"})");
        // A hex device token, the form the server accepts; "zz-top" is refused in the bad-input
        // rows.
        QTest::newRow("device-token") << QByteArray("POST") << QStringLiteral("devicetoken/") << QByteArray(R"({"device_token":"0AFF00"})");
    }

    void staleOrMissingTokenIs1005()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        const QByteArray before = snapshot();
        // Four authorizations: none, junk under QVX, a valid token under Bearer, and QVX with
        // nothing after it. Each must give 401 with 1005.
        for (const QByteArray &authorization : {QByteArray(), QByteArray("QVX not-a-token"), QByteArray("Bearer " + m_demoToken.toUtf8()), QByteArray("QVX ")}) {
            // Shared server, so the snapshot below covers what the rows could have changed.
            const Answer answer = call(method, path, body, authorization);
            QCOMPARE(answer.status, 401);
            QCOMPARE(answer.code(), QStringLiteral("1005"));
            // Passes only when notASentence returns nothing for the error text; whatever it
            // returns is printed on failure.
            QVERIFY2(notASentence(answer.error()).isEmpty(), qPrintable(notASentence(answer.error())));
        }
        // No refused request changed anything.
        QCOMPARE(snapshot(), before);
    }

    void badInputIsRefusedAndChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");

        // One row per call, so every row keeps the same order of columns.
        auto row = [](const char *tag, const char *method, const QString &path, const QByteArray &body, bool signedIn, int status, const char *code) {
            QTest::newRow(tag) << QByteArray(method) << path << body << signedIn << status << QString::fromLatin1(code);
        };
        // %1 takes the password. Rows then change other parts by string replacement; for example,
        // replacing "ali@" with "demo@" gives an e-mail already taken, answered 409 with 4009.
        const QByteArray signUp = R"({"first_name":"Ali","last_name":"Hinai","email":"ali@zuvel.test","phone_number":"+96891112222","country_code":"OM","password":"%1","device_info":{}})";
        // A time-slot row: always GET, always signed in.
        auto slotRow = [](const char *tag, const QJsonObject &changes, int status, const char *code) {
            QTest::newRow(tag) << QByteArray("GET") << slotQuery(changes) << QByteArray() << true << status << QString::fromLatin1(code);
        };
        // A schedule row: the body comes from scheduleBody, which needs m_days, so this captures
        // this.
        auto scheduleRow = [this](const char *tag, const QJsonObject &changes, int status, const char *code) {
            QTest::newRow(tag) << QByteArray("POST") << u"schedule/"_s << scheduleBody(changes) << true << status << QString::fromLatin1(code);
        };
        // The first day's second slot is full, the same slot schedulingShowsInTheOrderList tries.
        const QJsonObject firstDay = m_days.at(0).toObject();
        const QJsonObject fullSlot = firstDay.value(u"slots").toArray().at(1).toObject();
        // A null value removes the key in slotQuery and scheduleBody.
        const QJsonValue none = QJsonValue::Null;

        // The first five rows cover bodies that are not a usable sign-in object: cut-off JSON, a
        // list, nothing, a missing field, a number for text. All give 4000.
        row("login-malformed-json", "POST", QStringLiteral("login/"), "{\"username\":", false, 400, "4000");
        row("login-body-is-array", "POST", QStringLiteral("login/"), "[1,2]", false, 400, "4000");
        row("login-empty-body", "POST", QStringLiteral("login/"), "", false, 400, "4000");
        row("login-missing-password", "POST", QStringLiteral("login/"), R"({"username":"demo@zuvel.test"})", false, 400, "4000");
        row("login-password-is-number", "POST", QStringLiteral("login/"), R"({"username":"demo@zuvel.test","password":1234})", false, 400, "4000");
        row("login-wrong-password", "POST", QStringLiteral("login/"), R"({"username":"demo@zuvel.test","password":"Wrong@1234"})", false, 400, "4002");
        // A 200 KiB body is refused as too large: 413 with 4013.
        row("login-huge-body", "POST", QStringLiteral("login/"), QByteArray(200 * 1024, 'x'), false, 413, "4013");
        row("signup-weak-password", "POST", QStringLiteral("user/"), QString::fromLatin1(signUp).arg(QStringLiteral("weakpass")).toUtf8(), false, 400, "4006");
        // The same body with a good password and a taken e-mail.
        row("signup-taken-email", "POST", QStringLiteral("user/"), QString::fromLatin1(signUp).arg(QStringLiteral("Good@1234")).replace(QStringLiteral("ali@"), QStringLiteral("demo@")).toUtf8(), false, 409, "4009");
        row("signup-bad-email", "POST", QStringLiteral("user/"), QString::fromLatin1(signUp).arg(QStringLiteral("Good@1234")).replace(QStringLiteral("ali@zuvel.test"), QStringLiteral("ali-at-zuvel")).toUtf8(), false, 400, "4000");
        const QString goodSignUp = QString::fromLatin1(signUp).arg(u"Good@1234"_s);
        // Dial codes that no country has, with or without a space after them, and a phone with
        // letters are all refused with 4000.
        row("signup-dial-code-nobody-has", "POST", u"user/"_s, QString(goodSignUp).replace(u"+96891112222"_s, u"+0123456789"_s).toUtf8(), false, 400, "4000");
        row("signup-given-dial-code-nobody-has", "POST", u"user/"_s, QString(goodSignUp).replace(u"+96891112222"_s, u"+999 1112222"_s).toUtf8(), false, 400, "4000");
        row("signup-phone-with-letters", "POST", u"user/"_s, QString(goodSignUp).replace(u"+96891112222"_s, u"+968 9111 CALL"_s).toUtf8(), false, 400, "4000");
        row("signup-missing-phone", "POST", QStringLiteral("user/"), QString::fromLatin1(signUp).arg(QStringLiteral("Good@1234")).replace(QStringLiteral("phone_number"), QStringLiteral("phone")).toUtf8(), false, 400, "4000");
        // The demo account is already verified, so 4007; pending has asked for no code on the
        // shared server, so 4003.
        row("verify-code-of-verified-account", "POST", QStringLiteral("register/otp/"), R"({"email":"demo@zuvel.test","otp":"123456"})", false, 400, "4007");
        // Codes that snapshot sends for pending also get 4003, so this answer does not depend on
        // how many snapshots came first.
        row("verify-without-code-asked", "POST", QStringLiteral("register/otp/"), R"({"email":"pending@zuvel.test","otp":"123456"})", false, 400, "4003");
        row("code-request-without-email", "GET", QStringLiteral("register/otp/"), {}, false, 400, "4000");
        row("password-update-wrong-code", "POST", QStringLiteral("password/"), R"({"password":"Fresh@1234","code":"123456","email":"demo@zuvel.test"})", false, 400, "4003");
        row("reset-code-bad-email", "POST", QStringLiteral("password/otp/"), R"({"email":"not an e-mail"})", false, 400, "4000");
        row("change-password-wrong-current", "POST", QStringLiteral("profile/password/"), R"({"current_password":"Nope@1234","new_password":"Fresh@1234"})", true, 400, "4002");
        row("change-password-weak", "POST", QStringLiteral("profile/password/"), R"({"current_password":"Demo@1234","new_password":"short"})", true, 400, "4006");
        row("settings-text-for-bool", "POST", QStringLiteral("profile/"), R"({"data":{"sound":"yes","notfication":true}})", true, 400, "4000");
        row("settings-without-data", "POST", QStringLiteral("profile/"), "{}", true, 400, "4000");
        row("geofence-latitude-not-number", "GET", QStringLiteral("geofence/?latitude=abc&longitude=58.4"), {}, true, 400, "4000");
        row("geofence-without-longitude", "GET", QStringLiteral("geofence/?latitude=23.6144&country_code=OM"), {}, true, 400, "4000");
        // A point in Oman outside every zone and a point in a country not served both give 4010.
        row("geofence-outside-zones", "GET", QStringLiteral("geofence/?latitude=22.9333&longitude=57.53&country_code=OM"), {}, true, 400, "4010");
        row("geofence-not-served-country", "GET", QStringLiteral("geofence/?latitude=25.1972&longitude=55.2797&country_code=AE"), {}, true, 400, "4010");
        slotRow("timeslot-without-so-number", {{u"so_number"_s, none}}, 400, "4000");
        slotRow("timeslot-without-business-type", {{u"business_type"_s, none}}, 400, "4000");
        slotRow("timeslot-without-client-id", {{u"client_id"_s, none}}, 400, "4000");
        slotRow("timeslot-blank-client-name", {{u"client_name"_s, u"  "_s}}, 400, "4000");
        // C-102 belongs to another order, so the query no longer matches SO-50001.
        slotRow("timeslot-client-of-another-order", {{u"client_id"_s, u"C-102"_s}}, 400, "4000");
        slotRow("timeslot-without-latitude", {{u"lat"_s, none}}, 400, "4000");
        slotRow("timeslot-longitude-not-a-number", {{u"lng"_s, u"east"_s}}, 400, "4000");
        slotRow("timeslot-unknown-order", {{u"so_number"_s, u"SO-99999"_s}}, 404, "4004");
        // SO-50006 is a delivered order, refused with 4011.
        slotRow("timeslot-delivered-order", {{u"so_number"_s, u"SO-50006"_s}}, 400, "4011");
        // The default point and the point at sea, without a zone code, lie in no zone.
        slotRow("timeslot-at-the-default-point", {{u"lat"_s, u"23.5832831"_s}, {u"lng"_s, u"58.2835757"_s}, {u"geofence_code"_s, none}}, 400, "4010");
        slotRow("timeslot-at-sea", {{u"lat"_s, u"23.70"_s}, {u"lng"_s, u"58.40"_s}, {u"geofence_code"_s, none}}, 400, "4010");
        slotRow("timeslot-code-of-another-zone", {{u"geofence_code"_s, u"MCT-01"_s}}, 400, "4010");
        row("order-detail-without-number", "GET", QStringLiteral("order/"), {}, true, 400, "4000");
        row("schedule-missing-tracking", "POST", QStringLiteral("schedule/"), R"({"time_slot_id":"x","scheduled_date":"2030-01-01","address_lat":"23.6","address_lng":"58.4"})", true, 400, "4000");
        scheduleRow("schedule-without-tracking-number", {{u"tracking_number"_s, none}}, 400, "4000");
        scheduleRow("schedule-without-transit-type", {{u"transit_type"_s, none}}, 400, "4000");
        scheduleRow("schedule-pickup", {{u"transit_type"_s, u"pickup"_s}}, 400, "4000");
        scheduleRow("schedule-without-client-id", {{u"client_id"_s, none}}, 400, "4000");
        scheduleRow("schedule-client-of-another-order", {{u"client_id"_s, u"C-102"_s}}, 400, "4000");
        scheduleRow("schedule-blank-address", {{u"address_line"_s, u"   "_s}}, 400, "4000");
        // 301 characters, one over the 300 that refusalsSayWhatToDo's message names.
        scheduleRow("schedule-address-too-long", {{u"address_line"_s, QString(301, u'x')}}, 400, "4000");
        scheduleRow("schedule-latitude-not-a-number", {{u"address_lat"_s, u"north"_s}}, 400, "4000");
        // A latitude sent as a JSON number is refused; it must be text.
        scheduleRow("schedule-latitude-as-number", {{u"address_lat"_s, 23.6144}}, 400, "4000");
        scheduleRow("schedule-without-slot", {{u"time_slot_id"_s, none}}, 400, "4000");
        scheduleRow("schedule-without-resource-ids", {{u"resource_ids"_s, none}}, 400, "4000");
        scheduleRow("schedule-no-resource-ids", {{u"resource_ids"_s, QJsonArray()}}, 400, "4000");
        scheduleRow("schedule-resource-ids-text", {{u"resource_ids"_s, QJsonArray{u"a"_s}}}, 400, "4000");
        // Resource ids that exist, but not for this slot.
        scheduleRow("schedule-resources-of-another-slot", {{u"resource_ids"_s, QJsonArray{31, 32}}}, 400, "4000");
        scheduleRow("schedule-date-not-a-date", {{u"scheduled_date"_s, u"tomorrow"_s}}, 400, "4000");
        scheduleRow("schedule-without-comments", {{u"comments"_s, none}}, 400, "4000");
        scheduleRow("schedule-comments-too-long", {{u"comments"_s, QString(501, u'x')}}, 400, "4000");
        scheduleRow("schedule-without-so-number", {{u"so_number"_s, none}}, 400, "4000");
        scheduleRow("schedule-so-number-of-another-order", {{u"so_number"_s, u"SO-50002"_s}}, 400, "4000");
        // Not found answers 404 with 4004; a delivered order answers 4011.
        scheduleRow("schedule-unknown-order", {{u"tracking_number"_s, u"ZV99999999"_s}}, 404, "4004");
        scheduleRow("schedule-delivered-order", {{u"tracking_number"_s, u"ZV10000006"_s}, {u"so_number"_s, u"SO-50006"_s}}, 400, "4011");
        // A slot id the server never offered.
        scheduleRow("schedule-slot-not-offered", {{u"time_slot_id"_s, u"19990101-1"_s}}, 400, "4011");
        // The first day's slot with the second day's date.
        scheduleRow("schedule-slot-of-another-day", {{u"scheduled_date"_s, m_days.at(1).toObject().value(u"date")}}, 400, "4011");
        scheduleRow("schedule-full-slot", {{u"time_slot_id"_s, fullSlot.value(u"timeslot_id")}, {u"resource_ids"_s, fullSlot.value(u"resource_ids")}}, 400, "4011");
        scheduleRow("schedule-at-sea", {{u"address_lat"_s, u"23.70"_s}, {u"address_lng"_s, u"58.40"_s}, {u"address_geofence_code"_s, none}}, 400, "4010");
        scheduleRow("schedule-at-the-default-point", {{u"address_lat"_s, u"23.5832831"_s}, {u"address_lng"_s, u"58.2835757"_s}, {u"address_geofence_code"_s, none}}, 400, "4010");
        scheduleRow("schedule-code-of-another-zone", {{u"address_geofence_code"_s, u"MCT-01"_s}}, 400, "4010");
        row("cancel-blank-reason", "POST", QStringLiteral("cancel/ZV10000001/"), R"({"comments":"   "})", true, 400, "4000");
        row("cancel-reason-not-text", "POST", QStringLiteral("cancel/ZV10000001/"), R"({"comments":["a"]})", true, 400, "4000");
        row("cancel-unknown-order", "POST", QStringLiteral("cancel/ZV99999999/"), R"({"comments":"x"})", true, 404, "4004");
        // An empty tracking number in the path is treated as unknown.
        row("cancel-empty-number", "POST", QStringLiteral("cancel//"), R"({"comments":"x"})", true, 404, "4004");
        // ZV10000006 is closed, so cancelling answers 409 with 4012.
        row("cancel-closed-order", "POST", QStringLiteral("cancel/ZV10000006/"), R"({"comments":"x"})", true, 409, "4012");
        row("track-unknown-order", "GET", QStringLiteral("track/ZV99999999/status/"), {}, true, 404, "4004");
        row("device-token-not-hex", "POST", QStringLiteral("devicetoken/"), R"({"device_token":"zz-top"})", true, 400, "4000");
        row("device-without-fields", "POST", QStringLiteral("device/"), "{}", false, 400, "4000");
        // A refresh with an unknown token gives 1006; the same body with a number for the e-mail
        // gives 4000.
        row("refresh-unknown-token", "POST", QStringLiteral("login/refresh/"), R"({"refresh_token":"nope","email":null})", false, 400, "1006");
        row("refresh-email-is-number", "POST", QStringLiteral("login/refresh/"), R"({"refresh_token":"nope","email":5})", false, 400, "4000");
        row("unknown-path", "GET", QStringLiteral("nothing/here/"), {}, false, 404, "4004");
        row("wrong-method", "DELETE", QStringLiteral("orders/inprogress/"), {}, true, 405, "4005");
        row("get-on-schedule", "GET", QStringLiteral("schedule/"), {}, true, 405, "4005");
        // An encoded ".." in a static path is not found, so files outside the static folder are
        // not served.
        row("static-outside-folder", "GET", QStringLiteral("static/..%2Fseed.json"), {}, false, 404, "4004");
        row("static-unknown-page", "GET", QStringLiteral("static/secret.html"), {}, false, 404, "4004");
    }

    void badInputIsRefusedAndChangesNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, code);

        // Taken before the request and compared after it.
        const QByteArray before = snapshot();
        // Signed-in rows use the shared demo token.
        const Answer answer = call(method, path, body, signedIn ? bearer(m_demoToken) : QByteArray());
        QCOMPARE(answer.status, status);
        // The JSON body marks every refusal with status "error".
        QCOMPARE(answer.json.object().value(u"status").toString(), QStringLiteral("error"));
        QCOMPARE(answer.code(), code);
        // "Slot full" is the one refusal kept short: the schedule screen shows it as the whole answer.
        if (answer.error() != u"Slot full")
            QVERIFY2(notASentence(answer.error()).isEmpty(), qPrintable(notASentence(answer.error())));
        QCOMPARE(snapshot(), before);
        // The bad input left the server running.
        QCOMPARE(m_server->process().state(), QProcess::Running);
    }

    // A refusal says what to do in the words of the screen the person is on,
    // never in the request's keys; its status and code stay the app's to read.
    void refusalsSayWhatToDo_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        const QJsonObject signUp{{u"first_name"_s, u"Ali"_s}, {u"last_name"_s, u"Hinai"_s}, {u"email"_s, u"ali@zuvel.test"_s},
                                 {u"phone_number"_s, u"+96891112222"_s}, {u"country_code"_s, u"OM"_s}, {u"password"_s, u"Good@1234"_s},
                                 {u"device_info"_s, QJsonObject()}};
        // Copies the good sign-up and replaces one key, keeping the value's JSON kind; for
        // example, last_name becomes the number 7.
        auto signUpWith = [&](const QString &key, const QJsonValue &value) {
            QJsonObject body = signUp;
            body.insert(key, value);
            return json(body);
        };
        auto row = [](const char *tag, const char *method, const QString &path, const QByteArray &body, bool signedIn, int status,
                      const char *code, const QString &message) {
            QTest::newRow(tag) << QByteArray(method) << path << body << signedIn << status << QString::fromLatin1(code) << message;
        };
        row("first-name-of-spaces", "POST", u"user/"_s, signUpWith(u"first_name"_s, u"   "_s), false, 400, "4000",
            u"Please enter your first name."_s);
        // 70000 characters goes past the size limit, so the size message comes before any check of
        // the field.
        row("name-longer-than-a-request", "POST", u"user/"_s, signUpWith(u"first_name"_s, QString(70000, u'a')), false, 413, "4013",
            u"What you entered is too long. Please shorten it and try again."_s);
        // A number where text is expected gives the "could not be read" wording, not "please
        // enter".
        row("last-name-a-number", "POST", u"user/"_s, signUpWith(u"last_name"_s, 7), false, 400, "4000",
            u"Your last name could not be read. Please try again."_s);
        row("e-mail-without-at", "POST", u"user/"_s, signUpWith(u"email"_s, u"ali.zuvel.test"_s), false, 400, "4000",
            u"Please enter a valid e-mail address."_s);
        row("phone-too-short", "POST", u"user/"_s, signUpWith(u"phone_number"_s, u"+96812"_s), false, 400, "4000",
            u"Please enter a valid phone number."_s);
        row("dial-code-nobody-has", "POST", u"user/"_s, signUpWith(u"phone_number"_s, u"+0123456789"_s), false, 400, "4000",
            u"Please choose your country code."_s);
        row("sign-in-without-password", "POST", u"login/"_s, R"({"username":"demo@zuvel.test"})", false, 400, "4000",
            u"Please enter your password."_s);
        row("code-of-spaces", "POST", u"register/otp/"_s, R"({"email":"pending@zuvel.test","otp":" "})", false, 400, "4000",
            u"Please enter the code."_s);
        row("code-asked-without-e-mail", "GET", u"register/otp/"_s, {}, false, 400, "4000", u"Please enter your e-mail address."_s);
        row("new-password-missing", "POST", u"profile/password/"_s, R"({"current_password":"Demo@1234"})", true, 400, "4000",
            u"Please enter your new password."_s);
        row("sound-as-text", "POST", u"profile/"_s, R"({"data":{"sound":"yes","notfication":true}})", true, 400, "4000",
            u"The sound setting could not be read. Please try again."_s);
        row("schedule-without-date", "POST", u"schedule/"_s, scheduleBody({{u"scheduled_date"_s, none()}}), true, 400, "4000",
            u"Please choose the delivery date."_s);
        row("schedule-date-unreadable", "POST", u"schedule/"_s, scheduleBody({{u"scheduled_date"_s, u"tomorrow"_s}}), true, 400, "4000",
            u"The delivery date could not be read. Please try again."_s);
        row("schedule-address-too-long", "POST", u"schedule/"_s, scheduleBody({{u"address_line"_s, QString(301, u'x')}}), true, 400, "4000",
            u"The delivery address is too long. Please keep it to 300 characters."_s);
        row("schedule-note-too-long", "POST", u"schedule/"_s, scheduleBody({{u"comments"_s, QString(501, u'x')}}), true, 400, "4000",
            u"Your note for the driver is too long. Please keep it to 500 characters."_s);
        row("schedule-without-order-number", "POST", u"schedule/"_s, scheduleBody({{u"tracking_number"_s, none()}}), true, 400, "4000",
            u"The order number is missing. Please try again."_s);
        // Another order's client id is read as the order having changed since the screen loaded
        // it.
        row("schedule-order-changed", "POST", u"schedule/"_s, scheduleBody({{u"client_id"_s, u"C-102"_s}}), true, 400, "4000",
            u"This order has changed. Please open it again."_s);
        row("cancel-reason-of-spaces", "POST", u"cancel/ZV10000001/"_s, R"({"comments":"   "})", true, 400, "4000",
            u"Please enter the reason for cancelling."_s);
        // Cut-off JSON gets the general unreadable-request message.
        row("body-not-json", "POST", u"login/"_s, "{\"username\":", false, 400, "4000",
            u"What was sent could not be read. Please try again."_s);
        row("unknown-address", "GET", u"nothing/here/"_s, {}, false, 404, "4004", u"What you asked for could not be found."_s);
        row("wrong-method", "DELETE", u"orders/inprogress/"_s, {}, true, 405, "4005", u"This action is not possible here."_s);
    }

    void refusalsSayWhatToDo()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const Answer answer = call(method, path, body, signedIn ? bearer(m_demoToken) : QByteArray());
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.code(), code);
        QCOMPARE(answer.error(), message);
    }

    void malformedHttpIsRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // Each row is sent as raw bytes, since QNetworkAccessManager would not send such requests.
        QTest::newRow("garbage-request-line") << QByteArray("HELLO\r\n\r\n") << 400;
        // A target without a leading slash.
        QTest::newRow("relative-target") << QByteArray("GET login/ HTTP/1.1\r\nHost: x\r\n\r\n") << 400;
        // Chunked bodies are refused with 411, length required.
        QTest::newRow("chunked-body") << QByteArray("POST /login/ HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << 411;
        QTest::newRow("negative-length") << QByteArray("POST /login/ HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n") << 400;
        QTest::newRow("length-not-number") << QByteArray("POST /login/ HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n") << 400;
        // An announced length this large is refused with 413 before any body is read.
        QTest::newRow("huge-announced-body") << QByteArray("POST /login/ HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n") << 413;
        QTest::newRow("header-without-colon") << QByteArray("GET /countries/ HTTP/1.1\r\nHost x\r\n\r\n") << 400;
        // A 40 KiB header line is refused with 431.
        QTest::newRow("huge-head") << (QByteArray("GET /countries/ HTTP/1.1\r\nX-Long: ") + QByteArray(40 * 1024, 'a') + "\r\n\r\n") << 431;
    }

    void malformedHttpIsRefused()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        const QByteArray before = snapshot();
        // These refusals go to the shared server, so the snapshots must match.
        const QByteArray answer = sendRaw(m_server->url(QString()), request);
        // Only the first status line of the answer is read.
        QCOMPARE(statusOf(answer), status);
        // Even a refusal at the HTTP level carries the JSON body with status "error".
        QCOMPARE(bodyOf(answer).value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        const QString error = bodyOf(answer).value(u"data").toObject().value(u"error").toString();
        QVERIFY2(notASentence(error).isEmpty(), qPrintable(notASentence(error)));
        // The malformed request changed nothing.
        QCOMPARE(snapshot(), before);
        QCOMPARE(m_server->process().state(), QProcess::Running);
    }

    // A refusal on a kept-alive connection is logged as its own request, not
    // under the method and path of the one answered before it.
    void refusalAfterAnAnswerIsLoggedOnItsOwn()
    {
        // Two requests on one connection: the first is answered 404, the second carries a 20 KiB
        // header and is answered 431. sendRaw stops when the server closes or after ten seconds.
        const QByteArray answer = sendRaw(m_server->url(QString()), "GET /nothing/before-a-refusal/ HTTP/1.1\r\nHost: x\r\n\r\n"
                                          "GET /countries/ HTTP/1.1\r\nX-Long: " + QByteArray(20 * 1024, 'a') + "\r\n\r\n");
        // Each request gets exactly one answer.
        QCOMPARE(answer.count("HTTP/1.1 404 "), 1);
        QCOMPARE(answer.count("HTTP/1.1 431 "), 1);
        // The first request is logged under its own path and status.
        QTRY_VERIFY(m_server->output().contains(u"GET /nothing/before-a-refusal/ 404"_s));
        // The 431 is not logged under the previous request's method and path.
        QVERIFY(!m_server->output().contains(u"GET /nothing/before-a-refusal/ 431"_s));
    }

    // The log line is joined from its parts: a path holding "%1" stays as sent.
    void logLineKeepsPercentSequences()
    {
        // Connection: close, so sendRaw returns as soon as the 404 is sent.
        const QByteArray answer = sendRaw(m_server->url(QString()), "GET /x%1y%2/%3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QCOMPARE(statusOf(answer), 404);
        QTRY_VERIFY(m_server->output().contains(u"GET /x%1y%2/%3 404"_s));
    }

    void keepAliveServesSeveralRequests()
    {
        const QByteArray request = "GET /countries/ HTTP/1.1\r\nHost: x\r\n\r\n";
        // Two kept-alive requests, then one asking to close the connection.
        const QByteArray answer = sendRaw(m_server->url(QString()), request + request + "GET /countries/ HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // All three are answered on the one connection.
        QCOMPARE(answer.count("HTTP/1.1 200 OK"), 3);
    }

    // The "data" object of each answer (or a part of it, reached by a path of
    // keys and list indexes) has exactly the keys the app maps, each of the
    // JSON kind it binds: s text, b true/false, n number, o object, a list.
    void answerShapes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QStringList>("shape");

        // Every order, in either list and in the detail answer, has exactly these keys.
        const QStringList order = {
            u"tracking_number:s"_s, u"so_number:s"_s, u"live_status:s"_s, u"delivery_driver_name:s"_s, u"status_name:s"_s,
            u"client_id:s"_s, u"client_name:s"_s, u"business_type:s"_s, u"order_type:s"_s, u"delivery_scheduledate:s"_s,
            u"delivery_lat:s"_s, u"delivery_lng:s"_s, u"delivery_address_line:s"_s, u"status_code:s"_s,
            u"delivery_isscheduled:b"_s, u"delivery_timeslot:s"_s, u"live_status_code:s"_s, u"is_schedulable:b"_s,
        };
        // The shape of a history entry, also used for the latest transit and live status.
        const QStringList entry = {u"created_at:s"_s, u"status_code:s"_s, u"status_name:s"_s, u"comments:a"_s};
        // The default query: SO-50001 at the opera house.
        const QString offered = slotQuery();
        const QByteArray signIn = R"({"username":"demo@zuvel.test","password":"Demo@1234"})";
        const QByteArray device = R"({"device_os":"linux 12","device_language":"en","device_region":"OM","device_memory":"1000","phone_model":"x86_64","device_model":"Apple"})";
        const QByteArray settings = R"({"data":{"sound":true,"notfication":true}})";

        auto row = [](const char *tag, const char *method, const QString &path, const QByteArray &body, bool signedIn,
                      const QString &part, const QStringList &shape) {
            QTest::newRow(tag) << QByteArray(method) << path << body << signedIn << part << shape;
        };
        // An empty part means the data object itself.
        row("sign-in", "POST", u"login/"_s, signIn, false, {}, {u"token:s"_s, u"access_token:s"_s, u"id_token:s"_s, u"refresh_token:s"_s});
        row("in-progress-list", "GET", u"orders/inprogress/"_s, {}, true, {}, {u"orders:a"_s});
        // A path such as "orders/0" picks the first order of the list.
        row("in-progress-order", "GET", u"orders/inprogress/"_s, {}, true, u"orders/0"_s, order);
        // The third in-progress order of the seed is the scheduled one, so the scheduled form has
        // the same keys.
        row("scheduled-order", "GET", u"orders/inprogress/"_s, {}, true, u"orders/2"_s, order);
        row("completed-order", "GET", u"orders/completed/"_s, {}, true, u"orders/0"_s, order);
        // The detail answer wraps the order in "order".
        row("order-detail", "GET", u"order/?sonumber=SO-50003"_s, {}, true, {}, {u"order:o"_s});
        row("order-detail-order", "GET", u"order/?sonumber=SO-50003"_s, {}, true, u"order"_s, order);
        row("geofence", "GET", u"geofence/?latitude=23.6144&longitude=58.471&country_code=OM"_s, {}, true, {}, {u"name:s"_s, u"code:s"_s, u"id:s"_s});
        row("time-slots", "GET", offered, {}, true, {}, {u"timeslots:a"_s});
        row("time-slot-day", "GET", offered, {}, true, u"timeslots/0"_s, {u"date:s"_s, u"day:s"_s, u"slots:a"_s});
        row("time-slot", "GET", offered, {}, true, u"timeslots/0/slots/0"_s, {u"timeslot:s"_s, u"timeslot_id:s"_s, u"resource_ids:a"_s});
        row("tracking", "GET", u"track/ZV10000003/status/"_s, {}, true, {}, {u"trans_status:o"_s, u"live_status:o"_s});
        row("tracking-transit", "GET", u"track/ZV10000003/status/"_s, {}, true, u"trans_status"_s, {u"history:a"_s, u"latest:o"_s});
        row("tracking-transit-entry", "GET", u"track/ZV10000003/status/"_s, {}, true, u"trans_status/history/0"_s, entry);
        row("tracking-transit-latest", "GET", u"track/ZV10000003/status/"_s, {}, true, u"trans_status/latest"_s, entry);
        row("tracking-live", "GET", u"track/ZV10000003/status/"_s, {}, true, u"live_status"_s, {u"history:a"_s, u"latest:o"_s});
        row("tracking-live-latest", "GET", u"track/ZV10000003/status/"_s, {}, true, u"live_status/latest"_s, entry);
        row("profile", "GET", u"profile/"_s, {}, true, {},
            {u"first_name:s"_s, u"last_name:s"_s, u"email:s"_s, u"is_email_verified:b"_s, u"mobile:o"_s, u"is_mobile_verified:b"_s, u"mobile_config:o"_s});
        row("profile-mobile", "GET", u"profile/"_s, {}, true, u"mobile"_s, {u"country_code:s"_s, u"national_number:s"_s});
        row("profile-settings", "GET", u"profile/"_s, {}, true, u"mobile_config"_s, {u"sound:b"_s, u"notfication:b"_s});
        row("save-settings", "POST", u"profile/"_s, settings, true, {}, {u"message:s"_s, u"sound:b"_s, u"notfication:b"_s});
        // An unknown e-mail gets the same answer, with a message.
        row("reset-request", "POST", u"password/reset/"_s, R"({"email":"nobody@zuvel.test"})", false, {}, {u"message:s"_s});
        row("reset-code-request", "POST", u"password/otp/"_s, R"({"email":"nobody@zuvel.test"})", false, {}, {u"message:s"_s});
        // No token is needed to check for updates.
        row("app-update", "GET", u"appupdate/?country_code=OM&app_version=1.0.0"_s, {}, false, {}, {u"update:o"_s});
        row("app-update-record", "GET", u"appupdate/?country_code=OM&app_version=1.0.0"_s, {}, false, u"update"_s,
            {u"app_version:s"_s, u"update_msg_url:s"_s, u"update_msg:s"_s, u"update_type:n"_s, u"update_flag:n"_s});
        // Registering a device gives back its id as text.
        row("device", "POST", u"device/"_s, device, false, {}, {u"device_id:s"_s});
        row("device-token", "POST", u"devicetoken/"_s, R"({"device_token":"0AFF00"})", true, {}, {u"message:s"_s});
        row("countries", "GET", u"countries/"_s, {}, false, {}, {u"count:n"_s, u"results:a"_s});
        row("country", "GET", u"countries/"_s, {}, false, u"results/0"_s,
            {u"currency_code:s"_s, u"name:s"_s, u"call_code:s"_s, u"currency_name:s"_s, u"code:s"_s, u"is_serviceable:b"_s});
    }

    void answerShapes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(QString, part);
        QFETCH(QStringList, shape);

        // Signed-in rows use the shared demo token.
        const Answer answer = call(method, path, body, signedIn ? bearer(m_demoToken) : QByteArray());
        QCOMPARE(answer.status, 200);
        // A successful answer has status "success" beside its data.
        QCOMPARE(answer.json.object().value(u"status").toString(), u"success"_s);
        // partOf follows the path of keys and list indexes; "timeslots/0/slots/0" reaches the
        // first slot of the first day.
        const QJsonValue value = partOf(answer.data(), part);
        QVERIFY2(value.isObject(), qPrintable(part));
        // Sorting the expected list lets rows name keys in any order; shapeOf's result is compared
        // to the sorted list.
        shape.sort();
        QCOMPARE(shapeOf(value.toObject()), shape);
    }

    void staticPages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("about") << QStringLiteral("about.html");
        // The support page's file name starts with en_.
        QTest::newRow("support") << QStringLiteral("en_support.html");
        QTest::newRow("privacy") << QStringLiteral("privacy.html");
        QTest::newRow("privacy-policy") << QStringLiteral("privacy_policy.html");
        QTest::newRow("terms") << QStringLiteral("terms.html");
    }

    void staticPages()
    {
        QFETCH(QString, page);
        // Static pages live under static/ and need no token.
        const Answer answer = call("GET", QStringLiteral("static/") + page);
        QCOMPARE(answer.status, 200);
        // Pages are served as HTML.
        QVERIFY(answer.contentType.startsWith("text/html"));
        QVERIFY(answer.body.contains("<html"));
    }

    void supportEndpointsWithoutToken()
    {
        // Device registration needs no token.
        Answer answer = call("POST", QStringLiteral("device/"), R"({"device_os":"linux 12","device_language":"en","device_region":"OM","device_memory":"1000","phone_model":"x86_64","device_model":"Apple"})");
        QCOMPARE(answer.status, 200);
        QVERIFY(!answer.data().value(u"device_id").toString().isEmpty());

        answer = call("GET", QStringLiteral("countries/"));
        QCOMPARE(answer.status, 200);
        const QJsonArray results = answer.data().value(u"results").toArray();
        // count equals the number of results.
        QCOMPARE(answer.data().value(u"count").toInt(), results.size());
        bool served = false;
        bool notServed = false;
        for (const QJsonValue &country : results) {
            served = served || country.toObject().value(u"is_serviceable").toBool();
            // toBool(true) keeps a country with no is_serviceable key from counting as not served.
            notServed = notServed || !country.toObject().value(u"is_serviceable").toBool(true);
        }
        // The list has to hold both kinds of country.
        QVERIFY(served && notServed);

        answer = call("GET", QStringLiteral("appupdate/?country_code=OM&app_version=1.0.0"));
        // Without --update-flag the flag is 1.
        QCOMPARE(answer.data().value(u"update").toObject().value(u"update_flag").toInt(), 1);
    }

    void updateFlagFromCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("message");
        // The expected message is empty when the row sets none; then only a non-empty message is
        // required.
        QTest::newRow("mandatory") << QStringList{QStringLiteral("--update-flag"), QStringLiteral("2")} << 2 << QString();
        QTest::newRow("maintenance-with-message") << QStringList{QStringLiteral("--update-flag"), QStringLiteral("4"), QStringLiteral("--update-message"), QStringLiteral("Back at six")} << 4 << QStringLiteral("Back at six");
    }

    void updateFlagFromCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, flag);
        QFETCH(QString, message);
        DevServerProcess server(arguments);
        QVERIFY(server.waitUntilListening());
        // Empty country code and app version still get an answer.
        const Answer answer = send(m_network, "GET", server.url(QStringLiteral("appupdate/?country_code=&app_version=")));
        const QJsonObject update = answer.data().value(u"update").toObject();
        QCOMPARE(update.value(u"update_flag").toInt(), flag);
        // A message is always present.
        QVERIFY(!update.value(u"update_msg").toString().isEmpty());
        // Compared only when the row set one.
        if (!message.isEmpty())
            QCOMPARE(update.value(u"update_msg").toString(), message);
    }

    void refusesBadOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Each row gives an option a value the server refuses.
        QTest::newRow("flag-out-of-range") << QStringList{QStringLiteral("--update-flag"), QStringLiteral("5")};
        QTest::newRow("ttl-not-number") << QStringList{QStringLiteral("--access-ttl"), QStringLiteral("soon")};
        QTest::newRow("missing-seed") << QStringList{QStringLiteral("--data"), QStringLiteral("/nonexistent/seed.json")};
        QTest::newRow("no-hashing-rounds") << QStringList{u"--password-rounds"_s, u"0"_s};
        QTest::newRow("request-timeout-not-number") << QStringList{u"--request-timeout"_s, u"soon"_s};
        QTest::newRow("idle-timeout-zero") << QStringList{u"--idle-timeout"_s, u"0"_s};
        QTest::newRow("no-connections") << QStringList{u"--max-connections"_s, u"0"_s};
    }

    void refusesBadOptions()
    {
        QFETCH(QStringList, arguments);
        DevServerProcess server(arguments);
        // The server never listens with such an option.
        QVERIFY(!server.waitUntilListening());
        server.process().waitForFinished(5000);
        // It exits on its own rather than crashing.
        QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
        // Exit code 2 marks a refused command line.
        QCOMPARE(server.process().exitCode(), 2);
    }

    // A phone number comes back in the profile under the dial code it was
    // sent with: every code of the app's country picker is known, the longest
    // that fits wins, and parts the client gave are kept.
    void phoneComesBackAsTyped_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("dialCode");
        QTest::addColumn<QString>("nationalNumber");
        // Every code of the app's country picker is recognised, including ones that share leading
        // digits with another.
        QTest::newRow("afghanistan") << u"+93701234567"_s << u"93"_s << u"701234567"_s;
        QTest::newRow("kazakhstan-shares-7") << u"+77012345678"_s << u"7"_s << u"7012345678"_s;
        // 1264 is the longest code that fits and leaves seven digits, so it wins over 1.
        QTest::newRow("anguilla-within-1") << u"+12644971234"_s << u"1264"_s << u"4971234"_s;
        QTest::newRow("oman") << u"+96891234567"_s << u"968"_s << u"91234567"_s;
        QTest::newRow("united-kingdom") << u"+447911123456"_s << u"44"_s << u"7911123456"_s;
        QTest::newRow("united-states") << u"+12025550123"_s << u"1"_s << u"2025550123"_s;
        // Under +1264 only four digits would remain, fewer than the app lets anyone type.
        QTest::newRow("1-then-seven-digits-not-anguilla") << u"+12641234"_s << u"1"_s << u"2641234"_s;
        // Without a plus, the digits are split all the same.
        QTest::newRow("without-plus") << u"96891234567"_s << u"968"_s << u"91234567"_s;
        // Parts the client separated are kept: "+1 264 4971234" stays under dial code 1, and the
        // rest loses its spaces.
        QTest::newRow("parts-given-kept") << u"+1 264 4971234"_s << u"1"_s << u"2644971234"_s;
        QTest::newRow("parts-given-in-groups") << u"+44 7911 123456"_s << u"44"_s << u"7911123456"_s;
    }

    void phoneComesBackAsTyped()
    {
        QFETCH(QString, phone);
        QFETCH(QString, dialCode);
        QFETCH(QString, nationalNumber);
        // A fresh server for each row, because every row signs up the same e-mail.
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        // Returns the profile's "mobile" object, or an empty one if a step failed.
        const QJsonObject mobile = signUpAndReadPhone(server, u"noor@zuvel.test"_s, phone);
        QCOMPARE(mobile.value(u"country_code").toString(), dialCode);
        QCOMPARE(mobile.value(u"national_number").toString(), nationalNumber);
    }

    // Every dial code the app's country picker offers, joined with a typed
    // number as the sign-up screen sends it, comes back as picked and typed.
    void everyDialCodeOfThePickerComesBack()
    {
        // COUNTRY_LIST_FILE is the path of the app's country list, set at build time.
        QFile file(QStringLiteral(COUNTRY_LIST_FILE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList picked;
        // Dial codes in the file include the plus sign.
        for (const QJsonValue &country : QJsonDocument::fromJson(file.readAll()).object().value(u"countryList").toArray()) {
            const QString dialCode = country.toObject().value(u"dial_code").toString();
            // Several countries share a dial code; each code is tried once.
            if (!picked.contains(dialCode))
                picked.append(dialCode);
        }
        // A sanity check that the file was read in full.
        QVERIFY(picked.size() > 200);

        // One server for the whole loop, with one e-mail per dial code.
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        // Eight typed digits follow every code.
        const QString typed = u"70123456"_s;
        QStringList wrong;
        for (const QString &dialCode : std::as_const(picked)) {
            const QString email = u"dial%1@zuvel.test"_s.arg(QString(dialCode).remove(u'+'));
            const QJsonObject mobile = signUpAndReadPhone(server, email, dialCode + typed);
            // Rebuilt as the profile screen shows it; for +968 this is "(+968) 70123456".
            const QString shown = u"(+%1) %2"_s.arg(mobile.value(u"country_code").toString(), mobile.value(u"national_number").toString());
            // The expected text uses the dial code as the file writes it, plus sign included, and
            // the typed digits.
            if (shown != u"(%1) %2"_s.arg(dialCode, typed))
                wrong.append(dialCode + u" -> "_s + shown);
        }
        // Every mismatch is listed at once.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u", "_s)));
    }

    void profileSettingsAndPasswordChange()
    {
        // A server of its own, since the settings and the password change.
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        const QString token = signIn(server, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword));
        Answer answer = send(m_network, "GET", server.url(QStringLiteral("profile/")), {}, bearer(token));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.data().value(u"email").toString(), QString::fromLatin1(DemoEmail));
        // The demo account's phone is under 968.
        QCOMPARE(answer.data().value(u"mobile").toObject().value(u"country_code").toString(), QStringLiteral("968"));
        QCOMPARE(answer.data().value(u"mobile_config").toObject().value(u"notfication").toBool(), true);

        // Saving sends both settings inside "data".
        answer = send(m_network, "POST", server.url(QStringLiteral("profile/")), R"({"data":{"sound":false,"notfication":false}})", bearer(token));
        QCOMPARE(answer.status, 200);
        answer = send(m_network, "GET", server.url(QStringLiteral("profile/")), {}, bearer(token));
        QCOMPARE(answer.data().value(u"mobile_config").toObject().value(u"sound").toBool(true), false);
        QCOMPARE(answer.data().value(u"mobile_config").toObject().value(u"notfication").toBool(true), false);

        // Changing the password needs the current one.
        answer = send(m_network, "POST", server.url(QStringLiteral("profile/password/")), R"({"current_password":"Demo@1234","new_password":"Newer@5678"})", bearer(token));
        QCOMPARE(answer.status, 200);
        // The old password no longer signs in.
        QVERIFY(signIn(server, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword)).isEmpty());
        QVERIFY(!signIn(server, QString::fromLatin1(DemoEmail), QStringLiteral("Newer@5678")).isEmpty());
    }

    // Whether the e-mail is verified is the account's own: the seed's pending
    // receiver has verified neither, and her phone only by its code.
    void profileSaysWhetherTheEmailIsVerified_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("needsCode");
        QTest::addColumn<bool>("emailVerified");
        // The demo account is verified and needs no code.
        QTest::newRow("demo-verified") << QString::fromLatin1(DemoEmail) << false << true;
        QTest::newRow("pending-email-unverified") << QStringLiteral("pending@zuvel.test") << true << false;
    }

    void profileSaysWhetherTheEmailIsVerified()
    {
        QFETCH(QString, email);
        QFETCH(bool, needsCode);
        QFETCH(bool, emailVerified);
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        // The pending account is refused first, then asks for a code and verifies it.
        if (needsCode) {
            // The refused sign-in uses the same password as every seeded account.
            QVERIFY(signIn(server, email, QString::fromLatin1(DemoPassword)).isEmpty());
            QCOMPARE(send(m_network, "GET", server.url(u"register/otp/?email="_s + QString::fromLatin1(QUrl::toPercentEncoding(email)))).status, 200);
            const QString code = server.waitForCode(u"sign-up"_s, email);
            QVERIFY(!code.isEmpty());
            QCOMPARE(send(m_network, "POST", server.url(u"register/otp/"_s), json({{u"email"_s, email}, {u"otp"_s, code}})).status, 200);
        }
        // After verification the sign-in succeeds.
        const QString token = signIn(server, email, QString::fromLatin1(DemoPassword));
        QVERIFY(!token.isEmpty());
        const Answer answer = send(m_network, "GET", server.url(u"profile/"_s), {}, bearer(token));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.data().value(u"is_email_verified"), QJsonValue(emailVerified));
        // Phone verification follows from the code, so both accounts end up verified.
        QCOMPARE(answer.data().value(u"is_mobile_verified"), QJsonValue(true));
    }

    // Once it listens, the console says how to sign in: each account of the
    // seed with the password it takes and its state, and where codes appear.
    void consoleTellsHowToSignIn()
    {
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        // The console output arrives some time after listening begins.
        QTRY_VERIFY(server.output().contains(u"one-time codes"_s));
        const QString output = server.output();
        // The line that names the one password all the seeded accounts take.
        const QRegularExpressionMatch password = QRegularExpression(u"^demo accounts \\(password (\\S+)\\):$"_s, QRegularExpression::MultilineOption).match(output);
        QVERIFY2(password.hasMatch(), qPrintable(output));
        QHash<QString, QString> states;
        // Account lines: two spaces, an e-mail, spaces, then the state.
        auto lines = QRegularExpression(u"^  (\\S+@\\S+) +(.+)$"_s, QRegularExpression::MultilineOption).globalMatch(output);
        while (lines.hasNext()) {
            const QRegularExpressionMatch line = lines.next();
            states.insert(line.captured(1), line.captured(2));
        }
        // The seed has exactly two accounts.
        QCOMPARE(states.size(), 2);
        // The demo account's state line begins "verified; 7 orders".
        QVERIFY2(states.value(QString::fromLatin1(DemoEmail)).startsWith(u"verified; 7 orders"_s), qPrintable(output));
        QVERIFY2(states.value(u"pending@zuvel.test"_s).contains(u"phone not verified"_s), qPrintable(output));
        QVERIFY2(states.value(u"pending@zuvel.test"_s).contains(u"e-mail not verified"_s), qPrintable(output));

        // The printed password is the one the accounts take.
        for (auto it = states.cbegin(); it != states.cend(); ++it) {
            // Each account is signed in with the printed password.
            const Answer answer = send(m_network, "POST", server.url(u"login/"_s),
                                       json({{u"username"_s, it.key()}, {u"password"_s, password.captured(1)}}));
            // An account whose phone is unverified answers 4001 even with the right password.
            if (it.value().contains(u"phone not verified"_s))
                QCOMPARE(answer.code(), u"4001"_s);
            else
                QCOMPARE(answer.status, 200);
        }

        // Codes come as the console said they would.
        const QRegularExpressionMatch example = QRegularExpression(u"they appear here, as \"\\[code\\] sign-up code for <e-mail>: \\d{6}\"$"_s,
                                                                   QRegularExpression::MultilineOption).match(output);
        // The console shows how a printed code looks: six digits.
        QVERIFY2(example.hasMatch(), qPrintable(output));
        // Asking for a code prints it in that form.
        QCOMPARE(send(m_network, "GET", server.url(u"register/otp/?email=pending%40zuvel.test"_s)).status, 200);
        QVERIFY(!server.waitForCode(u"sign-up"_s, u"pending@zuvel.test"_s).isEmpty());
    }

    // Started where the environment names no runtime folder (a container,
    // a service), it says nothing of it: its words are its own alone.
    void startsWithoutARuntimeFolderQuietly()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without XDG_RUNTIME_DIR in the environment, the server must print nothing to its error
        // output.
        environment.remove(u"XDG_RUNTIME_DIR"_s);
        // An empty argument list and the changed environment.
        DevServerProcess server({}, DevServerProcess::Hashing::Fast, 0, environment);
        QVERIFY(server.waitUntilListening());
        QTRY_VERIFY(server.output().contains(u"one-time codes"_s));
        // A map tile is served under these conditions as well.
        QCOMPARE(send(m_network, "GET", server.url(u"tiles/12/2712/1771.png"_s)).status, 200);
        // Stopped and waited for, so all of its error output is in before it is checked.
        server.process().terminate();
        QVERIFY(server.process().waitForFinished(10000));
        // Any text in the error output is printed on failure.
        QVERIFY2(server.errors().isEmpty(), qPrintable(server.errors()));
    }

    void passwordResetWithPrintedCode()
    {
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        QString refreshToken;
        // The tokens from before the reset, checked afterwards for having ended.
        const QString oldToken = signIn(server, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword), &refreshToken);

        // Unknown e-mails get the same answer, and no code.
        Answer answer = send(m_network, "POST", server.url(QStringLiteral("password/reset/")), R"({"email":"nobody@zuvel.test"})");
        // An unknown e-mail gets 200 like a known one, so the answer does not reveal which e-mails
        // exist.
        QCOMPARE(answer.status, 200);
        answer = send(m_network, "POST", server.url(QStringLiteral("password/reset/")), R"({"email":"demo@zuvel.test"})");
        QCOMPARE(answer.status, 200);
        QVERIFY(!answer.data().value(u"message").toString().isEmpty());
        const QString code = server.waitForCode(QStringLiteral("password reset"), QString::fromLatin1(DemoEmail));
        // No code is printed for an unknown e-mail.
        QVERIFY(!server.output().contains(QStringLiteral("code for nobody@zuvel.test")));

        // A weak password is refused before the code is used up.
        answer = send(m_network, "POST", server.url(QStringLiteral("password/")), json({{QStringLiteral("password"), QStringLiteral("weak")}, {QStringLiteral("code"), code}, {QStringLiteral("email"), QString::fromLatin1(DemoEmail)}}));
        QCOMPARE(answer.code(), QStringLiteral("4006"));
        // The same code, now with a strong password, succeeds.
        answer = send(m_network, "POST", server.url(QStringLiteral("password/")), json({{QStringLiteral("password"), QStringLiteral("Reset@2468")}, {QStringLiteral("code"), code}, {QStringLiteral("email"), QString::fromLatin1(DemoEmail)}}));
        QCOMPARE(answer.status, 200);

        // The code is used up, old sessions end, the new password works.
        answer = send(m_network, "POST", server.url(QStringLiteral("password/")), json({{QStringLiteral("password"), QStringLiteral("Again@2468")}, {QStringLiteral("code"), code}, {QStringLiteral("email"), QString::fromLatin1(DemoEmail)}}));
        // A used code is refused with 4003.
        QCOMPARE(answer.code(), QStringLiteral("4003"));
        // The reset ends the old access token's session: 1005.
        QCOMPARE(send(m_network, "GET", server.url(QStringLiteral("profile/")), {}, bearer(oldToken)).code(), QStringLiteral("1005"));
        // The old refresh token is refused with 1006.
        QCOMPARE(send(m_network, "POST", server.url(QStringLiteral("login/refresh/")), json({{QStringLiteral("refresh_token"), refreshToken}})).code(), QStringLiteral("1006"));
        QVERIFY(!signIn(server, QString::fromLatin1(DemoEmail), QStringLiteral("Reset@2468")).isEmpty());
    }

    void wrongCodesRunOut()
    {
        DevServerProcess server;
        QVERIFY(server.waitUntilListening());
        QCOMPARE(send(m_network, "GET", server.url(QStringLiteral("register/otp/?email=pending%40zuvel.test"))).status, 200);
        const QString code = server.waitForCode(QStringLiteral("sign-up"), QStringLiteral("pending@zuvel.test"));
        // A wrong guess that is certain to differ from the real code.
        const QString wrong = code == u"111111" ? QStringLiteral("222222") : QStringLiteral("111111");
        // Each of the five wrong guesses gets 4003.
        for (int attempt = 0; attempt < 5; ++attempt)
            QCOMPARE(send(m_network, "POST", server.url(QStringLiteral("register/otp/")), json({{QStringLiteral("email"), QStringLiteral("pending@zuvel.test")}, {QStringLiteral("otp"), wrong}})).code(), QStringLiteral("4003"));
        // After five wrong guesses even the right code is refused; a new one must be asked for.
        QCOMPARE(send(m_network, "POST", server.url(QStringLiteral("register/otp/")), json({{QStringLiteral("email"), QStringLiteral("pending@zuvel.test")}, {QStringLiteral("otp"), code}})).code(), QStringLiteral("4003"));
    }
};

QTEST_GUILESS_MAIN(tst_DevServer)
#include "tst_DevServer.moc"
