// What becomes of a change and what the person is told of it, with the
// app's own delegate against a loopback server. One table: each change (a
// schedule, a cancel from the inbox, the profile's settings, a new
// password, sign-up, its one-time code, a password reset) by how its answer
// ends: saved; refused; failed before it went out; cut after it went out,
// at its head or half-way through its body; refused for its token, for
// good, as a conflict or as the server's failure, each cut half-way through;
// held past the API's 30 s; a forced sign-out under it; and for the cancel,
// the list asked for after it failing (the server's words, a page, cut,
// twice), held or signed out. Each row says what is shown and heard, in
// order, and what the list, the stores and the server hold afterwards.
// The status that came speaks first: an answer cut after it is told as that
// status, a 401 refreshed and sent again. A change that went out and got no
// status, or a success cut short, may have been saved, and is told so; only
// one that never left could not reach the server. Every alert heard stays
// until the person answers it. Qt passes what a screen reader hears on only
// while its bridge is up: run through tests/support/with-screen-reader-session.

#include "ChangeRoads.h"
#include "RequestFailures.h"
#include "ShellTestSupport.h"

#include "core/AppErrorType.h"
#include "kit/StringHelpers.h"
#include "support/AtspiClient.h"
#include "support/HeardEvents.h"

#include <QLabel>

using namespace ShellTest;
using ChangeRoads::Change;
using ChangeRoads::kOldPassword;

namespace {

const QByteArray kInProgress = "/orders/inprogress/";
// Every refresh: the launch's, then the one a refused change waits for.
const QByteArray kRefresh = "/login/refresh/";
const QString kRefusal = u"That cannot be done now."_qs;
const QString kCancelled = u"Your order TN-1 has been cancelled."_qs;
// The second order's, cancelled after the first.
const QByteArray kSecondCancel = "/cancel/TN-2/";
const QString kSecondCancelled = u"Your order TN-2 has been cancelled."_qs;

QString text(const char *key)
{
    return StringHelpers::localized(QString::fromLatin1(key));
}

// The server's words for a change it saved.
QString savedWords(Change change)
{
    switch (change) {
    case Change::Schedule: return u"Delivery scheduled"_qs;
    case Change::Cancel: return kCancelled;
    case Change::Profile: return u"Settings saved"_qs;
    case Change::Password: return u"Password changed"_qs;
    case Change::SignUp: return u"Welcome aboard"_qs;
    case Change::Code: return u"Number verified"_qs;
    case Change::PasswordReset: break;
    }
    return u"Password reset"_qs;
}

QJsonObject savedAnswer(Change change)
{
    QJsonObject answer{{u"message"_qs, savedWords(change)}};
    if (change == Change::SignUp)
        answer.insert(u"token"_qs, u"tok"_qs);
    return answer;
}

// What a change that may have been saved is told, by what it changes.
QString mayBeSaved(Change change)
{
    switch (change) {
    case Change::Password:
    case Change::PasswordReset: return text("PASSWORD_MAY_BE_CHANGED_MSG");
    case Change::SignUp:
    case Change::Code: return text("CHANGE_MAY_BE_SAVED_SIGN_IN_MSG");
    case Change::Schedule:
    case Change::Cancel:
    case Change::Profile: break;
    }
    return text("CHANGE_MAY_BE_SAVED_MSG");
}

QString alert(const QString &name)
{
    return u"alert: "_qs + name;
}

QString said(const QString &words)
{
    return u"said: "_qs + words;
}

} // namespace

class tst_ChangeFate : public QObject
{
    Q_OBJECT
public:
    // How a change's answer ends.
    enum class Ending {
        Saved,
        Refused,             // the server's refusal in its own words
        BeforeItWentOut,     // the server refuses the connection
        CutAtTheHead,        // saved; the connection reset once the answer's head came
        CutMidBody,          // saved; reset half-way through the answer's body
        HeldPastTheDeadline, // saved; no answer within the API's 30 s
        SignedOutUnderIt,    // saved; a forced sign-out while its answer is on the way
        TokenRefusedCut,     // a 401 reset half-way through its body; signed in, the refresh renews
                             // the pair and it is sent again, saved
        ForbiddenCut,        // a 403 reset half-way through, each time it is sent
        ConflictCut,         // a 409 reset half-way through
        ServerFailureCut,    // a 500 reset half-way through
        ListFails,           // the cancel saved; the list after it a 503 in the server's words
        ListFailsWithAPage,  // ... a 503 with a page
        ListCut,             // ... reset half-way through
        ListHeld,            // ... no answer within the API's 30 s
        ListSignedOut,       // ... refused, and its refresh: a forced sign-out
        ListFailsAgain,      // ... a 503 in the server's words; then the second order cancelled,
                             // and its list failing too
    };
    Q_ENUM(Ending)

