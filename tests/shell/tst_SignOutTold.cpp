// A sign-out the person did not ask for is told, with the app's own delegate
// against a loopback server: whichever road leads to it (a request refused
// for a token whose refresh is refused too, on the inbox, the tracking
// screen, a profile save, the start-up; the refresh on return to the app;
// the server saying the access has expired), the sign-in screen says why
// once, in an alert a screen reader enters once. A change it cuts off is
// told as it stands on the server: not saved when the server refused it for
// its token, perhaps saved when it had left, a new password perhaps in
// force. A refresh the server did not refuse (no answer, a server failure,
// a proxy's page) signs nobody out: the request is told as failed where it
// was made. Qt passes what a screen reader hears on only while its bridge
// is up: run through tests/support/with-screen-reader-session.

#include "ChangeRoads.h"
#include "ShellTestSupport.h"

#include "kit/CancelOrderCommentsView.h"
#include "kit/StringHelpers.h"
#include "network/NetworkRequestConstants.h"
#include "platform/controls/UISwitch.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UITextField.h"
#include "scenes/ChangePassword/ChangePasswordViewController.h"
#include "scenes/Inbox/InProgressTableViewCell.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"
#include "kit/MVButton.h"
#include "platform/kits/floatinglabel/FloatingLabelTextField.h"
#include "scenes/Profile/AppSettingsView.h"
#include "scenes/Profile/ProfileViewController.h"
#include "scenes/ScheduleInformation/ScheduleInformationHandOver.h"
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineHandOver.h"
#include "support/HeardEvents.h"

#include <QPushButton>

using namespace ShellTest;
using ChangeRoads::Change;
using ChangeRoads::kOldPassword;

namespace {

const QByteArray kInProgress = "/orders/inprogress/";
const QByteArray kProfile = "/profile/";
const QByteArray kTracking = "/track/TN-1/status/";
// Every refresh: the launch's, that of each return to the app, and the one
// a refused request waits for. The routes answer them in that order.
const QByteArray kRefresh = "/login/refresh/";

// A refusal for a token that is no longer taken, not the expired-access code.
ScriptedAnswer unauthorised()
{
    return failure(401, u"Unauthorized"_qs, 401);
}

} // namespace

class tst_SignOutTold : public QObject
{
    Q_OBJECT
public:
    // Where the session meets its end.
    enum class Road {
        Inbox,              // F5 on the inbox: its list refused
        Tracking,           // the tracking screen's history refused
        ProfileSave,        // the profile's settings saved, refused
        StartUp,            // the update check of a signed-in start refused
        ReturnToTheApp,     // the refresh on return to the app
        ExpiredAccess,      // refused again with the expired-access code after a refresh
    };
    Q_ENUM(Road)
    // How the token refresh ends.
    enum class Refresh {
        Refused401,
        Refused400,
        NoAnswer,
        ServerFailure, // 503 with the server's envelope
        ProxyPage,     // 502, a page of HTML
        Granted,
    };
    Q_ENUM(Refresh)
    // Where the change is as a forced sign-out comes.
    enum class ChangeState {
        Out,     // its answer on the way: the server has it, and saves it
        Refused, // refused for its token and held for the refresh, which is refused
    };
    Q_ENUM(ChangeState)

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QTemporaryDir m_pushFolder;
    std::unique_ptr<AppDelegate> m_delegate;

    UIWindow *window() const { return m_delegate->window(); }
    MVInboxListViewController *inbox() const { return ShellTest::inbox(window()); }

    UIViewController *screenOnShow() const { return ChangeRoads::screenOnShow(window()); }

    static ScriptedAnswer refreshAnswer(Refresh refresh)
    {
        switch (refresh) {
        case Refresh::Refused401:
            return failure(401, u"Refresh token expired"_qs, 1005);
        case Refresh::Refused400:
            return failure(400, u"Invalid refresh token"_qs, 4002);
        case Refresh::NoAnswer:
            return ScriptedAnswer::drop();
        case Refresh::ServerFailure: return failure(503, u"Busy, try again"_qs, 5003);
        case Refresh::ProxyPage: return ScriptedAnswer::raw(502, "<html><h1>Bad Gateway</h1></html>", "text/html");
        case Refresh::Granted:
            break;
        }
        return success(tokenPair(u"ACCESS-2"_qs, u"REFRESH-2"_qs));
    }

