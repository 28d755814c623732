// The password-reset screen driven through its widgets against the loopback
// server, opened as sign-in opens it, and its interactor's reports.
#include "support/SceneTestEnvironment.h"

#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/MVButton.h"
#include "kit/StringHelpers.h"
#include "kit/ViewController.h"
#include "network/NetworkRequestConstants.h"
#include "platform/controls/UIToolbar.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/ViewTags.h"
#include "scenes/PasswordReset/PasswordResetHandOver.h"
#include "scenes/PasswordReset/PasswordResetInteractor.h"
#include "scenes/PasswordReset/PasswordResetViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "support/LogCapture.h"
#include "support/NoSuccessAnswers.h"
#include "support/SessionEndWatch.h"
#include "support/TimerBounds.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>

using namespace SceneTest;

// Registers ScriptedAnswer with Qt's meta-type system so it can be a QTest data column and be read
// back with QFETCH in the data-driven tests below.
Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

// The e-mail openReset hands the screen by default; the update and resend tests expect it back,
// unchanged, in the JSON body of each request.
const QString resetEmail = QStringLiteral("amal+reset@example.com");
// Six ASCII digits, so it passes every code check that the rows of checksStopAtTheFirstFailure
// show failing.
const QString goodCode = QStringLiteral("482913");
// At least eight characters mixing upper and lower case, digits and a sign, so it passes each
// password check that the failure rows probe.
const QString goodPassword = QStringLiteral("Parcel#2025");
// Stored as the user's password in init; tests compare against it to show that a reset left the
// stored password alone, and against an empty string to show that a confirmed success cleared it.
const QString rememberedPassword = QStringLiteral("Old#Pass1");
// Resend wait in seconds for tests that must see the resend button come back soon; TimerBounds
// takes it as 300 ms.
constexpr double shortWait = 0.3;

// Records what the interactor reports, as the presenter would receive it.
class RecordingOutput final : public PasswordResetInteractorOutput
{
public:
    // One entry per output call; kind says which of the four calls arrived, so a test can tell a
    // code report from an update report.
    struct Report
    {
        QString kind;
        bool isError = false;
        QString message;
    };

    // Each override appends exactly one Report, so reports.size() counts the output calls;
    // interactorReportsAnswers expects exactly one per request.
    void presentTitleForVerify(const QString &title) override { reports.append({u"title"_qs, false, title}); }
    // Only the string form of the response's result is kept, so a test can compare only its text.
    void presentMobileVerifyOTPResponse(const MobileNumberVerify::Credential::Response &response) override
    {
        reports.append({u"check"_qs, false, stringRepresentation(response.result)});
    }
    void presentGetOTPResponse(bool isError, const QString &message) override
    {
        reports.append({u"code"_qs, isError, message});
    }
    void presentVerifyOTPResponse(bool isError, const QString &message) override
    {
        reports.append({u"update"_qs, isError, message});
    }

    // Filled in call order; the test holds the recorder by shared_ptr, so it outlives the
    // interactor and a report arriving after the interactor's block has ended still lands here.
    QList<Report> reports;
};

} // namespace

class TestPasswordReset : public QObject
{
    Q_OBJECT
private slots:
    // The loopback server starts once for the whole run, with m_documents as its document
    // directory; a failed start fails the run before any test.
    void initTestCase()
    {
        QVERIFY(startApi(m_server, m_documents));
    }

    // Each test starts from sign-in at the root of a fresh navigation stack, with the server's
    // routes and recorded requests cleared and the remembered password stored, so openReset can
    // push on top as sign-in would.
    void init()
    {
        m_server.reset();
        resetState();
        MVDataHandler::shared().setUserPassword(rememberedPassword);
        m_signIn = ViewController::signInViewController();
        m_navigation = new AppNavigationController(m_signIn);
        window()->setRootViewController(m_navigation);
        // Waiting for Appeared keeps a test from pushing the reset screen before sign-in has
        // finished appearing.
        QTRY_COMPARE(m_signIn->appearance(), UIViewController::Appearance::Appeared);
    }

