// What the receiver did not ask for holds nothing, with the app's own
// delegate against a loopback server: the push token's registration as a
// sign-in opens the inbox, and the inbox's reload as a signed-in start hands
// over to it or as a push comes (on the inbox, or while a cancel's reason is
// typed). While the server holds such a request the screen takes keys, the
// keyboard is where it should be, and no wait shows or is heard; then its
// answer changes only what it is for, and its failure is logged, never the
// token; held past its deadline, the push token's registration fails as
// well. The start-up's own (the update check, the device's registration)
// hold the start one bound at most, together, heard as any wait; then it
// goes on as after their failure, and their answers count when they come.
// Qt passes what a screen reader hears on only while its bridge is up: run
// through tests/support/with-screen-reader-session.

#include "ShellTestSupport.h"

#include "kit/CancelOrderCommentsView.h"
#include "kit/MVUITextField.h"
#include "kit/StringHelpers.h"
#include "network/NetworkService.h"
#include "network/RequestManager.h"
#include "network/TokenAdapter.h"
#include "platform/http/HttpSession.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITextField.h"
#include "scenes/Inbox/InProgressTableViewCell.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "support/HeardEvents.h"
#include "support/LogCapture.h"
#include "support/TimerBounds.h"

using namespace ShellTest;

namespace {

const QByteArray kInProgress = "/orders/inprogress/";
const QByteArray kDeviceToken = "/devicetoken/";
const QString kPleaseWait = u"Please wait"_qs;
// The deadline of what nobody asked for, where a request is held past it.
constexpr int kShortDeadlineMs = 2000;
// A wait is heard once it has lasted this long.
constexpr int kWaitHeardAfterMs = 1000;

} // namespace

class tst_BackgroundRequests : public QObject
{
    Q_OBJECT
public:
    // How the request nobody asked for comes about.
    enum class Road {
        SignIn,                  // the push token's registration
        SignedInStart,           // the inbox's reload as the start hands over to it
        PushOnTheInbox,          // the inbox's reload on a push, the keyboard on a card
        PushWhileTypingAReason,  // the same, the reason overlay up with the keyboard in it
    };
    Q_ENUM(Road)
    // Held: past the request's deadline (the short one these tests set).
    // Kept (the start's registration only): a device id kept from an
    // earlier start, so nothing is sent.
    enum class Outcome {
        Answered,
        Refused,
        NoAnswer,
        Held,
        Kept
    };
    Q_ENUM(Outcome)
    // What the update check answers.
    enum class Verdict {
        NoUpdate,
        Optional,
        Mandatory,
        Maintenance
    };
    Q_ENUM(Verdict)
    // A forced sign-out (the server refusing a token refresh) before or
    // after the update check's late answer.
    enum class Meanwhile {
        Nothing,
        SignedOutBeforeTheAnswer,
        SignedOutAfterTheAnswer
    };
    Q_ENUM(Meanwhile)

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QTemporaryDir m_pushFolder;
    std::unique_ptr<AppDelegate> m_delegate;
    // The inbox's list: the first m_listedLeft requests are answered with
    // the two orders, later ones with m_background (held the first time).
    int m_listedLeft = 0;
    std::optional<ScriptedAnswer> m_background;

    UIWindow *window() const { return m_delegate->window(); }
    MVInboxListViewController *inbox() const { return ShellTest::inbox(window()); }

    CancelOrderCommentsView *reasonOverlay() const { return ShellTest::reasonOverlay(window()); }

    int listedOrders() const
    {
        UITableView *table = inbox()->ordersInProgressTableView();
        int rows = 0;
        for (int section = 0; section < table->numberOfSections(); ++section)
            rows += table->numberOfRowsInSection(section);
        return rows;
    }

    InProgressTableViewCell *card(int row) const { return inProgressCard(window(), row); }

