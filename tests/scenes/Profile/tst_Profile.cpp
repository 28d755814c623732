// The profile screen driven through its widgets against the loopback
// server: the stored profile and the server's, the settings and their save,
// and the way to the change-password screen.

#include "support/SceneTestEnvironment.h"
#include "support/NoSuccessAnswers.h"

#include "core/TokenKey.h"
#include "kit/AppNavigationController.h"
#include "kit/MVButton.h"
#include "kit/StringHelpers.h"
#include "kit/VerificationBadge.h"
#include "kit/ViewController.h"
#include "network/NetworkRequestConstants.h"
#include "platform/controls/UISwitch.h"
#include "platform/kits/floatinglabel/FloatingLabelTextField.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/ViewTags.h"
#include "scenes/ChangePassword/ChangePasswordViewController.h"
#include "scenes/Profile/ProfileViewController.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>

using namespace SceneTest;

// Registers ScriptedAnswer as a metatype so that QTest::addColumn<ScriptedAnswer> and QFETCH can
// carry scripted server answers in data-driven rows.
Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

// Loading (GET) and saving (POST) share this one target, so the tests tell the two apart only by
// method, as in requests("POST", profilePath).
const QByteArray profilePath = "/profile/";

// Builds the profile body the loopback server returns. Only the first name, the two switch values
// and the email flag vary; everything else is fixed so that field texts can be compared with
// constants. The key "notfication" is used exactly as the screen's requests and answers spell it.
QJsonObject profileData(const QString &firstName, bool sound, bool notfication, bool emailVerified = true)
{
    return QJsonObject{
        {QStringLiteral("first_name"), firstName},
        {QStringLiteral("last_name"), QStringLiteral("Al Balushi")},
        {QStringLiteral("email"), QStringLiteral("maryam@example.com")},
        {QStringLiteral("is_email_verified"), emailVerified},
        {QStringLiteral("mobile"), QJsonObject{{QStringLiteral("country_code"), QStringLiteral("968")},
                                               {QStringLiteral("national_number"), QStringLiteral("91234567")}}},
        {QStringLiteral("is_mobile_verified"), true},
        {QStringLiteral("mobile_config"),
         QJsonObject{{QStringLiteral("sound"), sound}, {QStringLiteral("notfication"), notfication}}},
    };
}

// A 200 envelope that says success but carries no "data" key. Load tests expect the no-data
// message for it, while save tests count it as a successful save.
ScriptedAnswer successWithoutData()
{
    return ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}});
}

// The exact JSON a save must send: both switch values under "data", as JSON booleans. For example,
// settingsBody(true, false) gives {"data":{"sound":true,"notfication":false}}.
QJsonObject settingsBody(bool sound, bool notfication)
{
    return QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("sound"), sound},
                                                            {QStringLiteral("notfication"), notfication}}}};
}

} // namespace

// Drives the profile screen through its widgets against a loopback server that is started once for
// the whole case. Each test scripts its own answers; the server state, the app state and the token
// are reset before every test.
class tst_Profile : public QObject
{
    Q_OBJECT

private:
    // Scripted with on(method, path, answer). Answers marked heldBack() wait until release(),
    // which returns how many were let go.
    LoopbackHttpServer m_server;
    // Documents directory handed to startApi. It lives for the whole test case.
    QTemporaryDir m_documents;
    // Guarded pointers go null when the window drops the controllers.
    // anAnswerAfterTheScreenHasGoneIsStored waits for exactly that.
    QPointer<AppNavigationController> m_navigation;
    QPointer<ProfileViewController> m_profile;

    // A profile screen as the side menu keeps it: the root of its own stack.
    void openProfile()
    {
        // Making the stack the window's root is what makes the screen appear. Appearing is what
        // sends the profile GET (see theProfileIsAskedForWhenTheScreenFirstShows), so tests script
        // the GET before calling this.
        m_profile = ViewController::profileViewController();
        m_navigation = new AppNavigationController(m_profile);
        window()->setRootViewController(m_navigation);
        QTRY_COMPARE(m_profile->appearance(), UIViewController::Appearance::Appeared);
    }

