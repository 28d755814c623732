/*
 * Qt Test suite that drives the sign-up screen end to end against a loopback HTTP server. The API
 * is started once; before each test, init resets the server and app state and builds a navigation
 * stack with a plain screen below sign-up, then waits until sign-up has appeared. Each test fills
 * the form through the private helpers (fill, then typeInto, with input, field and button finding
 * widgets by object name), taps a control, and checks alerts, recorded requests, stored token and
 * repository values, and the navigation stack. Server answers are stubbed with m_server.on()
 * before the tap that sends the request.
 */
#include "support/SceneTestEnvironment.h"

#include "core/TokenKey.h"
#include "kit/AppNavigationController.h"
#include "kit/AuthorizationInputView.h"
#include "kit/StringHelpers.h"
#include "kit/ViewController.h"
#include "network/RemoteStaticPage.h"
#include "platform/controls/UIScrollView.h"
#include "platform/controls/UITextView.h"
#include "platform/controls/UIToolbar.h"
#include "platform/table/UITableView.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/ViewTags.h"
#include "scenes/CountrySelection/CountrySelectionViewController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"
#include "scenes/RemotePage/RemotePageViewController.h"
#include "scenes/SignUp/SignUpViewController.h"
#include "support/SessionEndWatch.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>

using namespace SceneTest;

namespace {

// A Form with its default values passes every local check: it is the `valid` base of the failure
// rows and is sent as-is in the server tests. Aggregate initialisation such as Form{"", ...}
// follows the member order: first name, last name, email, dial code, phone, password.
struct Form
{
    QString firstName = QStringLiteral("Amal");
    // Two characters are enough for a last name, since "shortest-valid" uses "Al", while the same
    // two letters fail as a first name.
    QString lastName = QStringLiteral("Al");
    QString email = QStringLiteral("amal@example.com");
    // Never typed: fill hands this to didSelectCountry, as the picker would.
    QString countryCode = QStringLiteral("+968");
    // Seven digits is the shortest number accepted; "phone-six" fails with one digit fewer.
    QString phone = QStringLiteral("9123456");
    // Passwords need at least eight characters and a symbol: "Ab1#cde" (7) fails on length and
    // "Abcdefg1" (no symbol) fails on content.
    QString password = QStringLiteral("Parcel#2024");
};

} // namespace

// Registers Form with the meta-type system so QTest::addColumn<Form> and QFETCH can carry it
// through the data tables.
Q_DECLARE_METATYPE(Form)

class TestSignUp : public QObject
{
    Q_OBJECT
private slots:
    // Runs once for the whole suite; if the API cannot start against the temporary documents
    // folder, every test is skipped as failed.
    void initTestCase()
    {
        QVERIFY(startApi(m_server, m_documents));
    }

    void init()
    {
        // Done for every test and every data row, so that request counts and stubbed routes apply
        // to the current test alone.
        m_server.reset();
        resetState();
        // Sign-up is reached from a screen below it, as from sign-in.
        auto *below = new UIViewController;
        m_navigation = new AppNavigationController(below);
        window()->setRootViewController(m_navigation);
        m_signUp = ViewController::signUpViewController();
        m_navigation->pushViewController(m_signUp, false);
        // The push is unanimated but appearance may still finish later, so the state is polled
        // rather than read once.
        QTRY_COMPARE(m_signUp->appearance(), UIViewController::Appearance::Appeared);
    }

    void cleanup()
    {
        // Every test must end with the inline error view hidden: each failure here is expected as
        // an alert.
        QVERIFY(findView(u"errorView")->isHidden());
        dropWindow();
    }

    // One row per outlet name; each name must match exactly one widget, so the lookups in the
    // private helpers cannot pick the wrong one.
    void outletsAreFoundByTheirNames_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"signupScrollView", "signupMainView", "infoLabel", "haveAccountLabel",
                                 "firstNameTextView", "lastNameTextView", "emailIdTextView", "passwordTextView",
                                 "signInButton", "signUpButton", "phoneTextView", "phoneIconView",
                                 "countryCodeButton", "countryCodeLabel", "phoneNumberTextField", "policyTermsText",
                                 "errorView", "errorCloseButton", "errorTitle", "eyePasswordButton"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void outletsAreFoundByTheirNames()
    {
        QFETCH(QString, name);
        QCOMPARE(m_signUp->findChildren<QWidget *>(name).size(), 1);
    }

