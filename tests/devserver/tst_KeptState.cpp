// The development server keeps what its clients change from one run to the
// next, in a state file: a restart goes on where the last run stopped, as a
// real server would; --fresh starts from the seed again; a file it cannot
// read is told, set aside and replaced. Started as scripts/run starts it,
// told to end as scripts/run ends it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <memory>

#include <sys/stat.h>

#include "DevServerCalls.h"
#include "DevServerProcess.h"

using namespace Qt::StringLiterals;

namespace {

// The demo account's password after changeEverything; verifyGoesOn expects it to sign in, and
// expects the old demo password to be refused with code 4002.
const QString NewPassword = u"Newer@5678"_s;

// Walks the "orders" array of a list answer and returns the first order whose tracking_number
// matches. With no match it returns an empty object, so a caller reading a field of it gets an
// empty string and the comparison fails there, while freshStartsFromTheSeed tests isEmpty
// directly.
QJsonObject findOrder(const Answer &list, const QString &trackingNumber)
{
    for (const QJsonValue &order : list.data().value(u"orders").toArray()) {
        if (order.toObject().value(u"tracking_number").toString() == trackingNumber)
            return order.toObject();
    }
    return {};
}

// What a run left: the tokens of its sessions and what it changed.
struct LastRun
{
    // Set by changeEverything from the sign-in answer; after a restart it must still be accepted,
    // and after --fresh it must be refused with code 1005.
    QString access;
    // Refresh token of the same session; verifyGoesOn expects it to yield a new pair, and --fresh
    // must refuse it with code 1006.
    QString refresh;
    // Date of the first day the timeslot call offered; verifyGoesOn compares it with the kept
    // order's delivery_scheduledate.
    QString scheduledDate;
    // The sign-up email and password are fixed here so that the sign-up and every later sign-in
    // use the same pair.
    QString newcomerEmail = u"noor.kept@zuvel.test"_s;
    QString newcomerPassword = u"Kept@2468x"_s;
};

// Returns an empty array when the file cannot be opened, so QTRY_VERIFY can poll a file that does
// not exist yet and simply retry.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test starts one or more development servers on the same state file in one temporary folder,
// and checks what a later server sees after an earlier one ended, was killed, or left a bad file.
class tst_KeptState : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests; init empties it before each one, so no test reads a state file an
    // earlier test left.
    QTemporaryDir m_folder;
    QNetworkAccessManager m_network;

    [[nodiscard]] QString statePath() const { return m_folder.filePath(u"state.json"_s); }

    // Always passes --state with this folder's file, then any extra arguments. If the server never
    // listens it only warns with its console output and still returns it, so the test's own checks
    // report the failure.
    std::unique_ptr<DevServerProcess> start(const QStringList &extra = {}, const QProcessEnvironment &environment = {})
    {
        auto server = std::make_unique<DevServerProcess>(QStringList{u"--state"_s, statePath()} + extra, DevServerProcess::Hashing::Fast, 0,
                                                         environment);
        if (!server->waitUntilListening())
            qWarning("the server did not start: %s%s", qPrintable(server->output()), qPrintable(server->errors()));
        return server;
    }

    // Ends it as scripts/run does, with SIGTERM, and waits for it.
    static bool stop(std::unique_ptr<DevServerProcess> &server)
    {
        // On Unix terminate() sends SIGTERM, which is how scripts/run ends the server; the wait is
        // capped at ten seconds.
        server->process().terminate();
        const bool ended = server->process().waitForFinished(10000);
        // The stop counts as clean only if the server ended by itself with exit code 0, so a
        // crash, a timeout or a nonzero code makes the caller's QVERIFY fail.
        const bool clean = ended && server->process().exitStatus() == QProcess::NormalExit && server->process().exitCode() == 0;
        // The wrapper is released in every case, so the next start is not refused because the file
        // is in use, as aSecondServerOnTheSameFileDoesNotStart shows happens.
        server.reset();
        return clean;
    }

    // An empty token sends no Authorization header, which the sign-up, code and refresh calls rely
    // on.
    Answer call(DevServerProcess &server, const QByteArray &method, const QString &path, const QByteArray &body = {}, const QString &token = {})
    {
        return send(m_network, method, server.url(path), body, token.isEmpty() ? QByteArray() : bearer(token));
    }