    // A lock count of zero means every indicator lock taken by a request has been returned, so
    // that request's handling has finished. Tests call this before reading its effects.
    void settle() { QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0); }

    // Returns the fields in the order first name, last name, phone, email. The password field is
    // left out because it always shows a fixed mask.
    [[nodiscard]] QStringList fieldTexts() const
    {
        return {m_profile->firstNameTextField()->text(), m_profile->lastNameTextField()->text(),
                m_profile->phoneTextField()->text(), m_profile->emailTextField()->text()};
    }

    [[nodiscard]] UISwitch *soundSwitch() const { return m_profile->soundSettingView()->settingSwitch(); }
    [[nodiscard]] UISwitch *notificationSwitch() const
    {
        return m_profile->notifictaionSettingView()->settingSwitch();
    }

    // Returns an empty object when nothing is stored, so a comparison with expected data fails
    // instead of dereferencing an empty optional.
    [[nodiscard]] QJsonObject storedProfile() const
    {
        return Repository::user().dictionaryForKey(Repository::UserSpecific::profile).value_or(QJsonObject());
    }

    // Waits on the first-name text as the sign that the answer was applied, then settles so that
    // later checks see a finished load rather than one still under way.
    void showProfile(const QJsonObject &data)
    {
        m_server.on("GET", profilePath, success(data), 1);
        openProfile();
        QVERIFY(m_server.waitForRequests(1));
        QTRY_COMPARE(m_profile->firstNameTextField()->text(), data.value(u"first_name").toString());
        settle();
    }