    // Signed in, the app as main starts it, the window active with the
    // keyboard in use, up to the inbox with its list; or, for the start-up,
    // only launched.
    void launchSignedIn(bool toTheInbox)
    {
        storeSignIn();
        MVDataHandler::shared().setUserEmail(u"maryam@example.com"_qs);
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        m_server.on("GET", "/countries/", success(countries()));
        m_server.on("GET", kInProgress, success(SceneTest::inProgressOrders({u"TN-1"_qs}, false)));
        launchApp(m_delegate);
        QVERIFY(QTest::qWaitForWindowActive(window()));
        window()->setKeyboardInUse(true);
        if (!toTheInbox)
            return;
        QTRY_VERIFY(inbox());
        settle();
        QCOMPARE(m_server.requests("GET", kInProgress).size(), 2);
        QCOMPARE(m_server.requests("POST", kRefresh).size(), 1);
        QVERIFY(alerts(window()).isEmpty());
    }

    // The sign-out alerts on the window.
    QList<UIAlertController *> toldSignedOut() const
    {
        QList<UIAlertController *> found;
        for (UIAlertController *alert : alerts(window())) {
            if (alert->alertTitle() == AppDelegate::sessionEndedTitle())
                found << alert;
        }
        return found;
    }

    // Sets off the road's request (or refresh).
    void meetTheEnd(Road road)
    {
        switch (road) {
        case Road::Inbox:
        case Road::ExpiredAccess:
            QTest::keyClick(window(), Qt::Key_F5);
            break;
        case Road::Tracking: {
            const auto next = TrackingOrderTimeline::newScreen();
            next.dataDestination->setOrderTrackingNumber(u"TN-1"_qs);
            auto *navigation = dynamic_cast<UINavigationController *>(container(window())->mainViewController());
            QVERIFY(navigation);
            navigation->pushViewController(next.viewController, false);
            break;
        }
        case Road::ProfileSave:
            ChangeRoads::open(Change::Profile, window(), m_server);
            ChangeRoads::send(Change::Profile, window());
            break;
        case Road::StartUp:
            break;
        case Road::ReturnToTheApp:
            m_delegate->applicationWillEnterForeground(UIApplication::shared());
            break;
        }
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
        // A stored device id: the start's first request is the update check.
        Repository::device().saveObject(u"DEV-1"_qs, Repository::DeviceSpecific::deviceId);
        Repository::device().saveObject(countries().toVariantMap(), Repository::DeviceSpecific::servicedCountry);
    }

    void cleanup()
    {
        m_server.release();
        settle();
        closeApp(m_delegate, m_server);
    }