    Answer signIn(DevServerProcess &server, const QString &email, const QString &password)
    {
        return call(server, "POST", u"login/"_s, json({{u"username"_s, email}, {u"password"_s, password}}));
    }

    // Signs in, schedules ZV10000001 at the opera house, cancels ZV10000002,
    // turns the sound off, changes the password, and signs a newcomer up
    // and verifies her phone: a change of every kind the server keeps.
    void changeEverything(DevServerProcess &server, LastRun &run)
    {
        // A failing QCOMPARE or QVERIFY inside this helper returns only from the helper, which is
        // why callers check QTest::currentTestFailed before going on.
        const Answer signedIn = signIn(server, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword));
        QCOMPARE(signedIn.status, 200);
        run.access = signedIn.data().value(u"access_token").toString();
        run.refresh = signedIn.data().value(u"refresh_token").toString();

        QUrlQuery query;
        // Each value is percent-encoded first and the query is then written FullyEncoded; the
        // client name contains spaces.
        for (const auto &[key, value] : {std::pair{u"business_type"_s, u"ecommerce"_s}, {u"client_id"_s, u"C-101"_s},
                                         {u"client_name"_s, u"Bayt Al Kutub Books"_s}, {u"so_number"_s, u"SO-50001"_s},
                                         {u"lat"_s, u"23.6144"_s}, {u"lng"_s, u"58.471"_s}, {u"geofence_code"_s, u"MCT-02"_s}})
            query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        const QJsonArray days = call(server, "GET", u"timeslot/?"_s + query.toString(QUrl::FullyEncoded), {}, run.access)
                                    .data().value(u"timeslots").toArray();
        QVERIFY(!days.isEmpty());
        // Takes the first slot of the first day offered; its timeslot_id and resource_ids are
        // passed to the schedule call as they came.
        const QJsonObject day = days.at(0).toObject();
        const QJsonObject slot = day.value(u"slots").toArray().at(0).toObject();
        run.scheduledDate = day.value(u"date").toString();
        Answer answer = call(server, "POST", u"schedule/"_s, json({
            {u"tracking_number"_s, u"ZV10000001"_s}, {u"transit_type"_s, u"delivery"_s}, {u"client_id"_s, u"C-101"_s},
            {u"address_line"_s, u"Royal Opera House Muscat"_s}, {u"address_lat"_s, u"23.6144"_s}, {u"address_lng"_s, u"58.471"_s},
            {u"address_geofence_code"_s, u"MCT-02"_s}, {u"time_slot_id"_s, slot.value(u"timeslot_id")},
            {u"resource_ids"_s, slot.value(u"resource_ids")}, {u"scheduled_date"_s, run.scheduledDate},
            {u"comments"_s, u"Ring twice"_s}, {u"so_number"_s, u"SO-50001"_s}}), run.access);
        QCOMPARE(answer.status, 200);
        answer = call(server, "POST", u"cancel/ZV10000002/"_s, json({{u"comments"_s, u"Bought it in a shop"_s}}), run.access);
        QCOMPARE(answer.status, 200);
        // A raw JSON body, with the key spelled as it stands; only the sound flag is checked
        // later.
        answer = call(server, "POST", u"profile/"_s, R"({"data":{"sound":false,"notfication":true}})", run.access);
        QCOMPARE(answer.status, 200);
        // The access token is used after the password change here, and the same session's tokens
        // are expected to work after the restart, so changing the password does not end this
        // session.
        answer = call(server, "POST", u"profile/password/"_s,
                      json({{u"current_password"_s, QString::fromLatin1(DemoPassword)}, {u"new_password"_s, NewPassword}}), run.access);
        QCOMPARE(answer.status, 200);