private slots:
    void initTestCase()
    {
        // Points the app's API at the loopback server. A failure here skips every test in the
        // case.
        QVERIFY(startApi(m_server, m_documents));
    }

    void init()
    {
        // The order matters: the server script and the app state are cleared before the token is
        // stored, so every request carries the Authorization header checked in
        // firstOpeningAsksTheServerAndStoresTheAnswer.
        m_server.reset();
        resetState();
        TokenManager::storeToken(QStringLiteral("access-1"), TokenKey::authToken);
    }

    void cleanup()
    {
        // Settling first means no request is still in flight when the window and its controllers
        // are dropped. The final check fails the test for any request that no on() call scripted.
        settle();
        dropWindow();
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    void outletsAreFoundByTheirNames_data()
    {
        QTest::addColumn<QString>("name");
        // One row per outlet object name, including notifictaionSettingView spelled as the screen
        // names it.
        for (const char *name : {"profileScrollView", "firstNameTextField", "lastNameTextField", "phoneTextField",
                                 "emailTextField", "passwordTextField", "soundSettingView", "notifictaionSettingView",
                                 "saveButton", "changePasswordButton", "verifyEmailButton"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void outletsAreFoundByTheirNames()
    {
        showProfile(profileData(QStringLiteral("Maryam"), true, true));
        QFETCH(QString, name);
        // Exactly one match, so a missing outlet (0) fails and so does a duplicated one (2).
        QCOMPARE(m_profile->findChildren<QWidget *>(name).size(), 1);
    }

    void beforeAnyProfileTheFormIsEmptyAndReadOnly()
    {
        // Holding the answer back freezes the form in its state before any profile. It is released
        // at the end so that cleanup's settle does not wait on a lock that is never returned.
        m_server.on("GET", profilePath, success(profileData(QStringLiteral("Maryam"), true, true)).heldBack());
        openProfile();
        const QList<QPair<FloatingLabelTextField *, const char *>> fields{
            {m_profile->firstNameTextField(), "First_Name"}, {m_profile->lastNameTextField(), "Last_Name"},
            {m_profile->phoneTextField(), "Phone"},          {m_profile->emailTextField(), "Email"},
            {m_profile->passwordTextField(), "Password"}};
        for (const auto &[field, key] : fields) {
            const QString title = StringHelpers::localized(QString::fromLatin1(key));
            QCOMPARE(field->placeholderText(), title);
            QCOMPARE(field->title(), title);
            QVERIFY2(!field->isEnabled(), key);
            // Even without a profile, the password field shows a fixed seven-star mask; the other
            // fields are empty.
            QCOMPARE(field->text(), field == m_profile->passwordTextField() ? QStringLiteral("*******") : QString());
        }
        // A tap opens no keyboard.
        QTest::mouseClick(m_profile->emailTextField(), Qt::LeftButton);
        // A disabled field takes no focus from a click.
        QVERIFY(!m_profile->emailTextField()->hasFocus());

        // The badge says nothing it does not know.
        QCOMPARE(m_profile->emailTextField()->rightView(), m_profile->verifyEmailButton());
        // Unverified until a profile says otherwise, and Save is off because nothing has been
        // flipped yet.
        QVERIFY(!m_profile->verifyEmailButton()->isVerified());
        QVERIFY(!m_profile->saveButton()->isEnabled());
        QCOMPARE(m_profile->saveButton()->title(), StringHelpers::localized(QStringLiteral("Save_Button")));
        // The screen is the root of its own stack, so it shows no back button.
        QCOMPARE(m_profile->navigationItem()->hidesBackButton(), true);
        QVERIFY(m_server.waitForRequests(1));
        // Exactly one answer was held, so release reports 1.
        QCOMPARE(m_server.release(), 1);
    }

    // Nothing stored: the indicator shows until the answer, which is shown
    // and then kept as it came.
    void firstOpeningAsksTheServerAndStoresTheAnswer()
    {
        // Sound off and notification on, so the two switch positions cannot be confused with each
        // other.
        const QJsonObject data = profileData(QStringLiteral("Maryam"), false, true);
        m_server.on("GET", profilePath, success(data).heldBack());
        openProfile();
        // With nothing stored, the indicator is shown at once and stays up while the answer is
        // held (checked again after the request arrives).
        QVERIFY(ActivityIndicator::shared().isShown());
        QVERIFY(m_server.waitForRequests(1));
        const RecordedRequest request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, profilePath);
        // The header is built from the token stored in init.
        QCOMPARE(request.header("Authorization"), std::optional<QByteArray>("QVX access-1"));
        QVERIFY(ActivityIndicator::shared().isShown());
        QCOMPARE(m_server.release(), 1);
        settle();
        QVERIFY(!ActivityIndicator::shared().isShown());

        // Example: country_code 968 and national_number 91234567 are shown in the phone field as
        // "(+968) 91234567".
        QCOMPARE(fieldTexts(), (QStringList{QStringLiteral("Maryam"), QStringLiteral("Al Balushi"),
                                            QStringLiteral("(+968) 91234567"), QStringLiteral("maryam@example.com")}));
        QCOMPARE(m_profile->passwordTextField()->text(), QStringLiteral("*******"));
        QVERIFY(m_profile->verifyEmailButton()->isVerified());
        QVERIFY(!soundSwitch()->isOn());
        QVERIFY(notificationSwitch()->isOn());
        QCOMPARE(ViewTags::tag(soundSwitch()), 200);
        QCOMPARE(ViewTags::tag(notificationSwitch()), 201);
        QCOMPARE(m_profile->soundSettingView()->settingTitle()->text(),
                 StringHelpers::localized(QStringLiteral("Settings_Sound")));
        // What is stored is the server's data exactly as it came.
        QCOMPARE(storedProfile(), data);
        // Shown from code: Save stays as it was.
        QVERIFY(!m_profile->saveButton()->isEnabled());
        QVERIFY(alerts().isEmpty());
    }

    void storedProfileShowsAtOnceThenTheServersReplacesIt()
    {
        // Each stored value differs from the server's (first name, sound, email verified). That
        // way every check shows which copy is on screen.
        Repository::user().saveObject(QVariant(profileData(QStringLiteral("Stored"), false, false).toVariantMap()),
                                      Repository::UserSpecific::profile);
        const QJsonObject fresh = profileData(QStringLiteral("Fresh"), true, false, false);
        m_server.on("GET", profilePath, success(fresh).heldBack());
        openProfile();
        // Before the answer, without the indicator.
        QVERIFY(m_server.waitForRequests(1));
        // A stored copy is shown before the answer and without the indicator, unlike a first
        // opening.
        QCOMPARE(m_profile->firstNameTextField()->text(), QStringLiteral("Stored"));
        QVERIFY(!soundSwitch()->isOn());
        QVERIFY(m_profile->verifyEmailButton()->isVerified());
        QVERIFY(!ActivityIndicator::shared().isShown());

        QCOMPARE(m_server.release(), 1);
        QTRY_COMPARE(m_profile->firstNameTextField()->text(), QStringLiteral("Fresh"));
        QVERIFY(soundSwitch()->isOn());
        QVERIFY(!notificationSwitch()->isOn());
        QVERIFY(!m_profile->verifyEmailButton()->isVerified());
        QCOMPARE(storedProfile(), fresh);
        // Showing the stored copy sends no extra request; the one GET is all there is.
        QCOMPARE(m_server.requestCount(), 1);
    }

    void failedLoadKeepsTheStoredProfile_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        // A server error carries its own message. A success without data falls back to the no-data
        // message. The shared noSuccessAnswers rows each bring their own expected message.
        QTest::newRow("server-error") << failure(500, QStringLiteral("Profile service down"), QStringLiteral("1"))
                                      << QStringLiteral("Profile service down");
        QTest::newRow("success-without-data") << successWithoutData() << NetworkRequestConstants().NoDataMSG();
        for (const NoSuccessAnswer &row : noSuccessAnswers())
            QTest::newRow(row.tag.constData()) << row.answer << row.message;
    }

    void failedLoadKeepsTheStoredProfile()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        const QJsonObject stored = profileData(QStringLiteral("Stored"), true, false);
        Repository::user().saveObject(QVariant(stored.toVariantMap()), Repository::UserSpecific::profile);
        m_server.on("GET", profilePath, answer);
        openProfile();
        // Exactly one alert, dismissible with "Okay".
        QTRY_COMPARE(alerts().size(), 1);
        QCOMPARE(lastAlertMessage(), message);
        QCOMPARE(alerts().last()->actions().first().title, QStringLiteral("Okay"));
        // The form and the storage keep the stored copy (notification off) after any failed load.
        QCOMPARE(m_profile->firstNameTextField()->text(), QStringLiteral("Stored"));
        QVERIFY(!notificationSwitch()->isOn());
        QCOMPARE(storedProfile(), stored);
    }

    // A flip enables Save for good; Save sends both switches as booleans.
    void aFlipEnablesSaveWhichSendsBothSettings()
    {
        // Loaded with sound on and notification off.
        showProfile(profileData(QStringLiteral("Maryam"), true, false));
        m_server.on("POST", profilePath,
                    success(QJsonObject{{QStringLiteral("message"), QStringLiteral("Your settings have been saved.")}}));

        // Sound off enables Save. Sound back on leaves it enabled, and notification on then makes
        // the values (true, true) differ from the loaded (true, false).
        QTest::mouseClick(soundSwitch(), Qt::LeftButton);
        QVERIFY(m_profile->saveButton()->isEnabled());
        QTest::mouseClick(soundSwitch(), Qt::LeftButton);   // back on: Save stays enabled
        QTest::mouseClick(notificationSwitch(), Qt::LeftButton);
        QVERIFY(m_profile->saveButton()->isEnabled());

        QTest::mouseClick(m_profile->saveButton(), Qt::LeftButton);
        QVERIFY(ActivityIndicator::shared().isShown());
        // Two requests in all: the load GET and this POST.
        QVERIFY(m_server.waitForRequests(2));
        const RecordedRequest request = m_server.requests("POST", profilePath).first();
        QCOMPARE(request.header("Authorization"), std::optional<QByteArray>("QVX access-1"));
        QCOMPARE(request.jsonBody(), settingsBody(true, true));
        // The raw body must hold a bare true and no quoted "true", so the switches are sent as
        // booleans, not strings.
        QVERIFY(request.body.contains("true") && !request.body.contains("\"true\""));
        settle();
        QCOMPARE(lastAlertMessage(), QStringLiteral("Your settings have been saved."));
        // Save stays enabled after a successful save.
        QVERIFY(m_profile->saveButton()->isEnabled());
        // The stored profile keeps the last answer's settings.
        QCOMPARE(storedProfile(), profileData(QStringLiteral("Maryam"), true, false));

        // Again, the same values.
        alerts().last()->triggerAction(QStringLiteral("Okay"));
        // The alert is dismissed before the second click, so the next save starts with no alert
        // showing. Its POST is the third request overall.
        QTRY_VERIFY(alerts().isEmpty());
        QTest::mouseClick(m_profile->saveButton(), Qt::LeftButton);
        QVERIFY(m_server.waitForRequests(3));
        QCOMPARE(m_server.requests("POST", profilePath).last().jsonBody(), settingsBody(true, true));
    }

    // A flip is the receiver's however it is made: with the mouse, the
    // keyboard or a screen reader's toggle. Each enables Save and is sent.
    void everyWayOfFlippingASettingIsSaved_data()
    {
        // How the sound switch is flipped: by mouse, by the Space key, or by the accessibility
        // toggle action.
        QTest::addColumn<QString>("way");
        QTest::newRow("mouse") << QStringLiteral("mouse");
        QTest::newRow("space-key") << QStringLiteral("space");
        QTest::newRow("screen-reader-toggle") << QStringLiteral("toggle");
    }

    void everyWayOfFlippingASettingIsSaved()
    {
        QFETCH(QString, way);
        showProfile(profileData(QStringLiteral("Maryam"), true, false));
        m_server.on("POST", profilePath, success(QJsonObject{{QStringLiteral("message"), QStringLiteral("ok")}}));
        if (way == u"mouse") {
            QTest::mouseClick(soundSwitch(), Qt::LeftButton);
        } else if (way == u"space") {
            // The key event reaches the switch only if it holds focus, so the check also proves
            // that the switch accepts tab focus.
            soundSwitch()->setFocus(Qt::TabFocusReason);
            QVERIFY(soundSwitch()->hasFocus());
            QTest::keyClick(soundSwitch(), Qt::Key_Space);
        } else {
            // Flips the switch through its accessibility action interface, the way a screen reader
            // would.
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(soundSwitch());
            QVERIFY(accessible && accessible->actionInterface());
            accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        }
        // Every way turns sound from on to off at once. Save is polled because its enabling may
        // follow the flip.
        QVERIFY(!soundSwitch()->isOn());
        QTRY_VERIFY(m_profile->saveButton()->isEnabled());

        QTest::mouseClick(m_profile->saveButton(), Qt::LeftButton);
        QVERIFY(m_server.waitForRequests(2));
        // Expected false, false: sound is now off and notification stays as loaded.
        QCOMPARE(m_server.requests("POST", profilePath).first().jsonBody(), settingsBody(false, false));
    }

    // Nothing stored and the first load fails: the rows still say what they
    // are, and a flip of one is sent as that setting, with the other as shown.
    void settingsWorkAfterAFailedFirstLoad_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        // Only these two failures are run here; each leaves nothing stored and nothing shown.
        QTest::newRow("server-error") << failure(500, QStringLiteral("Profile service down"), QStringLiteral("1"));
        QTest::newRow("success-without-data") << successWithoutData();
    }

    void settingsWorkAfterAFailedFirstLoad()
    {
        QFETCH(ScriptedAnswer, answer);
        m_server.on("GET", profilePath, answer);
        openProfile();
        // The alert is awaited, the load settled, and the alert dismissed, so the flips below are
        // not blocked by it.
        QTRY_COMPARE(alerts().size(), 1);
        settle();
        alerts().last()->triggerAction(QStringLiteral("Okay"));
        QTRY_VERIFY(alerts().isEmpty());

        const QList<QPair<AppSettingsView *, const char *>> rows{{m_profile->soundSettingView(), "Settings_Sound"},
                                                                 {m_profile->notifictaionSettingView(),
                                                                  "Settings_Notification"}};
        for (const auto &[row, key] : rows) {
            // With no profile at all, each row still has its localized title and a non-null image.
            QCOMPARE(row->settingTitle()->text(), StringHelpers::localized(QString::fromLatin1(key)));
            QVERIFY2(!row->settingImage()->pixmap().isNull(), key);
        }
        QCOMPARE(ViewTags::tag(soundSwitch()), 200);
        QCOMPARE(ViewTags::tag(notificationSwitch()), 201);
        // No profile decided the switch positions, so the test reads them instead of assuming
        // them.
        const bool notificationShown = notificationSwitch()->isOn();

        m_server.on("POST", profilePath, success(QJsonObject{{QStringLiteral("message"), QStringLiteral("ok")}}));
        const bool soundShown = soundSwitch()->isOn();
        // Three clicks: the first two return the switch to its shown value, the third leaves it
        // flipped. Example: shown off gives on, off, on, so sound is sent as true.
        QTest::mouseClick(soundSwitch(), Qt::LeftButton);
        QTest::mouseClick(soundSwitch(), Qt::LeftButton);
        QCOMPARE(soundSwitch()->isOn(), soundShown);
        QTest::mouseClick(soundSwitch(), Qt::LeftButton);
        QVERIFY(m_profile->saveButton()->isEnabled());
        QTest::mouseClick(m_profile->saveButton(), Qt::LeftButton);
        QVERIFY(m_server.waitForRequests(2));
        QCOMPARE(m_server.requests("POST", profilePath).first().jsonBody(), settingsBody(!soundShown, notificationShown));
        QCOMPARE(notificationSwitch()->isOn(), notificationShown);
    }

    void showingAProfileSendsNothingAndEnablesNothing()
    {
        // A stored profile and the server's: two presentations, no flip.
        Repository::user().saveObject(QVariant(profileData(QStringLiteral("Stored"), false, false).toVariantMap()),
                                      Repository::UserSpecific::profile);
        // The stored copy and then the server's are both presented; neither presentation counts as
        // a flip.
        showProfile(profileData(QStringLiteral("Maryam"), true, true));
        QVERIFY(!m_profile->saveButton()->isEnabled());
        // A click on the disabled Save sends nothing, so after 100 ms the only request is still
        // the GET.
        QTest::mouseClick(m_profile->saveButton(), Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount(), 1);
    }

    // A flip made while the stored copy shows: the server's profile then
    // sets the switches, Save stays enabled, and a save sends what shows.
    void theServersProfileWinsOverAFlipMadeBefore()
    {
        // Both stored switches are on, while the server's answer has notification off.
        Repository::user().saveObject(QVariant(profileData(QStringLiteral("Stored"), true, true).toVariantMap()),
                                      Repository::UserSpecific::profile);
        m_server.on("GET", profilePath, success(profileData(QStringLiteral("Fresh"), true, false)).heldBack());
        m_server.on("POST", profilePath, success(QJsonObject{{QStringLiteral("message"), QStringLiteral("ok")}}));
        openProfile();
        // The flip is made while the stored copy shows and the GET is held.
        QTest::mouseClick(soundSwitch(), Qt::LeftButton);
        QVERIFY(!soundSwitch()->isOn());
        QVERIFY(m_server.waitForRequests(1));
        QCOMPARE(m_server.release(), 1);
        QTRY_COMPARE(m_profile->firstNameTextField()->text(), QStringLiteral("Fresh"));
        // The server's answer resets both switches, but Save stays enabled from the earlier flip.
        QVERIFY(soundSwitch()->isOn());
        QVERIFY(!notificationSwitch()->isOn());
        QVERIFY(m_profile->saveButton()->isEnabled());
        QTest::mouseClick(m_profile->saveButton(), Qt::LeftButton);
        QVERIFY(m_server.waitForRequests(2));
        // The save sends what shows after the answer, (true, false), not the pre-answer flip.
        QCOMPARE(m_server.requests("POST", profilePath).first().jsonBody(), settingsBody(true, false));
    }

    void aProfileWithoutSettingsOrPhoneIsShown()
    {
        QJsonObject data = profileData(QStringLiteral("Maryam"), false, false);
        // A null mobile, no mobile_config at all, and a null email flag.
        data.insert(QStringLiteral("mobile"), QJsonValue::Null);
        data.remove(QStringLiteral("mobile_config"));
        data.insert(QStringLiteral("is_email_verified"), QJsonValue::Null);
        showProfile(data);
        // A null mobile gives an empty phone field.
        QCOMPARE(m_profile->phoneTextField()->text(), QString());
        QCOMPARE(m_profile->emailTextField()->text(), QStringLiteral("maryam@example.com"));
        // Without mobile_config, both switches show on, and a null email flag shows as unverified.
        QVERIFY(soundSwitch()->isOn());
        QVERIFY(notificationSwitch()->isOn());
        QVERIFY(!m_profile->verifyEmailButton()->isVerified());
        // Stored as received, nulls and missing key included.
        QCOMPARE(storedProfile(), data);

        // The held values are what shows: a flip of one sends the other as on.
        m_server.on("POST", profilePath, success(QJsonObject{{QStringLiteral("message"), QStringLiteral("ok")}}));
        QTest::mouseClick(notificationSwitch(), Qt::LeftButton);
        QTest::mouseClick(m_profile->saveButton(), Qt::LeftButton);
        QVERIFY(m_server.waitForRequests(2));
        // The held sound value (on) goes with the flipped notification (off).
        QCOMPARE(m_server.requests("POST", profilePath).first().jsonBody(), settingsBody(true, false));
    }

    void saveAnswers_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        // Each row pairs the save's answer with the alert message expected for it.
        QTest::newRow("confirmed") << success(QJsonObject{{QStringLiteral("message"), QStringLiteral("Saved.")}})
                                   << QStringLiteral("Saved.");
        // An answer with no message still raises an alert, whose message is empty.
        QTest::newRow("confirmed-without-message") << success(QJsonObject{}) << QString();
        // A success envelope without "data" is a save all the same.
        QTest::newRow("success-without-data") << successWithoutData() << QString();
        QTest::newRow("refused") << failure(400, QStringLiteral("Settings refused"), QStringLiteral("4000"))
                                 << QStringLiteral("Settings refused");
        for (const NoSuccessAnswer &row : noSuccessAnswers())
            QTest::newRow(row.tag.constData()) << row.answer << row.message;
    }

    void saveAnswers()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        showProfile(profileData(QStringLiteral("Maryam"), true, true));
        m_server.on("POST", profilePath, answer);
        QTest::mouseClick(soundSwitch(), Qt::LeftButton);
        QTest::mouseClick(m_profile->saveButton(), Qt::LeftButton);
        settle();
        QTRY_COMPARE(alerts().size(), 1);
        QCOMPARE(lastAlertMessage(), message);
        // Whatever the answer, Save stays enabled and the switch keeps its flip; a refusal rolls
        // nothing back.
        QVERIFY(m_profile->saveButton()->isEnabled());
        QVERIFY(!soundSwitch()->isOn());
    }

    void saveWithoutNetworkSaysSo()
    {
        showProfile(profileData(QStringLiteral("Maryam"), true, true));
        // Sound is flipped and Save clicked with the network reported as unreachable.
        Reachability::setStatusProvider([] { return Reachability::Status::NotReachable; });
        QTest::mouseClick(soundSwitch(), Qt::LeftButton);
        QTest::mouseClick(m_profile->saveButton(), Qt::LeftButton);
        // Reachability is restored right after the click so later steps are unaffected. The
        // request count below shows the check had already been made.
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        settle();
        QTRY_COMPARE(lastAlertMessage(), StringHelpers::localized(QStringLiteral("NO_INTERNET_CONNECTION")));
        // Only the GET reached the server; no POST was sent.
        QCOMPARE(m_server.requestCount(), 1);
    }

    void changePasswordButtonPushesThatScreen()
    {
        showProfile(profileData(QStringLiteral("Maryam"), true, true));
        QCOMPARE(m_profile->changePasswordButton()->title(), StringHelpers::localized(QStringLiteral("Change_Password")));
        QTest::mouseClick(m_profile->changePasswordButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ChangePasswordViewController *>(m_navigation->topViewController()));
        // The stack holds the profile screen and the pushed change-password screen.
        QCOMPARE(m_navigation->viewControllers().size(), 2);
        // The push asks the server for nothing.
        QCOMPARE(m_server.requestCount(), 1);
    }

    void saveWhenShownAgain_data()
    {
        // flip and save choose the steps, answer goes to the save, and enabled is the Save state
        // expected after the screen shows again.
        QTest::addColumn<bool>("flip");
        QTest::addColumn<bool>("save");
        QTest::addColumn<ScriptedAnswer>("answer");   // to the save
        QTest::addColumn<bool>("enabled");
        const ScriptedAnswer saved = success(QJsonObject{{QStringLiteral("message"), QStringLiteral("Saved.")}});
        // A save that succeeds, with or without data, turns Save off on the next showing. A
        // refused save or an unsaved flip keeps it on.
        QTest::newRow("nothing-changed") << false << false << saved << false;
        QTest::newRow("flipped-not-saved") << true << false << saved << true;
        QTest::newRow("flipped-and-saved") << true << true << saved << false;
        QTest::newRow("saved-without-data") << true << true << successWithoutData() << false;
        QTest::newRow("save-refused") << true << true
                                      << failure(400, QStringLiteral("Settings refused"), QStringLiteral("4000")) << true;
    }

    // Chosen again from the side menu, the screen offers Save for a change
    // still to be saved, never for nothing or for one saved already.
    void saveWhenShownAgain()
    {
        QFETCH(bool, flip);
        QFETCH(bool, save);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, enabled);
        m_server.on("GET", profilePath, success(profileData(QStringLiteral("Maryam"), true, true)), 1);
        // Built as the side menu holds it: the profile stack is made first while another screen is
        // the container's main screen.
        m_profile = ViewController::profileViewController();
        m_navigation = new AppNavigationController(m_profile);
        auto *orders = new UIViewController;
        auto *container = new SideMenuController(orders, new UIViewController);
        window()->setRootViewController(container);
        // Switching to the profile stack is the showing that sends the GET.
        container->changeMainViewController(m_navigation, true);
        QVERIFY(m_server.waitForRequests(1));
        QTRY_COMPARE(m_profile->firstNameTextField()->text(), QStringLiteral("Maryam"));
        settle();
        QVERIFY(!m_profile->saveButton()->isEnabled());
        if (flip) {
            QTest::mouseClick(soundSwitch(), Qt::LeftButton);
            QVERIFY(m_profile->saveButton()->isEnabled());
        }
        if (save) {
            m_server.on("POST", profilePath, answer);
            QTest::mouseClick(m_profile->saveButton(), Qt::LeftButton);
            settle();
            QTRY_COMPARE(alerts().size(), 1);
            alerts().last()->triggerAction(QStringLiteral("Okay"));
            QTRY_VERIFY(alerts().isEmpty());
            // On this showing Save stays as the receiver left it.
            QVERIFY(m_profile->saveButton()->isEnabled());
        }

        // Switching to the other screen and back makes the profile disappear and appear again.
        container->changeMainViewController(orders, true);
        QTRY_COMPARE(m_profile->appearance(), UIViewController::Appearance::Disappeared);
        container->changeMainViewController(m_navigation, true);
        QTRY_COMPARE(m_profile->appearance(), UIViewController::Appearance::Appeared);
        // The Save state is re-decided on reappearing, according to the row.
        QCOMPARE(m_profile->saveButton()->isEnabled(), enabled);
        // Reappearing does not reset the switch: sound still shows off exactly when it was
        // flipped.
        QCOMPARE(soundSwitch()->isOn(), !flip);
        if (enabled) {
            // And it still sends what is shown.
            m_server.on("POST", profilePath, success(QJsonObject{}));
            QTest::mouseClick(m_profile->saveButton(), Qt::LeftButton);
            settle();
            // Expected false, true: sound off from the flip, notification on as loaded.
            QCOMPARE(m_server.requests("POST", profilePath).last().jsonBody(), settingsBody(false, true));
            alerts().last()->triggerAction(QStringLiteral("Okay"));
        }
    }

    // As the side menu keeps it: made with its stack behind the orders, it
    // asks for the profile only once it first shows, and once only.
    void theProfileIsAskedForWhenTheScreenFirstShows()
    {
        // No limit is given for the GET, so only the request counts below catch a second ask.
        m_server.on("GET", profilePath, success(profileData(QStringLiteral("Maryam"), true, true)));
        m_profile = ViewController::profileViewController();
        m_navigation = new AppNavigationController(m_profile);
        window()->setRootViewController(new UIViewController);
        // The views are loaded while another screen is the root. Loading alone sends nothing, as
        // the zero count after 100 ms shows.
        m_navigation->loadViewIfNeeded();
        QVERIFY(m_profile->isViewLoaded());
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount(), 0);

        // Becoming the root is the first showing, and it sends the one GET.
        window()->setRootViewController(m_navigation);
        QVERIFY(m_server.waitForRequests(1));
        QTRY_COMPARE(m_profile->firstNameTextField()->text(), QStringLiteral("Maryam"));
        settle();
        QTest::mouseClick(m_profile->changePasswordButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ChangePasswordViewController *>(m_navigation->topViewController()));
        // Popping back makes the profile appear again, and after 100 ms the count is still 1.
        m_navigation->popViewController(false);
        QTRY_COMPARE(m_profile->appearance(), UIViewController::Appearance::Appeared);
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount(), 1);
    }

    // A late answer, after the screen has gone, is still stored.
    void anAnswerAfterTheScreenHasGoneIsStored()
    {
        const QJsonObject data = profileData(QStringLiteral("Late"), true, true);
        // The answer is held so the screen can be gone before it arrives.
        m_server.on("GET", profilePath, success(data).heldBack());
        openProfile();
        QVERIFY(m_server.waitForRequests(1));
        // Replacing the root destroys the profile screen, which the guarded pointer shows by going
        // null.
        window()->setRootViewController(new UIViewController);
        QTRY_VERIFY(m_profile.isNull());
        QCOMPARE(m_server.release(), 1);
        settle();
        // The released answer is stored even though no screen is left to show it.
        QTRY_COMPARE(storedProfile(), data);
    }
};

// Creates the application and runs the private slots. The moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(tst_Profile)
#include "tst_Profile.moc"