    static ScriptedAnswer backgroundAnswer(const QByteArray &path, Outcome outcome)
    {
        switch (outcome) {
        case Outcome::Answered:
            return path == kDeviceToken ? success(QJsonObject{{u"message"_qs, u"ok"_qs}})
                                        : success(SceneTest::inProgressOrders({u"TN-9"_qs, u"TN-8"_qs, u"TN-7"_qs}, false));
        case Outcome::Refused:
            return failure(500, u"Try again later"_qs, 1);
        case Outcome::NoAnswer:
            return ScriptedAnswer::drop();
        case Outcome::Held:
            // Until the test ends.
            return (path == kDeviceToken ? success(QJsonObject{{u"message"_qs, u"ok"_qs}}) : success(noUpdate())).heldBack();
        case Outcome::Kept: // the start's registration alone
            break;
        }
        return {};
    }

    // One of the start's requests nobody asked for, as outcome has it;
    // answer is what it says when it answers.
    static ScriptedAnswer startAnswer(Outcome outcome, const ScriptedAnswer &answer)
    {
        switch (outcome) {
        case Outcome::Answered:
        case Outcome::Kept: return answer;
        case Outcome::Refused: return failure(500, u"Try again later"_qs, 1);
        case Outcome::NoAnswer: return ScriptedAnswer::drop();
        case Outcome::Held: return answer.heldBack();
        }
        return {};
    }

    static QJsonObject verdictAnswer(Verdict verdict)
    {
        const auto update = [](int flag, const QString &message) {
            return QJsonObject{{u"update"_qs, QJsonObject{{u"update_flag"_qs, flag}, {u"update_msg"_qs, message}}}};
        };
        switch (verdict) {
        case Verdict::NoUpdate: return noUpdate();
        case Verdict::Optional: return update(3, u"New version"_qs);
        case Verdict::Mandatory: return update(2, u"Must"_qs);
        case Verdict::Maintenance: return update(4, u"Back soon"_qs);
        }
        return {};
    }

    static QStringList buttonTitles(UIAlertController *alert)
    {
        QStringList titles;
        for (const UIAlertAction &action : alert->actions())
            titles.append(action.title);
        return titles;
    }

    // The app as main starts it, the window active with the keyboard in
    // use, up to the sign-in screen or, signed in, the inbox.
    void launch(bool signedIn)
    {
        m_server.on("POST", "/device/", success(QJsonObject{{u"device_id"_qs, u"DEV-1"_qs}}));
        m_server.on("GET", "/appupdate/", success(noUpdate()));
        m_server.on("GET", "/countries/", success(countries()));
        m_server.on("GET", kInProgress, [this](const RecordedRequest &) {
            if (m_listedLeft != 0 || !m_background) {
                --m_listedLeft;
                return success(SceneTest::inProgressOrders({u"TN-9"_qs, u"TN-8"_qs}, false));
            }
            // Held the first time; what the HTTP stack may send again of it
            // fails the same way.
            const ScriptedAnswer answer = *m_background;
            m_background->held = false;
            return answer;
        });
        if (signedIn) {
            storeSignIn();
            m_server.on("POST", "/login/refresh/", success(tokenPair(u"ACCESS-1"_qs, u"REFRESH-1"_qs)));
        }
        launchApp(m_delegate);
        QVERIFY(QTest::qWaitForWindowActive(window()));
        window()->setKeyboardInUse(true);
    }

    static void verifyNoWaitHeard(const HeardEvents &heard)
    {
        QVERIFY2(!heard.namesOf(QAccessible::Focus).contains(kPleaseWait),
                 qPrintable(heard.namesOf(QAccessible::Focus).join(u", "_qs)));
        QVERIFY2(!heard.announcements().contains(kPleaseWait) && !heard.announcements().contains(u"Done"_qs),
                 qPrintable(heard.announcements().join(u", "_qs)));
        for (const HeardEvents::Event &event : heard.of(QAccessible::Focus))
            QVERIFY2(event.role != QAccessible::ProgressBar, qPrintable(event.name));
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
        // Long enough not to end a request these tests hold on purpose;
        // short where a request is held past it.
        NetworkService::setDispensableAnswerDeadline(60);
        MVDataHandler::shared().setDeviceToken(u"0f1e2d3c4b5a69788796a5b4c3d2e1f0"_qs);
        Repository::device().removeObjectForKey(Repository::DeviceSpecific::isRegisteredForRemoteNotification);
        m_listedLeft = -1;
        m_background.reset();
    }

