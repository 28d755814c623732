// Two things to tell at once, with the app's own delegate against a
// loopback server: the start's update check answers late, once the inbox
// shows, with a mandatory update or maintenance, and its prompt meets a
// change the receiver made (a cancel the server saves, or refuses, while
// the prompt comes), the cancel's reason overlay with the keyboard in it,
// or a wait. Whatever it meets, every outcome is shown and heard, one at a
// time, each as it comes on top, in words and with the keyboard in it; the
// prompt, which stops the app, then takes every key, window-wide ones (F5)
// included; and the list agrees with the server. Qt passes what a screen
// reader hears on only while its bridge is up: run through
// tests/support/with-screen-reader-session.

#include "ShellTestSupport.h"

#include "kit/CancelOrderCommentsView.h"
#include "kit/MVUITextField.h"
#include "kit/StringHelpers.h"
#include "network/NetworkService.h"
#include "platform/table/UITableView.h"
#include "scenes/Inbox/InProgressTableViewCell.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "support/HeardEvents.h"

using namespace ShellTest;

namespace {

const QByteArray kInProgress = "/orders/inprogress/";
const QByteArray kUpdateCheck = "/appupdate/";
const QByteArray kCancel = "/cancel/TN-9/";
const QString kCancelled = u"Your order TN-9 has been cancelled."_qs;
const QString kRefused = u"Already dispatched"_qs;
const QString kReason = u"Not at home"_qs;
// Past it the start goes on without the update check's answer.
constexpr double kStartBoundSeconds = 1.0;

} // namespace

class tst_LatePrompts : public QObject
{
    Q_OBJECT
public:
    // What the update check answers late.
    enum class Verdict { Mandatory, Maintenance };
    Q_ENUM(Verdict)
    // What the prompt meets as it comes.
    enum class Meeting {
        ChangeSaved,    // a cancel under way, which the server then saves
        ChangeRefused,  // a cancel under way, which the server then refuses
        ReasonOverlay,  // the cancel's reason overlay, the keyboard in its field
        Wait,           // the list asked for again with F5, under way
    };
    Q_ENUM(Meeting)

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QTemporaryDir m_pushFolder;
    std::unique_ptr<AppDelegate> m_delegate;
    // The orders in progress as the server has them.
    QStringList m_onServer;
    bool m_holdLists = false;

    UIWindow *window() const { return m_delegate->window(); }
    MVInboxListViewController *inbox() const { return ShellTest::inbox(window()); }

    CancelOrderCommentsView *reasonOverlay() const { return ShellTest::reasonOverlay(window()); }

    InProgressTableViewCell *card(int row) const { return inProgressCard(window(), row); }

    QStringList listed() const { return listedInProgress(window()); }

    int listsAsked() const { return int(m_server.requests("GET", kInProgress).size()); }

    static QJsonObject verdictAnswer(Verdict verdict)
    {
        const int flag = verdict == Verdict::Mandatory ? 2 : 4;
        const QString message = verdict == Verdict::Mandatory ? u"Must"_qs : u"Back soon"_qs;
        return QJsonObject{{u"update"_qs, QJsonObject{{u"update_flag"_qs, flag}, {u"update_msg"_qs, message}}}};
    }

    // What a screen reader was told of alerts and of the keyboard, in
    // order: an alert as it shows (by its name), where the keyboard lands.
    static QStringList told(const HeardEvents &heard)
    {
        QStringList said;
        for (const HeardEvents::Event &event : heard.all()) {
            if (event.type == QAccessible::ObjectShow && event.role == QAccessible::AlertMessage)
                said.append(u"alert: "_qs + event.name);
            else if (event.type == QAccessible::Focus)
                said.append(u"keyboard: "_qs + event.name);
        }
        return said;
    }

    UIAlertController *topAlert() const
    {
        const QList<UIAlertController *> shown = alerts(window());
        return shown.isEmpty() ? nullptr : shown.constLast();
    }

