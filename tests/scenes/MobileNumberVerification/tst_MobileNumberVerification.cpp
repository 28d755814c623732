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
#include "platform/ui/UITextField.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationHandOver.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "support/LogCapture.h"
#include "support/NoSuccessAnswers.h"
#include "support/SessionEndWatch.h"
#include "support/StdoutCapture.h"
#include "support/TimerBounds.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QUrl>

using namespace SceneTest;

Q_DECLARE_METATYPE(std::optional<UserMobileVerifyFlow>)
Q_DECLARE_METATYPE(std::optional<ForgotPasswordFlow>)
Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

// A "+" in an address is where a form decoder and a path decoder differ.
const QString storedEmail = QStringLiteral("amal+parcels@example.com");

// How a server reads a query value: "+" is a space, then percent-escapes.
QString formDecoded(const QByteArray &value)
{
    QByteArray spaced = value;
    spaced.replace('+', ' ');
    return QUrl::fromPercentEncoding(spaced);
}

} // namespace

class TestMobileNumberVerification : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(startApi(m_server, m_documents));
    }

    void init()
    {
        m_server.reset();
        resetState();
        MVDataHandler::shared().setUserEmail(storedEmail);
        m_signIn = ViewController::signInViewController();
        m_navigation = new AppNavigationController(m_signIn);
        window()->setRootViewController(m_navigation);
        QTRY_COMPARE(m_signIn->appearance(), UIViewController::Appearance::Appeared);
    }

    void cleanup()
    {
        dropWindow();
    }

    void outletsAreFoundByTheirNames_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"infoLabel", "OTPTextField", "verifyButton", "resendOTPButton", "doneBar"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void outletsAreFoundByTheirNames()
    {
        QFETCH(QString, name);
        auto *screen = openCode(UserMobileVerifyFlow::SignUp);
        QCOMPARE(screen->findChildren<QWidget *>(name).size(), 1);
    }

    void loadingAsksForACodeAndTitlesByFlow_data()
    {
        QTest::addColumn<std::optional<UserMobileVerifyFlow>>("flow");
        QTest::addColumn<std::optional<ForgotPasswordFlow>>("forgotFlow");
        QTest::addColumn<bool>("asksForCode");
        QTest::addColumn<QString>("titleKey");

        const std::optional<ForgotPasswordFlow> absent;
        QTest::newRow("sign-up") << std::optional(UserMobileVerifyFlow::SignUp) << absent << false
                                 << "Enter_Verification_Code";
        QTest::newRow("sign-up-never-a-reset") << std::optional(UserMobileVerifyFlow::SignUp)
                                               << std::optional(ForgotPasswordFlow::Email) << false
                                               << "Enter_Verification_Code";
        QTest::newRow("unverified-sign-in") << std::optional(UserMobileVerifyFlow::SignIn)
                                            << std::optional(ForgotPasswordFlow::Default) << true
                                            << "Enter_Verification_Code";
        QTest::newRow("chooser-email") << std::optional(UserMobileVerifyFlow::SignIn)
                                       << std::optional(ForgotPasswordFlow::Email) << true << "Reset_Via_Email";
        QTest::newRow("chooser-phone") << std::optional(UserMobileVerifyFlow::SignIn)
                                       << std::optional(ForgotPasswordFlow::Mobile) << true << "Reset_Via_Phone";
        QTest::newRow("nothing-handed-over") << std::optional<UserMobileVerifyFlow>() << absent << false
                                             << "Enter_Verification_Code";
    }

    void loadingAsksForACodeAndTitlesByFlow()
    {
        QFETCH(std::optional<UserMobileVerifyFlow>, flow);
        QFETCH(std::optional<ForgotPasswordFlow>, forgotFlow);
        QFETCH(bool, asksForCode);
        QFETCH(QString, titleKey);
        m_server.on("GET", "/register/otp/", success(QJsonObject{{QStringLiteral("message"), QStringLiteral("Sent")}}));

        auto *screen = openCode(flow, forgotFlow);

        QCOMPARE(label(screen)->text(), StringHelpers::localized(titleKey));
        if (!asksForCode) {
            QTest::qWait(100);
            QCOMPARE(m_server.requestCount(), 0);
            QVERIFY(alerts().isEmpty());
            return;
        }
        QVERIFY(m_server.waitForRequests(1));
        const RecordedRequest request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QByteArray("/register/otp/"));
        QVERIFY(request.body.isEmpty());
        const QList<QByteArray> pairs = request.query.split('&');
        QCOMPARE(pairs.size(), 1);
        QVERIFY(pairs.first().startsWith("email="));
        QCOMPARE(formDecoded(pairs.first().mid(6)), storedEmail);
        // Even a successful code request says so in an alert.
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("Sent"));
        QCOMPARE(alerts().last()->actions().first().title, QStringLiteral("Okay"));
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    void codeRequestFailuresAreShown_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("server-text") << failure(400, QStringLiteral("Already verified"), QStringLiteral("4005"))
                                     << "Already verified";
        QTest::newRow("success-without-data")
            << ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}})
            << "No Data";
        QTest::newRow("no-message") << success(QJsonObject{{QStringLiteral("message"), 5}}) << "";
        for (const NoSuccessAnswer &row : noSuccessAnswers())
            QTest::newRow(row.tag.constData()) << row.answer << row.message;
    }

    void codeRequestFailuresAreShown()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        m_server.on("GET", "/register/otp/", answer);
        openCode(UserMobileVerifyFlow::SignIn, ForgotPasswordFlow::Default);
        QTRY_COMPARE(alerts().size(), 1);
        QCOMPARE(lastAlertMessage(), message);
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    // Made signed out, the code asked for and the code sent are refused 401
    // in the server's words, whatever the code (the expired access's among
    // them), and nobody is signed out.
    void unauthorisedIsToldInTheServersWords_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::addColumn<QString>("code");
        for (const bool verify : {false, true}) {
            for (const char *code : {"1005", "4999"})
                QTest::addRow("%s-%s", verify ? "code-sent" : "code-asked", code) << verify << QString::fromLatin1(code);
        }
    }

    void unauthorisedIsToldInTheServersWords()
    {
        QFETCH(bool, verify);
        QFETCH(QString, code);
        const SessionEndWatch session;
        m_server.on(verify ? "POST" : "GET", "/register/otp/", failure(401, u"Not now."_qs, code));
        // Opened from sign-in it asks for a code at once; from sign-up, not.
        auto *screen = verify ? openCode(UserMobileVerifyFlow::SignUp)
                              : openCode(UserMobileVerifyFlow::SignIn, ForgotPasswordFlow::Default);
        if (verify) {
            QTest::keyClicks(codeField(screen), QStringLiteral("123456"));
            button(screen, u"verifyButton")->click();
        }

        QTRY_COMPARE(lastAlertMessage(), u"Not now."_qs);
        QCOMPARE(alerts().size(), 1);
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(session.expiries(), 0);
        QCOMPARE(session.endings(), 0);
        QCOMPARE(m_navigation->topViewController(), screen);
    }

    void codeFieldTakesSixAsciiDigits_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("after");

        QTest::newRow("digit") << "12" << 2 << 0 << "3" << false << "123";
        QTest::newRow("seventh-digit") << "123456" << 6 << 0 << "7" << false << "123456";
        QTest::newRow("letter") << "12" << 2 << 0 << "a" << false << "12";
        QTest::newRow("arabic-indic-digit") << "12" << 2 << 0 << "\u0663" << false << "12";
        QTest::newRow("full-width-digit") << "12" << 2 << 0 << "\uFF13" << false << "12";
        QTest::newRow("replace-selection") << "123456" << 2 << 2 << "99" << true << "129956";
        QTest::newRow("replace-all-by-one") << "123456" << 0 << 6 << "5" << false << "5";
        QTest::newRow("paste-digits") << "" << 0 << 0 << "1234" << true << "1234";
        QTest::newRow("paste-with-letter") << "" << 0 << 0 << "12a4" << true << "";
        QTest::newRow("paste-seven") << "" << 0 << 0 << "1234567" << true << "";
        QTest::newRow("paste-overflowing") << "1234" << 4 << 0 << "123" << true << "1234";
        QTest::newRow("paste-with-space") << "" << 0 << 0 << "123 456" << true << "";
    }

    void codeFieldTakesSixAsciiDigits()
    {
        QFETCH(QString, before);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(QString, after);

        auto *screen = openCode(UserMobileVerifyFlow::SignUp);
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
    }

    void deletionIsAlwaysAccepted()
    {
        auto *screen = openCode(UserMobileVerifyFlow::SignUp);
        UITextField *field = codeField(screen);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("123456"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("12345"));
    }

    void checksStopAtTheFirstFailure_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("messageKey");
        QTest::newRow("empty") << "" << "OTP_Empty";
        QTest::newRow("four-digits") << "1234" << "OTP_Length";
        QTest::newRow("short-with-letter") << "12a" << "OTP_Length";
        QTest::newRow("five-with-letter") << "12a45" << "OTP_Input_Type";
        QTest::newRow("no-digit") << "-----" << "OTP_Input_Type";
    }

    void checksStopAtTheFirstFailure()
    {
        QFETCH(QString, code);
        QFETCH(QString, messageKey);
        auto *screen = openCode(UserMobileVerifyFlow::SignUp);
        // Set as a paste from elsewhere would, past the field's filter.
        codeField(screen)->setText(code);
        button(screen, u"verifyButton")->click();
        QTRY_COMPARE(lastAlertMessage(), StringHelpers::localized(messageKey));
        QCOMPARE(alerts().size(), 1);
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), 0);
    }

    void codesThatPassTheChecksAreSent_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("five-digits") << "12345";
        QTest::newRow("six-digits") << "123456";
        QTest::newRow("digits-and-signs") << "12-45";
    }

    void codesThatPassTheChecksAreSent()
    {
        QFETCH(QString, code);
        m_server.on("POST", "/register/otp/", failure(400, QStringLiteral("Wrong code"), QStringLiteral("4002")));
        auto *screen = openCode(UserMobileVerifyFlow::SignUp);
        codeField(screen)->setText(code);
        button(screen, u"verifyButton")->click();
        QVERIFY(m_server.waitForRequests(1));
        const RecordedRequest request = m_server.requests().first();
        QCOMPARE(request.path, QByteArray("/register/otp/"));
        QCOMPARE(request.jsonBody(), (QJsonObject{{QStringLiteral("email"), storedEmail}, {QStringLiteral("otp"), code}}));
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("Wrong code"));
    }

    void verifiedNumberReturnsToSignIn_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::newRow("with-message") << success(QJsonObject{{QStringLiteral("message"), QStringLiteral("Verified")}});
        // The server said yes without words: still verified.
        QTest::newRow("success-without-data")
            << ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}});
    }

    void verifiedNumberReturnsToSignIn()
    {
        QFETCH(ScriptedAnswer, answer);
        m_server.on("POST", "/register/otp/", answer);
        MVDataHandler::shared().setUserVerificationState(false);
        // A screen between sign-in and the code screen, as sign-up is.
        auto *between = new UIViewController;
        m_navigation->pushViewController(between, false);
        QPointer<MobileNumberVerificationViewController> screen = openCode(UserMobileVerifyFlow::SignUp);
        QCOMPARE(m_navigation->viewControllers().size(), 3);

        QTest::keyClicks(codeField(screen), QStringLiteral("123456"));
        button(screen, u"verifyButton")->click();

        QTRY_COMPARE(m_navigation->topViewController(), m_signIn.data());
        QCOMPARE(m_navigation->viewControllers().size(), 1);
        QVERIFY(MVDataHandler::shared().isUserVerfied());
        QVERIFY(alerts().isEmpty());
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    void failedVerificationKeepsTheCode_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong-code") << failure(400, QStringLiteral("The code is not correct"), QStringLiteral("4002"))
                                    << QStringLiteral("The code is not correct");
        for (const NoSuccessAnswer &row : noSuccessAnswers())
            QTest::newRow(row.tag.constData()) << row.answer << row.message;
    }

    void failedVerificationKeepsTheCode()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        m_server.on("POST", "/register/otp/", answer);
        auto *screen = openCode(UserMobileVerifyFlow::SignUp);
        QTest::keyClicks(codeField(screen), QStringLiteral("654321"));
        button(screen, u"verifyButton")->click();

        QTRY_COMPARE(lastAlertMessage(), message);
        QCOMPARE(codeField(screen)->text(), QStringLiteral("654321"));
        QCOMPARE(m_navigation->topViewController(), screen);
        QVERIFY(!Repository::user().objectForKey(Repository::UserSpecific::isVarified).isValid());
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    void verifiedWithoutSignInGoesToTheRoot()
    {
        m_server.on("POST", "/register/otp/", success(QJsonObject{{QStringLiteral("message"), QStringLiteral("ok")}}));
        auto *root = new UIViewController;
        auto *navigation = new AppNavigationController(root);
        window()->setRootViewController(navigation);
        navigation->pushViewController(new UIViewController, false);
        const auto next = MobileNumberVerification::newScreen();
        next.dataDestination->setMobileVerifyFlow(UserMobileVerifyFlow::SignUp);
        auto *screen = qobject_cast<MobileNumberVerificationViewController *>(next.viewController);
        navigation->pushViewController(screen, false);
        QTRY_COMPARE(screen->appearance(), UIViewController::Appearance::Appeared);

        QTest::keyClicks(codeField(screen), QStringLiteral("123456"));
        button(screen, u"verifyButton")->click();

        QTRY_COMPARE(navigation->topViewController(), root);
        QCOMPARE(navigation->viewControllers().size(), 1);
        QVERIFY(MVDataHandler::shared().isUserVerfied());
    }

    void lateVerificationIsStillRecorded()
    {
        m_server.on("POST", "/register/otp/",
                    success(QJsonObject{{QStringLiteral("message"), QStringLiteral("ok")}}).heldBack());
        QPointer<MobileNumberVerificationViewController> screen = openCode(UserMobileVerifyFlow::SignUp);
        QTest::keyClicks(codeField(screen), QStringLiteral("123456"));
        button(screen, u"verifyButton")->click();
        QVERIFY(m_server.waitForRequests(1));
        m_navigation->popViewController(false);
        QTRY_VERIFY(screen.isNull());
        QCOMPARE(m_server.release(), 1);

        QTRY_VERIFY(MVDataHandler::shared().isUserVerfied());
        QTRY_VERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(m_navigation->topViewController(), m_signIn.data());
    }

    // The wait is 6 s at load and after each tap; here the test ends it, but
    // for the last, a short one that must run out by itself in its time.
    void resendWaitsAfterLoadAndAfterEachTap()
    {
        m_server.on("GET", "/register/otp/", success(QJsonObject{{QStringLiteral("message"), QStringLiteral("New code")}}));
        auto *screen = openCode(UserMobileVerifyFlow::SignUp, std::nullopt, std::nullopt);
        auto *resend = qobject_cast<MVButton *>(button(screen, u"resendOTPButton"));
        QVERIFY(!resend->isEnabled());
        QCOMPARE(ViewLayer::of(resend)->borderColor(), AppColors::appThemeDisabledColor());
        QCOMPARE(screen->timer()->timeInterval(), 6.0);

        screen->timer()->fire();
        QVERIFY(resend->isEnabled());
        QCOMPARE(ViewLayer::of(resend)->borderColor(), AppColors::appThemeSelectedColor());
        QCOMPARE(ViewLayer::of(resend)->backgroundColor(), QColor(Qt::white));

        resend->click();
        QVERIFY(!resend->isEnabled());
        QCOMPARE(screen->timer()->timeInterval(), 6.0);
        QCOMPARE(ViewLayer::of(resend)->borderColor(), AppColors::appThemeDisabledColor());
        // From here on, each wait is longer than any machine takes to get an
        // answer.
        screen->setResendInterval(60.0);
        screen->timer()->fire();
        QVERIFY(resend->isEnabled());
        QVERIFY(m_server.waitForRequests(1));
        QCOMPARE(m_server.requests().first().path, QByteArray("/register/otp/"));
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("New code"));
        QVERIFY(alerts().first()->triggerAction(QStringLiteral("Okay")));
        QTRY_VERIFY(alerts().isEmpty());

        resend->click();
        QVERIFY(m_server.waitForRequests(2));
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("New code"));
        QVERIFY(alerts().first()->triggerAction(QStringLiteral("Okay")));
        QTRY_VERIFY(alerts().isEmpty());
        // The answer does not end the wait; the timer does.
        QVERIFY(!resend->isEnabled());
        QVERIFY(screen->timer()->isValid());
        screen->timer()->fire();
        QVERIFY(resend->isEnabled());

        screen->setResendInterval(0.3);
        const auto enabled = TimerBounds::look(300, [&] { return resend->isEnabled(); }, [&] { resend->click(); });
        QVERIFY(enabled);
        QVERIFY2(!enabled->atEarliest, "resend came back before its wait");
        QVERIFY2(enabled->atLatest, "resend came back long after its wait");
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("New code"));
        QVERIFY(alerts().first()->triggerAction(QStringLiteral("Okay")));
    }

    // The wait is longer than the test: should its end come after all, it
    // does nothing.
    void leavingEndsTheWait()
    {
        auto *screen = openCode(UserMobileVerifyFlow::SignUp);
        auto *resend = button(screen, u"resendOTPButton");
        QVERIFY(screen->timer()->isValid());
        // Something covers the screen: it disappears, and stays.
        m_navigation->pushViewController(new UIViewController, false);
        QTRY_COMPARE(screen->appearance(), UIViewController::Appearance::Disappeared);
        QVERIFY(!screen->timer()->isValid());
        screen->timer()->fire();
        QVERIFY(!resend->isEnabled());
    }

    void doneBarEndsEditingAndReturnResetsAnEmptyField()
    {
        auto *screen = openCode(UserMobileVerifyFlow::SignUp);
        UITextField *field = codeField(screen);
        auto *bar = screen->findChild<UIToolbar *>(QStringLiteral("doneBar"));
        QCOMPARE(ViewLayer::of(field)->borderWidth(), 1.0);
        QVERIFY(bar->isHidden());

        field->becomeFirstResponder();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(ViewLayer::of(field)->borderWidth(), 1.5);
        QCOMPARE(ViewLayer::of(field)->borderColor(), AppColors::appThemeColor());
        const QList<UIBarButtonItem *> items = bar->items();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->title(), StringHelpers::localized(QStringLiteral("Done_Button")));
        QCOMPARE(items.first()->style(), UIBarButtonItem::Style::Done);
        bar->buttonFor(items.first())->click();
        QVERIFY(!field->isFirstResponder());
        QTRY_VERIFY(bar->isHidden());
        // The keyboard goes on to Verify, never nowhere.
        QCOMPARE(QApplication::focusWidget(), button(screen, u"verifyButton"));
        // Done leaves the look as it was.
        QCOMPARE(ViewLayer::of(field)->borderWidth(), 1.5);

        field->becomeFirstResponder();
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!field->isFirstResponder());
        QCOMPARE(QApplication::focusWidget(), button(screen, u"verifyButton"));
        QCOMPARE(ViewLayer::of(field)->borderWidth(), 1.0);
        QCOMPARE(ViewLayer::of(field)->borderColor(), AppColors::lightGray());
    }

    void theCodeNeverReachesTheConsole()
    {
        m_server.on("POST", "/register/otp/", failure(400, QStringLiteral("Wrong code"), QStringLiteral("4002")));
        StdoutCapture out;
        LogCapture log;
        auto *screen = openCode(UserMobileVerifyFlow::SignUp);
        QTest::keyClicks(codeField(screen), QStringLiteral("918273"));
        button(screen, u"verifyButton")->click();
        QTRY_COMPARE(lastAlertMessage(), QStringLiteral("Wrong code"));
        const QString console = QString::fromUtf8(out.text()) + log.text();
        QVERIFY2(!console.contains(QStringLiteral("918273")), qPrintable(console));
        QVERIFY2(!console.contains(QStringLiteral("amal")), qPrintable(console));
    }