    // The four rows each expose their own field as inputTextField, which is why input() goes
    // through the row widget rather than searching by field name.
    void rowFieldsKeepTheRowOutletName()
    {
        // Each row's field is its row's inputTextField; the screen lends no
        // sign-in outlet name to a field of its own.
        for (const char *row : {"firstNameTextView", "lastNameTextView", "emailIdTextView", "passwordTextView"})
            QCOMPARE(input(QString::fromLatin1(row))->objectName(), QStringLiteral("inputTextField"));
        QCOMPARE(m_signUp->findChildren<UITextField *>(QStringLiteral("inputTextField")).size(), 4);
        QVERIFY(!m_signUp->findChild<QWidget *>(QStringLiteral("emailIdTextField")));
        QVERIFY(!m_signUp->findChild<QWidget *>(QStringLiteral("passwordTextField")));
    }

    // Each row breaks the valid form and expects the message of the first failing check, in the
    // order first name, last name, email, dial code, phone, password. In
    // "first-name-empty-and-bad-email" two fields fail, but only First_Name_Empty is shown. The
    // minimums follow from the rows: first name 3 ("Al" fails), last name 2 ("A" fails), phone 7
    // ("912345" fails), password 8 with a symbol.
    void checksStopAtTheFirstFailure_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("messageKey");