    // The rows hold the API's time-outs.
    static void initMain() { RequestFailures::allowForTheApisTimeOut(); }

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QTemporaryDir m_pushFolder;
    std::unique_ptr<AppDelegate> m_delegate;
    Change m_change = Change::Cancel;
    Ending m_ending = Ending::Saved;
    // The server's side: whether it has the change, and its orders in progress.
    bool m_changeCame = false;
    int m_changeSends = 0;
    bool m_saved = false;
    QStringList m_onServer;

    UIWindow *window() const { return m_delegate->window(); }

    ScriptedAnswer answerChange()
    {
        m_changeCame = true;
        ++m_changeSends;
        switch (m_ending) {
        case Ending::Refused: return failure(400, kRefusal, 4000);
        case Ending::TokenRefusedCut:
            if (m_changeSends == 1)
                return failure(401, u"Unauthorized"_qs, 401).resetMidBody();
            break;
        case Ending::ForbiddenCut: return failure(403, u"Forbidden"_qs, 403).resetMidBody();
        case Ending::ConflictCut: return failure(409, kRefusal, 4009).resetMidBody();
        case Ending::ServerFailureCut: return failure(500, u"Busy, try again"_qs, 5000).resetMidBody();
        default: break;
        }
        m_saved = true;
        if (m_change == Change::Cancel)
            m_onServer.removeAll(u"TN-1"_qs);
        const ScriptedAnswer saved = success(savedAnswer(m_change));
        switch (m_ending) {
        case Ending::CutAtTheHead: return saved.resetAfterHead();
        case Ending::CutMidBody: return saved.resetMidBody();
        case Ending::HeldPastTheDeadline: return ScriptedAnswer::silence();
        case Ending::SignedOutUnderIt: return saved.heldBack();
        default: break;
        }
        return saved;
    }

    // The orders in progress as the server holds them; once the change has
    // come, as the row's list ends.
    ScriptedAnswer answerList() const
    {
        const ScriptedAnswer list = success(SceneTest::inProgressOrders(m_onServer, false));
        if (!m_changeCame)
            return list;
        switch (m_ending) {
        case Ending::SignedOutUnderIt:
        case Ending::ListSignedOut: return failure(401, u"Unauthorized"_qs, 401);
        case Ending::ListFails:
        case Ending::ListFailsAgain: return failure(503, u"Busy, try again"_qs, 5003);
        case Ending::ListFailsWithAPage:
            return ScriptedAnswer::raw(503, "<html><h1>Service Unavailable</h1></html>", "text/html");
        case Ending::ListCut: return list.resetMidBody();
        case Ending::ListHeld: return ScriptedAnswer::silence();
        default: break;
        }
        return list;
    }

    // What a screen reader was told, in order: the alerts as they showed
    // (by name: their title, else their message) and what was read out,
    // but the wait's own words, which come or not with the machine's speed.
    static QStringList told(const HeardEvents &heard)
    {
        const QStringList waitWords{text("Please_Wait"), text("Wait_Over")};
        QStringList heardInOrder;
        for (const HeardEvents::Event &event : heard.all()) {
            if (event.type != QAccessible::ObjectShow)
                continue;
            if (event.role == QAccessible::AlertMessage)
                heardInOrder << alert(event.name);
            else if (event.role == QAccessible::Notification && !waitWords.contains(event.name))
                heardInOrder << said(event.name);
        }
        return heardInOrder;
    }

    // The alerts a person answered, as heard (alert()), in order; the
    // session alert's words, if one came; what went wrong, if anything.
    struct Answered
    {
        QStringList alerts;
        QString signedOutWith;
        QString fault;
    };

