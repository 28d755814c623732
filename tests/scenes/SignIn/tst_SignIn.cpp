/*
 * Tests the sign-in screen against a scripted loopback HTTP server. Each test sets answers with
 * `m_server.on`, drives the screen by typing keys and clicking buttons, then checks alerts,
 * recorded requests, stored tokens, repository values and which screen is on top. `init` resets
 * the server and app state and builds a fresh sign-in stack through `showSignIn`, and `cleanup`
 * drops the window. The helpers `field`, `button` and `type` find outlets by object name.
 * `verifyNothingUnexpected` fails a test when the server saw a request it was not scripted for,
 * apart from the inbox's own order loads.
 */
#include "support/SceneTestEnvironment.h"

#include "core/TokenKey.h"
#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/ForgotPasswordView.h"
#include "kit/StringHelpers.h"
#include "kit/ViewController.h"
#include "network/NetworkRequestConstants.h"
#include "network/RequestManager.h"
#include "platform/controls/UIScrollView.h"
#include "platform/controls/UISwitch.h"
#include "platform/http/HttpSession.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"
#include "scenes/PasswordReset/PasswordResetViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/SignUp/SignUpViewController.h"
#include "support/HeardEvents.h"
#include "support/NoSuccessAnswers.h"
#include "support/SessionEndWatch.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

using namespace SceneTest;

// Declaring these as metatypes lets `ScriptedAnswer` and `ForgotPasswordFlow` serve as data-table
// columns read back with `QFETCH`.
Q_DECLARE_METATYPE(ScriptedAnswer)
Q_DECLARE_METATYPE(ForgotPasswordFlow)

namespace {

const QString validEmail = QStringLiteral("receiver@example.com");
const QString validPassword = QStringLiteral("Parcel#2024");

// A successful login payload. The tests expect `access_token`, `id_token` and `refresh_token` to
// land in `authToken`, `authTokenId` and `refreshToken`. The `token` key is never checked.
QJsonObject tokenSet()
{
    return QJsonObject{{QStringLiteral("token"), QStringLiteral("tok")},
                       {QStringLiteral("access_token"), QStringLiteral("access-1")},
                       {QStringLiteral("id_token"), QStringLiteral("id-1")},
                       {QStringLiteral("refresh_token"), QStringLiteral("refresh-1")}};
}

} // namespace

class TestSignIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // `initTestCase` failing makes QTest skip every other test, so no test runs without a
        // server to answer it.
        QVERIFY(startApi(m_server, m_documents));
    }

    void init()
    {
        // Runs before every test, so `requestCount` and `requests` only see what the current test
        // caused.
        m_server.reset();
        resetState();
        showSignIn();
    }

    void cleanup()
    {
        dropWindow();
    }

    void outletsAreFoundByTheirNames_data()
    {
        // Each tag is also the object name looked up in the test below.
        QTest::addColumn<QString>("name");
        for (const char *name : {"signInScrollView", "emailView", "passwordView", "emailIdTextField",
                                 "passwordTextField", "signInButton", "signUpButton", "forgotPasswordButton",
                                 "rememberButton", "rememberMeSwitch", "signInInfoLabel", "rememberMeLabel",
                                 "haveAccountLabel", "eyePasswordButton"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void outletsAreFoundByTheirNames()
    {
        QFETCH(QString, name);
        // `findChildren` searches recursively, and the count must be exactly one, so a duplicated
        // name fails as surely as a missing one.
        QCOMPARE(m_signIn->findChildren<QWidget *>(name).size(), 1);
    }

    void checksStopAtTheFirstFailure_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        // `messageKey` is a localisation key; the test compares against its localized text, not
        // the key itself.
        QTest::addColumn<QString>("messageKey");

        QTest::newRow("both-empty") << "" << "" << "Email_Empty";
        QTest::newRow("empty-email-valid-password") << "" << validPassword << "Email_Empty";
        QTest::newRow("no-dot-after-at") << "a@b" << validPassword << "Invalid_Email";
        QTest::newRow("one-letter-domain-end") << "a@b.c" << validPassword << "Invalid_Email";
        QTest::newRow("address-among-text-passes-email") << "to: a@b.co!" << "" << "Password_Empty";
        QTest::newRow("valid-email-empty-password") << validEmail << "" << "Password_Empty";
        // Seven characters is one short of the length that "eight-character-password" in the next
        // table proves enough.
        QTest::newRow("seven-characters") << validEmail << "Ab1#cde" << "Password_Length";
        // These three rows pass the length check but fail composition: one has no symbol, one has
        // no upper-case letter, and one has a blank inside.
        QTest::newRow("no-symbol") << validEmail << "Abcdefg1" << "PasswordAlphaNumeric";
        QTest::newRow("no-upper-case") << validEmail << "abcdef1#" << "PasswordAlphaNumeric";
        QTest::newRow("blank-inside") << validEmail << "Abc def1#" << "PasswordAlphaNumeric";
    }

    void checksStopAtTheFirstFailure()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, messageKey);

        type(u"emailIdTextField", email);
        type(u"passwordTextField", password);
        button(u"signInButton")->click();

        // `QTRY_COMPARE` waits for the alert, but exactly one alert with a single "Okay" action
        // must be shown.
        QTRY_COMPARE(lastAlertMessage(), StringHelpers::localized(messageKey));
        QCOMPARE(alerts().size(), 1);
        QCOMPARE(alerts().last()->actions().size(), 1);
        QCOMPARE(alerts().last()->actions().first().title, QStringLiteral("Okay"));
        // `qWait(0)` spins the event loop once, so a request queued by the click would already
        // have reached the server before the zero count is checked.
        QTest::qWait(0);
        QCOMPARE(m_server.requestCount(), 0);
    }

    void entriesPassingEveryCheckAreSent_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("eight-character-password") << validEmail << "Ab1#defg";
        QTest::newRow("address-among-text") << "to: a@b.co!" << validPassword;
        // Uses each of the symbols `$@!%*?&#` once, so every one of them must be accepted.
        QTest::newRow("every-allowed-symbol") << validEmail << "Aa1$@!%*?&#";
    }

    void entriesPassingEveryCheckAreSent()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        // The refusal is scripted only so the request completes and its alert can be awaited. The
        // code is sent as text here.
        m_server.on("POST", "/login/", failure(400, QStringLiteral("Wrong password"), QStringLiteral("1002")));
        type(u"emailIdTextField", email);
        type(u"passwordTextField", password);
        button(u"signInButton")->click();

        QVERIFY(m_server.waitForRequests(1));
        // The body must hold exactly these two keys, with the entries unchanged.
        QCOMPARE(m_server.requests().first().jsonBody(),
                 (QJsonObject{{QStringLiteral("username"), email}, {QStringLiteral("password"), password}}));
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("Wrong password"));
    }

    void returnOnPasswordValidatesLikeTheButton()
    {
        type(u"emailIdTextField", QStringLiteral("not-an-address"));
        auto *email = field(u"emailIdTextField");
        auto *password = field(u"passwordTextField");
        // Return on the e-mail field only moves focus to the password field, and no alert appears
        // yet. Return on the password field then runs the same checks as the button, so the bad
        // address is reported.
        email->setFocus();
        QTest::keyClick(email, Qt::Key_Return);
        QTRY_VERIFY(password->hasFocus());
        QVERIFY(alerts().isEmpty());

        QTest::keyClick(password, Qt::Key_Return);
        QTRY_COMPARE(lastAlertMessage(), StringHelpers::localized(QStringLiteral("Invalid_Email")));
        QCOMPARE(m_server.requestCount(), 0);
    }

    void loginBodyCarriesTheEntriesAsTyped()
    {
        m_server.on("POST", "/login/", failure(400, QStringLiteral("Wrong password"), QStringLiteral("1002")));
        // Blanks on both sides of the address stay in the request body, showing that sign-in does
        // not trim before sending.
        const QString spaced = QStringLiteral(" ") + validEmail + QStringLiteral(" ");
        type(u"emailIdTextField", spaced);
        type(u"passwordTextField", validPassword);
        button(u"signInButton")->click();

        QVERIFY(m_server.waitForRequests(1));
        const RecordedRequest request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/login/"));
        QCOMPARE(request.jsonBody(), (QJsonObject{{QStringLiteral("username"), spaced},
                                                  {QStringLiteral("password"), validPassword}}));
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("Wrong password"));
        // The activity indicator's lock must be released after a refusal as well as after a
        // success.
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        // A refusal stores nothing.
        QVERIFY(!Repository::user().objectForKey(Repository::UserSpecific::isVarified).isValid());
        QVERIFY(!Repository::device().objectForKey(Repository::DeviceSpecific::email).isValid());
        // The root is still the sign-in stack, so no container was shown.
        QCOMPARE(m_window()->rootViewController(), m_navigation.data());
        verifyNothingUnexpected();
    }

    void verifiedSignInStoresAndShowsTheContainer_data()
    {
        // Columns: the push token to set (empty means none), whether it was registered beforehand,
        // the server's answer to `/devicetoken/`, and the expected registered flag afterwards.
        QTest::addColumn<QString>("pushToken");
        QTest::addColumn<bool>("registeredBefore");
        QTest::addColumn<ScriptedAnswer>("registrationAnswer");
        QTest::addColumn<bool>("registeredAfter");

        const ScriptedAnswer accepted = success(QJsonObject{{QStringLiteral("message"), QStringLiteral("ok")}});
        QTest::newRow("no-push-token") << QString() << false << accepted << false;
        QTest::newRow("push-token-registered") << QStringLiteral("push-42") << false << accepted << true;
        // The token goes out at every verified sign-in, registered or not.
        QTest::newRow("registered-before-sent-again") << QStringLiteral("push-42") << true << accepted << true;
        // A refused registration is silent: no alert, no mark, the container all the same.
        QTest::newRow("registration-refused") << QStringLiteral("push-42") << false
                                              << failure(500, QStringLiteral("Token store down"), QStringLiteral("1"))
                                              << false;
        QTest::newRow("registration-expired-access")
            << QStringLiteral("push-42") << false
            << failure(400, QStringLiteral("Access expired"), QStringLiteral("1005")) << false;
        // Every shared no-success answer, used as the registration answer, must leave the flag
        // unset while sign-in still succeeds. Tags become "registration-<tag>".
        for (const NoSuccessAnswer &row : noSuccessAnswers())
            QTest::newRow(QByteArray("registration-" + row.tag).constData()) << QStringLiteral("push-42") << false << row.answer
                                                                   << false;
    }

    void verifiedSignInStoresAndShowsTheContainer()
    {
        QFETCH(QString, pushToken);
        QFETCH(bool, registeredBefore);
        QFETCH(ScriptedAnswer, registrationAnswer);
        QFETCH(bool, registeredAfter);
        if (!pushToken.isEmpty())
            MVDataHandler::shared().setDeviceToken(pushToken);
        // Marks the token as registered before signing in, for the row that proves it is sent
        // again anyway.
        if (registeredBefore)
            MVDataHandler::shared().registerQDTNDeviceToken();
        m_server.on("POST", "/login/", success(tokenSet()));
        m_server.on("POST", "/devicetoken/", registrationAnswer);
        // Whether the old screen was fading out when the root changed.
        bool crossDissolved = false;
        // The lambda writes `crossDissolved` by reference. Tying the connection to this local
        // context object ends it when the function returns, so the reference never outlives the
        // variable. The lambda checks for the `__crossDissolve` child at the moment the root
        // changes.
        const QObject watching;
        connect(m_window(), &UIWindow::rootViewControllerChanged, &watching, [&crossDissolved] {
            crossDissolved = window()->findChild<QWidget *>(QStringLiteral("__crossDissolve")) != nullptr;
        });

        signIn(validEmail, validPassword);

        QTRY_VERIFY(qobject_cast<SideMenuController *>(m_window()->rootViewController()));
        QVERIFY(crossDissolved);
        // The inbox in a themed stack as the main screen, which the menu's
        // orders item returns to.
        auto *container = qobject_cast<SideMenuController *>(m_window()->rootViewController());
        auto *mainStack = qobject_cast<AppNavigationController *>(container->mainViewController());
        QVERIFY(mainStack);
        QVERIFY(qobject_cast<MVInboxListViewController *>(mainStack->viewControllers().value(0)));
        auto *menu = qobject_cast<LeftSlideMenuViewController *>(container->leftViewController());
        QVERIFY(menu);
        QCOMPARE(menu->mainViewController(), mainStack);
        // Sized from the sign-in screen: half its width plus 50.
        QCOMPARE(SideMenuController::leftViewWidthOption(), 375.0 / 2 + 50);
        QCOMPARE(SideMenuController::contentViewScaleOption(), 1.0);
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(QStringLiteral("access-1")));
        QCOMPARE(TokenManager::token(TokenKey::authTokenId), std::optional<QString>(QStringLiteral("id-1")));
        QCOMPARE(TokenManager::token(TokenKey::refreshToken), std::optional<QString>(QStringLiteral("refresh-1")));
        QCOMPARE(Repository::device().objectForKey(Repository::DeviceSpecific::email).toString(), validEmail);
        QCOMPARE(Repository::user().objectForKey(Repository::UserSpecific::email).toString(), validEmail);
        QCOMPARE(Repository::user().objectForKey(Repository::UserSpecific::isVarified), QVariant(true));
        QCOMPARE(Repository::device().objectForKey(Repository::DeviceSpecific::appUsedOnce), QVariant(true));

        if (pushToken.isEmpty()) {
            // Without a token no registration may be sent. `qWait(0)` gives a queued one the
            // chance to show up before the empty check.
            QTest::qWait(0);
            QVERIFY(m_server.requests("POST", "/devicetoken/").isEmpty());
        } else {
            // Exactly one registration, carrying only the token set above.
            QTRY_COMPARE(m_server.requests("POST", "/devicetoken/").size(), 1);
            QCOMPARE(m_server.requests("POST", "/devicetoken/").first().jsonBody(),
                     (QJsonObject{{QStringLiteral("device_token"), pushToken}}));
        }
        QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0);
        // The registration waits under no indicator: its outcome is in once
        // every request is answered.
        QTRY_COMPARE(RequestManager::sharedInstance().manager().pendingRequestCount(), 0);
        // Only an accepted registration sets the flag; any other answer leaves it false and shows
        // no alert.
        QCOMPARE(MVDataHandler::shared().isQDTNDeviceTokenRegistered(), registeredAfter);
        QVERIFY(alerts().isEmpty());
        // The login went out before the registration.
        QCOMPARE(m_server.requests().first().path, QByteArray("/login/"));
    }

    void successWithoutAccessTokenIsRefused_data()
    {
        // Each payload lacks a usable `access_token` string: it is missing, empty, or a number.
        QTest::addColumn<QJsonObject>("data");
        QTest::newRow("no-access-token") << QJsonObject{{QStringLiteral("token"), QStringLiteral("t")},
                                                       {QStringLiteral("refresh_token"), QStringLiteral("r")}};
        QTest::newRow("empty-access-token") << QJsonObject{{QStringLiteral("access_token"), QString()}};
        QTest::newRow("access-token-not-text") << QJsonObject{{QStringLiteral("access_token"), 12}};
    }

    void successWithoutAccessTokenIsRefused()
    {
        QFETCH(QJsonObject, data);
        m_server.on("POST", "/login/", success(data));

        signIn(validEmail, validPassword);

        // The client treats the success as a failure and shows the generic `WrongMSG` text. It
        // stores no tokens and no repository values and stays on the sign-in screen.
        QTRY_COMPARE(lastAlertMessage(), NetworkRequestConstants().WrongMSG());
        QCOMPARE(m_window()->rootViewController(), m_navigation.data());
        QCOMPARE(m_navigation->topViewController(), m_signIn.data());
        QVERIFY(TokenManager::token(TokenKey::authToken).value_or(QString()).isEmpty());
        QVERIFY(TokenManager::token(TokenKey::refreshToken).value_or(QString()).isEmpty());
        QVERIFY(!Repository::user().objectForKey(Repository::UserSpecific::isVarified).isValid());
        QVERIFY(!Repository::device().objectForKey(Repository::DeviceSpecific::email).isValid());
        QVERIFY(!Repository::device().objectForKey(Repository::DeviceSpecific::appUsedOnce).isValid());
        verifyNothingUnexpected();
    }

    void unverifiedAccountOpensTheCodeScreen()
    {
        // Code "4001" sent as text is what turns this refusal into the code screen. The same code
        // sent as a number, as in `codeAsNumberIsAnOrdinaryRefusal`, is just a refusal.
        m_server.on("POST", "/login/", failure(400, QStringLiteral("Please verify your number"), QStringLiteral("4001")));
        // The code screen asks for a code as it opens and shows the answer.
        m_server.on("GET", "/register/otp/", success(QJsonObject{{QStringLiteral("message"), QStringLiteral("Code sent")}}));

        signIn(validEmail, validPassword);

        QTRY_VERIFY(qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController()));
        auto *code = qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController());
        // The code screen is pushed on top of sign-in, making a stack of two.
        QCOMPARE(m_navigation->viewControllers().size(), 2);
        auto destination = code->router()->dataDestination();
        // The route hands over the sign-in flow, the default reset flow and no sign-in response.
        QCOMPARE(destination->mobileVerifyFlow(), std::optional(UserMobileVerifyFlow::SignIn));
        QCOMPARE(destination->forgotPasswordFlow(), std::optional(ForgotPasswordFlow::Default));
        QVERIFY(!destination->signInResponse().has_value());
        // The second request is the code screen's own `GET` for a code, made after the login.
        QVERIFY(m_server.waitForRequests(2));
        QCOMPARE(m_server.requests().at(1).path, QByteArray("/register/otp/"));

        // Sign-in itself says nothing on this road.
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("Code sent"));
        QCOMPARE(alerts().size(), 1);
        // The account is marked unverified and its e-mail is kept on the device, but no access
        // token is stored.
        QCOMPARE(Repository::user().objectForKey(Repository::UserSpecific::isVarified), QVariant(false));
        QCOMPARE(Repository::device().objectForKey(Repository::DeviceSpecific::email).toString(), validEmail);
        QVERIFY(!TokenManager::token(TokenKey::authToken).has_value());
        // The screen saved nothing of its own on this road.
        QVERIFY(MVDataHandler::shared().userPassword().value_or(QString()).isEmpty());
        verifyNothingUnexpected();
    }

    void codeAsNumberIsAnOrdinaryRefusal()
    {
        // The same words, but with the code as a JSON number, so the code test does not match and
        // the server's text is shown as an ordinary refusal.
        m_server.on("POST", "/login/", failure(400, QStringLiteral("Please verify your number"), 4001));

        signIn(validEmail, validPassword);

        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("Please verify your number"));
        QCOMPARE(m_navigation->topViewController(), m_signIn.data());
        QVERIFY(!Repository::user().objectForKey(Repository::UserSpecific::isVarified).isValid());
        QVERIFY(!Repository::device().objectForKey(Repository::DeviceSpecific::email).isValid());
    }

    // The forgotten-password button runs only the e-mail checks, reusing their messages.
    void forgottenPasswordChecksTheEmailFirst_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("messageKey");
        QTest::newRow("empty") << "" << "Email_Empty";
        QTest::newRow("malformed") << "receiver@example" << "Invalid_Email";
    }

    void forgottenPasswordChecksTheEmailFirst()
    {
        QFETCH(QString, email);
        QFETCH(QString, messageKey);
        type(u"emailIdTextField", email);
        button(u"forgotPasswordButton")->click();
        QTRY_COMPARE(lastAlertMessage(), StringHelpers::localized(messageKey));
        QTest::qWait(0);
        // No reset request goes out when the e-mail fails.
        QCOMPARE(m_server.requestCount(), 0);
    }

    void forgottenPasswordOpensResetWithTheEmail_data()
    {
        // A success with or without a message, and a 400 with code "4001", all lead to the reset
        // screen. The alert shows the server's message, or an empty text when there is none.
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("success") << success(QJsonObject{{QStringLiteral("message"), QStringLiteral("Code sent")}})
                                 << "Code sent";
        QTest::newRow("success-without-message") << success(QJsonObject{}) << "";
        QTest::newRow("code-4001") << failure(400, QStringLiteral("Code sent to your phone"), QStringLiteral("4001"))
                                   << "Code sent to your phone";
    }

    void forgottenPasswordOpensResetWithTheEmail()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        m_server.on("POST", "/password/reset/", answer);
        // A leading blank passes the search-based e-mail test and is sent as typed.
        const QString email = QStringLiteral(" ") + validEmail;
        type(u"emailIdTextField", email);
        button(u"forgotPasswordButton")->click();

        QVERIFY(m_server.waitForRequests(1));
        // The body holds only the e-mail, leading blank included.
        QCOMPARE(m_server.requests().first().jsonBody(), (QJsonObject{{QStringLiteral("email"), email}}));
        QTRY_COMPARE(alerts().size(), 1);
        UIAlertController *alert = alerts().first();
        QCOMPARE(alert->message(), message);
        QCOMPARE(alert->actions().size(), 1);
        // One default-style action, unlike the "Okay" alerts of failed checks.
        QCOMPARE(alert->actions().first().style, UIAlertAction::Style::Default);
        QCOMPARE(m_signIn->forgotPasswordFlow(), std::optional(ForgotPasswordFlow::Email));
        // Nothing opens before the tap.
        QCOMPARE(m_navigation->viewControllers().size(), 1);

        QVERIFY(alert->triggerAction(StringHelpers::localized(QStringLiteral("Ok_Button"))));
        QTRY_VERIFY(qobject_cast<PasswordResetViewController *>(m_navigation->topViewController()));
        auto *reset = qobject_cast<PasswordResetViewController *>(m_navigation->topViewController());
        // The reset screen receives the e-mail exactly as typed, leading blank included.
        QCOMPARE(reset->router()->dataDestination()->email(), std::optional(email));
        verifyNothingUnexpected();
    }

    void failedResetRequestShowsTheServerText()
    {
        // A 404 is an ordinary failure: the server's text shows with "Okay", and dismissing it
        // opens nothing.
        m_server.on("POST", "/password/reset/", failure(404, QStringLiteral("No such account"), QStringLiteral("1004")));
        type(u"emailIdTextField", validEmail);
        button(u"forgotPasswordButton")->click();
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("No such account"));
        QCOMPARE(alerts().first()->actions().first().title, QStringLiteral("Okay"));
        QVERIFY(alerts().first()->triggerAction(QStringLiteral("Okay")));
        // Lets any push triggered by the tap happen before the stack size is checked.
        QTest::qWait(0);
        QCOMPARE(m_navigation->viewControllers().size(), 1);
    }

    // Sign-in and the reset request are made signed out: a 401 to either is
    // the server's answer to it, whatever its code (the expired access's
    // among them), told in its words by an alert that a screen reader enters
    // with the keyboard on its Okay. Nobody is signed out, no refresh goes
    // out, and the screen stays as it was, with what was typed.
    void unauthorisedIsToldInTheServersWords_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("words");
        // Four codes crossed with two paths make eight rows, tagged like
        // "sign-in-access-expired-1005".
        const struct
        {
            const char *tag;
            QString code;
            QString words;
        } codes[] = {
            {"access-expired", u"1005"_qs, u"Your session has expired."_qs},
            {"refresh-refused", u"1006"_qs, u"Your session has ended."_qs},
            {"wrong-credentials", u"4002"_qs, u"The e-mail or the password is not correct."_qs},
            {"unknown", u"4999"_qs, u"Not for you."_qs},
        };
        // Each pair gives the tag's request part and the path that the scripted 401 is bound to.
        for (const auto &[request, path] : {std::pair{"sign-in", QByteArray("/login/")},
                                            std::pair{"password-reset", QByteArray("/password/reset/")}}) {
            for (const auto &code : codes)
                QTest::addRow("%s-%s-%s", request, code.tag, qPrintable(code.code)) << path << code.code << code.words;
        }
    }

    void unauthorisedIsToldInTheServersWords()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, code);
        QFETCH(QString, words);
        // Watches for session expiries and endings during the test; both counts must stay zero.
        const SessionEndWatch session;
        m_server.on("POST", path, failure(401, words, code));
        // The window must be active for the focus checks below to mean anything.
        QVERIFY(QTest::qWaitForWindowActive(m_window()));

        type(u"emailIdTextField", validEmail);
        type(u"passwordTextField", validPassword);
        // The path in the row decides which button sends the request.
        button(path == "/login/" ? u"signInButton" : u"forgotPasswordButton")->click();

        QTRY_COMPARE(alerts().size(), 1);
        UIAlertController *told = alerts().first();
        QCOMPARE(told->message(), words);
        // Keyboard focus must move into the alert and rest on its preferred widget, whose
        // accessible name is "Okay".
        QTRY_VERIFY(told->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget(), told->preferredFocusWidget());
        QCOMPARE(focusedName(), u"Okay"_qs);
        // Screen readers see the alert with the alert-message role and the server's words as its
        // description.
        QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(told);
        QCOMPARE(heard->role(), QAccessible::AlertMessage);
        QCOMPARE(heard->text(QAccessible::Description), words);

        QCOMPARE(m_server.requests("POST", path).size(), 1);
        // No Authorization header, and a single request in all, so no token refresh was tried.
        QVERIFY(!m_server.requests("POST", path).first().hasHeader("Authorization"));
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(session.expiries(), 0);
        QCOMPARE(session.endings(), 0);
        QCOMPARE(m_window()->rootViewController(), m_navigation.data());
        QCOMPARE(m_navigation->viewControllers(), QList<UIViewController *>{m_signIn.data()});
        QCOMPARE(field(u"emailIdTextField")->text(), validEmail);

        // Answered, the keyboard is back on the screen that asked.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(alerts().isEmpty());
        QTRY_VERIFY(m_signIn->isAncestorOf(QApplication::focusWidget()));
        verifyNothingUnexpected();
    }

    void codeScreenAfterResetIsStillAVerification()
    {
        // After a forgotten-password request in the same scene, an unverified
        // sign-in opens the code screen to verify the number, titled so.
        m_server.on("POST", "/password/reset/", success(QJsonObject{{QStringLiteral("message"), QStringLiteral("sent")}}));
        m_server.on("POST", "/login/", failure(400, QStringLiteral("verify"), QStringLiteral("4001")));
        m_server.on("GET", "/register/otp/", success(QJsonObject{}));
        type(u"emailIdTextField", validEmail);
        button(u"forgotPasswordButton")->click();
        QTRY_COMPARE(alerts().size(), 1);
        // Accepting the alert pushes the reset screen, which sets the screen's reset flow on the
        // way.
        QVERIFY(alerts().first()->triggerAction(StringHelpers::localized(QStringLiteral("Ok_Button"))));
        QTRY_VERIFY(qobject_cast<PasswordResetViewController *>(m_navigation->topViewController()));
        // Pops back without animation to sign-in. The e-mail typed before is still in its field,
        // so only the password is typed next.
        m_navigation->popToRootViewController(false);
        QTRY_COMPARE(m_signIn->appearance(), UIViewController::Appearance::Appeared);

        type(u"passwordTextField", validPassword);
        button(u"signInButton")->click();
        QTRY_VERIFY(qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController()));
        auto *code = qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController());
        // The flow handed to the code screen is back to Default, and its label asks for a
        // verification code rather than a reset code.
        QCOMPARE(code->router()->dataDestination()->forgotPasswordFlow(), std::optional(ForgotPasswordFlow::Default));
        QCOMPARE(code->findChild<QLabel *>(QStringLiteral("infoLabel"))->text(),
                 StringHelpers::localized(QStringLiteral("Enter_Verification_Code")));
    }

    void resetChooserAsksAndOpensTheCodeScreenAtOnce_data()
    {
        // Each option tag of `ForgotPasswordView` must map to its flow.
        QTest::addColumn<int>("optionId");
        QTest::addColumn<ForgotPasswordFlow>("flow");
        QTest::newRow("email-option") << ForgotPasswordView::emailOptionTag << ForgotPasswordFlow::Email;
        QTest::newRow("phone-option") << ForgotPasswordView::phoneOptionTag << ForgotPasswordFlow::Mobile;
    }

    void resetChooserAsksAndOpensTheCodeScreenAtOnce()
    {
        QFETCH(int, optionId);
        QFETCH(ForgotPasswordFlow, flow);
        // Nothing in the app shows the chooser; a chooser that has the screen
        // as its delegate asks for the code and moves on without waiting.
        m_server.on("POST", "/password/reset/", ScriptedAnswer::silence());
        m_server.on("GET", "/register/otp/", success(QJsonObject{}));
        // The text is not an address, yet it is sent as it stands, because this road runs no
        // e-mail check.
        type(u"emailIdTextField", QStringLiteral("not checked"));
        // Calls the delegate method directly, as a chooser would. The flow is set right away.
        m_signIn->didSelectOption(optionId);
        QCOMPARE(m_signIn->forgotPasswordFlow(), std::optional(flow));
        QTRY_VERIFY(qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController()));
        auto *code = qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController());
        QCOMPARE(code->router()->dataDestination()->forgotPasswordFlow(), std::optional(flow));
        // The code screen's own request may come first; wait for this one.
        QTRY_COMPARE(m_server.requests("POST", "/password/reset/").size(), 1);
        const QList<RecordedRequest> reset = m_server.requests("POST", "/password/reset/");
        QCOMPARE(reset.first().jsonBody(), (QJsonObject{{QStringLiteral("email"), QStringLiteral("not checked")}}));
    }

    void rememberMeDecidesWhatTheNextScreenShows_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("switch-off") << false;
        QTest::newRow("switch-on") << true;
    }

    void rememberMeDecidesWhatTheNextScreenShows()
    {
        QFETCH(bool, remember);
        // An earlier remembered password is replaced either way.
        MVDataHandler::shared().setUserPassword(QStringLiteral("Old#Pass1"));
        showSignIn();
        QCOMPARE(field(u"passwordTextField")->text(), QStringLiteral("Old#Pass1"));
        QVERIFY(switchControl()->isOn());
        // The password field is cleared so that `signIn` types the new password. The switch is
        // turned off only for the off row.
        field(u"passwordTextField")->clear();
        if (!remember)
            switchControl()->click();
        QCOMPARE(switchControl()->isOn(), remember);

        m_server.on("POST", "/login/", success(tokenSet()));
        signIn(validEmail, validPassword);
        QTRY_VERIFY(qobject_cast<SideMenuController *>(m_window()->rootViewController()));

        // With the switch off the stored password becomes an empty string, which is different from
        // having no stored value at all.
        QCOMPARE(MVDataHandler::shared().userPassword(), std::optional(remember ? validPassword : QString()));
        // The password never lands in the device store file.
        QVERIFY(!Repository::device().objectForKey(Repository::DeviceSpecific::rememberedPassword).isValid());

        showSignIn();
        // A second fresh screen shows the kept e-mail, the password only when remembered, and the
        // switch in the same state.
        QCOMPARE(field(u"emailIdTextField")->text(), validEmail);
        QCOMPARE(field(u"passwordTextField")->text(), remember ? validPassword : QString());
        QCOMPARE(switchControl()->isOn(), remember);
        // The eye is offered only when the screen found no password.
        QCOMPARE(field(u"passwordTextField")->rightView() != nullptr, !remember);
    }

    // The login goes out as typed; the account is kept, and shown again
    // after a sign-out, without the blanks around it.
    void signedInEmailComesBackWithoutSurroundingBlanks()
    {
        // Two leading blanks and one trailing blank. The request keeps them all, as the next lines
        // check.
        m_server.on("POST", "/login/", success(tokenSet()));
        const QString spaced = QStringLiteral("  ") + validEmail + QStringLiteral(" ");
        signIn(spaced, validPassword);
        QTRY_VERIFY(qobject_cast<SideMenuController *>(m_window()->rootViewController()));
        QCOMPARE(m_server.requests("POST", "/login/").first().jsonBody().value(u"username").toString(), spaced);

        // Clears the access token, after which a new sign-in screen shows the kept e-mail trimmed.
        // The handler's `userEmail` is trimmed too.
        MVDataHandler::shared().logOutClearAccessToken();
        showSignIn();
        QCOMPARE(field(u"emailIdTextField")->text(), validEmail);
        QCOMPARE(MVDataHandler::shared().userEmail(), validEmail);
    }

    void storedValuesReplaceTypedOnesWhenTheScreenReturns()
    {
        // Stored on the device before the screen is built, so the screen fills the field from the
        // store.
        Repository::device().saveObject(validEmail, Repository::DeviceSpecific::email);
        showSignIn();
        QCOMPARE(field(u"emailIdTextField")->text(), validEmail);
        // The hand-typed value is overwritten when the screen appears again after sign-up is
        // popped, which is why the comparison waits with `QTRY`.
        field(u"emailIdTextField")->setText(QStringLiteral("other@example.com"));

        button(u"signUpButton")->click();
        QTRY_VERIFY(qobject_cast<SignUpViewController *>(m_navigation->topViewController()));
        // The navigation bar is shown on sign-up and hidden again on sign-in.
        QVERIFY(!m_navigation->isNavigationBarHidden());
        m_navigation->popViewController(false);
        QTRY_COMPARE(m_navigation->topViewController(), m_signIn.data());
        QTRY_COMPARE(field(u"emailIdTextField")->text(), validEmail);
        QVERIFY(m_navigation->isNavigationBarHidden());
    }

    void rememberButtonTogglesItsLookOnly()
    {
        UIButton *remember = button(u"rememberButton");
        // The button is hidden, and clicking it flips only its selected state. The switch, off in
        // a fresh state, stays off.
        QVERIFY(remember->isHidden());
        QVERIFY(!remember->isSelectedState());
        remember->click();
        QVERIFY(remember->isSelectedState());
        remember->click();
        QVERIFY(!remember->isSelectedState());
        QVERIFY(!switchControl()->isOn());
    }

    void eyeShowsAndHidesThePassword()
    {
        UITextField *password = field(u"passwordTextField");
        auto *eye = m_signIn->findChild<UIButton *>(QStringLiteral("eyePasswordButton"));
        QVERIFY(eye);
        // The eye's parent widget serves as the password field's right view. Each click flips both
        // the eye's selection and secure entry.
        QCOMPARE(password->rightView(), eye->parentWidget());
        QVERIFY(password->isSecureTextEntry());
        eye->click();
        QVERIFY(eye->isSelectedState());
        QVERIFY(!password->isSecureTextEntry());
        eye->click();
        QVERIFY(!eye->isSelectedState());
        QVERIFY(password->isSecureTextEntry());
    }

    void rowsShowWhetherTheyAreInUse()
    {
        UITextField *email = field(u"emailIdTextField");
        QWidget *emailRow = m_signIn->findChild<QWidget *>(QStringLiteral("emailView"));
        // An unfocused row has a 1.0 border and the plain icon. Focus makes it 1.5 and switches to
        // the icon ending "_sel".
        QCOMPARE(ViewLayer::of(emailRow)->borderWidth(), 1.0);
        QCOMPARE(email->leftView()->objectName(), QStringLiteral("ic_sign_up_email.png"));

        email->setFocus();
        QTRY_COMPARE(ViewLayer::of(emailRow)->borderWidth(), 1.5);
        QCOMPARE(email->leftView()->objectName(), QStringLiteral("ic_sign_up_email_sel.png"));

        // Leaving it empty unselects it; leaving it with text keeps it selected.
        field(u"passwordTextField")->setFocus();
        QTRY_COMPARE(ViewLayer::of(emailRow)->borderWidth(), 1.0);
        email->setFocus();
        QTest::keyClicks(email, QStringLiteral("x"));
        field(u"passwordTextField")->setFocus();
        QTRY_VERIFY(!email->hasFocus());
        QCOMPARE(ViewLayer::of(emailRow)->borderWidth(), 1.5);
        QCOMPARE(ViewLayer::of(emailRow)->borderColor(), AppColors::appThemeColor());
    }

    void keyboardMakesRoomBelowTheForm()
    {
        auto *scroll = m_signIn->findChild<UIScrollView *>(QStringLiteral("signInScrollView"));
        // A keyboard 267 high gives a bottom inset of 267 + 110 = 377 on both the content and the
        // indicators. Hiding the keyboard resets both to zero.
        KeyboardNotifications::postWillShow(QRectF(0, 400, 375, 267), QRectF(0, 400, 375, 267));
        QCOMPARE(scroll->contentInset(), QMarginsF(0, 0, 0, 267 + 110));
        QCOMPARE(scroll->scrollIndicatorInsets(), QMarginsF(0, 0, 0, 267 + 110));
        KeyboardNotifications::postWillHide(QRectF(0, 400, 375, 267), QRectF(0, 667, 375, 267));
        QCOMPARE(scroll->contentInset(), QMarginsF());
        QCOMPARE(scroll->scrollIndicatorInsets(), QMarginsF());

        // Not observed while another screen covers it.
        button(u"signUpButton")->click();
        QTRY_VERIFY(qobject_cast<SignUpViewController *>(m_navigation->topViewController()));
        KeyboardNotifications::postWillShow(QRectF(0, 400, 375, 200), QRectF(0, 400, 375, 200));
        QCOMPARE(scroll->contentInset(), QMarginsF());
    }