    // Signed in on an earlier run, the device registered and the countries
    // kept: the start hands over to the inbox once its bound has passed,
    // the update check still out.
    void launch()
    {
        storeSignIn();
        Repository::device().saveObject(u"DEV-0"_qs, Repository::DeviceSpecific::deviceId);
        Repository::device().saveObject(countries().toVariantMap(), Repository::DeviceSpecific::servicedCountry);
        m_server.on("POST", "/login/refresh/", success(tokenPair(u"ACCESS-1"_qs, u"REFRESH-1"_qs)));
        m_server.on("GET", "/countries/", success(countries()));
        m_server.on("GET", kInProgress, [this](const RecordedRequest &) {
            const ScriptedAnswer answer = success(SceneTest::inProgressOrders(m_onServer, false));
            return m_holdLists ? answer.heldBack() : answer;
        });
        launchApp(m_delegate);
        QVERIFY(QTest::qWaitForWindowActive(window()));
        window()->setKeyboardInUse(true);
        QTRY_VERIFY_WITH_TIMEOUT(inbox() && inbox()->isVisible(), 15000);
        QTRY_COMPARE(listed(), m_onServer);
        // The start's wait over; the update check is still out.
        QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0);
        QTRY_VERIFY(!ActivityIndicator::shared().isWaiting());
        QCOMPARE(m_server.heldBackCount("GET", kUpdateCheck), 1);
        QVERIFY(alerts(window()).isEmpty());
    }

    // The reason overlay over the inbox, for the first order, the reason
    // typed in its field (after the one it kept for the order, if any).
    // Gives what the field holds.
    QString giveReason()
    {
        if (!card(0))
            return {};
        card(0)->leftButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card(0)->leftButton(), Qt::Key_Return);
        if (!QTest::qWaitFor([this] { return reasonOverlay() && reasonOverlay()->userInputField()->hasFocus(); }))
            return {};
        QTest::keyClicks(reasonOverlay()->userInputField(), kReason);
        return reasonOverlay()->userInputField()->text();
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
        NetworkService::setDispensableAnswerDeadline(kStartBoundSeconds);
        m_onServer = QStringList{u"TN-9"_qs, u"TN-8"_qs};
        m_holdLists = false;
    }

    void cleanup()
    {
        NetworkService::setDispensableAnswerDeadline(0);
        m_server.release();
        settle();
        closeApp(m_delegate, m_server);
    }

    void twoThingsToTellAtOnce_data()
    {
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<Meeting>("meeting");
        const QList<QPair<Verdict, const char *>> verdicts{{Verdict::Mandatory, "mandatory-update"},
                                                           {Verdict::Maintenance, "maintenance"}};
        const QList<QPair<Meeting, const char *>> meetings{{Meeting::ChangeSaved, "a-cancel-saved"},
                                                           {Meeting::ChangeRefused, "a-cancel-refused"},
                                                           {Meeting::ReasonOverlay, "the-reason-overlay"},
                                                           {Meeting::Wait, "a-wait"}};
        for (const auto &[verdict, verdictTag] : verdicts) {
            for (const auto &[meeting, meetingTag] : meetings)
                QTest::addRow("%s-over-%s", verdictTag, meetingTag) << verdict << meeting;
        }
    }
    void twoThingsToTellAtOnce()
    {
        QFETCH(Verdict, verdict);
        QFETCH(Meeting, meeting);
        const bool mandatory = verdict == Verdict::Mandatory;
        const QString promptName = mandatory ? u"Must"_qs : u"Back soon"_qs;
        // Where the keyboard lands in the prompt: its button, or the
        // message itself, which has none.
        const QString promptKeyboard = mandatory ? StringHelpers::localized(u"Update"_qs) : promptName;
        const bool cancels = meeting == Meeting::ChangeSaved || meeting == Meeting::ChangeRefused;
        const bool saved = meeting == Meeting::ChangeSaved;
        m_server.on("GET", kUpdateCheck, success(verdictAnswer(verdict)).heldBack());
        m_server.on("POST", kCancel, [this, saved](const RecordedRequest &) {
            if (!saved)
                return failure(400, kRefused, 3001).heldBack();
            m_onServer.removeAll(u"TN-9"_qs);
            return success(QJsonObject{{u"message"_qs, kCancelled}}).heldBack();
        });
        launch();
        const int listsBefore = listsAsked();

        // What the prompt meets.
        HeardEvents heard;
        QString reason;
        if (meeting != Meeting::Wait) {
            reason = giveReason();
            QVERIFY(reason.endsWith(kReason));
        }
        if (cancels) {
            heard.clear();
            QTest::keyClick(reasonOverlay()->userInputField(), Qt::Key_Return);
            QTRY_COMPARE(m_server.heldBackCount("POST", kCancel), 1);
        } else if (meeting == Meeting::Wait) {
            QVERIFY(card(0));
            card(0)->leftButton()->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), card(0)->leftButton());
            m_holdLists = true;
            heard.clear();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
            QTRY_COMPARE(m_server.heldBackCount("GET", kInProgress), 1);
        } else {
            heard.clear();
        }
        const bool waits = meeting != Meeting::ReasonOverlay;
        QCOMPARE(ActivityIndicator::shared().isShown(), waits);

        // The prompt comes.
        QCOMPARE(m_server.release("GET", kUpdateCheck), 1);
        QTRY_VERIFY(!alerts(window()).isEmpty());
        UIAlertController *prompt = alerts(window()).constFirst();
        QCOMPARE(prompt->message(), promptName);
        if (waits) {
            // Under the wait, which takes every key until its answer: not
            // yet shown or heard.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            QVERIFY(ActivityIndicator::shared().isShown());
            QVERIFY(!prompt->isVisible());
            QVERIFY2(!told(heard).contains(u"alert: "_qs + promptName), qPrintable(told(heard).join(u" | "_qs)));
            QVERIFY(!isIn(QApplication::focusWidget(), prompt));
            if (cancels) {
                QCOMPARE(m_server.release("POST", kCancel), 1);
            } else {
                m_holdLists = false;
                QCOMPARE(m_server.release("GET", kInProgress), 1);
            }
        }

        // The outcome of the change, if any, is told first, over the prompt.
        QStringList expected;
        if (cancels) {
            // The wait took the keyboard as the overlay went with the cancel.
            expected << u"keyboard: Please wait"_qs;
            const QString outcome = saved ? kCancelled : kRefused;
            const QString okay = saved ? StringHelpers::localized(u"Ok_Button"_qs) : u"Okay"_qs;
            QTRY_VERIFY(topAlert() && topAlert() != prompt);
            settle();
            UIAlertController *outcomeAlert = topAlert();
            QCOMPARE(outcomeAlert->message(), outcome);
            QTRY_VERIFY(isIn(QApplication::focusWidget(), outcomeAlert));
            expected << u"alert: "_qs + outcome << u"keyboard: "_qs + okay;
            QCOMPARE(told(heard), expected);
            // What follows the outcome has not waited for its alert.
            QCOMPARE(listsAsked(), listsBefore + (saved ? 1 : 0));
            QCOMPARE(listed(), m_onServer);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_COMPARE(alerts(window()).size(), 1);
        }

        // Then the prompt, in its words, with the keyboard in it.
        settle();
        QCOMPARE(alerts(window()), QList<UIAlertController *>{prompt});
        QVERIFY(prompt->isVisible());
        QTRY_VERIFY(isIn(QApplication::focusWidget(), prompt));
        expected << u"alert: "_qs + promptName << u"keyboard: "_qs + promptKeyboard;
        QTRY_COMPARE(told(heard), expected);

        // It takes every key: none reaches what lies under it.
        const int listsNow = listsAsked();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), u"x"_qs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(isIn(QApplication::focusWidget(), topAlert()));
        settle();
        QCOMPARE(listsAsked(), listsNow);
        QCOMPARE(alerts(window()).size(), 1);
        QCOMPARE(topAlert()->message(), promptName);
        QVERIFY(isIn(QApplication::focusWidget(), topAlert()));
        // Return answered a mandatory update with Update, which comes back.
        QCOMPARE(urlCatcher().opened.size(), mandatory ? 1 : 0);
        if (meeting == Meeting::ReasonOverlay) {
            QVERIFY(reasonOverlay());
            QCOMPARE(reasonOverlay()->userInputField()->text(), reason);
        }

        // Every change the server saw, and only those, is on the list and
        // in the orders store.
        QCOMPARE(m_server.requests("POST", kCancel).size(), cancels ? 1 : 0);
        QCOMPARE(listed(), m_onServer);
        QCOMPARE(storedInProgress(), m_onServer);
    }
};

QTEST_MAIN(tst_LatePrompts)
#include "tst_LatePrompts.moc"