    // Answers each alert, as it comes on top, with the key a person would
    // press, the keyboard in it, once read has looked at it; with a sign-out
    // to come, waits for its alert after the others.
    Answered answerAlerts(bool signOutToCome, const std::function<void()> &read = {})
    {
        Answered answered;
        for (;;) {
            if (alerts(window()).isEmpty()
                && (!signOutToCome || !answered.signedOutWith.isNull()
                    || !QTest::qWaitFor([this] { return !alerts(window()).isEmpty(); }, 10000))) {
                break;
            }
            UIAlertController *top = alerts(window()).constLast();
            if (!QTest::qWaitFor([top] { return isIn(QApplication::focusWidget(), top); })) {
                answered.fault = u"the keyboard is not in the alert "_qs + top->message();
                break;
            }
            if (read)
                read();
            // Named as a screen reader names it: its title, else its message.
            answered.alerts << alert(top->alertTitle().isEmpty() ? top->message() : top->alertTitle());
            if (top->alertTitle() == AppDelegate::sessionEndedTitle())
                answered.signedOutWith = top->message();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (!QTest::qWaitFor([this, top] { return !alerts(window()).contains(top); })) {
                answered.fault = u"unanswered: "_qs + top->message();
                break;
            }
            settle();
        }
        return answered;
    }

    // The second order cancelled from its card, as the first was.
    void cancelSecondOrder()
    {
        m_server.on("POST", kSecondCancel, [this](const RecordedRequest &) {
            m_onServer.removeAll(u"TN-2"_qs);
            return success(QJsonObject{{u"message"_qs, kSecondCancelled}});
        });
        InProgressTableViewCell *card = inProgressCard(window(), 1);
        QVERIFY(card);
        QVERIFY(card->leftButton()->order());
        QCOMPARE(card->leftButton()->order()->tracking_number, u"TN-2"_qs);
        QTest::mouseClick(card->leftButton(), Qt::LeftButton);
        CancelOrderCommentsView *overlay = reasonOverlay(window());
        QVERIFY(overlay);
        QTest::keyClicks(overlay->userInputField(), u"Away all week"_qs);
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        QVERIFY(isolatePaths(m_pushFolder));
        QVERIFY(start(m_server, m_documents));
    }

    void init()
    {
        resetState();
        m_changeCame = false;
        m_changeSends = 0;
        m_saved = false;
        m_onServer = QStringList{u"TN-1"_qs, u"TN-2"_qs};
    }

    void cleanup()
    {
        QVERIFY(m_server.listenAgain());
        m_server.release();
        settle();
        closeApp(m_delegate, m_server);
    }

    void aChangesFate_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QStringList>("heard");          // in order
        QTest::addColumn<QString>("signedOutWith");      // the sign-in screen's words; empty: not signed out
        QTest::addColumn<bool>("savedOnServer");
        QTest::addColumn<QStringList>("listed");         // the orders the inbox lists in progress, where it shows
        QTest::addColumn<QStringList>("stored");         // the orders in progress its stored copy holds
        QTest::addColumn<bool>("listNotUpdated");        // the inbox says its list could not be updated
        QTest::addColumn<bool>("inboxAsksAgain");        // the inbox asks for its list as it next shows
        QTest::addColumn<QString>("remembered");         // the password sign-in offers

