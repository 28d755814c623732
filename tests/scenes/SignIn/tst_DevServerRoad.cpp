// The receiver's way in against the development server: sign up with a dial
// code from the picker, reach the one-time-code screen, sign in with an
// unverified and with a verified account.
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
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/SignUp/SignUpViewController.h"

#include <QDateTime>
#include <QLineEdit>

using namespace SceneTest;

// Drives the real sign-in and sign-up screens against a separately started development server, so
// the accounts used here must exist there. `init` builds a fresh sign-in stack for every test.
class TestDevServerRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // If `initTestCase` fails, QTest skips every other test, so none runs before the server
        // listens.
        QVERIFY(m_server.waitUntilListening());
        // The app is pointed at the server's base URL, with an empty path, and at a temporary
        // documents directory.
        QVERIFY(useApi(m_server.url(QString()).toString(), m_documents));
    }

    void init()
    {
        resetState();
        // The user's country is set to Oman before the sign-in screen is created on the next line.
        setUserCurrentCountryCode(QStringLiteral("OM"));
        m_signIn = ViewController::signInViewController();
        m_navigation = new AppNavigationController(m_signIn);
        window()->setRootViewController(m_navigation);
        // Tests start only once the sign-in screen has fully appeared.
        QTRY_COMPARE(m_signIn->appearance(), UIViewController::Appearance::Appeared);
    }

    void cleanup() { dropWindow(); }

    void newReceiverSignsUp()
    {
        m_signIn->findChild<UIButton *>(QStringLiteral("signUpButton"))->click();
        QTRY_VERIFY(qobject_cast<SignUpViewController *>(m_navigation->topViewController()));
        auto *signUp = qobject_cast<SignUpViewController *>(m_navigation->topViewController());
        QTRY_COMPARE(signUp->appearance(), UIViewController::Appearance::Appeared);

        // A millisecond timestamp makes the address new on each run, so signing up never meets an
        // account left by an earlier run.
        const QString email = QStringLiteral("new.%1@zuvel.test").arg(QDateTime::currentMSecsSinceEpoch());
        QTest::keyClicks(row(signUp, u"firstNameTextView"), QStringLiteral("Amal"));
        QTest::keyClicks(row(signUp, u"lastNameTextView"), QStringLiteral("Saidi"));
        QTest::keyClicks(row(signUp, u"emailIdTextView"), email);

        signUp->findChild<UIButton *>(QStringLiteral("countryCodeButton"))->click();
        // The country picker is presented as its own navigation stack, with the selection screen
        // on top.
        auto *pickerStack = qobject_cast<AppNavigationController *>(signUp->presentedViewController());
        QVERIFY(pickerStack);
        auto *picker = qobject_cast<CountrySelectionViewController *>(pickerStack->topViewController());
        // The search bar may not exist yet, so the test waits for it.
        QTRY_VERIFY(picker->searchBar());
        QTest::keyClicks(picker->searchBar(), QStringLiteral("oman"));
        // Searching "oman" filters the rows. The loop keeps the index of the last row whose code
        // is OM, and stays at -1 if there is none.
        int oman = -1;
        for (int i = 0; i < picker->filteredTableData().size(); ++i) {
            if (picker->filteredTableData().at(i).code == QStringLiteral("OM"))
                oman = i;
        }
        QVERIFY(oman >= 0);
        picker->tableView()->tapRowAt(IndexPath{0, oman});
        // Choosing a row dismisses the picker and fills in Oman's dial code.
        QTRY_VERIFY(!signUp->presentedViewController());
        QCOMPARE(signUp->findChild<UITextField *>(QStringLiteral("countryCodeLabel"))->text(), QStringLiteral("+968"));

        QTest::keyClicks(signUp->findChild<UITextField *>(QStringLiteral("phoneNumberTextField")),
                         QStringLiteral("91234567"));
        QTest::keyClicks(row(signUp, u"passwordTextView"), QStringLiteral("Parcel#2024"));
        signUp->findChild<UIButton *>(QStringLiteral("signUpButton"))->click();

        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        // An alert whose first action is "Okay" is the kind that failed checks show, so the test
        // fails and prints that alert's message.
        QVERIFY2(alerts().first()->actions().first().title != QStringLiteral("Okay"),
                 qPrintable(alerts().first()->message()));
        // Accepting the success alert moves on to the code screen.
        QVERIFY(alerts().first()->triggerAction(StringHelpers::localized(QStringLiteral("Ok_Button"))));
        QTRY_VERIFY(qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController()));
        // The e-mail is kept on the device and an auth token is stored. The server's output must
        // mention the new address.
        QCOMPARE(Repository::device().objectForKey(Repository::DeviceSpecific::email).toString(), email);
        QVERIFY(!TokenManager::token(TokenKey::authToken).value_or(QString()).isEmpty());
        QTRY_VERIFY(m_server.output().contains(email));
    }

    void unverifiedReceiverGetsTheCodeScreen()
    {
        // Signs in with an account that is still unverified on the server.
        signIn(QStringLiteral("pending@zuvel.test"), QStringLiteral("Demo@1234"));
        QTRY_VERIFY_WITH_TIMEOUT(
            qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController()), 10000);
        // The account is stored as unverified.
        QCOMPARE(Repository::user().objectForKey(Repository::UserSpecific::isVarified), QVariant(false));
    }

    void verifiedReceiverReachesTheInbox()
    {
        // A push token is set before signing in, so the verified sign-in has one to register.
        MVDataHandler::shared().setDeviceToken(QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90"));
        signIn(QStringLiteral("demo@zuvel.test"), QStringLiteral("Demo@1234"));
        // A verified sign-in replaces the window's root with the side-menu container.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SideMenuController *>(window()->rootViewController()), 10000);
        QVERIFY(!TokenManager::token(TokenKey::authToken).value_or(QString()).isEmpty());
        QVERIFY(!TokenManager::token(TokenKey::refreshToken).value_or(QString()).isEmpty());
        // If registration never completes, the last 1500 characters of server output are printed.
        QTRY_VERIFY2_WITH_TIMEOUT(MVDataHandler::shared().isQDTNDeviceTokenRegistered(),
                                  qPrintable(m_server.output().right(1500)), 10000);
    }

    void wrongPasswordIsShown()
    {
        // A wrong password brings one alert with text, keeps sign-in on top and stores no auth
        // token.
        signIn(QStringLiteral("demo@zuvel.test"), QStringLiteral("Wrong@1234"));
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, 10000);
        QVERIFY(!alerts().first()->message().isEmpty());
        QCOMPARE(m_navigation->topViewController(), m_signIn.data());
        QVERIFY(!TokenManager::token(TokenKey::authToken).has_value());
    }

private:
    // Finds the named input view and returns its inner text field. A missing name would be
    // dereferenced as null.
    static UITextField *row(UIViewController *screen, QStringView name)
    {
        return screen->findChild<AuthorizationInputView *>(name.toString())->inputTextField();
    }

    // Types after whatever the fields already hold, because nothing is cleared first.
    void signIn(const QString &email, const QString &password)
    {
        QTest::keyClicks(m_signIn->findChild<UITextField *>(QStringLiteral("emailIdTextField")), email);
        QTest::keyClicks(m_signIn->findChild<UITextField *>(QStringLiteral("passwordTextField")), password);
        m_signIn->findChild<UIButton *>(QStringLiteral("signInButton"))->click();
    }

    // The server process, its temporary documents directory, and guarded pointers that become null
    // once their screens are destroyed.
    DevServerProcess m_server;
    QTemporaryDir m_documents;
    QPointer<SignInViewController> m_signIn;
    QPointer<AppNavigationController> m_navigation;
};

QTEST_MAIN(TestDevServerRoad)
#include "tst_DevServerRoad.moc"
