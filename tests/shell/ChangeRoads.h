#pragma once

// The changes a person makes, each on its own screen as a person makes it,
// for the shell tests of what becomes of a change: signed in, in the inbox's
// container (a schedule from the time-slot screen, a cancel from the first
// card of the inbox, the profile's sound setting saved, a new password);
// signed out, on the sign-in screen's stack (sign-up, its one-time code, a
// password reset). open() goes up to the last press; send() presses it, and
// the change's request goes out.

#include "ShellTestSupport.h"

#include "kit/AuthorizationInputView.h"
#include "platform/kits/floatinglabel/FloatingLabelTextField.h"
#include "platform/controls/UISwitch.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITextField.h"
#include "scenes/ChangePassword/ChangePasswordViewController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationHandOver.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"
#include "scenes/PasswordReset/PasswordResetHandOver.h"
#include "scenes/PasswordReset/PasswordResetViewController.h"
#include "scenes/Profile/AppSettingsView.h"
#include "scenes/Profile/ProfileViewController.h"
#include "scenes/ScheduleInformation/ScheduleInformationHandOver.h"
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/SignUp/SignUpHandOver.h"
#include "scenes/SignUp/SignUpViewController.h"

#include <QMetaType>

namespace ChangeRoads {

enum class Change { Schedule, Cancel, Profile, Password, SignUp, Code, PasswordReset };

// The password the person had, remembered and typed as the old one.
inline const QString kOldPassword = QStringLiteral("Parcel#2024");

// Made by a signed-in person, in the inbox's container.
inline bool madeSignedIn(Change change)
{
    return change == Change::Schedule || change == Change::Cancel || change == Change::Profile
        || change == Change::Password;
}

// Where the change's request goes (the cancel of TN-1, the inbox's first card).
inline QByteArray pathOf(Change change)
{
    switch (change) {
    case Change::Schedule: return "/schedule/";
    case Change::Cancel: return "/cancel/TN-1/";
    case Change::Profile: return "/profile/";
    case Change::Password: return "/profile/password/";
    case Change::SignUp: return "/user/";
    case Change::Code: return "/register/otp/";
    case Change::PasswordReset: break;
    }
    return "/password/";
}

// The screen on show at the bottom of the layers: the container's main
// screen, else the top of the root's stack.
inline UIViewController *screenOnShow(UIWindow *window)
{
    UIViewController *root = window->rootViewController();
    if (SideMenuController *menu = ShellTest::container(window))
        root = menu->mainViewController();
    auto *navigation = dynamic_cast<UINavigationController *>(root);
    return navigation ? navigation->topViewController() : root;
}

inline QJsonObject profileData()
{
    return QJsonObject{
        {QStringLiteral("first_name"), QStringLiteral("Maryam")},
        {QStringLiteral("last_name"), QStringLiteral("Al Balushi")},
        {QStringLiteral("email"), QStringLiteral("maryam@example.com")},
        {QStringLiteral("is_email_verified"), true},
        {QStringLiteral("mobile"), QJsonObject{{QStringLiteral("country_code"), QStringLiteral("968")},
                                               {QStringLiteral("national_number"), QStringLiteral("91234567")}}},
        {QStringLiteral("is_mobile_verified"), true},
        {QStringLiteral("mobile_config"),
         QJsonObject{{QStringLiteral("sound"), true}, {QStringLiteral("notfication"), true}}},
    };
}

// The profile, shown from the side menu with its answer in place.
inline ProfileViewController *openProfile(UIWindow *window, LoopbackHttpServer &server)
{
    server.on("GET", "/profile/", ShellTest::success(profileData()));
    ShellTest::sideMenu(window)->changeViewController(LeftMenu::profile);
    auto *profile = qobject_cast<ProfileViewController *>(screenOnShow(window));
    if (!profile)
        return nullptr;
    if (!QTest::qWaitFor([profile] { return profile->firstNameTextField()->text() == u"Maryam"; }))
        return nullptr;
    ShellTest::settle();
    return profile;
}

// Pushes screen on the stack of the screen on show (sign-in), laid out.
inline void pushOver(UIWindow *window, UIViewController *screen)
{
    auto *navigation = screenOnShow(window)->navigationController();
    QVERIFY(navigation);
    navigation->pushViewController(screen, false);
    QTRY_COMPARE(screenOnShow(window), screen);
}

// The change's screen on show, everything filled in but the last press:
// signed in, over the inbox with its orders (TN-1 on the first card);
// signed out, over the sign-in screen.
inline void open(Change change, UIWindow *window, LoopbackHttpServer &server)
{
    switch (change) {
    case Change::Schedule: {
        // Opened as the location screen opens it, once the point is chosen.
        server.on("GET", "/timeslot/", ShellTest::success(ShellTest::timeSlotsOffered()));
        const auto next = ScheduleInformation::newScreen();
        next.dataDestination->setScheduledOrder(ShellTest::orderToSchedule());
        next.dataDestination->setLocationDetails(ShellTest::deliveryPoint());
        auto *navigation = dynamic_cast<UINavigationController *>(ShellTest::container(window)->mainViewController());
        QVERIFY(navigation);
        navigation->pushViewController(next.viewController, false);
        ShellTest::settle();
        break;
    }
    case Change::Cancel: {
        InProgressTableViewCell *card = ShellTest::inProgressCard(window, 0);
        QVERIFY(card);
        QTest::mouseClick(card->leftButton(), Qt::LeftButton);
        CancelOrderCommentsView *overlay = ShellTest::reasonOverlay(window);
        QVERIFY(overlay);
        QTest::keyClicks(overlay->userInputField(), QStringLiteral("Not at home"));
        break;
    }
    case Change::Profile: {
        ProfileViewController *profile = openProfile(window, server);
        QVERIFY(profile);
        UISwitch *sound = profile->soundSettingView()->settingSwitch();
        sound->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sound, Qt::Key_Space);
        QVERIFY(profile->saveButton()->isEnabled());
        break;
    }
    case Change::Password: {
        ProfileViewController *profile = openProfile(window, server);
        QVERIFY(profile);
        QTest::mouseClick(profile->changePasswordButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ChangePasswordViewController *>(screenOnShow(window)));
        auto *screen = qobject_cast<ChangePasswordViewController *>(screenOnShow(window));
        QTest::keyClicks(screen->oldPasswordTextField(), kOldPassword);
        QTest::keyClicks(screen->newPasswordTextField(), QStringLiteral("Fresh@2025"));
        break;
    }
    case Change::SignUp: {
        auto *screen = qobject_cast<SignUpViewController *>(SignUp::newScreen().viewController);
        pushOver(window, screen);
        const auto type = [screen](const char *row, const QString &text) {
            auto *input = screen->findChild<AuthorizationInputView *>(QString::fromLatin1(row));
            QVERIFY(input);
            QTest::keyClicks(input->inputTextField(), text);
        };
        type("firstNameTextView", QStringLiteral("Maryam"));
        type("lastNameTextView", QStringLiteral("Al Balushi"));
        type("emailIdTextView", QStringLiteral("maryam@example.com"));
        // The dial code comes from the picker only.
        screen->didSelectCountry(CountryList{QStringLiteral("Oman"), QStringLiteral("+968"), QStringLiteral("OM")});
        QTest::keyClicks(screen->findChild<UITextField *>(QStringLiteral("phoneNumberTextField")),
                         QStringLiteral("91234567"));
        type("passwordTextView", kOldPassword);
        break;
    }
    case Change::Code: {
        const auto next = MobileNumberVerification::newScreen();
        next.dataDestination->setMobileVerifyFlow(UserMobileVerifyFlow::SignUp);
        pushOver(window, next.viewController);
        QTest::keyClicks(next.viewController->findChild<UITextField *>(QStringLiteral("OTPTextField")),
                         QStringLiteral("123456"));
        break;
    }
    case Change::PasswordReset: {
        const auto next = PasswordReset::newScreen();
        next.dataDestination->setEmail(QStringLiteral("maryam@example.com"));
        pushOver(window, next.viewController);
        QTest::keyClicks(next.viewController->findChild<UITextField *>(QStringLiteral("OTPTextField")),
                         QStringLiteral("123456"));
        QTest::keyClicks(next.viewController->findChild<UITextField *>(QStringLiteral("passwordTextField")),
                         QStringLiteral("Fresh@2025"));
        break;
    }
    }
}