        const QStringList both{u"TN-1"_qs, u"TN-2"_qs};
        const QStringList cancelled{u"TN-2"_qs};
        const QString unreachable = text("SERVER_UNREACHABLE_MSG");
        // The words of a status whose body cannot be read.
        const QString loginAgain = AppErrorType::typeForHTTPCode(401).message();
        const QString doesNotExist = AppErrorType::typeForHTTPCode(409).message();
        const QString serverFailed = RequestFailures::wordsFor(RequestFailures::Words::Server);
        const QString notUpdated = text("Order_List_Not_Updated");
        const QString sessionExpired = AppDelegate::sessionEndedTitle();
        const QList<std::pair<const char *, Change>> changes{
            {"schedule", Change::Schedule}, {"cancel", Change::Cancel},      {"profile", Change::Profile},
            {"password", Change::Password}, {"sign-up", Change::SignUp},     {"code", Change::Code},
            {"password-reset", Change::PasswordReset},
        };
        for (const auto &[tag, change] : changes) {
            const bool signedIn = ChangeRoads::madeSignedIn(change);
            const bool password = change == Change::Password || change == Change::PasswordReset;
            // The orders kept after a change the server has, and after one it
            // has not; listed too where the inbox shows (under the time-slot
            // screen, or itself), not where the profile took its place.
            const QStringList storedIfSaved = !signedIn ? QStringList{} : change == Change::Cancel ? cancelled : both;
            const QStringList storedIfNot = signedIn ? both : QStringList{};
            const bool inboxShows = change == Change::Schedule || change == Change::Cancel;
            const QStringList listedIfSaved = inboxShows ? storedIfSaved : QStringList{};
            const QStringList listedIfNot = inboxShows ? storedIfNot : QStringList{};
            const QString rememberedIfSaved = password ? QString() : kOldPassword;
            const bool scheduled = change == Change::Schedule;
            // Saved: the server's words, where the screen does not move on
            // (to the summary, or back to sign-in).
            const QStringList toldSaved = change == Change::Schedule || change == Change::Code
                                              ? QStringList{}
                                              : QStringList{alert(savedWords(change))};
            QTest::addRow("%s-saved", tag) << change << Ending::Saved << toldSaved << QString() << true
                                           << listedIfSaved << storedIfSaved << false << scheduled << rememberedIfSaved;
            QTest::addRow("%s-refused", tag) << change << Ending::Refused << QStringList{alert(kRefusal)} << QString()
                                             << false << listedIfNot << storedIfNot << false << false << kOldPassword;
            QTest::addRow("%s-before-it-went-out", tag)
                << change << Ending::BeforeItWentOut << QStringList{alert(unreachable)} << QString() << false
                << listedIfNot << storedIfNot << false << false << kOldPassword;
            const QList<std::pair<const char *, Ending>> lost{{"cut-at-the-head", Ending::CutAtTheHead},
                                                              {"cut-mid-body", Ending::CutMidBody},
                                                              {"held-past-the-deadline", Ending::HeldPastTheDeadline}};
            for (const auto &[lostTag, ending] : lost) {
                QTest::addRow("%s-%s", tag, lostTag) << change << ending << QStringList{alert(mayBeSaved(change))}
                                                     << QString() << true << listedIfSaved << storedIfSaved << false
                                                     << scheduled << rememberedIfSaved;
            }
            // A status that came is the server's word, cut after it or not:
            // refused for its token, signed in, the change is sent again
            // with a new one, and saved; any other, told as that status.
            if (signedIn) {
                QTest::addRow("%s-token-refused-cut", tag)
                    << change << Ending::TokenRefusedCut << toldSaved << QString() << true << listedIfSaved
                    << storedIfSaved << false << scheduled << rememberedIfSaved;
            } else {
                QTest::addRow("%s-token-refused-cut", tag)
                    << change << Ending::TokenRefusedCut << QStringList{alert(loginAgain)} << QString() << false
                    << listedIfNot << storedIfNot << false << false << kOldPassword;
            }
            const QList<std::tuple<const char *, Ending, QString>> statuses{
                {"forbidden-cut", Ending::ForbiddenCut, loginAgain},
                {"conflict-cut", Ending::ConflictCut, doesNotExist},
                {"server-failure-cut", Ending::ServerFailureCut, serverFailed}};
            for (const auto &[statusTag, ending, words] : statuses) {
                QTest::addRow("%s-%s", tag, statusTag) << change << ending << QStringList{alert(words)} << QString()
                                                       << false << listedIfNot << storedIfNot << false << false
                                                       << kOldPassword;
            }
            if (signedIn) {
                const QString cutOff = text(password ? "SESSION_ENDED_PASSWORD_MAY_BE_CHANGED_MSG"
                                                     : "SESSION_ENDED_MAY_BE_SAVED_MSG");
                QTest::addRow("%s-signed-out-under-it", tag)
                    << change << Ending::SignedOutUnderIt << QStringList{alert(sessionExpired)} << cutOff << true
                    << QStringList{} << QStringList{} << false << false << rememberedIfSaved;
            }
        }
        // The cancel is told as its answer comes; the list after it is a
        // wait of its own, whose failure keeps the orders and says so in
        // their place once the alert has gone.
        const QList<std::pair<const char *, Ending>> lists{{"list-fails", Ending::ListFails},
                                                           {"list-fails-with-a-page", Ending::ListFailsWithAPage},
                                                           {"list-cut", Ending::ListCut},
                                                           {"list-held", Ending::ListHeld}};
        for (const auto &[tag, ending] : lists) {
            QTest::addRow("cancel-saved-%s", tag) << Change::Cancel << ending
                                                  << QStringList{alert(kCancelled), said(notUpdated)} << QString()
                                                  << true << both << both << true << false << kOldPassword;
        }
        // Each failure of a list after a change is heard, after its alert,
        // though its words still show from the one before.
        QTest::newRow("cancel-saved-list-fails-again")
            << Change::Cancel << Ending::ListFailsAgain
            << QStringList{alert(kCancelled), said(notUpdated), alert(kSecondCancelled), said(notUpdated)} << QString()
            << true << both << both << true << false << kOldPassword;
        // Told before the sign-out, which waits for its alert to be answered
        // and has nothing more to say of it.
        QTest::newRow("cancel-saved-list-signed-out")
            << Change::Cancel << Ending::ListSignedOut << QStringList{alert(kCancelled), alert(sessionExpired)}
            << text("SESSION_ENDED_MSG") << true << QStringList{} << QStringList{} << false << false << kOldPassword;
    }
    void aChangesFate()
    {
        QFETCH(Change, change);
        QFETCH(Ending, ending);
        QFETCH(QStringList, heard);
        QFETCH(QString, signedOutWith);
        QFETCH(bool, savedOnServer);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, stored);
        QFETCH(bool, listNotUpdated);
        QFETCH(bool, inboxAsksAgain);
        QFETCH(QString, remembered);
        m_change = change;
        m_ending = ending;
        const QByteArray path = ChangeRoads::pathOf(change);
        const bool signedIn = ChangeRoads::madeSignedIn(change);
        MVDataHandler::shared().setUserPassword(kOldPassword);

        // Before the launch's own routes.
        m_server.on("POST", path, [this](const RecordedRequest &) { return answerChange(); });
        // Refused for its token, the change waits for a refresh, which
        // renews the pair; elsewhere it is refused: a forced sign-out.
        // Signed out, a code or a password reset refused for its token waits
        // for a refresh too, which the server refuses.
        const bool renews = ending == Ending::TokenRefusedCut || ending == Ending::ForbiddenCut;
        if (signedIn)
            m_server.on("POST", kRefresh, success(tokenPair(u"ACCESS-1"_qs, u"REFRESH-1"_qs)), 1);
        m_server.on("POST", kRefresh,
                    renews && signedIn ? success(tokenPair(u"ACCESS-2"_qs, u"REFRESH-2"_qs))
                                       : failure(401, u"Refresh token expired"_qs, 1005));
        if (signedIn)
            m_server.on("GET", kInProgress, [this](const RecordedRequest &) { return answerList(); });
        launchTo(m_delegate, m_server, signedIn, m_onServer);
        ChangeRoads::open(change, window(), m_server);
        if (QTest::currentTestFailed())
            return;
        if (ending == Ending::BeforeItWentOut)
            m_server.refuseConnections();

        HeardEvents heardEvents;
        ChangeRoads::send(change, window());
        if (ending == Ending::SignedOutUnderIt) {
            // A push, its answer on the way: the inbox asks for its list
            // behind, refused, and so is the refresh.
            QTRY_COMPARE(m_server.heldBackCount("POST", path), 1);
            m_delegate->didReceiveRemoteNotification(UIApplication::shared(), {{u"tracking_id"_qs, u"TN-1"_qs}});
            QTRY_VERIFY_WITH_TIMEOUT(shownScreen<SignInViewController>(window()), 15000);
            QCOMPARE(m_server.release("POST", path), 1);
        }
        // Every answer in and every wait over: the API's 30 s, where an
        // answer is held.
        QTRY_VERIFY_WITH_TIMEOUT(noRequestPending() && ActivityIndicator::shared().lockCount() == 0,
                                 RequestFailures::kLongestMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // Under a sign-out, a screen reader's own read of each alert as the
        // person comes to answer it: what it can reach, from outside.
        std::unique_ptr<AtspiClient> reader;
        QStringList readAlerts;
        QStringList ordersRead;
        std::function<void()> read;
        if (ending == Ending::ListSignedOut) {
            reader = std::make_unique<AtspiClient>(QStringLiteral(PYTHON3_BINARY), QStringLiteral(ATSPI_WALKER_SCRIPT));
            QVERIFY(reader->start());
            read = [&] {
                for (const AtspiClient::Node &node : reader->tree()) {
                    if (node.role == u"alert" && node.is(u"showing"_qs))
                        readAlerts << alert(node.name);
                    // An order, but in the cancel's own words.
                    if (node.name.contains(u"TN-") && node.name != kCancelled)
                        ordersRead << node.role + u": "_qs + node.name;
                }
                // Nor seen: the inbox is not drawn under the alert.
                if (MVInboxListViewController *shown = inbox(window()); shown && shown->isVisible())
                    ordersRead << u"the inbox shows"_qs;
            };
        }
        // Nothing goes out for a signed-out account while its alerts are read.
        const int sentBeforeTheAlerts = m_server.requestCount();
        Answered answered = answerAlerts(!signedOutWith.isEmpty(), read);
        QCOMPARE(answered.fault, QString());
        if (ending == Ending::ListFailsAgain) {
            // The first outcome and its list heard, the second order goes.
            QTRY_COMPARE(told(heardEvents).size(), 2);
            cancelSecondOrder();
            if (QTest::currentTestFailed())
                return;
            QTRY_VERIFY_WITH_TIMEOUT(noRequestPending() && ActivityIndicator::shared().lockCount() == 0,
                                     RequestFailures::kLongestMs);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            const Answered again = answerAlerts(false);
            QCOMPARE(again.fault, QString());
            answered.alerts << again.alerts;
            QCOMPARE(m_server.requests("POST", kSecondCancel).size(), 1);
        }
        QCOMPARE(answered.signedOutWith, signedOutWith);
        QTRY_COMPARE(told(heardEvents), heard);
        // Every alert heard stayed until the person answered it, not taken
        // away by what came after it.
        QStringList heardAlerts = heard;
        heardAlerts.removeIf([](const QString &told) { return !told.startsWith(alert(QString())); });
        QCOMPARE(answered.alerts, heardAlerts);
        if (reader) {
            QCOMPARE(readAlerts, heardAlerts);
            QCOMPARE(ordersRead, QStringList());
        }
        if (!signedOutWith.isEmpty())
            QCOMPARE(m_server.requestCount(), sentBeforeTheAlerts);

        // The server: sent once (never again behind the person's back), and
        // once more after a refresh when refused for its token; or never;
        // holding it or not.
        const int sends = ending == Ending::BeforeItWentOut ? 0 : signedIn && renews ? 2 : 1;
        const QList<RecordedRequest> sent = m_server.requests("POST", path);
        QCOMPARE(sent.size(), sends);
        if (sends == 2)
            QCOMPARE(sent.constLast().header("Authorization").value_or(QByteArray()), QByteArray("QVX ACCESS-2"));
        QCOMPARE(m_saved, savedOnServer);
        // The list on show, and the answer the store keeps of it (which no
        // start shows: the inbox asks for the list in progress each time).
        QCOMPARE(listedInProgress(window()), listed);
        QCOMPARE(storedInProgress(), stored);
        MVInboxListViewController *shownInbox = inbox(window());
        QCOMPARE(shownInbox && shownInbox->listNoticeView()->isVisible(), listNotUpdated);
        if (listNotUpdated)
            QCOMPARE(shownInbox->listNoticeLabel()->text(), text("Order_List_Not_Updated"));
        QCOMPARE(Repository::user().objectForKey(Repository::UserSpecific::refreshInprogressOrder).toBool(),
                 inboxAsksAgain);
        QCOMPARE(MVDataHandler::shared().userPassword().value_or(QString()), remembered);
    }
};

QTEST_MAIN(tst_ChangeFate)
#include "tst_ChangeFate.moc"