    void signOutNobodyAskedForIsTold_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<Refresh>("refresh");
        const QList<QPair<Road, const char *>> roads{
            {Road::Inbox, "inbox"},         {Road::Tracking, "tracking"},
            {Road::ProfileSave, "profile-save"}, {Road::StartUp, "start-up"},
            {Road::ReturnToTheApp, "return-to-the-app"},
        };
        const QList<QPair<Refresh, const char *>> refreshes{{Refresh::Refused401, "refresh-refused-401"},
                                                            {Refresh::Refused400, "refresh-refused-400"},
                                                            {Refresh::NoAnswer, "refresh-without-answer"},
                                                            {Refresh::ServerFailure, "refresh-503"},
                                                            {Refresh::ProxyPage, "refresh-502-html"}};
        for (const auto &[road, roadTag] : roads) {
            for (const auto &[refresh, refreshTag] : refreshes)
                QTest::addRow("%s-%s", roadTag, refreshTag) << road << refresh;
        }
        QTest::newRow("expired-access-after-a-refresh") << Road::ExpiredAccess << Refresh::Granted;
    }
    void signOutNobodyAskedForIsTold()
    {
        QFETCH(Road, road);
        QFETCH(Refresh, refresh);
        // Only the server's refusal of the refresh token signs out.
        const bool signedOut = refresh == Refresh::Refused401 || refresh == Refresh::Refused400
                               || refresh == Refresh::Granted;

        // The first list and its reload as the start hands over to it,
        // before the road's answers.
        if (road != Road::StartUp)
            m_server.on("GET", kInProgress, success(SceneTest::inProgressOrders({u"TN-1"_qs}, false)), 2);
        // The launch's own refresh goes through, but where it is the road;
        // the road's refresh (on return to the app, or for a refused
        // request) comes after it.
        if (road != Road::StartUp)
            m_server.on("POST", kRefresh, success(tokenPair(u"ACCESS-1"_qs, u"REFRESH-1"_qs)), 1);
        m_server.on("POST", kRefresh, refreshAnswer(refresh));
        switch (road) {
        case Road::Inbox:
            m_server.on("GET", kInProgress, unauthorised());
            break;
        case Road::ExpiredAccess:
            m_server.on("GET", kInProgress, failure(401, u"Expired"_qs, 1005));
            break;
        case Road::Tracking:
            m_server.on("GET", kTracking, unauthorised());
            break;
        case Road::ProfileSave:
            m_server.on("POST", kProfile, unauthorised());
            break;
        case Road::StartUp:
            m_server.on("GET", "/appupdate/", unauthorised());
            break;
        case Road::ReturnToTheApp:
            break;
        }

        std::unique_ptr<HeardEvents> heard;
        if (road == Road::StartUp) {
            heard = std::make_unique<HeardEvents>();
            launchSignedIn(false);
        } else {
            launchSignedIn(true);
            meetTheEnd(road);
            // The request (or refresh) is out; what it sets off is heard.
            heard = std::make_unique<HeardEvents>();
        }
        if (QTest::currentTestFailed())
            return;

        const auto told = [this] { return toldSignedOut(); };
        if (!signedOut) {
            // Nobody is signed out for a refresh the server did not refuse.
            QTRY_VERIFY(m_server.requests("POST", kRefresh).size() >= (road == Road::StartUp ? 1 : 2));
            settle();
            QTRY_VERIFY(container(window()));
            QCOMPARE(TokenManager::token(TokenKey::authToken).value_or(QString()).isEmpty(), false);
            QVERIFY(told().isEmpty());
            // A change is told as not saved where it was made, in the
            // app's words for why.
            if (road == Road::ProfileSave) {
                QTRY_COMPARE(alerts(window()).size(), 1);
                QCOMPARE(alerts(window()).first()->message(),
                         NetworkRequestConstants().FailureMSG(refresh == Refresh::NoAnswer ? HttpError::Fault::Network
                                                                                           : HttpError::Fault::Server));
            }
            return;
        }

        // Signed out: the sign-in screen shows, and says why in one alert.
        QTRY_VERIFY(!TokenManager::token(TokenKey::authToken));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SignInViewController *>(screenOnShow()), 15000);
        QTRY_COMPARE(told().size(), 1);
        settle();
        QCOMPARE(alerts(window()).size(), 1);
        UIAlertController *alert = told().first();
        // The profile's save was refused for its token and held for the refresh.
        const bool notSaved = road == Road::ProfileSave;
        const QString message = AppDelegate::sessionEndedMessage(notSaved ? SentChanges::Fate::NotSaved
                                                                          : SentChanges::Fate::None);
        QCOMPARE(message, StringHelpers::localized(notSaved ? u"SESSION_ENDED_NOT_SAVED_MSG"_qs : u"SESSION_ENDED_MSG"_qs));
        QCOMPARE(alert->message(), message);
        QCOMPARE(alert->alertTitle(), u"Session expired"_qs);
        // Heard as an alert named by why, described by what to do, as the
        // keyboard enters it: once.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(alert);
        QCOMPARE(read->role(), QAccessible::AlertMessage);
        QCOMPARE(read->text(QAccessible::Name), u"Session expired"_qs);
        QCOMPARE(read->text(QAccessible::Description), message);
        QTRY_VERIFY(isIn(QApplication::focusWidget(), alert));
        // Not first on the sign-in screen the sign-out leaves under it. (A
        // start's window given the keyboard during its wait puts it on the
        // wait, heard by its name, before.)
        QStringList focused = heard->namesOf(QAccessible::Focus);
        focused.removeAll(StringHelpers::localized(u"Please_Wait"_qs));
        QCOMPARE(focused, QStringList{u"Okay"_qs});
        QVERIFY(isIn(heard->lastAbout(QAccessible::Focus), alert));
        QVERIFY2(!heard->announcements().contains(message), qPrintable(heard->announcements().join(u", "_qs)));

        // Answered, the keyboard is on the sign-in screen's first field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(alerts(window()).isEmpty());
        QTRY_COMPARE(focusedName(), StringHelpers::localized(u"SignIn_Email_Placeholder"_qs));
        QVERIFY(qobject_cast<SignInViewController *>(screenOnShow()));
        // Nothing more is told of it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY(alerts(window()).isEmpty());
    }

    // A change whose answer is on its way as a forced sign-out comes (the
    // inbox's reload on a push refused, then its refresh refused; or the
    // change's own refusal, then its refresh refused) is told as it stands
    // on the server: one that had left may have been saved (a new password
    // may be the one in force, and the remembered old one is let go); only
    // one the server refused for its token was not saved. Every row signs
    // out.
    void changeCutOffIsToldTruly_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<ChangeState>("state");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("savedOnServer");
        const QString mayBeSaved = StringHelpers::localized(u"SESSION_ENDED_MAY_BE_SAVED_MSG"_qs);
        const QString notSaved = StringHelpers::localized(u"SESSION_ENDED_NOT_SAVED_MSG"_qs);
        QTest::newRow("sound-out") << Change::Profile << ChangeState::Out << mayBeSaved << true;
        QTest::newRow("sound-refused") << Change::Profile << ChangeState::Refused << notSaved << false;
        QTest::newRow("cancellation-out") << Change::Cancel << ChangeState::Out << mayBeSaved << true;
        QTest::newRow("cancellation-refused") << Change::Cancel << ChangeState::Refused << notSaved << false;
        QTest::newRow("schedule-out") << Change::Schedule << ChangeState::Out << mayBeSaved << true;
        QTest::newRow("schedule-refused") << Change::Schedule << ChangeState::Refused << notSaved << false;
        QTest::newRow("password-out") << Change::Password << ChangeState::Out
                                      << StringHelpers::localized(u"SESSION_ENDED_PASSWORD_MAY_BE_CHANGED_MSG"_qs)
                                      << true;
        QTest::newRow("password-refused") << Change::Password << ChangeState::Refused << notSaved << false;
    }
    void changeCutOffIsToldTruly()
    {
        QFETCH(Change, change);
        QFETCH(ChangeState, state);
        QFETCH(QString, told);
        QFETCH(bool, savedOnServer);
        MVDataHandler::shared().setUserPassword(kOldPassword);

        // The first list and its reload as the start hands over to it; then
        // the reload a push brings, refused.
        m_server.on("GET", kInProgress, success(SceneTest::inProgressOrders({u"TN-1"_qs}, false)), 2);
        if (state == ChangeState::Out)
            m_server.on("GET", kInProgress, unauthorised());
        m_server.on("POST", kRefresh, success(tokenPair(u"ACCESS-1"_qs, u"REFRESH-1"_qs)), 1);
        m_server.on("POST", kRefresh, refreshAnswer(Refresh::Refused401));
        const QByteArray path = ChangeRoads::pathOf(change);
        if (state == ChangeState::Out)
            m_server.on("POST", path, success(QJsonObject{{u"message"_qs, u"Saved"_qs}}).heldBack());
        else
            m_server.on("POST", path, unauthorised());

        launchSignedIn(true);
        ChangeRoads::open(change, window(), m_server);
        ChangeRoads::send(change, window());
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(m_server.requests("POST", path).size(), 1);
        if (state == ChangeState::Out) {
            QTRY_COMPARE(m_server.heldBackCount("POST", path), 1);
            m_delegate->didReceiveRemoteNotification(UIApplication::shared(), {{u"tracking_id"_qs, u"TN-1"_qs}});
            QTRY_COMPARE(m_server.requests("GET", kInProgress).size(), 3);
        }

        // Signed out by the one refresh, told once.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SignInViewController *>(screenOnShow()), 15000);
        QVERIFY(!TokenManager::token(TokenKey::authToken));
        // The launch's, then the one refresh.
        QCOMPARE(m_server.requests("POST", kRefresh).size(), 2);
        QTRY_COMPARE(toldSignedOut().size(), 1);
        QCOMPARE(toldSignedOut().first()->message(), told);
        // The server's side: what was out is saved as its answer comes, and
        // reaches nobody; what was refused was never sent again.
        QCOMPARE(m_server.release("POST", path), int(savedOnServer));
        settle();
        QCOMPARE(m_server.requests("POST", path).size(), 1);
        QCOMPARE(alerts(window()).size(), 1);
        // A password the person may no longer sign in with is not offered.
        const bool passwordMayHaveChanged = change == Change::Password && savedOnServer;
        const QString offered = passwordMayHaveChanged ? QString() : kOldPassword;
        QCOMPARE(MVDataHandler::shared().userPassword().value_or(QString()), offered);
        const auto *password = screenOnShow()->findChild<UITextField *>(u"passwordTextField"_qs);
        QVERIFY(password);
        QCOMPARE(password->text(), offered);
    }
};

QTEST_MAIN(tst_SignOutTold)
#include "tst_SignOutTold.moc"