        const Form valid;
        // Copies the valid form and applies one change, so each row differs from a passing form
        // only where the lambda says.
        auto with = [&valid](auto change) {
            Form form = valid;
            change(form);
            return form;
        };
        // All six fields empty still yields the first name's message alone.
        QTest::newRow("all-empty") << Form{"", "", "", "", "", ""} << "First_Name_Empty";
        QTest::newRow("first-name-empty-and-bad-email")
            << with([](Form &f) { f.firstName.clear(); f.email = u"bad"_qs; }) << "First_Name_Empty";
        QTest::newRow("first-name-two") << with([](Form &f) { f.firstName = u"Al"_qs; }) << "First_Name_Minimum_Character";
        QTest::newRow("last-name-empty") << with([](Form &f) { f.lastName.clear(); }) << "Last_Name_Empty";
        QTest::newRow("last-name-one") << with([](Form &f) { f.lastName = u"A"_qs; }) << "Last_Name_Minimum_Character";
        QTest::newRow("email-empty") << with([](Form &f) { f.email.clear(); }) << "Email_Empty";
        QTest::newRow("email-malformed") << with([](Form &f) { f.email = u"amal@example"_qs; }) << "Invalid_Email";
        QTest::newRow("dial-code-empty") << with([](Form &f) { f.countryCode.clear(); }) << "Country_Code_Empty";
        QTest::newRow("phone-empty") << with([](Form &f) { f.phone.clear(); }) << "Phone_Number_Empty";
        QTest::newRow("phone-six") << with([](Form &f) { f.phone = u"912345"_qs; }) << "Phone_Number_Length";
        QTest::newRow("password-empty") << with([](Form &f) { f.password.clear(); }) << "Password_Empty";
        QTest::newRow("password-seven") << with([](Form &f) { f.password = u"Ab1#cde"_qs; }) << "Password_Length";
        QTest::newRow("password-no-symbol") << with([](Form &f) { f.password = u"Abcdefg1"_qs; }) << "PasswordAlphaNumeric";
    }

    // The alert text is polled, then exactly one alert is required, so that the checks stop after
    // the first failure instead of queuing one alert per field.
    void checksStopAtTheFirstFailure()
    {
        QFETCH(Form, form);
        QFETCH(QString, messageKey);
        fill(form);
        button(u"signUpButton")->click();
        QTRY_COMPARE(lastAlertMessage(), StringHelpers::localized(messageKey));
        QCOMPARE(alerts().size(), 1);
        // Lets queued events run, so a request sent late would still show up in the count below.
        QTest::qWait(0);
        QCOMPARE(m_server.requestCount(), 0);
        // The form keeps what was typed.
        QCOMPARE(input(u"firstNameTextView")->text(), form.firstName);
    }

    void boundaryEntriesPass_data()
    {
        QTest::addColumn<Form>("form");
        Form threeSpaces;
        threeSpaces.firstName = u"   "_qs;
        QTest::newRow("first-name-three-spaces") << threeSpaces;
        Form emailAmongText;
        emailAmongText.email = u"mail: amal@example.com!"_qs;
        QTest::newRow("email-among-text") << emailAmongText;
        QTest::newRow("shortest-valid") << Form{u"Ama"_qs, u"Al"_qs, u"a@b.co"_qs, u"+1"_qs, u"1234567"_qs, u"Ab1#defg"_qs};
    }

    void boundaryEntriesPass()
    {
        QFETCH(Form, form);
        // A 409 stub turns "passed the local checks" into something visible: a request arrives and
        // its message is shown.
        m_server.on("POST", "/user/", failure(409, QStringLiteral("Already registered"), QStringLiteral("1")));
        fill(form);
        button(u"signUpButton")->click();
        QVERIFY(m_server.waitForRequests(1));
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("Already registered"));
    }

    // Follows a successful registration from the request body, through the stored results, to the
    // verification screen shown after the alert is confirmed.
    void registrationBodyAndSuccessRoad()
    {
        setUserCurrentCountryCode(QStringLiteral("OM"));
        m_server.on("POST", "/user/",
                    success(QJsonObject{{QStringLiteral("message"), QStringLiteral("Welcome aboard")},
                                        {QStringLiteral("is_otp_verified"), true},
                                        {QStringLiteral("token"), QStringLiteral("signup-token")}}));
        Form form;
        // The spaces are kept in the body, so the first name is not trimmed before sending.
        form.firstName = u" Amal "_qs; // sent as typed
        fill(form);
        button(u"signUpButton")->click();

        QVERIFY(m_server.waitForRequests(1));
        const RecordedRequest request = m_server.requests().first();
        QCOMPARE(request.path, QByteArray("/user/"));
        // phone_number joins the dial code and the number with nothing between them: "+968" +
        // "9123456" gives "+9689123456". device_info holds the values the test environment reports
        // for the device.
        const QJsonObject expected{
            {QStringLiteral("first_name"), form.firstName},
            {QStringLiteral("last_name"), form.lastName},
            {QStringLiteral("email"), form.email},
            {QStringLiteral("phone_number"), QStringLiteral("+9689123456")},
            {QStringLiteral("country_code"), QStringLiteral("OM")},
            {QStringLiteral("password"), form.password},
            {QStringLiteral("device_info"),
             QJsonObject{{QStringLiteral("id"), QStringLiteral("1234567")},
                         {QStringLiteral("os"), QStringLiteral("ios")},
                         {QStringLiteral("os_version"), QStringLiteral("simulator")},
                         {QStringLiteral("info"), QStringLiteral("device_info")}}},
        };
        QCOMPARE(request.jsonBody(), expected);

        // Success shows the server's message in one alert with a single cancel-style action, and
        // by then the token and the email (in both the device and user stores) are already saved
        // and the activity indicator is released.
        QTRY_COMPARE(alerts().size(), 1);
        UIAlertController *alert = alerts().first();
        QCOMPARE(alert->message(), QStringLiteral("Welcome aboard"));
        QCOMPARE(alert->actions().size(), 1);
        QCOMPARE(alert->actions().first().style, UIAlertAction::Style::Cancel);
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional(QStringLiteral("signup-token")));
        QCOMPARE(Repository::device().objectForKey(Repository::DeviceSpecific::email).toString(), form.email);
        QCOMPARE(Repository::user().objectForKey(Repository::UserSpecific::email).toString(), form.email);
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        // Nothing moves before the tap.
        QCOMPARE(m_navigation->topViewController(), m_signUp.data());

        // Only confirming the alert moves on: the verification screen is pushed in the sign-up
        // flow, with no sign-in response, on top of sign-up, which stays at index 1.
        QVERIFY(alert->triggerAction(StringHelpers::localized(QStringLiteral("Ok_Button"))));
        QTRY_VERIFY(qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController()));
        auto *code = qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController());
        QCOMPARE(code->router()->dataDestination()->mobileVerifyFlow(), std::optional(UserMobileVerifyFlow::SignUp));
        QVERIFY(!code->router()->dataDestination()->signInResponse().has_value());
        const QList<UIViewController *> stack = m_navigation->viewControllers();
        QCOMPARE(stack.size(), 3);
        QCOMPARE(stack.at(1), m_signUp.data());
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // An empty success body still counts as success: the alert message is empty, and the token is
    // stored as an empty string (a present value, unlike the refusal test, where none is stored).
    void successWithoutTokenOrMessageStillLeadsOn()
    {
        m_server.on("POST", "/user/", success(QJsonObject{}));
        fill(Form{});
        button(u"signUpButton")->click();
        QTRY_COMPARE(alerts().size(), 1);
        QCOMPARE(alerts().first()->message(), QString());
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional(QString()));
        QVERIFY(alerts().first()->triggerAction(StringHelpers::localized(QStringLiteral("Ok_Button"))));
        QTRY_VERIFY(qobject_cast<MobileNumberVerificationViewController *>(m_navigation->topViewController()));
    }

    // Made signed out, sign-up's 401 is the server's answer to it, whatever
    // its code (the expired access's among them): told in its words, and
    // nobody is signed out.
    void unauthorisedIsToldInTheServersWords_data()
    {
        // Code 1005 and an unknown code must behave alike here.
        QTest::addColumn<QString>("code");
        QTest::newRow("access-expired-1005") << u"1005"_qs;
        QTest::newRow("unknown-4999") << u"4999"_qs;
    }

    void unauthorisedIsToldInTheServersWords()
    {
        QFETCH(QString, code);
        // Counts session expiries and endings during the test; both stay at zero, so a 401 from
        // sign-up never signs anyone out.
        const SessionEndWatch session;
        m_server.on("POST", "/user/", failure(401, u"Not now."_qs, code));
        fill(Form{});
        button(u"signUpButton")->click();

        QTRY_COMPARE(lastAlertMessage(), u"Not now."_qs);
        QCOMPARE(alerts().size(), 1);
        // One request only: the 401 is not retried.
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(session.expiries(), 0);
        QCOMPARE(session.endings(), 0);
        QCOMPARE(m_navigation->topViewController(), m_signUp.data());
    }

    void refusedRegistrationStoresNothing()
    {
        // A stored earlier email shows that a refused registration leaves the device store
        // untouched.
        Repository::device().saveObject(QStringLiteral("earlier@example.com"), Repository::DeviceSpecific::email);
        m_server.on("POST", "/user/", failure(400, QStringLiteral("E-mail already in use"), QStringLiteral("1001")));
        fill(Form{});
        button(u"signUpButton")->click();
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("E-mail already in use"));
        // The refusal alert's button reads "Okay", a fixed title rather than the localized
        // Ok_Button used on success.
        QCOMPARE(alerts().first()->actions().first().title, QStringLiteral("Okay"));
        QVERIFY(!TokenManager::token(TokenKey::authToken).has_value());
        QCOMPARE(Repository::device().objectForKey(Repository::DeviceSpecific::email).toString(),
                 QStringLiteral("earlier@example.com"));
        QCOMPARE(m_navigation->topViewController(), m_signUp.data());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
    }

    // Phone rules: digits only, at most twelve. Typing is checked one key at a time, so typing
    // "+968" keeps "968". A paste is one edit and is refused whole if it holds any non-digit or
    // would pass twelve: "1234567890" plus "123" makes 13, so nothing changes. Replacing the last
    // two of twelve digits with "99" stays at twelve and is accepted.
    void phoneNumberFilter_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        QTest::newRow("digits-typed") << "" << "type" << "91234567" << "91234567";
        QTest::newRow("twelve-digits") << "" << "type" << "123456789012" << "123456789012";
        QTest::newRow("thirteenth-digit-ignored") << "123456789012" << "type" << "3" << "123456789012";
        QTest::newRow("letter-refused") << "12" << "type" << "a" << "12";
        QTest::newRow("plus-refused") << "" << "type" << "+968" << "968";
        QTest::newRow("digits-pasted") << "" << "paste" << "5551234" << "5551234";
        QTest::newRow("paste-with-blank-refused-whole") << "1" << "paste" << "555 1234" << "1";
        QTest::newRow("paste-with-letter-refused-whole") << "" << "paste" << "12a4" << "";
        QTest::newRow("paste-past-twelve-refused") << "1234567890" << "paste" << "123" << "1234567890";
        // Two adjacent literals join into "123456789099".
        QTest::newRow("same-length-replacement-at-twelve") << "123456789012" << "paste-over-last-two" << "99"
                                                          << "1234567890" "99";
        QTest::newRow("deletion-accepted") << "123" << "backspace" << "" << "12";
    }

    void phoneNumberFilter()
    {
        QFETCH(QString, initial);
        QFETCH(QString, how);
        QFETCH(QString, input);
        QFETCH(QString, expected);

        // setText puts the starting text in place before the edit under test, which is what the
        // filter then judges.
        UITextField *phone = field(u"phoneNumberTextField");
        phone->setText(initial);
        phone->setFocus();
        QTRY_VERIFY(phone->hasFocus());
        // Moves the cursor to the end without selecting, so typing and pasting append.
        phone->end(false);
        if (how == u"type") {
            QTest::keyClicks(phone, input);
        } else if (how == u"backspace") {
            QTest::keyClick(phone, Qt::Key_Backspace);
        } else {
            if (how == u"paste-over-last-two") {
                phone->end(false);
                // Selects the last two digits so the insert replaces them at the same length.
                phone->cursorBackward(true, 2);
            }
            // A paste arrives as one edit, as insert() makes it.
            phone->insert(input);
        }
        QCOMPARE(phone->text(), expected);
    }

    // Only the phone field filters: letters, spaces, symbols, more than twelve digits and
    // non-ASCII characters are all kept in the first name.
    void otherFieldsTakeAnything()
    {
        UITextField *first = input(u"firstNameTextView");
        first->setFocus();
        QTest::keyClicks(first, QStringLiteral("Ab 1+# 0123456789012345"));
        first->insert(QStringLiteral("\u00e9!"));
        QCOMPARE(first->text(), QStringLiteral("Ab 1+# 0123456789012345\u00e9!"));
    }

    // Return moves focus first name, last name, email, phone. The phone's number pad has no
    // Return, so a toolbar with one Next item carries focus to the password; Return there only
    // drops focus and sends nothing.
    void returnKeyWalksTheForm()
    {
        UITextField *first = input(u"firstNameTextView");
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());
        QTest::keyClick(first, Qt::Key_Return);
        QTRY_VERIFY(input(u"lastNameTextView")->hasFocus());
        QTest::keyClick(input(u"lastNameTextView"), Qt::Key_Return);
        QTRY_VERIFY(input(u"emailIdTextView")->hasFocus());
        QTest::keyClick(input(u"emailIdTextView"), Qt::Key_Return);
        QTRY_VERIFY(field(u"phoneNumberTextField")->hasFocus());

        // The bar above the number pad leads on to the password.
        auto *bar = m_signUp->findChild<UIToolbar *>(QStringLiteral("nextBar"));
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->items().size(), 1);
        QCOMPARE(bar->items().first()->title(), StringHelpers::localized(QStringLiteral("Next_Button")));
        bar->buttonFor(bar->items().first())->click();
        UITextField *password = input(u"passwordTextView");
        QTRY_VERIFY(password->hasFocus());
        // The Next bar is shown only while the phone field has focus.
        QVERIFY(!bar->isVisible());

        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY(!password->hasFocus());
        QTest::qWait(0);
        QCOMPARE(m_server.requestCount(), 0);
    }

    // A row's border is 1.0 when idle and 1.5 when focused, and its left icon swaps to the "_sel"
    // image. Focus moving away restores the idle look.
    void rowsShowFocusAndContent()
    {
        QWidget *firstRow = findView(u"firstNameTextView");
        UITextField *first = input(u"firstNameTextView");
        QCOMPARE(ViewLayer::of(firstRow)->borderWidth(), 1.0);
        QCOMPARE(first->leftView()->objectName(), QStringLiteral("ic_sign_up_name.png"));

        first->setFocus();
        QTRY_COMPARE(ViewLayer::of(firstRow)->borderWidth(), 1.5);
        QCOMPARE(first->leftView()->objectName(), QStringLiteral("ic_sign_up_name_sel.png"));

        UITextField *password = input(u"passwordTextView");
        password->setFocus();
        QTRY_COMPARE(ViewLayer::of(firstRow)->borderWidth(), 1.0);
        QTest::keyClicks(password, QStringLiteral("x"));
        // Read without polling: typing updates the border at once.
        QCOMPARE(ViewLayer::of(findView(u"passwordTextView"))->borderWidth(), 1.5);
        // Emptying the focused password unselects it at once.
        QTest::keyClick(password, Qt::Key_Backspace);
        QCOMPARE(ViewLayer::of(findView(u"passwordTextView"))->borderWidth(), 1.0);
        QCOMPARE(password->leftView()->objectName(), QStringLiteral("ic_sign_up_pass.png"));
    }

    // The eye sits inside the container set as the password's right view, and each click flips
    // secure entry.
    void eyeShowsAndHidesThePassword()
    {
        UITextField *password = input(u"passwordTextView");
        auto *eye = m_signUp->findChild<UIButton *>(QStringLiteral("eyePasswordButton"));
        QCOMPARE(password->rightView(), eye->parentWidget());
        QVERIFY(password->isSecureTextEntry());
        eye->click();
        QVERIFY(!password->isSecureTextEntry());
        eye->click();
        QVERIFY(password->isSecureTextEntry());
    }

    // The keyboard rises to y = 451 with height 216, and the bottom inset becomes 226, ten more
    // than the keyboard height, while the top inset of 20 is left as it was. Hiding the keyboard
    // resets every edge to zero.
    void keyboardInsetKeepsTheOtherEdges()
    {
        auto *scroll = m_signUp->findChild<UIScrollView *>(QStringLiteral("signupScrollView"));
        scroll->setContentInset(QMarginsF(0, 20, 0, 0));
        KeyboardNotifications::postWillShow(QRectF(0, 451, 375, 216), QRectF(0, 451, 375, 216));
        QCOMPARE(scroll->contentInset(), QMarginsF(0, 20, 0, 226));
        KeyboardNotifications::postWillHide(QRectF(0, 451, 375, 216), QRectF(0, 667, 375, 216));
        QCOMPARE(scroll->contentInset(), QMarginsF());
    }

    // Each link's address comes from RemoteStaticPage; the page kind is stored as an int so it
    // fits a test column.
    void termsLinksOpenTheirPages_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("webType");
        QTest::newRow("terms-of-use") << RemoteStaticPage(RemoteStaticPage::about).urlString()
                                      << int(RemoteStaticPage::about);
        QTest::newRow("privacy-policy") << RemoteStaticPage(RemoteStaticPage::privacyPolicy).urlString()
                                        << int(RemoteStaticPage::privacyPolicy);
    }

    // The terms text is the sign-up title, the terms-of-use words, a space, the "and" words, a
    // space and the privacy words. A tapped link is handled inside the app: linkOpened is never
    // emitted, and a navigation controller with a Done left item is presented with a page of the
    // matching kind.
    void termsLinksOpenTheirPages()
    {
        QFETCH(QString, url);
        QFETCH(int, webType);
        auto *terms = m_signUp->findChild<UITextView *>(QStringLiteral("policyTermsText"));
        QCOMPARE(terms->text(), StringHelpers::localized(QStringLiteral("TERMS_SIGNUP_TITLE"))
                                    + StringHelpers::localized(QStringLiteral("TERMS_TERMS_USE")) + u' '
                                    + StringHelpers::localized(QStringLiteral("TERMS_AND")) + u' '
                                    + StringHelpers::localized(QStringLiteral("TERMS_PRIVACY")));
        QSignalSpy opened(terms, &UITextView::linkOpened);
        QVERIFY(terms->tapLink(url));
        QCOMPARE(opened.size(), 0); // never handed to the desktop

        auto *navigation = qobject_cast<AppNavigationController *>(m_signUp->presentedViewController());
        QVERIFY(navigation);
        QCOMPARE(navigation->leftNavigation(), LeftNavigation::done);
        auto *page = qobject_cast<RemotePageViewController *>(navigation->topViewController());
        QVERIFY(page);
        QCOMPARE(page->webType(), std::optional<RemoteStaticPage>(RemoteStaticPage::Value(webType)));
        QTRY_VERIFY(page->navigationItem()->leftBarButtonItem());
        QCOMPARE(page->navigationItem()->leftBarButtonItem()->systemItem(), UIBarButtonItem::SystemItem::Done);

        // Done closes the page; the form is as it was.
        page->navigationItem()->leftBarButtonItem()->trigger();
        QTRY_VERIFY(!m_signUp->presentedViewController());
    }

    // Each link of the terms is a link to a screen reader, named by its
    // words; Tab reaches it after the Sign Up button and Return opens its
    // page, as a tap does.
    void termsLinksAreReachedByTabAndOpenedByReturn_data()
    {
        // Number of Tab presses from the Sign Up button: one reaches terms of use, two reach
        // privacy.
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("webType");
        QTest::newRow("terms-of-use") << 1 << StringHelpers::localized(QStringLiteral("TERMS_TERMS_USE"))
                                      << int(RemoteStaticPage::about);
        QTest::newRow("privacy-policy") << 2 << StringHelpers::localized(QStringLiteral("TERMS_PRIVACY"))
                                        << int(RemoteStaticPage::privacyPolicy);
    }

    // Each link area must be announced as a Link named by its words, in text order, before
    // keyboard reaching is tried.
    void termsLinksAreReachedByTabAndOpenedByReturn()
    {
        QFETCH(int, tabs);
        QFETCH(QString, name);
        QFETCH(int, webType);
        auto *terms = m_signUp->findChild<UITextView *>(QStringLiteral("policyTermsText"));
        QStringList links;
        for (QWidget *area : terms->linkAreas()) {
            QAccessibleInterface *link = QAccessible::queryAccessibleInterface(area);
            QCOMPARE(link->role(), QAccessible::Link);
            links << link->text(QAccessible::Name);
        }
        QCOMPARE(links, (QStringList{StringHelpers::localized(QStringLiteral("TERMS_TERMS_USE")),
                                     StringHelpers::localized(QStringLiteral("TERMS_PRIVACY"))}));

        fill(Form{});
        // Key events and focus need the window to be active first.
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        button(u"signUpButton")->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QAccessibleInterface *link = QAccessible::queryAccessibleInterface(focused);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), name);
        QVERIFY(link->state().focused);

        QTest::keyClick(focused, Qt::Key_Return);
        auto *navigation = qobject_cast<AppNavigationController *>(m_signUp->presentedViewController());
        QVERIFY(navigation);
        auto *page = qobject_cast<RemotePageViewController *>(navigation->topViewController());
        QVERIFY(page);
        QCOMPARE(page->webType(), std::optional<RemoteStaticPage>(RemoteStaticPage::Value(webType)));
        QTRY_VERIFY(page->navigationItem()->leftBarButtonItem());
        page->navigationItem()->leftBarButtonItem()->trigger();
        QTRY_VERIFY(!m_signUp->presentedViewController());
    }

    // The phone row has one stop for the dial code, its button, which opens
    // the picker; Return in the last field hands the keyboard to Sign up,
    // which sends nothing by itself.
    void keysWalkThePhoneRowAndLeaveTheLastFieldForSignUp()
    {
        // Tab from email must stop at the dial-code button, the phone field and the password, so
        // the dial-code label is not a stop of its own. Return in the password moves focus to Sign
        // Up without sending; Backtab walks back the same way, and Space on the dial-code button
        // opens the picker.
        fill(Form{});
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        input(u"emailIdTextView")->setFocus(Qt::TabFocusReason);
        QList<QWidget *> stops;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(window()->windowHandle(), Qt::Key_Tab);
            stops << QApplication::focusWidget();
        }
        QCOMPARE(stops, (QList<QWidget *>{button(u"countryCodeButton"), field(u"phoneNumberTextField"),
                                          input(u"passwordTextView")}));
        QTest::keyClick(window()->windowHandle(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), button(u"signUpButton"));
        QCOMPARE(m_server.requestCount(), 0);

        // Back again: one stop for the dial code too.
        input(u"passwordTextView")->setFocus(Qt::BacktabFocusReason);
        QTest::keyClick(window()->windowHandle(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), field(u"phoneNumberTextField"));
        QTest::keyClick(window()->windowHandle(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), button(u"countryCodeButton"));
        QTest::keyClick(window()->windowHandle(), Qt::Key_Space);
        auto *navigation = qobject_cast<AppNavigationController *>(m_signUp->presentedViewController());
        QVERIFY(navigation);
        QVERIFY(qobject_cast<CountrySelectionViewController *>(navigation->topViewController()));
        navigation->topViewController()->navigationItem()->leftBarButtonItem()->trigger();
        QTRY_VERIFY(!m_signUp->presentedViewController());
    }

    // The picker's button says what it picks and what is picked, not its arrow.
    void countryCodeButtonIsNamedByTheCode()
    {
        // Until a country is picked, the button's accessible name is the localized title alone;
        // afterwards it is the title, a comma and the code, as in "Country code, +968".
        const QString title = StringHelpers::localized(QStringLiteral("SignUp_Country_Code_Button"));
        QCOMPARE(title, QStringLiteral("Country code"));
        QCOMPARE(QAccessible::queryAccessibleInterface(button(u"countryCodeButton"))->text(QAccessible::Name), title);
        m_signUp->didSelectCountry(CountryList{QStringLiteral("Oman"), QStringLiteral("+968"), QStringLiteral("OM")});
        QCOMPARE(QAccessible::queryAccessibleInterface(button(u"countryCodeButton"))->text(QAccessible::Name),
                 QStringLiteral("Country code, +968"));
        // The code itself is read as text, not offered for typing.
        QAccessibleInterface *code = QAccessible::queryAccessibleInterface(field(u"countryCodeLabel"));
        QCOMPARE(code->role(), QAccessible::StaticText);
        QCOMPARE(code->text(QAccessible::Name), QStringLiteral("+968"));
        // The error view's close button is named by the localized Close_Button words.
        QCOMPARE(QAccessible::queryAccessibleInterface(button(u"errorCloseButton"))->text(QAccessible::Name),
                 StringHelpers::localized(QStringLiteral("Close_Button")));
    }

    // Opens the picker, waits for its view and rows to load, then taps the row whose country code
    // is "RO" and expects "+40" to replace the "+968" that fill put there, with the picker
    // dismissed.
    void pickerFillsTheDialCode()
    {
        fill(Form{});
        button(u"countryCodeButton")->click();
        auto *navigation = qobject_cast<AppNavigationController *>(m_signUp->presentedViewController());
        QVERIFY(navigation);
        auto *picker = qobject_cast<CountrySelectionViewController *>(navigation->topViewController());
        QVERIFY(picker);
        QTRY_VERIFY(picker->isViewLoaded());
        QTRY_VERIFY(!picker->filteredTableData().isEmpty());

        // The form holds +968 already; the chosen country's code replaces it.
        int romania = -1;
        for (int i = 0; i < picker->filteredTableData().size(); ++i) {
            if (picker->filteredTableData().at(i).code == QStringLiteral("RO"))
                romania = i;
        }
        QVERIFY(romania >= 0);
        // The country list is a single section, so section 0 holds every row.
        picker->tableView()->tapRowAt(IndexPath{0, romania});
        QCOMPARE(field(u"countryCodeLabel")->text(), QStringLiteral("+40"));
        QTRY_VERIFY(!m_signUp->presentedViewController());

        // Closing without a choice leaves the dial code as it was.
        button(u"countryCodeButton")->click();
        navigation = qobject_cast<AppNavigationController *>(m_signUp->presentedViewController());
        picker = qobject_cast<CountrySelectionViewController *>(navigation->topViewController());
        // The Done item may be added only after the picker appears, so it is polled for before
        // being triggered.
        QTRY_VERIFY(picker->navigationItem()->leftBarButtonItem());
        picker->navigationItem()->leftBarButtonItem()->trigger();
        QTRY_VERIFY(!m_signUp->presentedViewController());
        QCOMPARE(field(u"countryCodeLabel")->text(), QStringLiteral("+40"));
    }

    // A country with no dial code empties the field, and the next Sign Up then fails on
    // Country_Code_Empty.
    void countryWithoutDialCodeEmptiesTheField()
    {
        fill(Form{});
        m_signUp->didSelectCountry(CountryList{QStringLiteral("Nowhere"), std::nullopt, QStringLiteral("NW")});
        QCOMPARE(field(u"countryCodeLabel")->text(), QString());
        button(u"signUpButton")->click();
        QTRY_COMPARE(lastAlertMessage(), StringHelpers::localized(QStringLiteral("Country_Code_Empty")));
    }

    // The Sign In button pops sign-up and leaves only the screen below.
    void backReturnsToTheScreenBelow()
    {
        button(u"signInButton")->click();
        QTRY_COMPARE(m_navigation->viewControllers().size(), 1);
    }