// The last press: the change's request goes out.
inline void send(Change change, UIWindow *window)
{
    UIViewController *screen = screenOnShow(window);
    switch (change) {
    case Change::Schedule: {
        auto *schedule = qobject_cast<ScheduleInformationViewController *>(screen);
        QVERIFY(schedule);
        QTest::mouseClick(schedule->scheduleButton(), Qt::LeftButton);
        break;
    }
    case Change::Cancel:
        QVERIFY(ShellTest::reasonOverlay(window));
        QTest::mouseClick(ShellTest::reasonOverlay(window)->confirmButton(), Qt::LeftButton);
        break;
    case Change::Profile: {
        auto *profile = qobject_cast<ProfileViewController *>(screen);
        QVERIFY(profile);
        profile->saveButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(profile->saveButton(), Qt::Key_Return);
        break;
    }
    case Change::Password: {
        auto *password = qobject_cast<ChangePasswordViewController *>(screen);
        QVERIFY(password);
        QTest::mouseClick(password->saveButton(), Qt::LeftButton);
        break;
    }
    case Change::SignUp:
    case Change::Code:
    case Change::PasswordReset: {
        const char *button = change == Change::SignUp ? "signUpButton" : "verifyButton";
        auto *press = screen->findChild<UIButton *>(QString::fromLatin1(button));
        QVERIFY(press);
        QTest::mouseClick(press, Qt::LeftButton);
        break;
    }
    }
}

} // namespace ChangeRoads

Q_DECLARE_METATYPE(ChangeRoads::Change)