    void cleanup()
    {
        // Drops the window so the next init builds a new stack; the QPointer members read null
        // once their controllers are gone.
        dropWindow();
    }

    // Each outlet name must match exactly one widget, so a duplicated object name fails as surely
    // as a missing one; tags 1000 and 1001 must lead to the code and password fields.
    void outletsAndTagsAreThere()
    {
        auto *screen = openReset();
        for (const char *name : {"infoLabel", "OTPTextField", "passwordTextField", "passwordView", "verifyButton",
                                 "resendOTPButton", "doneBar", "eyePasswordButton"})
            QVERIFY2(screen->findChildren<QWidget *>(QString::fromLatin1(name)).size() == 1, name);
        QCOMPARE(ViewTags::viewWithTag(screen, 1000), codeField(screen));
        QCOMPARE(ViewTags::viewWithTag(screen, 1001), passwordField(screen));
    }

    // Loading only sets texts and looks: after 100 ms the server has seen no request and no alert
    // is up.
    void loadingTitlesTheScreenAndSendsNothing()
    {
        auto *screen = openReset();
        QCOMPARE(label(screen)->text(), StringHelpers::localized(QStringLiteral("Reset_Via_Email")));
        QVERIFY(screen->navigationItem()->hidesBackButton());
        QCOMPARE(button(screen, u"verifyButton")->text(),
                 StringHelpers::localized(QStringLiteral("Change_Password")).toUpper());
        QVERIFY(passwordField(screen)->isSecureTextEntry());
        QCOMPARE(passwordField(screen)->placeholderText(),
                 StringHelpers::localized(QStringLiteral("New_Password_Placeholder")));
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(alerts().isEmpty());
    }

    // Each row sets the text and a selection, then types or pastes; after is what the filter must
    // leave. E.g. replace-all-by-one selects all six digits (start 0, length 6) and types 5,
    // leaving "5"; paste-overflowing pastes three digits behind four, which would make seven, so
    // the paste is refused and "1234" stays.
    void codeFieldTakesSixAsciiDigits_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("after");

