// The code roads against the development server: a new receiver signs up,
// takes the code from the server's console, verifies and signs in; the
// unverified demo account does the same from sign-in; a receiver who forgot
// the password resets it with the e-mailed code and signs in with the new one.
#include "support/SceneTestEnvironment.h"

#include "core/TokenKey.h"
#include "devserver/DevServerProcess.h"
#include "kit/AppNavigationController.h"
#include "kit/AuthorizationInputView.h"
#include "kit/StringHelpers.h"
#include "kit/ViewController.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITextField.h"
#include "scenes/CountrySelection/CountrySelectionViewController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"
#include "scenes/PasswordReset/PasswordResetViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/SignUp/SignUpViewController.h"

#include <QDateTime>
#include <QLabel>

using namespace SceneTest;

namespace {

// One password serves both the sign-up form and the later sign-ins of the same new account.
const QString password = QStringLiteral("Parcel#2024");

} // namespace

class TestCodeRoadsDevServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The development server must be listening before the app is pointed at its URL; the
        // temporary directory is passed along with it.
        QVERIFY(m_server.waitUntilListening());
        QVERIFY(useApi(m_server.url(QString()).toString(), m_documents));
    }

    void init()
    {
        // Every test starts from reset state, with OM as the user's country and a sign-in screen
        // that has fully appeared as the root of a fresh navigation stack.
        resetState();
        setUserCurrentCountryCode(QStringLiteral("OM"));
        m_signIn = ViewController::signInViewController();
        m_navigation = new AppNavigationController(m_signIn);
        window()->setRootViewController(m_navigation);
        QTRY_COMPARE(m_signIn->appearance(), UIViewController::Appearance::Appeared);
    }

    void cleanup() { dropWindow(); }

    void newReceiverVerifiesAndSignsIn()
    {
        // The address carries the current epoch milliseconds, so every run registers an account
        // the server has not seen.
        const QString email = QStringLiteral("new.%1@zuvel.test").arg(QDateTime::currentMSecsSinceEpoch());
        MobileNumberVerificationViewController *code = signUp(email);
        QCOMPARE(infoText(code), StringHelpers::localized(QStringLiteral("Enter_Verification_Code")));

        // The code is read from the server's console output. If none turns up, the last 1000
        // characters of that output are printed to help find the cause.
        const QString sent = m_server.waitForCode(QStringLiteral("sign-up"), email);
        QVERIFY2(!sent.isEmpty(), qPrintable(m_server.output().right(1000)));
        QTest::keyClicks(field(code, u"OTPTextField"), sent);
        button(code, u"verifyButton")->click();

        // A verified sign-up returns to the sign-in screen with only it on the stack, with no
        // alert, and marks the user verified.
        QTRY_COMPARE_WITH_TIMEOUT(m_navigation->topViewController(), m_signIn.data(), 10000);
        QCOMPARE(m_navigation->viewControllers().size(), 1);
        QVERIFY(alerts().isEmpty());
        QVERIFY(MVDataHandler::shared().isUserVerfied());

        signIn(email, password);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SideMenuController *>(window()->rootViewController()), 10000);
        QVERIFY(!TokenManager::token(TokenKey::authToken).value_or(QString()).isEmpty());
    }

    void plusAddressGetsItsCodeAtSignIn()
    {
        // A "+" in the query must reach the server as a "+", not a blank.
        const QString email = QStringLiteral("amal+%1@zuvel.test").arg(QDateTime::currentMSecsSinceEpoch());
        signUp(email);
        QVERIFY(!m_server.waitForCode(QStringLiteral("sign-up"), email).isEmpty());
        // The account is left unverified: the test goes back to sign-in without entering the code.
        m_navigation->popToRootViewController(false);
        QTRY_COMPARE(m_signIn->appearance(), UIViewController::Appearance::Appeared);

        signIn(email, password);
        // Signing in with the still unverified account opens the code screen, sends a further
        // sign-up code to the same address and shows one alert saying so.
        MobileNumberVerificationViewController *code = waitForCodeScreen();
        QVERIFY(code);
        QVERIFY2(!m_server.waitForCode(QStringLiteral("sign-up"), email, 2).isEmpty(),
                 qPrintable(m_server.output().right(1000)));
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        QCOMPARE(lastAlertMessage(), QStringLiteral("A new verification code has been sent to your phone."));
    }

    void unverifiedDemoAccountVerifiesFromSignIn()
    {
        const QString email = QStringLiteral("pending@zuvel.test");
        signIn(email, QStringLiteral("Demo@1234"));
        MobileNumberVerificationViewController *code = waitForCodeScreen();
        QVERIFY(code);
        QCOMPARE(infoText(code), StringHelpers::localized(QStringLiteral("Enter_Verification_Code")));
        // The screen asked for a code as it opened, and says it was sent.
        const QString sent = m_server.waitForCode(QStringLiteral("sign-up"), email);
        QVERIFY2(!sent.isEmpty(), qPrintable(m_server.output().right(1000)));
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        // The alert telling that the code was sent is dismissed first, so the next alert count
        // belongs to the wrong code.
        QVERIFY(alerts().first()->triggerAction(QStringLiteral("Okay")));
        QTRY_VERIFY(alerts().isEmpty());

        // A wrong code first: refused, kept, nothing recorded.
        const QString wrong = sent == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        QTest::keyClicks(field(code, u"OTPTextField"), wrong);
        button(code, u"verifyButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        QVERIFY(!MVDataHandler::shared().isUserVerfied());
        QCOMPARE(field(code, u"OTPTextField")->text(), wrong);
        QVERIFY(alerts().first()->triggerAction(QStringLiteral("Okay")));

        // The field still holds the wrong code, so it is cleared before the right one is typed.
        field(code, u"OTPTextField")->clear();
        QTest::keyClicks(field(code, u"OTPTextField"), sent);
        button(code, u"verifyButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_navigation->topViewController(), m_signIn.data(), 10000);
        QVERIFY(MVDataHandler::shared().isUserVerfied());

        // Sign-in shows only a remembered password again.
        signIn(email, QStringLiteral("Demo@1234"));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SideMenuController *>(window()->rootViewController()), 10000);
    }

    void forgottenPasswordIsResetAndTheNewOneSignsIn()
    {
        const QString email = QStringLiteral("demo@zuvel.test");
        const QString newPassword = QStringLiteral("Fresh#2025");
        // A remembered password is stored first, so the test can show it survives until the
        // success alert is tapped and is cleared afterwards.
        MVDataHandler::shared().setUserPassword(QStringLiteral("Demo@1234"));
        // The forgot-password button works from the e-mail typed on the sign-in screen; its
        // confirmation alert must be accepted before the reset screen is pushed.
        typeInto(field(m_signIn, u"emailIdTextField"), email);
        button(m_signIn, u"forgotPasswordButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        QVERIFY(alerts().first()->triggerAction(StringHelpers::localized(QStringLiteral("Ok_Button"))));
        QTRY_VERIFY(qobject_cast<PasswordResetViewController *>(m_navigation->topViewController()));
        auto *reset = qobject_cast<PasswordResetViewController *>(m_navigation->topViewController());
        QTRY_COMPARE(reset->appearance(), UIViewController::Appearance::Appeared);
        QCOMPARE(infoText(reset), StringHelpers::localized(QStringLiteral("Reset_Via_Email")));

        const QString sent = m_server.waitForCode(QStringLiteral("password reset"), email);
        QVERIFY2(!sent.isEmpty(), qPrintable(m_server.output().right(1000)));
        QTest::keyClicks(field(reset, u"OTPTextField"), sent);
        QTest::keyClicks(field(reset, u"passwordTextField"), newPassword);
        button(reset, u"verifyButton")->click();

        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 15000);
        UIAlertController *changed = alerts().first();
        QCOMPARE(changed->message(), QStringLiteral("Your password has been reset. Sign in with the new password."));
        // Until the tap, nothing is forgotten and the screen stays.
        QCOMPARE(MVDataHandler::shared().userPassword(), std::optional(QStringLiteral("Demo@1234")));
        QVERIFY(changed->triggerAction(StringHelpers::localized(QStringLiteral("Ok_Button"))));
        QTRY_COMPARE(m_navigation->topViewController(), m_signIn.data());
        QVERIFY(MVDataHandler::shared().userPassword().value_or(QString()).isEmpty());

        // The old password no longer opens the account; the new one does.
        signIn(email, QStringLiteral("Demo@1234"));
        // The old password is refused with an alert, which is dismissed before the new password is
        // tried.
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        QVERIFY(alerts().first()->triggerAction(QStringLiteral("Okay")));
        QTRY_VERIFY(alerts().isEmpty());
        signIn(email, newPassword);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SideMenuController *>(window()->rootViewController()), 10000);
    }

