// The profile and the password change against the development server: the
// receiver signs in, opens the profile from the side menu, saves a setting
// that a later opening shows again, and changes the password, which then
// signs in while the old one no longer does.
#include "support/SceneTestEnvironment.h"

#include "core/TokenKey.h"
#include "devserver/DevServerProcess.h"
#include "kit/AppNavigationController.h"
#include "kit/LeftMenuProtocol.h"
#include "kit/MVButton.h"
#include "kit/StringHelpers.h"
#include "kit/VerificationBadge.h"
#include "kit/ViewController.h"
#include "platform/controls/UISwitch.h"
#include "platform/kits/floatinglabel/FloatingLabelTextField.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITextField.h"
#include "scenes/ChangePassword/ChangePasswordViewController.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"
#include "scenes/Profile/ProfileViewController.h"
#include "scenes/SignIn/SignInViewController.h"

using namespace SceneTest;

namespace {

// Credentials of the receiver seeded on the development server.
const QString demoEmail = QStringLiteral("demo@zuvel.test");
const QString demoPassword = QStringLiteral("Demo@1234");
// Milliseconds allowed for a round trip to the real server, twice QTRY's default of five seconds.
constexpr int serverWait = 10000;

} // namespace

// QTest runs private slots in declaration order, so the settings test runs before the password
// change. After the change, the seeded password no longer signs in.
class tst_ProfileDevServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_server.waitUntilListening());
        // Points the app's API at the running server's base URL, with a temporary documents
        // directory.
        QVERIFY(useApi(m_server.url(QString()).toString(), m_documents));
    }

    // No token is stored here; each test signs in through the sign-in screen.
    void init() { resetState(); }

    void cleanup()
    {
        // Waits for any request still in flight before the window is dropped.
        QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0);
        dropWindow();
    }

    // The seeded receiver as the server keeps her; a saved setting is seen
    // again by a new profile screen, which is all an app restart keeps too.
    void profileIsShownAndSavedSettingsComeBack()
    {
        // The seeded profile starts with a verified email and both switches on.
        QVERIFY(signIn(demoEmail, demoPassword));
        ProfileViewController *profile = openProfileFromTheMenu();
        QVERIFY(profile);
        QCOMPARE(profile->lastNameTextField()->text(), QStringLiteral("Al Balushi"));
        QCOMPARE(profile->phoneTextField()->text(), QStringLiteral("(+968) 91234567"));
        QCOMPARE(profile->emailTextField()->text(), demoEmail);
        QVERIFY(profile->verifyEmailButton()->isVerified());
        UISwitch *sound = profile->soundSettingView()->settingSwitch();
        QVERIFY(sound->isOn());
        QVERIFY(profile->notifictaionSettingView()->settingSwitch()->isOn());

        // Sound off, saved; the alert carries the server's own message and is dismissed with
        // "Okay".
        QTest::mouseClick(sound, Qt::LeftButton);
        QVERIFY(!sound->isOn());
        QTest::mouseClick(profile->saveButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, serverWait);
        QCOMPARE(lastAlertMessage(), QStringLiteral("Your settings have been saved."));
        QVERIFY(alerts().first()->triggerAction(QStringLiteral("Okay")));

        // Signed out and in again: nothing stored, the server's settings show.
        resetState();
        // resetState has dropped the token and the stored profile, so only the server can supply
        // the settings shown below.
        QVERIFY(signIn(demoEmail, demoPassword));
        profile = openProfileFromTheMenu();
        QVERIFY(profile);
        QVERIFY(!profile->soundSettingView()->settingSwitch()->isOn());
        QVERIFY(profile->notifictaionSettingView()->settingSwitch()->isOn());
        const QJsonObject stored =
            Repository::user().dictionaryForKey(Repository::UserSpecific::profile).value_or(QJsonObject());
        // The stored copy has taken the server's saved value, with sound false under
        // mobile_config.
        QCOMPARE(stored.value(u"mobile_config").toObject().value(u"sound"), QJsonValue(false));
    }

    void changedPasswordSignsInAndTheOldOneNoLonger()
    {
        const QString newPassword = QStringLiteral("Fresh@2025");
        QVERIFY(signIn(demoEmail, demoPassword));
        ProfileViewController *profile = openProfileFromTheMenu();
        QVERIFY(profile);
        // The profile's own stack, on which the change-password screen is pushed.
        auto *navigation = qobject_cast<AppNavigationController *>(profile->navigationController());
        QTest::mouseClick(profile->changePasswordButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ChangePasswordViewController *>(navigation->topViewController()));
        auto *screen = qobject_cast<ChangePasswordViewController *>(navigation->topViewController());
        // Typing waits until the pushed screen has appeared.
        QTRY_COMPARE(screen->appearance(), UIViewController::Appearance::Appeared);

        // A wrong current password is refused and the screen stays.
        QTest::keyClicks(screen->oldPasswordTextField(), QStringLiteral("Wrong@1234"));
        // The new password is typed now and kept for the retry; only the old-password field is
        // cleared below.
        QTest::keyClicks(screen->newPasswordTextField(), newPassword);
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, serverWait);
        QCOMPARE(lastAlertMessage(), QStringLiteral("The current password is not correct."));
        QVERIFY(alerts().first()->triggerAction(QStringLiteral("Okay")));
        QTRY_VERIFY(alerts().isEmpty());
        // After the refusal, the change-password screen is still on top.
        QCOMPARE(navigation->topViewController(), screen);

        screen->oldPasswordTextField()->clear();
        QTest::keyClicks(screen->oldPasswordTextField(), demoPassword);
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(alerts().size(), 1, serverWait);
        QCOMPARE(lastAlertMessage(), QStringLiteral("Your password has been changed."));
        // The remembered password was the old one.
        QCOMPARE(MVDataHandler::shared().userPassword().value_or(QString()), QString());
        // This alert's button is the localized Ok_Button, not "Okay". Triggering it pops back to
        // the profile.
        QVERIFY(alerts().first()->triggerAction(StringHelpers::localized(QStringLiteral("Ok_Button"))));
        QTRY_COMPARE(navigation->topViewController(), profile);

        // Each sign-in starts from a reset state: the old password is refused and the new one
        // accepted.
        resetState();
        QVERIFY(!signIn(demoEmail, demoPassword));
        resetState();
        QVERIFY(signIn(demoEmail, newPassword));
    }