        QTest::newRow("seventh-digit") << "123456" << 6 << 0 << "7" << false << "123456";
        QTest::newRow("letter") << "12" << 2 << 0 << "a" << false << "12";
        // A digit outside ASCII, as the row's name says, is refused like a letter.
        QTest::newRow("arabic-indic-digit") << "12" << 2 << 0 << "\u0663" << false << "12";
        QTest::newRow("replace-all-by-one") << "123456" << 0 << 6 << "5" << false << "5";
        QTest::newRow("paste-digits") << "" << 0 << 0 << "1234" << true << "1234";
        // A paste is taken whole or not at all: one letter, or a seventh digit, refuses the entire
        // pasted text.
        QTest::newRow("paste-with-letter") << "" << 0 << 0 << "12a4" << true << "";
        QTest::newRow("paste-seven") << "" << 0 << 0 << "1234567" << true << "";
        QTest::newRow("paste-overflowing") << "1234" << 4 << 0 << "123" << true << "1234";
    }

    void codeFieldTakesSixAsciiDigits()
    {
        QFETCH(QString, before);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(QString, after);

        auto *screen = openReset();
        UITextField *field = codeField(screen);
        field->setText(before);
        field->setFocus();
        field->setSelection(selectionStart, selectionLength);
        if (pasted) {
            QGuiApplication::clipboard()->setText(typed);
            field->paste();
        } else {
            typeText(field, typed);
        }
        QCOMPARE(field->text(), after);
        // Backspace must still remove one character, down to nothing: for an empty after the
        // expected size is max(0, 0 - 1) = 0, so deleting in an empty field changes nothing.
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text().size(), std::max<qsizetype>(0, after.size() - 1));
    }

    // The password field has no filter: spaces, non-ASCII letters, signs and a run of nine digits
    // all stay as typed.
    void passwordFieldTakesAnything()
    {
        auto *screen = openReset();
        const QString typed = QStringLiteral("any thing 123456789 äö #$");
        passwordField(screen)->setFocus();
        typeText(passwordField(screen), typed);
        QCOMPARE(passwordField(screen)->text(), typed);
    }

    // Rows follow the order the checks run in: code empty, code length, code characters, then
    // password empty, password length, password characters. Each row passes every earlier check
    // and fails one, so the single alert names the first failure; empty-code leaves the password
    // empty too and still gets only OTP_Empty.
    void checksStopAtTheFirstFailure_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("messageKey");
        QTest::newRow("empty-code") << "" << "" << "OTP_Empty";
        QTest::newRow("five-digits") << "12345" << goodPassword << "OTP_Length";
        QTest::newRow("letter-in-code") << "12a456" << goodPassword << "OTP_Input_Type";
        QTest::newRow("no-password") << goodCode << "" << "Password_Empty";
        // Seven characters fail the length check, while the eight-character rows below get past
        // it, so eight is the least that passes.
        QTest::newRow("seven-characters") << goodCode << "Ab#1234" << "Password_Length";
        QTest::newRow("lower-case-only") << goodCode << "abcdefgh" << "PasswordAlphaNumeric";
        // Upper case, lower case, a digit and '#' are all present, so only the '~' fails, and it
        // is reported with the same key as lower-case-only.
        QTest::newRow("outside-the-set") << goodCode << "Abcdef1#~" << "PasswordAlphaNumeric";
    }

    void checksStopAtTheFirstFailure()
    {
        QFETCH(QString, code);
        QFETCH(QString, password);
        QFETCH(QString, messageKey);
        auto *screen = openReset();
        // Set directly, past the code field's filter, as a check must hold anyway.
        codeField(screen)->setText(code);
        passwordField(screen)->setText(password);
        button(screen, u"verifyButton")->click();
        // A failed check shows one alert with the localized message, leaves both fields as they
        // were and sends no request, which the 50 ms wait gives time to show.
        QTRY_COMPARE(lastAlertMessage(), StringHelpers::localized(messageKey));
        QCOMPARE(alerts().size(), 1);
        QCOMPARE(codeField(screen)->text(), code);
        QCOMPARE(passwordField(screen)->text(), password);
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), 0);
    }

    void updateSendsCodePasswordAndEmail_data()
    {
        QTest::addColumn<QString>("code");
        // Six ASCII digits, the plain case the code field itself lets through.
        QTest::newRow("six-digits") << goodCode;
        // No letter and a digit: numeric enough for the check.
        QTest::newRow("digits-and-signs") << "12-456";
    }

    // The server is told to refuse so the test ends on a known alert; what is checked is the
    // request: one POST to /password/ whose JSON holds the password, the code exactly as set and
    // the e-mail handed to the screen.
    void updateSendsCodePasswordAndEmail()
    {
        QFETCH(QString, code);
        m_server.on("POST", "/password/", failure(400, QStringLiteral("Wrong code"), QStringLiteral("4002")));
        auto *screen = openReset();
        codeField(screen)->setText(code);
        passwordField(screen)->setText(goodPassword);
        button(screen, u"verifyButton")->click();
        QVERIFY(m_server.waitForRequests(1));
        const RecordedRequest request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/password/"));
        QCOMPARE(request.jsonBody(), (QJsonObject{{QStringLiteral("password"), goodPassword},
                                                  {QStringLiteral("code"), code},
                                                  {QStringLiteral("email"), resetEmail}}));
        // The alert shows the message from the server's failure answer, not a local text.
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("Wrong code"));
    }

    // Two success shapes: one carrying a message that the alert shows, one with no data whose
    // alert falls back to the localized Password_Reset_Success text.
    void changedPasswordIsForgottenOnlyOnOk_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("with-message")
            << success(QJsonObject{{QStringLiteral("message"), QStringLiteral("Password changed")}})
            << "Password changed";
        // The server took the password but said nothing: still a success.
        QTest::newRow("success-without-data")
            << ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}})
            << StringHelpers::localized(QStringLiteral("Password_Reset_Success"));
    }

    void changedPasswordIsForgottenOnlyOnOk()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        m_server.on("POST", "/password/", answer);
        // Held by QPointer because the screen is popped after Ok; the top-of-stack comparisons go
        // through data().
        QPointer<PasswordResetViewController> screen = openReset();
        fillValid(screen);
        button(screen, u"verifyButton")->click();

        // The success alert has an empty title and a single Default action, and the activity
        // indicator is already hidden when it shows.
        QTRY_COMPARE(alerts().size(), 1);
        UIAlertController *changed = alerts().first();
        QCOMPARE(changed->title(), QString(""));
        QCOMPARE(changed->message(), message);
        QCOMPARE(changed->actions().size(), 1);
        QCOMPARE(changed->actions().first().style, UIAlertAction::Style::Default);
        QVERIFY(!ActivityIndicator::shared().isShown());
        // Until the tap nothing changes.
        QCOMPARE(MVDataHandler::shared().userPassword(), std::optional(rememberedPassword));
        QCOMPARE(m_navigation->topViewController(), screen.data());

        // Only the tap on Ok pops back to sign-in and replaces the stored password with an empty
        // string, not with nullopt.
        QVERIFY(changed->triggerAction(StringHelpers::localized(QStringLiteral("Ok_Button"))));
        QTRY_COMPARE(m_navigation->topViewController(), m_signIn.data());
        QCOMPARE(MVDataHandler::shared().userPassword(), std::optional(QString()));
    }

    // A wrong-code 400 plus every no-success shape noSuccessAnswers supplies, each with the
    // message its alert must show.
    void failedUpdateKeepsEverything_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong-code") << failure(400, QStringLiteral("The code is not correct"), QStringLiteral("4001"))
                                    << QStringLiteral("The code is not correct");
        for (const NoSuccessAnswer &row : noSuccessAnswers())
            QTest::newRow(row.tag.constData()) << row.answer << row.message;
    }

    void failedUpdateKeepsEverything()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        m_server.on("POST", "/password/", answer);
        auto *screen = openReset();
        fillValid(screen);
        button(screen, u"verifyButton")->click();

        // Any failure ends on an alert with an Okay action, and the fields, the top screen and the
        // stored password stay as they were, with the indicator hidden.
        QTRY_COMPARE(lastAlertMessage(), message);
        QCOMPARE(alerts().first()->actions().first().title, QStringLiteral("Okay"));
        QCOMPARE(codeField(screen)->text(), goodCode);
        QCOMPARE(passwordField(screen)->text(), goodPassword);
        QCOMPARE(m_navigation->topViewController(), screen);
        QCOMPARE(MVDataHandler::shared().userPassword(), std::optional(rememberedPassword));
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    // Made signed out, the update and the code asked again carry no token:
    // a refusal is the server's answer to them, whatever its code (the
    // expired access's among them), told in its words by an alert that a
    // screen reader enters with the keyboard on its Okay. No token refresh
    // goes out (the server would refuse it) and nobody is signed out.
    void signedOutRefusalIsTheServersAnswer_data()
    {
        // Six refusals crossed with the two requests give twelve rows, tagged request then
        // refusal, e.g. update-401-access-expired-1005 posting to /password/; each refusal's words
        // are also the expected alert message.
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        const struct
        {
            const char *tag;
            int status;
            QString code;
            QString words;
        } refusals[] = {
            {"401-access-expired-1005", 401, u"1005"_qs, u"Your session has expired."_qs},
            {"401-refresh-refused-1006", 401, u"1006"_qs, u"Your session has ended."_qs},
            {"401-with-its-words", 401, u"4001"_qs, u"The code is not correct"_qs},
            {"401-wrong-credentials-4002", 401, u"4002"_qs, u"Wrong code"_qs},
            {"401-unknown-4999", 401, u"4999"_qs, u"Not for you."_qs},
            {"403-with-its-words", 403, u"4003"_qs, u"Too many tries"_qs},
        };
        // The pair binds a tag prefix to the path the refusal is routed to.
        for (const auto &[request, path] : {std::pair{"update", QByteArray("/password/")},
                                            std::pair{"code-again", QByteArray("/password/otp/")}}) {
            for (const auto &refusal : refusals)
                QTest::addRow("%s-%s", request, refusal.tag)
                    << path << failure(refusal.status, refusal.words, refusal.code) << refusal.words;
        }
    }

    void signedOutRefusalIsTheServersAnswer()
    {
        QFETCH(QByteArray, path);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        // Captures the network info category so the test can show afterwards that no sign-out was
        // logged.
        LogCapture log(QStringLiteral("zuvel.network.info=true"));
        // Counts session expiries and endings while it lives; both must stay at zero.
        const SessionEndWatch session;
        m_server.on("POST", path, answer);
        // A route for refresh, so that any refresh sent would be answered and recorded; the test
        // then requires that none was.
        m_server.on("POST", "/login/refresh/", failure(400, QStringLiteral("Your session has ended."), QStringLiteral("4011")));
        const bool update = path == "/password/";
        // The update keeps a 60 s wait so resend stays off; the code-again path uses the short
        // wait so the resend button comes back and can be clicked.
        auto *screen = openReset(resetEmail, update ? 60.0 : shortWait);
        // The focus checks below only hold once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(window()));
        fillValid(screen);
        if (update) {
            button(screen, u"verifyButton")->click();
        } else {
            auto *resend = button(screen, u"resendOTPButton");
            QTRY_VERIFY(resend->isEnabled());
            resend->click();
        }

        QTRY_COMPARE(lastAlertMessage(), message);
        QCOMPARE(alerts().size(), 1);
        UIAlertController *told = alerts().first();
        // Keyboard focus must move into the alert and land on its preferred widget; its accessible
        // interface has the alert role and the server's words as description.
        QTRY_VERIFY(told->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget(), told->preferredFocusWidget());
        QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(told);
        QCOMPARE(heard->role(), QAccessible::AlertMessage);
        QCOMPARE(heard->text(QAccessible::Description), message);
        // Exactly one request, sent without an Authorization header, and no refresh request at
        // all.
        QCOMPARE(m_server.requests("POST", path).size(), 1);
        QVERIFY(!m_server.requests("POST", path).first().hasHeader("Authorization"));
        QCOMPARE(m_server.requests("POST", "/login/refresh/").size(), 0);
        QVERIFY2(!log.text().contains(u"signing out"), qPrintable(log.text()));
        QCOMPARE(session.expiries(), 0);
        QCOMPARE(session.endings(), 0);
        // Nothing navigates away: the same navigation controller is root, the reset screen stays
        // on top and the code is kept.
        QCOMPARE(window()->rootViewController(), m_navigation.data());
        QCOMPARE(m_navigation->topViewController(), screen);
        QCOMPARE(codeField(screen)->text(), goodCode);
    }

    // Opened with no e-mail: both the update and a resend end on the generic WrongMSG alert and
    // the server sees no request, so the missing e-mail stops each one before it is sent.
    void withoutAnEmailNothingIsSent()
    {
        auto *screen = openReset(std::nullopt, shortWait);
        fillValid(screen);
        button(screen, u"verifyButton")->click();
        QTRY_COMPARE(lastAlertMessage(), NetworkRequestConstants().WrongMSG());
        // The first alert is dismissed so that lastAlertMessage below reads the resend's alert and
        // not the update's.
        QVERIFY(alerts().first()->triggerAction(QStringLiteral("Okay")));
        QTRY_VERIFY(alerts().isEmpty());

        auto *resend = button(screen, u"resendOTPButton");
        QTRY_VERIFY(resend->isEnabled());
        resend->click();
        QTRY_COMPARE(lastAlertMessage(), NetworkRequestConstants().WrongMSG());
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), 0);
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    // The wait is 6 s at load and after each tap. The test ends the first
    // two; the last, a short one, runs out by itself in its time.
    void resendWaitsAfterLoadAndAfterEachTap()
    {
        m_server.on("POST", "/password/otp/", success(QJsonObject{{QStringLiteral("message"), QStringLiteral("Sent again")}}));
        // nullopt keeps the screen's own interval, which must be 6 s.
        auto *screen = openReset(resetEmail, std::nullopt);
        auto *resend = button(screen, u"resendOTPButton");
        QCOMPARE(resend->text(), StringHelpers::localized(QStringLiteral("RESEND_Code")));
        QVERIFY(!resend->isEnabled());
        // A disabled resend gets the disabled border colour; once enabled it gets the selected
        // colour.
        QCOMPARE(ViewLayer::of(resend)->borderColor(), AppColors::appThemeDisabledColor());
        QCOMPARE(screen->timer()->timeInterval(), 6.0);

        // Firing the timer by hand ends the load wait without spending 6 s.
        screen->timer()->fire();
        QVERIFY(resend->isEnabled());
        QCOMPARE(ViewLayer::of(resend)->borderColor(), AppColors::appThemeSelectedColor());

        // A tap disables the button at once and restarts a 6 s wait; the request goes out whatever
        // the timer does.
        resend->click();
        QVERIFY(!resend->isEnabled());
        QCOMPARE(screen->timer()->timeInterval(), 6.0);
        screen->timer()->fire();
        QVERIFY(resend->isEnabled());
        // The resend's request body holds only the e-mail.
        QVERIFY(m_server.waitForRequests(1));
        const RecordedRequest request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/password/otp/"));
        QCOMPARE(request.jsonBody(), (QJsonObject{{QStringLiteral("email"), resetEmail}}));
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("Sent again"));
        QVERIFY(!ActivityIndicator::shared().isShown());
        QVERIFY(alerts().first()->triggerAction(QStringLiteral("Okay")));
        QTRY_VERIFY(alerts().isEmpty());

        // With a 300 ms wait, TimerBounds watches for the button to be enabled again, fails if it
        // is enabled before the wait or long after, then clicks it; a second request and its alert
        // follow.
        screen->setResendInterval(shortWait);
        const auto enabled =
            TimerBounds::look(int(shortWait * 1000), [&] { return resend->isEnabled(); }, [&] { resend->click(); });
        QVERIFY(enabled);
        QVERIFY2(!enabled->atEarliest, "resend came back before its wait");
        QVERIFY2(enabled->atLatest, "resend came back long after its wait");
        QVERIFY(m_server.waitForRequests(2));
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("Sent again"));
    }

    // The wait is longer than the test: should its end come after all, it
    // does nothing.
    void leavingEndsTheWait()
    {
        // The default 60 s wait lasts long past the test.
        QPointer<PasswordResetViewController> screen = openReset(resetEmail);
        auto *resend = button(screen, u"resendOTPButton");
        QVERIFY(screen->timer()->isValid());
        // Pushing another screen over the reset screen makes it disappear, which invalidates the
        // timer; firing the dead timer afterwards must leave resend disabled.
        m_navigation->pushViewController(new UIViewController, false);
        QTRY_COMPARE(screen->appearance(), UIViewController::Appearance::Disappeared);
        QVERIFY(!screen->timer()->isValid());
        screen->timer()->fire();
        QVERIFY(!resend->isEnabled());
    }

    // The eye toggles its selected state and secure entry together; it starts unselected with the
    // text hidden.
    void eyeShowsAndHidesThePassword()
    {
        auto *screen = openReset();
        auto *eye = button(screen, u"eyePasswordButton");
        QVERIFY(!eye->isSelectedState());
        QVERIFY(passwordField(screen)->isSecureTextEntry());
        eye->click();
        QVERIFY(eye->isSelectedState());
        QVERIFY(!passwordField(screen)->isSecureTextEntry());
        eye->click();
        QVERIFY(!eye->isSelectedState());
        QVERIFY(passwordField(screen)->isSecureTextEntry());
    }

    // Borders are 1.0 wide at rest and 1.5 while a field edits or holds text; an empty field
    // leaving editing goes back to 1.0 light grey.
    void fieldLooksFollowTheirContents()
    {
        auto *screen = openReset();
        UITextField *code = codeField(screen);
        UITextField *password = passwordField(screen);
        auto *bar = screen->findChild<UIToolbar *>(QStringLiteral("doneBar"));
        QCOMPARE(ViewLayer::of(code)->borderWidth(), 1.0);
        QCOMPARE(ViewLayer::of(password)->borderWidth(), 1.0);

        // Return on the code field moves on to the password.
        code->becomeFirstResponder();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(ViewLayer::of(code)->borderWidth(), 1.5);
        // Two digits, so the code field holds text when it loses focus.
        QTest::keyClicks(code, QStringLiteral("12"));
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_VERIFY(password->isFirstResponder());
        QCOMPARE(ViewLayer::of(password)->borderWidth(), 1.5);
        QCOMPARE(ViewLayer::of(password)->borderColor(), AppColors::appThemeColor());
        // A code field with text keeps the theme border.
        QCOMPARE(ViewLayer::of(code)->borderWidth(), 1.5);

        // Return on the empty password field closes it with the grey border.
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(!password->isFirstResponder());
        // The keyboard goes on to Change password, never nowhere.
        QCOMPARE(QApplication::focusWidget(), screen->findChild<QWidget *>(QStringLiteral("verifyButton")));
        QCOMPARE(ViewLayer::of(password)->borderWidth(), 1.0);
        QCOMPARE(ViewLayer::of(password)->borderColor(), AppColors::lightGray());

        // Done on an emptied code field ends editing; the field turns grey.
        code->becomeFirstResponder();
        // Clearing after focusing leaves the field empty while it still edits, so Done is tried on
        // the empty case.
        code->clear();
        QTRY_VERIFY(bar->isVisible());
        // The keyboard bar carries a single item, the localized Done; clicking its button ends
        // editing.
        const QList<UIBarButtonItem *> items = bar->items();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->title(), StringHelpers::localized(QStringLiteral("Done_Button")));
        bar->buttonFor(items.first())->click();
        QVERIFY(!code->isFirstResponder());
        QCOMPARE(ViewLayer::of(code)->borderWidth(), 1.0);
    }

    // The interactor's own reports: what the screen cannot tell apart.
    void interactorReportsAnswers_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("message");

        // The same 4001 refusal is no error for the code request but an error for the update; a
        // success without data is the error "No Data" for the code but a silent success for the
        // update. Every no-success shape is an error for both.
        const ScriptedAnswer notVerified = failure(400, QStringLiteral("Not verified"), QStringLiteral("4001"));
        const ScriptedAnswer noData =
            ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}});
        QTest::newRow("code-4001-is-no-error") << false << notVerified << false << "Not verified";
        QTest::newRow("code-other-error") << false << failure(400, QStringLiteral("Slow down"), QStringLiteral("4009"))
                                          << true << "Slow down";
        QTest::newRow("code-without-data") << false << noData << true << "No Data";
        QTest::newRow("code-without-message") << false << success(QJsonObject{}) << false << "";
        QTest::newRow("update-4001-is-an-error") << true << notVerified << true << "Not verified";
        QTest::newRow("update-without-data") << true << noData << false << "";
        QTest::newRow("update-without-message") << true << success(QJsonObject{}) << false << "";
        for (const NoSuccessAnswer &row : noSuccessAnswers()) {
            // The prefix keeps the two rows made from one shape distinct.
            QTest::newRow(QByteArray("code-" + row.tag).constData()) << false << row.answer << true << row.message;
            QTest::newRow(QByteArray("update-" + row.tag).constData()) << true << row.answer << true << row.message;
        }
    }

    void interactorReportsAnswers()
    {
        QFETCH(bool, update);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, isError);
        QFETCH(QString, message);
        m_server.on("POST", update ? "/password/" : "/password/otp/", answer);
        // The test keeps the output, while the interactor is created and dropped inside the block
        // before any answer comes.
        auto output = std::make_shared<RecordingOutput>();
        {
            auto interactor = std::make_shared<PasswordResetInteractor>();
            interactor->setOutput(output);
            interactor->setEmail(resetEmail);
            if (update)
                interactor->resetPassword(PasswordResetModel::Credential::Request{goodCode, goodPassword});
            else
                interactor->getUserOTP();
            // The indicator is up as soon as either request starts, and must be hidden again once
            // its one report arrives.
            QVERIFY(ActivityIndicator::shared().isShown());
        }
        // The request keeps the interactor alive until its answer.
        QTRY_COMPARE(output->reports.size(), 1);
        QCOMPARE(output->reports.first().kind, update ? u"update"_qs : u"code"_qs);
        QCOMPARE(output->reports.first().isError, isError);
        QCOMPARE(output->reports.first().message, message);
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    // A held-back answer lets the screen be popped and destroyed while its request is in flight;
    // released afterwards, the answer must raise no alert, still hide the indicator and leave the
    // stored password.
    void lateAnswerAfterTheScreenIsGone()
    {
        m_server.on("POST", "/password/",
                    success(QJsonObject{{QStringLiteral("message"), QStringLiteral("ok")}}).heldBack());
        QPointer<PasswordResetViewController> screen = openReset();
        fillValid(screen);
        button(screen, u"verifyButton")->click();
        QVERIFY(m_server.waitForRequests(1));
        m_navigation->popViewController(false);
        QTRY_VERIFY(screen.isNull());
        // release returns how many held answers it let go: here the one update.
        QCOMPARE(m_server.release(), 1);
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        QVERIFY(alerts().isEmpty());
        QCOMPARE(MVDataHandler::shared().userPassword(), std::optional(rememberedPassword));
    }