private:
    // Widget lookups by object name. field and button return null when no child has that name.
    // infoText and row dereference their lookup, so the named child must exist.
    static UITextField *field(QWidget *screen, QStringView name)
    {
        return screen->findChild<UITextField *>(name.toString());
    }
    static UIButton *button(QWidget *screen, QStringView name) { return screen->findChild<UIButton *>(name.toString()); }
    static QString infoText(QWidget *screen) { return screen->findChild<QLabel *>(QStringLiteral("infoLabel"))->text(); }
    static UITextField *row(UIViewController *screen, QStringView name)
    {
        return screen->findChild<AuthorizationInputView *>(name.toString())->inputTextField();
    }
    // Clears the field before typing, so repeated sign-ins replace the earlier text rather than
    // add to it.
    static void typeInto(UITextField *target, const QString &text)
    {
        target->clear();
        QTest::keyClicks(target, text);
    }

    void signIn(const QString &email, const QString &secret)
    {
        typeInto(field(m_signIn, u"emailIdTextField"), email);
        typeInto(field(m_signIn, u"passwordTextField"), secret);
        button(m_signIn, u"signInButton")->click();
    }

    // Waits up to 10 s for the code screen to be on top and returns null if it never is. It then
    // waits for the screen to appear, ignoring whether that wait succeeds.
    MobileNumberVerificationViewController *waitForCodeScreen()
    {
        const bool shown = QTest::qWaitFor(
            [this] { return qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController()); },
            10000);
        if (!shown)
            return nullptr;
        auto *code = qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController());
        (void)QTest::qWaitFor([code] { return code->appearance() == UIViewController::Appearance::Appeared; });
        return code;
    }

    // Signs up with a dial code from the picker and follows the success
    // alert to the code screen.
    MobileNumberVerificationViewController *signUp(const QString &email)
    {
        // Each wait on the sign-up form ends the flow with null rather than failing there; the
        // caller's own checks then report it.
        button(m_signIn, u"signUpButton")->click();
        const bool opened = QTest::qWaitFor(
            [this] { return qobject_cast<SignUpViewController *>(m_navigation->topViewController()); });
        if (!opened)
            return nullptr;
        auto *form = qobject_cast<SignUpViewController *>(m_navigation->topViewController());
        (void)QTest::qWaitFor([form] { return form->appearance() == UIViewController::Appearance::Appeared; });

        QTest::keyClicks(row(form, u"firstNameTextView"), QStringLiteral("Amal"));
        QTest::keyClicks(row(form, u"lastNameTextView"), QStringLiteral("Saidi"));
        QTest::keyClicks(row(form, u"emailIdTextView"), email);
        button(form, u"countryCodeButton")->click();
        // The country picker is presented in its own navigation stack, and its search bar exists
        // only once it has loaded.
        auto *pickerStack = qobject_cast<AppNavigationController *>(form->presentedViewController());
        auto *picker = qobject_cast<CountrySelectionViewController *>(pickerStack->topViewController());
        (void)QTest::qWaitFor([picker] { return picker->searchBar() != nullptr; });
        QTest::keyClicks(picker->searchBar(), QStringLiteral("oman"));
        // The filtered rows are scanned for the OM entry, and the first match is tapped by its
        // index in section 0.
        for (int i = 0; i < picker->filteredTableData().size(); ++i) {
            if (picker->filteredTableData().at(i).code == QStringLiteral("OM")) {
                picker->tableView()->tapRowAt(IndexPath{0, i});
                break;
            }
        }
        (void)QTest::qWaitFor([form] { return !form->presentedViewController(); });
        // The phone number is 9 followed by the epoch milliseconds modulo 10,000,000, padded to 7
        // digits; 42 gives "90000042". This keeps numbers apart between runs.
        QTest::keyClicks(field(form, u"phoneNumberTextField"), QStringLiteral("9%1").arg(QDateTime::currentMSecsSinceEpoch() % 10000000, 7, 10, QLatin1Char('0')));
        QTest::keyClicks(row(form, u"passwordTextView"), password);
        button(form, u"signUpButton")->click();

        // The form's answer is awaited as exactly one alert within 10 s.
        if (!QTest::qWaitFor([] { return alerts().size() == 1; }, 10000))
            return nullptr;
        // If the alert has no Ok button, the sign-up was refused; its message is logged and null
        // is returned.
        if (!alerts().first()->triggerAction(StringHelpers::localized(QStringLiteral("Ok_Button")))) {
            qWarning("sign-up refused: %s", qPrintable(alerts().first()->message()));
            return nullptr;
        }
        return waitForCodeScreen();
    }

    // The development server process; its console output is where waitForCode reads the codes.
    DevServerProcess m_server;
    QTemporaryDir m_documents;
    QPointer<SignInViewController> m_signIn;
    QPointer<AppNavigationController> m_navigation;
};

QTEST_MAIN(TestCodeRoadsDevServer)
#include "tst_CodeRoadsDevServer.moc"