private:
    MobileNumberVerificationViewController *openCode(std::optional<UserMobileVerifyFlow> flow,
                                                     std::optional<ForgotPasswordFlow> forgotFlow = std::nullopt,
                                                     std::optional<double> resendInterval = 60.0)
    {
        const auto next = MobileNumberVerification::newScreen();
        auto *screen = qobject_cast<MobileNumberVerificationViewController *>(next.viewController);
        if (resendInterval)
            screen->setResendInterval(*resendInterval);
        next.dataDestination->setForgotPasswordFlow(forgotFlow);
        next.dataDestination->setMobileVerifyFlow(flow);
        m_navigation->pushViewController(screen, false);
        [&] { QTRY_COMPARE(screen->appearance(), UIViewController::Appearance::Appeared); }();
        return screen;
    }

    // As a keyboard types it, one key event per character; also characters
    // QTest cannot spell as keys (other scripts' digits).
    static void typeText(QWidget *target, const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
        }
    }

    static QLabel *label(QWidget *screen) { return screen->findChild<QLabel *>(QStringLiteral("infoLabel")); }
    static UITextField *codeField(QWidget *screen)
    {
        return screen->findChild<UITextField *>(QStringLiteral("OTPTextField"));
    }
    static UIButton *button(QWidget *screen, QStringView name)
    {
        return screen->findChild<UIButton *>(name.toString());
    }

    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QPointer<SignInViewController> m_signIn;
    QPointer<AppNavigationController> m_navigation;
};

QTEST_MAIN(TestMobileNumberVerification)
#include "tst_MobileNumberVerification.moc"