        // Sign-up is sent without a token; the account can sign in only after its one-time code is
        // confirmed below.
        answer = call(server, "POST", u"user/"_s, json({
            {u"first_name"_s, u"Noor"_s}, {u"last_name"_s, u"Harthy"_s}, {u"email"_s, run.newcomerEmail},
            {u"phone_number"_s, u"+96899887766"_s}, {u"country_code"_s, u"OM"_s}, {u"password"_s, run.newcomerPassword},
            {u"device_info"_s, QJsonObject()}}));
        QCOMPARE(answer.status, 200);
        // Waits for the sign-up code the server reports for this email; an empty result means none
        // came.
        const QString code = server.waitForCode(u"sign-up"_s, run.newcomerEmail);
        QVERIFY(!code.isEmpty());
        QCOMPARE(call(server, "POST", u"register/otp/"_s, json({{u"email"_s, run.newcomerEmail}, {u"otp"_s, code}})).status, 200);
    }

    // Everything changeEverything did is there on this server.
    void verifyGoesOn(DevServerProcess &server, const LastRun &run)
    {
        Answer answer = call(server, "GET", u"profile/"_s, {}, run.access);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.data().value(u"mobile_config").toObject().value(u"sound"), QJsonValue(false));

        answer = call(server, "GET", u"orders/inprogress/"_s, {}, run.access);
        const QJsonObject scheduled = findOrder(answer, u"ZV10000001"_s);
        QCOMPARE(scheduled.value(u"delivery_scheduledate").toString(), run.scheduledDate);
        QCOMPARE(scheduled.value(u"delivery_address_line").toString(), u"Royal Opera House Muscat"_s);
        answer = call(server, "GET", u"orders/completed/"_s, {}, run.access);
        // A cancelled order is expected among the completed ones with live status CXL, and its
        // comment in the tracking status below.
        QCOMPARE(findOrder(answer, u"ZV10000002"_s).value(u"live_status_code").toString(), u"CXL"_s);
        answer = call(server, "GET", u"track/ZV10000002/status/"_s, {}, run.access);
        QVERIFY(answer.data().value(u"live_status").toObject().value(u"latest").toObject().value(u"comments").toArray()
                    .at(0).toString().contains(u"Bought it in a shop"_s));

        // The session goes on: its refresh token gives a new pair.
        answer = call(server, "POST", u"login/refresh/"_s, json({{u"refresh_token"_s, run.refresh}}));
        QCOMPARE(answer.status, 200);
        QVERIFY(!answer.data().value(u"access_token").toString().isEmpty());

        // The old password must be refused with code 4002 and the new one accepted, which shows
        // the password change was kept.
        QCOMPARE(signIn(server, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword)).code(), u"4002"_s);
        QCOMPARE(signIn(server, QString::fromLatin1(DemoEmail), NewPassword).status, 200);
        const Answer newcomer = signIn(server, run.newcomerEmail, run.newcomerPassword);
        QCOMPARE(newcomer.status, 200);
        // The newcomer's own token is used, and the newcomer is expected to have orders in
        // progress.
        answer = call(server, "GET", u"orders/inprogress/"_s, {}, newcomer.data().value(u"access_token").toString());
        QVERIFY(!answer.data().value(u"orders").toArray().isEmpty());
    }

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // Removes every file, hidden ones included, before each test function and each data row, so
    // every test starts without a state file.
    void init()
    {
        for (const QString &name : QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden))
            QVERIFY(QFile::remove(m_folder.filePath(name)));
    }

    void aRestartGoesOnWhereTheLastRunStopped()
    {
        LastRun run;
        auto first = start();
        // With no file present, the first run announces that it starts from the seed and names the
        // file it keeps state in.
        QVERIFY(first->output().contains(u"start from the seed data, and are kept in "_s + statePath()));
        changeEverything(*first, run);
        if (QTest::currentTestFailed())
            return;
        // A clean SIGTERM stop is required before the second start, so that what is checked next
        // is what the server saved on the way out.
        QVERIFY(stop(first));

        auto second = start();
        QVERIFY2(second->output().contains(u"go on from "_s + statePath()), qPrintable(second->output()));
        verifyGoesOn(*second, run);
        // The console's word on the demo password is its state now.
        QTRY_VERIFY(second->output().contains(u"one-time codes"_s));
        QVERIFY2(second->output().contains(u"password changed"_s), qPrintable(second->output()));

        // Its sessions and password hashes are for this user alone.
        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(statePath()).constData(), &status), 0);
        // Masking with 0777 keeps only the permission bits; 0600 means only the owner can read or
        // write the file.
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
    }

    // Killed without a chance to save (SIGKILL, a crash): what was answered
    // a moment before is in the file all the same.
    void anAnsweredChangeIsKeptWithoutAnEnd()
    {
        auto first = start();
        const Answer signedIn = signIn(*first, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword));
        const QString token = signedIn.data().value(u"access_token").toString();
        QCOMPARE(call(*first, "POST", u"cancel/ZV10000002/"_s, json({{u"comments"_s, u"Away"_s}}), token).status, 200);
        // Polls until the file holds both the new token and the CXL status, so the kill comes only
        // after the answered changes have reached the file.
        QTRY_VERIFY(fileBytes(statePath()).contains(token.toUtf8()) && fileBytes(statePath()).contains("\"CXL\""));
        // On Unix kill() sends SIGKILL, so the server gets no chance to save.
        first->process().kill();
        QVERIFY(first->process().waitForFinished(10000));
        first.reset();

        auto second = start();
        // The token from the killed run is still accepted, and the cancellation is still there.
        QCOMPARE(call(*second, "GET", u"profile/"_s, {}, token).status, 200);
        QCOMPARE(findOrder(call(*second, "GET", u"orders/completed/"_s, {}, token), u"ZV10000002"_s).value(u"live_status_code").toString(), u"CXL"_s);
    }

    void freshStartsFromTheSeed()
    {
        LastRun run;
        auto first = start();
        changeEverything(*first, run);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(stop(first));

        // --fresh must ignore the kept file and announce that it starts from the seed again.
        auto second = start({u"--fresh"_s});
        QVERIFY2(second->output().contains(u"start from the seed data again (--fresh)"_s), qPrintable(second->output()));
        // The old access token is refused with 1005, the old refresh token with 1006, and the
        // newcomer's sign-in with 4002.
        QCOMPARE(call(*second, "GET", u"profile/"_s, {}, run.access).code(), u"1005"_s);
        QCOMPARE(call(*second, "POST", u"login/refresh/"_s, json({{u"refresh_token"_s, run.refresh}})).code(), u"1006"_s);
        QCOMPARE(signIn(*second, run.newcomerEmail, run.newcomerPassword).code(), u"4002"_s);
        const Answer signedIn = signIn(*second, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword));
        QCOMPARE(signedIn.status, 200);
        const QString token = signedIn.data().value(u"access_token").toString();
        // The order that was cancelled is back in progress, as it is in the seed.
        QVERIFY(!findOrder(call(*second, "GET", u"orders/inprogress/"_s, {}, token), u"ZV10000002"_s).isEmpty());
        QVERIFY(stop(second));

        // The file holds the seed's state now: without --fresh, still forgotten.
        auto third = start();
        QVERIFY(third->output().contains(u"go on from "_s));
        // Without --fresh, the old session is still unknown while the session made under --fresh
        // works, so --fresh replaced the file's content.
        QCOMPARE(call(*third, "GET", u"profile/"_s, {}, run.access).code(), u"1005"_s);
        QCOMPARE(call(*third, "GET", u"profile/"_s, {}, token).status, 200);
    }

    // Each row is file content the server cannot use: empty, not JSON, cut short, JSON without the
    // expected format marker, a later version, and an account missing its hash.
    void anUnreadableFileIsToldSetAsideAndReplaced_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x89PNG not a state at all");
        // Cut short: its braces do not close.
        QTest::newRow("truncated") << QByteArray("{\"format\": \"zuvel-devserver-state\", \"version\": 1, \"state\": \x7b\"accou");
        QTest::newRow("another-program's-json") << QByteArray(R"({"accounts": []})");
        QTest::newRow("a-later-version") << QByteArray(R"({"format": "zuvel-devserver-state", "version": 2, "state": {}})");
        QTest::newRow("an-account-without-its-hash")
            << QByteArray(R"({"format": "zuvel-devserver-state", "version": 1, "state": {"accounts": {"a@b.co": {"email": "a@b.co"}}}})");
    }
    void anUnreadableFileIsToldSetAsideAndReplaced()
    {
        QFETCH(QByteArray, bytes);
        {
            QFile file(statePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        auto server = start();
        const QString told = statePath() + u" could not be read ("_s;
        // The message must appear exactly once.
        QVERIFY2(server->output().count(told) == 1, qPrintable(server->output()));
        QVERIFY2(server->output().contains(u"so it is kept as "_s + statePath() + u".unreadable; accounts, sessions and orders start from the seed data"_s),
                 qPrintable(server->output()));
        // The set-aside copy must be byte for byte what was written.
        QCOMPARE(fileBytes(statePath() + u".unreadable"_s), bytes);
        QCOMPARE(signIn(*server, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword)).status, 200);
        QVERIFY(stop(server));

        // Replaced by one it reads.
        auto again = start();
        // The second start reads the replacement without complaint, so the first start wrote a
        // readable file in place of the bad one.
        QVERIFY2(again->output().contains(u"go on from "_s + statePath()), qPrintable(again->output()));
        QVERIFY(!again->output().contains(u"could not be read"_s));
    }

    // Kept from one seed, read with another: it goes on, and says so.
    void aStateOfOtherSeedDataIsReadAndTold()
    {
        // A run on the real seed leaves a state file made from it.
        auto first = start();
        QVERIFY(stop(first));
        const QString otherSeed = m_folder.filePath(u"other-seed.json"_s);
        {
            QFile seed(QStringLiteral(SEED_FILE));
            QVERIFY(seed.open(QIODevice::ReadOnly));
            QFile copy(otherSeed);
            QVERIFY(copy.open(QIODevice::WriteOnly));
            // The copy differs from the seed only by a trailing newline, yet the server is
            // expected to report other seed data, so any change to the seed's bytes counts as
            // another seed.
            copy.write(seed.readAll() + "\n");
        }
        auto second = start({u"--data"_s, otherSeed});
        QVERIFY2(second->output().contains(u"go on from "_s + statePath() + u", which was made from other seed data"_s),
                 qPrintable(second->output()));
    }

    // One file, one server at a time: a second one would undo the first's changes.
    void aSecondServerOnTheSameFileDoesNotStart()
    {
        auto first = start();
        // Started on the same file while the first server still runs.
        DevServerProcess second({u"--state"_s, statePath()});
        QVERIFY(!second.waitUntilListening());
        QTRY_COMPARE(second.process().state(), QProcess::NotRunning);
        // The refusal ends the process with exit code 2 and names the first server's process id.
        QCOMPARE(second.process().exitCode(), 2);
        QVERIFY2(second.errors().contains(statePath() + u" is in use by another development server (pid %1)"_s.arg(first->process().processId())),
                 qPrintable(second.errors()));
        // The first server goes on serving after the refusal.
        QCOMPARE(signIn(*first, QString::fromLatin1(DemoEmail), QString::fromLatin1(DemoPassword)).status, 200);
    }

    // Where it keeps its state unless told: a file per port in its own data
    // folder; a server on a port of its choosing keeps nothing.
    void whereTheStateIsKept()
    {
        // Listening on port 0 lets the system pick a free port; the probe is closed again so the
        // server can bind it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the data folder into the temporary folder, so the default state file lands where
        // the test can check it.
        environment.insert(u"XDG_DATA_HOME"_s, m_folder.filePath(u"data"_s));
        const QString expected = m_folder.filePath(u"data/zuvel-devserver/state-%1.json"_s.arg(port));
        {
            DevServerProcess server({u"--port"_s, QString::number(port)}, DevServerProcess::Hashing::Fast, 0, environment);
            QVERIFY2(server.waitUntilListening(), qPrintable(server.errors()));
            QVERIFY2(server.output().contains(u"are kept in "_s + expected), qPrintable(server.output()));
            QVERIFY(QFileInfo::exists(expected));
            // The folder holding the state file must not be readable by group or others.
            QCOMPARE(QFileInfo(QFileInfo(expected).path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        }
        // Started with no arguments at all; the expected message says this means --port 0 without
        // --state.
        DevServerProcess throwAway({}, DevServerProcess::Hashing::Fast, 0, environment);
        QVERIFY(throwAway.waitUntilListening());
        QVERIFY2(throwAway.output().contains(u"kept in memory only (--port 0 without --state)"_s), qPrintable(throwAway.output()));
        // Only the per-port file is in the data folder, so the memory-only server wrote no file
        // there.
        QCOMPARE(QDir(m_folder.filePath(u"data/zuvel-devserver"_s)).entryList(QDir::Files), QStringList{QFileInfo(expected).fileName()});
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(tst_KeptState)
#include "tst_KeptState.moc"