private:
    // Opened as sign-in opens it after a reset request for the e-mail.
    PasswordResetViewController *openReset(const std::optional<QString> &email = resetEmail,
                                           std::optional<double> resendInterval = 60.0)
    {
        // newScreen yields the view controller and a destination for the e-mail; both the interval
        // and the e-mail are set before the push, so they are in place when the screen appears.
        const auto next = PasswordReset::newScreen();
        auto *screen = qobject_cast<PasswordResetViewController *>(next.viewController);
        if (resendInterval)
            screen->setResendInterval(*resendInterval);
        next.dataDestination->setEmail(email);
        m_navigation->pushViewController(screen, false);
        // QTRY_COMPARE returns from its enclosing function on failure, which a function returning
        // a pointer cannot do, so it runs inside a void lambda; a failure is recorded and the
        // screen is still returned.
        [&] { QTRY_COMPARE(screen->appearance(), UIViewController::Appearance::Appeared); }();
        return screen;
    }

    // One key event per character, as a keyboard types; also characters
    // QTest cannot spell as keys (other scripts' digits).
    static void typeText(QWidget *target, const QString &text)
    {
        // Each character goes as a press and a release with Key_unknown and the character as text,
        // so the field's filter sees text input rather than key codes.
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
        }
    }

    // setText goes past the code field's filter and fills both fields with values that pass every
    // check.
    static void fillValid(QWidget *screen)
    {
        codeField(screen)->setText(goodCode);
        passwordField(screen)->setText(goodPassword);
    }

    static QLabel *label(QWidget *screen) { return screen->findChild<QLabel *>(QStringLiteral("infoLabel")); }
    static UITextField *codeField(QWidget *screen)
    {
        return screen->findChild<UITextField *>(QStringLiteral("OTPTextField"));
    }
    static UITextField *passwordField(QWidget *screen)
    {
        return screen->findChild<UITextField *>(QStringLiteral("passwordTextField"));
    }
    // Looks up a button by object name; null when no child has that name.
    static UIButton *button(QWidget *screen, QStringView name)
    {
        return screen->findChild<UIButton *>(name.toString());
    }

    // Started once in initTestCase and reset in each init, so routes and recorded requests never
    // carry over between tests.
    LoopbackHttpServer m_server;
    // Temporary directory handed to the server; it lives for the whole run.
    QTemporaryDir m_documents;
    // QPointers, so they read null once dropWindow has destroyed their controllers.
    QPointer<SignInViewController> m_signIn;
    QPointer<AppNavigationController> m_navigation;
};

QTEST_MAIN(TestPasswordReset)
#include "tst_PasswordReset.moc"