private:
    // A member wrapper for the environment's `window()`.
    UIWindow *m_window() const { return window(); }

    // The inbox that a signed-in container shows loads its orders by
    // itself; those requests are not this screen's.
    void verifyNothingUnexpected() const
    {
        // Any line naming "/orders/" is dropped. The lines left are listed in the failure message.
        QStringList unexpected = m_server.unexpectedRequests();
        unexpected.removeIf([](const QString &line) { return line.contains(u"/orders/"); });
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    }

    void showSignIn()
    {
        // Replaces the window's root with a fresh stack. The `QPointer` members hold the new
        // screens, and the helpers below search inside `m_signIn`.
        m_signIn = ViewController::signInViewController();
        m_navigation = new AppNavigationController(m_signIn);
        window()->setRootViewController(m_navigation);
        QTRY_COMPARE(m_signIn->appearance(), UIViewController::Appearance::Appeared);
    }

    UITextField *field(QStringView name) const
    {
        auto *found = m_signIn->findChild<UITextField *>(name.toString());
        // `Q_ASSERT` is compiled out in release builds, where a missing outlet comes back as null.
        Q_ASSERT(found);
        return found;
    }

    UIButton *button(QStringView name) const
    {
        auto *found = m_signIn->findChild<UIButton *>(name.toString());
        Q_ASSERT(found);
        return found;
    }

    UISwitch *switchControl() const { return m_signIn->findChild<UISwitch *>(QStringLiteral("rememberMeSwitch")); }

    void type(QStringView fieldName, const QString &text)
    {
        UITextField *target = field(fieldName);
        // Clears the field first, then types key by key so the screen sees real key events.
        // `keyClicks` is skipped for empty text.
        target->clear();
        if (!text.isEmpty())
            QTest::keyClicks(target, text);
        // A mismatch fails the test, but returns only from this helper.
        QCOMPARE(target->text(), text);
    }

    void signIn(const QString &email, const QString &password)
    {
        // Unlike the development-server test's helper, this one clears both fields before typing.
        type(u"emailIdTextField", email);
        type(u"passwordTextField", password);
        button(u"signInButton")->click();
    }

    // The scripted server records every request. `m_documents` is the temporary directory given to
    // it by `startApi`.
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QPointer<SignInViewController> m_signIn;
    QPointer<AppNavigationController> m_navigation;
};

QTEST_MAIN(TestSignIn)
#include "tst_SignIn.moc"