private:
    // The view lookups below search sign-up's children by object name and assert that a match
    // exists; outletsAreFoundByTheirNames makes each match unique.
    QWidget *findView(QStringView name) const
    {
        auto *found = m_signUp->findChild<QWidget *>(name.toString());
        Q_ASSERT(found);
        return found;
    }

    UITextField *field(QStringView name) const
    {
        auto *found = m_signUp->findChild<UITextField *>(name.toString());
        Q_ASSERT(found);
        return found;
    }

    // The row names belong to AuthorizationInputView rows; their fields all share the name
    // inputTextField, so the field is reached through its row.
    UITextField *input(QStringView rowName) const
    {
        auto *row = m_signUp->findChild<AuthorizationInputView *>(rowName.toString());
        Q_ASSERT(row);
        return row->inputTextField();
    }

    UIButton *button(QStringView name) const
    {
        auto *found = m_signUp->findChild<UIButton *>(name.toString());
        Q_ASSERT(found);
        return found;
    }

    // Clears, then types key by key so that filters and focus handlers run as they would for a
    // user; nothing is typed for an empty string. The field must end up holding exactly the text,
    // so a filter that drops input fails the calling test here.
    static void typeInto(UITextField *target, const QString &text)
    {
        target->clear();
        if (!text.isEmpty())
            QTest::keyClicks(target, text);
        QCOMPARE(target->text(), text);
    }

    // Fills the rows in screen order; the dial code goes through didSelectCountry with Oman and OM
    // around the form's code.
    void fill(const Form &form)
    {
        typeInto(input(u"firstNameTextView"), form.firstName);
        typeInto(input(u"lastNameTextView"), form.lastName);
        typeInto(input(u"emailIdTextView"), form.email);
        // The dial code comes from the picker only.
        m_signUp->didSelectCountry(CountryList{QStringLiteral("Oman"), form.countryCode, QStringLiteral("OM")});
        typeInto(field(u"phoneNumberTextField"), form.phone);
        typeInto(input(u"passwordTextView"), form.password);
    }

    // Shared by every test; init resets it, and routes set with on() apply to the current test
    // only.
    LoopbackHttpServer m_server;
    // Passed to startApi and kept for the whole run.
    QTemporaryDir m_documents;
    // QPointer becomes null once the widget is deleted, for example when dropWindow tears the
    // window down.
    QPointer<SignUpViewController> m_signUp;
    QPointer<AppNavigationController> m_navigation;
};

// Builds the application object and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSignUp)
#include "tst_SignUp.moc"