    void cleanup()
    {
        NetworkService::setDispensableAnswerDeadline(0);
        m_server.release();
        settle();
        closeApp(m_delegate, m_server);
    }

    void nothingWaitsForARequestNobodyAskedFor_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<Outcome>("outcome");
        const QList<QPair<Road, const char *>> roads{{Road::SignIn, "sign-in-registers-the-push-token"},
                                                     {Road::SignedInStart, "signed-in-start-reloads-the-inbox"},
                                                     {Road::PushOnTheInbox, "push-reloads-the-inbox"},
                                                     {Road::PushWhileTypingAReason, "push-while-typing-a-reason"}};
        const QList<QPair<Outcome, const char *>> outcomes{
            {Outcome::Answered, "answered"}, {Outcome::Refused, "refused"}, {Outcome::NoAnswer, "no-answer"}};
        for (const auto &[road, roadTag] : roads) {
            for (const auto &[outcome, outcomeTag] : outcomes)
                QTest::addRow("%s-%s", roadTag, outcomeTag) << road << outcome;
        }
        // The inbox's reloads have the API's time-outs; the push token's
        // registration is held no longer than its deadline.
        QTest::newRow("sign-in-registers-the-push-token-held") << Road::SignIn << Outcome::Held;
    }
    void nothingWaitsForARequestNobodyAskedFor()
    {
        QFETCH(Road, road);
        QFETCH(Outcome, outcome);
        if (outcome == Outcome::Held)
            NetworkService::setDispensableAnswerDeadline(kShortDeadlineMs / 1000.0);
        const QByteArray method = road == Road::SignIn ? "POST" : "GET";
        const QByteArray path = road == Road::SignIn ? kDeviceToken : kInProgress;
        const ScriptedAnswer answer = backgroundAnswer(path, outcome);
        LogCapture log;

        std::unique_ptr<HeardEvents> heard;
        QPointer<QWidget> keyboard;  // where the keyboard must be while the request is held
        switch (road) {
        case Road::SignIn: {
            m_server.on("POST", kDeviceToken, answer.heldBack(), 1);
            m_server.on("POST", kDeviceToken, answer);
            launch(false);
            QTRY_VERIFY(window()->findChild<SignInViewController *>());
            auto *signIn = window()->findChild<SignInViewController *>();
            QTRY_VERIFY(signIn->isVisible());
            settle();
            QTest::keyClicks(signIn->findChild<UITextField *>(u"emailIdTextField"_qs), u"receiver@example.com"_qs);
            QTest::keyClicks(signIn->findChild<UITextField *>(u"passwordTextField"_qs), u"Parcel#2024"_qs);
            auto *button = signIn->findChild<UIButton *>(u"signInButton"_qs);
            button->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), button);
            m_server.on("POST", "/login/", success(tokenSet()));
            QTest::keyClick(button, Qt::Key_Return);
            break;
        }
        case Road::SignedInStart:
            // The inbox's own first list is the start's wait; the reload the
            // hand-over asks for besides is nobody's.
            m_listedLeft = 1;
            m_background = answer.heldBack();
            launch(true);
            break;
        case Road::PushOnTheInbox:
        case Road::PushWhileTypingAReason:
            launch(true);
            QTRY_VERIFY(inbox());
            QTRY_COMPARE(listedOrders(), 2);
            settle();
            QVERIFY(card(0));
            card(0)->leftButton()->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), card(0)->leftButton());
            if (road == Road::PushWhileTypingAReason) {
                QTest::keyClick(card(0)->leftButton(), Qt::Key_Return);
                QTRY_VERIFY(reasonOverlay());
                QTRY_COMPARE(QApplication::focusWidget(), reasonOverlay()->userInputField());
                QTest::keyClicks(reasonOverlay()->userInputField(), u"Not at home"_qs);
                keyboard = reasonOverlay()->userInputField();
            } else {
                keyboard = card(0)->leftButton();
            }
            m_listedLeft = 0;
            m_background = answer.heldBack();
            heard = std::make_unique<HeardEvents>();
            m_delegate->didReceiveRemoteNotification(UIApplication::shared(), {{u"tracking_id"_qs, u"TN-9"_qs}});
            break;
        }

        // The request is out and held; everything else has been answered
        // (the sign-in and the start, which wait for their own, and may be
        // heard to, are over).
        QTRY_COMPARE(m_server.heldBackCount(method, path), 1);
        QTRY_VERIFY(inbox());
        QTRY_COMPARE(listedOrders(), 2);
        if (!keyboard)
            QTRY_COMPARE(focusedName(), u"Menu"_qs);
        keyboard = QApplication::focusWidget();
        QVERIFY(keyboard);
        const QString keyboardName = focusedName();
        // The wait of a sign-in or a start has had its turn.
        QTRY_VERIFY(!ActivityIndicator::shared().isWaiting());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QVERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(m_server.heldBackCount(), 1);
        if (!heard)
            heard = std::make_unique<HeardEvents>();

        // Keys go where the keyboard is, with nothing to turn them away.
        if (road == Road::PushWhileTypingAReason) {
            QTest::keyClicks(keyboard, u" today"_qs);
            QCOMPARE(reasonOverlay()->userInputField()->text(), u"Not at home today"_qs);
            QCOMPARE(QApplication::focusWidget(), keyboard.data());
        } else {
            QTest::keyClick(keyboard, Qt::Key_Tab);
            QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != keyboard);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
            QTRY_COMPARE(QApplication::focusWidget(), keyboard.data());
        }
        QVERIFY(!ActivityIndicator::shared().isShown());
        verifyNoWaitHeard(*heard);

        // Its outcome changes only what it is for.
        if (outcome == Outcome::Held) {
            // No later than its deadline, from when the server got it.
            QTRY_VERIFY_WITH_TIMEOUT(RequestManager::sharedInstance().manager().pendingRequestCount() == 0,
                                     kShortDeadlineMs * 3 / 2);
        }
        m_server.release();
        settle();
        QVERIFY(UIAlertController::presentedAlerts(window()).isEmpty());
        // Where it was, or on the same row's button where the list was
        // reloaded.
        if (road == Road::PushOnTheInbox)
            QTRY_COMPARE(QApplication::focusWidget(), card(0)->leftButton());
        else
            QCOMPARE(QApplication::focusWidget(), keyboard.data());
        QCOMPARE(focusedName(), keyboardName);
        verifyNoWaitHeard(*heard);
        const QString said = log.text();
        if (road == Road::SignIn) {
            QCOMPARE(MVDataHandler::shared().isQDTNDeviceTokenRegistered(), outcome == Outcome::Answered);
            QCOMPARE(said.contains(u"zuvel.scenes.signin: push token registration"_qs), outcome != Outcome::Answered);
            if (outcome == Outcome::Held)
                QVERIFY(said.contains(u"zuvel.scenes.signin: push token registration got no answer"_qs));
            QCOMPARE(listedOrders(), 2);
        } else {
            QTRY_COMPARE(listedOrders(), outcome == Outcome::Answered ? 3 : 2);
            QVERIFY(!inbox()->errorView()->isVisible());
            QCOMPARE(said.contains(u"zuvel.scenes.inbox: a reload of the in-progress list that nobody asked for failed"_qs),
                     outcome != Outcome::Answered);
            if (road == Road::PushWhileTypingAReason) {
                QVERIFY(reasonOverlay());
                QCOMPARE(reasonOverlay()->userInputField()->text(), u"Not at home today"_qs);
            }
        }
        const QString token = MVDataHandler::shared().deviceToken();
        QVERIFY(!token.isEmpty());
        QVERIFY2(!said.contains(token), "the push token was logged");
    }

    // The start-up's requests that nobody asked for, the device's
    // registration and the update check, side by side: each answered at
    // once, refused, without an answer, or held past the start's one bound
    // and then answered. The start is the person's wait, heard as any wait
    // once it has lasted its second, and held by what is still out no
    // longer than the bound, whatever is out, from its first request; then
    // it goes on as after their failure (no update; the device not
    // registered yet), unsaid. A late answer counts when it comes: the
    // device id is stored; a mandatory update's prompt or the maintenance
    // message shows over the screen the start opened and is heard as any
    // alert, and comes back after a sign-out; a late optional update waits
    // for the next start. A sign-out before the answer leaves it unheard.
    void theStartWaitsOneBoundAndHearsWhatComesLate_data()
    {
        QTest::addColumn<Outcome>("registration");
        QTest::addColumn<Outcome>("check");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<Meanwhile>("meanwhile");
        const auto row = [](const char *tag, Outcome registration, Outcome check, Verdict verdict = Verdict::NoUpdate,
                            bool signedIn = false, Meanwhile meanwhile = Meanwhile::Nothing) {
            QTest::newRow(tag) << registration << check << verdict << signedIn << meanwhile;
        };
        row("both-answered", Outcome::Answered, Outcome::Answered);
        row("registration-refused", Outcome::Refused, Outcome::Answered);
        row("registration-no-answer", Outcome::NoAnswer, Outcome::Answered);
        row("update-check-refused", Outcome::Answered, Outcome::Refused);
        row("update-check-no-answer", Outcome::Answered, Outcome::NoAnswer);
        row("registration-late", Outcome::Held, Outcome::Answered);
        row("update-check-late-no-update", Outcome::Answered, Outcome::Held, Verdict::NoUpdate);
        row("update-check-late-optional", Outcome::Answered, Outcome::Held, Verdict::Optional);
        row("update-check-late-mandatory", Outcome::Answered, Outcome::Held, Verdict::Mandatory);
        row("update-check-late-maintenance", Outcome::Answered, Outcome::Held, Verdict::Maintenance);
        row("both-late-no-update", Outcome::Held, Outcome::Held, Verdict::NoUpdate);
        row("both-late-mandatory", Outcome::Held, Outcome::Held, Verdict::Mandatory);
        // A verdict in time stops the wait: the bound moves nothing on
        // behind its prompt.
        row("registration-late-optional-at-once", Outcome::Held, Outcome::Answered, Verdict::Optional);
        row("signed-in-update-check-late-mandatory", Outcome::Kept, Outcome::Held, Verdict::Mandatory, true);
        row("signed-in-update-check-late-maintenance", Outcome::Kept, Outcome::Held, Verdict::Maintenance, true);
        row("signed-in-late-mandatory-then-signed-out", Outcome::Kept, Outcome::Held, Verdict::Mandatory, true,
            Meanwhile::SignedOutAfterTheAnswer);
        row("signed-in-signed-out-before-late-mandatory", Outcome::Kept, Outcome::Held, Verdict::Mandatory, true,
            Meanwhile::SignedOutBeforeTheAnswer);
    }
    void theStartWaitsOneBoundAndHearsWhatComesLate()
    {
        QFETCH(Outcome, registration);
        QFETCH(Outcome, check);
        QFETCH(Verdict, verdict);
        QFETCH(bool, signedIn);
        QFETCH(Meanwhile, meanwhile);
        const bool held = registration == Outcome::Held || check == Outcome::Held;
        const bool promptAtOnce = check == Outcome::Answered && verdict != Verdict::NoUpdate;
        // The bound is passed only where something is held; elsewhere it is
        // far off, so that the start goes on by the answers alone.
        if (held)
            NetworkService::setDispensableAnswerDeadline(kShortDeadlineMs / 1000.0);
        // Kept countries: once past its requests nobody asked for, the
        // start hands over at once.
        Repository::device().saveObject(countries().toVariantMap(), Repository::DeviceSpecific::servicedCountry);
        if (registration == Outcome::Kept)
            Repository::device().saveObject(u"DEV-0"_qs, Repository::DeviceSpecific::deviceId);
        m_server.on("POST", "/device/",
                    startAnswer(registration, success(QJsonObject{{u"device_id"_qs, u"DEV-1"_qs}})));
        m_server.on("GET", "/appupdate/", startAnswer(check, success(verdictAnswer(verdict))));
        LogCapture log;
        HeardEvents heard;
        const auto nextScreenShown = [this, signedIn] {
            if (!m_delegate || !window())
                return false;
            if (signedIn)
                return inbox() && inbox()->isVisible();
            auto *signIn = window()->findChild<SignInViewController *>();
            return signIn && signIn->isVisible();
        };
        const auto waitHeard = [&heard] {
            return heard.announcements().contains(kPleaseWait) || heard.namesOf(QAccessible::Focus).contains(kPleaseWait);
        };
        const auto prompts = [this] { return m_delegate && window() ? alerts(window()).size() : 0; };

        if (held) {
            // From the launch, which sends both requests and starts the wait.
            TimerBounds heardBounds(kWaitHeardAfterMs);
            TimerBounds bound(kShortDeadlineMs);
            bool heardByLatest = false;
            bool shownAtEarliest = true;
            bool shownAtLatest = false;
            int promptsAtLatest = 0;
            heardBounds.start([] {}, [&] { heardByLatest = waitHeard(); });
            bound.start([&] { shownAtEarliest = nextScreenShown(); },
                        [&] {
                            shownAtLatest = nextScreenShown();
                            promptsAtLatest = prompts();
                        });
            launch(signedIn);
            QVERIFY(bound.waitForLatest());
            if (promptAtOnce) {
                // The prompt stands, the start waits for its answer.
                QVERIFY2(!shownAtLatest, "gone on behind the update's prompt");
                QCOMPARE(promptsAtLatest, 1);
            } else {
                QVERIFY2(heardByLatest, "a wait of over a second without words");
                QVERIFY2(!shownAtEarliest, "gone on before the bound");
                QVERIFY2(shownAtLatest, "held past the bound");
                QCOMPARE(promptsAtLatest, 0);
            }
            QCOMPARE(m_server.heldBackCount("POST", "/device/"), registration == Outcome::Held ? 1 : 0);
            QCOMPARE(m_server.heldBackCount("GET", "/appupdate/"), check == Outcome::Held ? 1 : 0);
        } else {
            launch(signedIn);
        }
        if (promptAtOnce) {
            QTRY_COMPARE(prompts(), 1);
            QVERIFY(alerts(window()).first()->triggerAction(StringHelpers::localized(u"Update_Later"_qs)));
        }

        // Then on to the next screen, the wait over, nothing said of the
        // requests.
        QTRY_VERIFY(nextScreenShown());
        QTRY_VERIFY(!ActivityIndicator::shared().isWaiting());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        const QString firstControl = signedIn ? u"Menu"_qs : StringHelpers::localized(u"SignIn_Email_Placeholder"_qs);
        QTRY_COMPARE(focusedName(), firstControl);
        QVERIFY(alerts(window()).isEmpty());
        QVERIFY(!m_server.requests("GET", "/appupdate/").isEmpty());
        QTRY_VERIFY(!m_server.requests("GET", "/countries/").isEmpty());
        const QString said = log.text();
        QCOMPARE(said.contains(u"zuvel.shell: the start goes on before the device's registration answered"_qs),
                 registration == Outcome::Held && !promptAtOnce);
        QCOMPARE(said.contains(u"zuvel.shell: the start goes on before the update check answered"_qs),
                 check == Outcome::Held);

        // A sign-out before the late answer: it reaches nobody.
        const auto signOut = [this] {
            NotificationCenter::defaultCenter().post(u"LogoutRequired"_qs, this);
            QTRY_VERIFY(window()->findChild<SignInViewController *>()
                        && window()->findChild<SignInViewController *>()->isVisible());
        };
        const auto sessionEndedTold = [this] {
            for (UIAlertController *alert : alerts(window())) {
                if (alert->alertTitle() == AppDelegate::sessionEndedTitle())
                    return true;
            }
            return false;
        };
        if (meanwhile == Meanwhile::SignedOutBeforeTheAnswer) {
            signOut();
            QTRY_VERIFY(sessionEndedTold());
        }

        // What comes late.
        const int toldBefore = prompts();
        HeardEvents late;
        QCOMPARE(m_server.release(), int(registration == Outcome::Held) + int(check == Outcome::Held));
        settle();
        const bool registered = registration == Outcome::Answered || registration == Outcome::Held;
        QTRY_COMPARE(MVDataHandler::shared().getDeviceId(), registration == Outcome::Kept ? u"DEV-0"_qs
                                                            : registered                  ? u"DEV-1"_qs
                                                                                          : QString());
        QCOMPARE(m_server.requests("POST", "/device/").isEmpty(), registration == Outcome::Kept);
        QCOMPARE(log.text().contains(u"zuvel.shell: device registration failed"_qs),
                 registration == Outcome::Refused || registration == Outcome::NoAnswer);
        QVERIFY(!log.text().contains(u"DEV-"_qs));

        const bool stops = check == Outcome::Held && meanwhile != Meanwhile::SignedOutBeforeTheAnswer
                           && (verdict == Verdict::Mandatory || verdict == Verdict::Maintenance);
        if (!stops) {
            // Nothing more shows or is heard; the keyboard stays.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            QCOMPARE(prompts(), toldBefore);
            QVERIFY(late.of(QAccessible::Focus).isEmpty());
            if (meanwhile == Meanwhile::Nothing)
                QCOMPARE(focusedName(), firstControl);
            QCOMPARE(log.text().contains(u"zuvel.shell: an optional update answered after the start went on"_qs),
                     check == Outcome::Held && verdict == Verdict::Optional);
            return;
        }

        // Over the screen the start opened, the keyboard in it, heard.
        QTRY_COMPARE(prompts(), 1);
        UIAlertController *prompt = alerts(window()).first();
        QVERIFY(nextScreenShown());
        const bool mandatory = verdict == Verdict::Mandatory;
        QCOMPARE(prompt->message(), mandatory ? u"Must"_qs : u"Back soon"_qs);
        QCOMPARE(buttonTitles(prompt), mandatory ? QStringList{StringHelpers::localized(u"Update"_qs)} : QStringList());
        if (mandatory)
            QTRY_VERIFY(isIn(QApplication::focusWidget(), prompt));
        QTRY_VERIFY(isIn(late.lastAbout(QAccessible::Focus), prompt));
        QCOMPARE(late.lastName(QAccessible::Focus),
                 mandatory ? StringHelpers::localized(u"Update"_qs) : u"Back soon"_qs);
        if (mandatory) {
            // No way on: back at once after Update.
            QVERIFY(prompt->triggerAction(StringHelpers::localized(u"Update"_qs)));
            QCOMPARE(urlCatcher().opened, (QList<QUrl>{QUrl(appStoreURL())}));
            QTRY_COMPARE(prompts(), 1);
            QVERIFY(alerts(window()).first() != prompt);
            prompt = alerts(window()).first();
            QCOMPARE(prompt->message(), u"Must"_qs);
        }
        if (meanwhile == Meanwhile::SignedOutAfterTheAnswer) {
            // The sign-out takes down what showed; the verdict still holds,
            // over the sign-in screen and the word of the sign-out.
            signOut();
            QTRY_VERIFY(sessionEndedTold());
            QTRY_COMPARE(prompts(), 2);
            QCOMPARE(alerts(window()).last()->message(), u"Must"_qs);
            QCOMPARE(buttonTitles(alerts(window()).last()), QStringList{StringHelpers::localized(u"Update"_qs)});
        }
    }
};

QTEST_MAIN(tst_BackgroundRequests)
#include "tst_BackgroundRequests.moc"