private:
    // Signs in through the sign-in screen; true once the container shows.
    bool signIn(const QString &email, const QString &password)
    {
        // A fresh sign-in stack becomes the root, and the fields and button are found by their
        // object names.
        auto *signInScreen = ViewController::signInViewController();
        window()->setRootViewController(new AppNavigationController(signInScreen));
        if (!QTest::qWaitFor([&] { return signInScreen->appearance() == UIViewController::Appearance::Appeared; }))
            return false;
        QTest::keyClicks(signInScreen->findChild<UITextField *>(QStringLiteral("emailIdTextField")), email);
        QTest::keyClicks(signInScreen->findChild<UITextField *>(QStringLiteral("passwordTextField")), password);
        signInScreen->findChild<UIButton *>(QStringLiteral("signInButton"))->click();
        // The wait ends on the side-menu container or on any alert. The final check turns an
        // alert, or a timeout with no container, into false.
        return QTest::qWaitFor(
            [] { return qobject_cast<SideMenuController *>(window()->rootViewController()) != nullptr || !alerts().isEmpty(); },
            serverWait)
            && alerts().isEmpty();
    }

    // Picks Profile in the side menu and waits for the server's profile.
    ProfileViewController *openProfileFromTheMenu()
    {
        // Assumes signIn succeeded, so that the root is the side-menu container.
        auto *container = qobject_cast<SideMenuController *>(window()->rootViewController());
        auto *menu = qobject_cast<LeftSlideMenuViewController *>(container->leftViewController());
        // The menu's view is loaded so that its table exists before a row is tapped.
        menu->loadViewIfNeeded();
        container->openLeft();
        // Taps section 0 at the row one past LeftMenu::profile's raw value.
        menu->findChild<UITableView *>(QStringLiteral("menuTableView"))->tapRowAt({0, rawValue(LeftMenu::profile) + 1});
        auto *stack = qobject_cast<UINavigationController *>(menu->profileViewController());
        // The profile screen is the first controller of the stack the menu keeps, and is null if
        // either is missing.
        auto *profile = stack ? qobject_cast<ProfileViewController *>(stack->viewControllers().value(0)) : nullptr;
        // The seeded first name appearing marks the server's profile as shown. A timeout returns
        // null, so callers' QVERIFY fails.
        if (!profile
            || !QTest::qWaitFor([&] { return profile->firstNameTextField()->text() == QStringLiteral("Maryam"); },
                                serverWait))
            return nullptr;
        // Returned only once every indicator lock is back, so the load has finished.
        return QTest::qWaitFor([] { return ActivityIndicator::shared().lockCount() == 0; }) ? profile : nullptr;
    }

    // initTestCase waits for this process to listen before using its URL.
    DevServerProcess m_server;
    QTemporaryDir m_documents;
};

QTEST_MAIN(tst_ProfileDevServer)
#include "tst_ProfileDevServer.moc"
