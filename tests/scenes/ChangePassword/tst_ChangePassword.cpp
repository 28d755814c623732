// The change-password screen driven through its widgets against the
// loopback server: the checks in their order, the request, the answers, the
// eyes, the Return key and the field looks.

#include "support/SceneTestEnvironment.h"

#include "core/TokenKey.h"
#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/MVButton.h"
#include "kit/StringHelpers.h"
#include "kit/ViewController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/ChangePassword/ChangePasswordViewController.h"
#include "support/NoSuccessAnswers.h"

#include <QApplication>
#include <QLabel>

using namespace SceneTest;

// Registers ScriptedAnswer as a meta-type so it can serve as a QTest data column read with QFETCH.
Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

// remembered equals validOld, so a test can tell whether the stored password was cleared after a
// success or kept after a refusal.
const QByteArray changePath = "/profile/password/";
const QString validOld = QStringLiteral("Parcel#2024");
const QString validNew = QStringLiteral("Fresh@2025");
const QString remembered = QStringLiteral("Parcel#2024");

// A 200 answer whose body holds only the status field, with nothing else beside it.
ScriptedAnswer successWithoutData()
{
    return ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}});
}

} // namespace

class tst_ChangePassword : public QObject
{
    Q_OBJECT

private:
    // The server and the temporary documents directory live for the whole test case and are handed
    // to startApi once.
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    // These QPointers turn null when their objects are deleted, which lets the pop test wait for
    // the screen's destruction.
    QPointer<AppNavigationController> m_navigation;
    QPointer<UIViewController> m_root;
    QPointer<ChangePasswordViewController> m_screen;

    // Pushed on a stack, as the profile pushes it.
    void openScreen()
    {
        // A plain root controller lies under the screen so a pop has somewhere to go. The screen
        // is pushed without animation, and the wait ends once it reports Appeared.
        m_root = new UIViewController;
        m_navigation = new AppNavigationController(m_root);
        window()->setRootViewController(m_navigation);
        m_screen = ViewController::changePasswordViewController();
        m_navigation->pushViewController(m_screen, false);
        QTRY_COMPARE(m_screen->appearance(), UIViewController::Appearance::Appeared);
    }

    // Waits until the shared activity indicator holds no locks, so any request the screen started
    // has ended.
    void settle() { QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0); }

    // Clears the field, then types key by key so the field's own key handling runs. Empty text
    // only clears. The final check catches any key the field refused.
    void type(UITextField *field, const QString &text)
    {
        field->clear();
        if (!text.isEmpty())
            QTest::keyClicks(field, text);
        QCOMPARE(field->text(), text);
    }

    // Fills both fields and clicks Save. Callers then check the alert or request that follows.
    void submit(const QString &oldPassword, const QString &newPassword)
    {
        type(m_screen->oldPasswordTextField(), oldPassword);
        type(m_screen->newPasswordTextField(), newPassword);
        QTest::mouseClick(m_screen->saveButton(), Qt::LeftButton);
    }

    // The border belongs to the field's parent row, not to the field.
    static ViewLayer *rowLayer(UITextField *field) { return ViewLayer::of(field->parentWidget()); }

    // Both conditions must hold: a 1.5-wide border in the theme colour, and a leftImage label
    // showing the _sel image. A missing left view or label counts as not selected.
    static bool looksSelected(UITextField *field)
    {
        const bool border = rowLayer(field)->borderColor() == AppColors::appThemeColor()
                            && qFuzzyCompare(rowLayer(field)->borderWidth(), 1.5);
        const auto *icon = field->leftView() ? field->leftView()->findChild<QLabel *>(QStringLiteral("leftImage"))
                                             : nullptr;
        const bool selectedIcon =
            icon && icon->pixmap().toImage() == UIImage::named(QStringLiteral("ic_sign_up_pass_sel.png")).toImage();
        return border && selectedIcon;
    }

    // The plain look is a 1.0-wide light gray border with the unselected image.
    static bool looksPlain(UITextField *field)
    {
        const bool border = rowLayer(field)->borderColor() == AppColors::lightGray()
                            && qFuzzyCompare(rowLayer(field)->borderWidth(), 1.0);
        const auto *icon = field->leftView() ? field->leftView()->findChild<QLabel *>(QStringLiteral("leftImage"))
                                             : nullptr;
        const bool plainIcon =
            icon && icon->pixmap().toImage() == UIImage::named(QStringLiteral("ic_sign_up_pass.png")).toImage();
        return border && plainIcon;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startApi(m_server, m_documents));
    }

    // Each test starts from a reset server and app state, with an access token stored and the
    // remembered password set, and only then opens the screen.
    void init()
    {
        m_server.reset();
        resetState();
        TokenManager::storeToken(QStringLiteral("access-1"), TokenKey::authToken);
        MVDataHandler::shared().setUserPassword(remembered);
        openScreen();
    }

    // Unexpected requests are read before reset clears them. Their check comes last, so the window
    // is dropped and pending work settled even when it fails.
    void cleanup()
    {
        const QStringList unexpected = m_server.unexpectedRequests();
        m_server.reset();
        settle();
        dropWindow();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    }

    void theForm()
    {
        QCOMPARE(m_screen->oldPasswordTextField()->placeholderText(),
                 StringHelpers::localized(QStringLiteral("Old_Password_Placeholder")));
        QCOMPARE(m_screen->newPasswordTextField()->placeholderText(),
                 StringHelpers::localized(QStringLiteral("New_Password_Placeholder")));
        QCOMPARE(m_screen->saveButton()->title(), StringHelpers::localized(QStringLiteral("Change_Password")));
        // Save is enabled on an empty form; the checks only run once it is clicked.
        QVERIFY(m_screen->saveButton()->isEnabled());
        QVERIFY(m_screen->navigationItem()->hidesBackButton());
        // Masked, eyes closed, plain looks.
        for (UITextField *field : {m_screen->oldPasswordTextField(), m_screen->newPasswordTextField()}) {
            QVERIFY(field->isSecureTextEntry());
            QVERIFY(looksPlain(field));
        }
        // Each eye button's parent widget serves as its field's right view.
        QCOMPARE(m_screen->oldPasswordTextField()->rightView(), m_screen->oldPasswordEyeButton()->parentWidget());
        QCOMPARE(m_screen->newPasswordTextField()->rightView(), m_screen->newPasswordEyeButton()->parentWidget());
        QVERIFY(!m_screen->oldPasswordEyeButton()->isSelectedState());
        QVERIFY(!m_screen->newPasswordEyeButton()->isSelectedState());
    }

    void checksStopAtTheFirstFailure_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("messageKey");

        // Each row names the first failing check, in this order: old empty, old length, old
        // characters, new empty, new length, new characters. So a bad old password hides any fault
        // in the new one, as in the seven-character row with an empty new field.
        QTest::newRow("both-empty") << "" << "" << "Old_Password_Empty";
        QTest::newRow("old-empty-new-valid") << "" << validNew << "Old_Password_Empty";
        // Seven characters is one short of the length check, which abcdefgh, at eight, passes.
        QTest::newRow("old-seven-characters") << "Ab1#cde" << "" << "Old_Password_Length";
        QTest::newRow("old-eight-lower-case") << "abcdefgh" << "" << "OldPasswordAlphaNumeric";
        // A blank inside an otherwise mixed password fails the character rule.
        QTest::newRow("old-with-a-blank") << "Abc def1#" << validNew << "OldPasswordAlphaNumeric";
        QTest::newRow("new-empty") << validOld << "" << "New_Password_Empty";
        QTest::newRow("new-seven-characters") << validOld << "Ab1#cde" << "New_Password_Length";
        QTest::newRow("new-eight-lower-case") << validOld << "abcdefgh" << "NewPasswordAlphaNumeric";
        // Nothing is trimmed: the blank counts, and fails the rule.
        QTest::newRow("new-leading-blank") << validOld << " Ab1#def" << "NewPasswordAlphaNumeric";
    }

    void checksStopAtTheFirstFailure()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, messageKey);
        submit(oldPassword, newPassword);
        // Exactly one alert appears, with a single Okay action, and no spinner shows.
        QTRY_COMPARE(alerts().size(), 1);
        const QString message = StringHelpers::localized(messageKey);
        // If localized gave back the key unchanged, the message comparison would prove nothing, so
        // the bundle must hold a text for it.
        QVERIFY2(message != messageKey, "the message has a text in the bundle");
        QCOMPARE(lastAlertMessage(), message);
        QCOMPARE(alerts().last()->actions().size(), 1);
        QCOMPARE(alerts().last()->actions().first().title, QStringLiteral("Okay"));
        QVERIFY(!ActivityIndicator::shared().isShown());
        // Waiting 50 ms lets a late request still be counted before checking that none arrived.
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), 0);
        // The fields keep what was typed.
        QCOMPARE(m_screen->oldPasswordTextField()->text(), oldPassword);
        QCOMPARE(m_screen->newPasswordTextField()->text(), newPassword);
    }

    void aValidPairIsSentAsTyped_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::newRow("different") << validOld << validNew;
        // The two are not compared.
        QTest::newRow("same-as-before") << validOld << validOld;
        // Every symbol in these strings must be accepted in both fields.
        QTest::newRow("every-allowed-symbol") << QStringLiteral("Aa1$@!%*?&#") << QStringLiteral("Bb2#&?*%!@$");
    }

    void aValidPairIsSentAsTyped()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        // The refusal is delayed by 150 ms, so the spinner is still up when checked right after
        // the click. This test only inspects what was sent.
        m_server.on("POST", changePath, failure(400, QStringLiteral("Nope"), QStringLiteral("4002")).after(150));
        submit(oldPassword, newPassword);
        QVERIFY(ActivityIndicator::shared().isShown());
        QVERIFY(m_server.waitForRequests(1));
        const RecordedRequest request = m_server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, changePath);
        // The stored token goes out under the QVX scheme, and the body carries both passwords
        // exactly as typed.
        QCOMPARE(request.header("Authorization"), std::optional<QByteArray>("QVX access-1"));
        QCOMPARE(request.jsonBody(), (QJsonObject{{QStringLiteral("current_password"), oldPassword},
                                                  {QStringLiteral("new_password"), newPassword}}));
        // Lets the delayed refusal finish before cleanup runs.
        settle();
    }

    // Only the tap on the confirmation pops the screen; the remembered
    // password, now the old one, is forgotten.
    void aChangeIsConfirmedThenTheScreenPops_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("with-message") << success(QJsonObject{{QStringLiteral("message"),
                                                              QStringLiteral("Your password has been changed.")}})
                                      << QStringLiteral("Your password has been changed.");
        // An empty data object and no data at all both lead to an empty alert message.
        QTest::newRow("without-message") << success(QJsonObject{}) << QString();
        QTest::newRow("success-without-data") << successWithoutData() << QString();
    }

    void aChangeIsConfirmedThenTheScreenPops()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        m_server.on("POST", changePath, answer);
        submit(validOld, validNew);
        settle();
        QTRY_COMPARE(alerts().size(), 1);
        UIAlertController *alert = alerts().last();
        // The title must be an empty string that is not null; the two checks together pin this
        // down.
        QVERIFY(!alert->alertTitle().isNull());
        QCOMPARE(alert->alertTitle(), QString(u""_qs));
        QCOMPARE(alert->message(), message);
        QCOMPARE(alert->actions().size(), 1);
        QCOMPARE(alert->actions().first().title, StringHelpers::localized(QStringLiteral("Ok_Button")));
        QCOMPARE(alert->actions().first().style, UIAlertAction::Style::Cancel);
        // As soon as the success alert shows, the remembered password is set to an empty string
        // rather than removed.
        QCOMPARE(MVDataHandler::shared().userPassword(), std::optional<QString>(QString()));

        // After 50 ms the screen is still on top, so nothing pops it before the alert is answered.
        QTest::qWait(50);
        QCOMPARE(m_navigation->topViewController(), m_screen.data());
        QVERIFY(alert->triggerAction(StringHelpers::localized(QStringLiteral("Ok_Button"))));
        // Tapping Ok pops back to the root, and deleting the popped screen nulls its QPointer.
        QTRY_COMPARE(m_navigation->topViewController(), m_root.data());
        QTRY_VERIFY(m_screen.isNull());
    }

    void aRefusalKeepsTheScreen_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong-current-password")
            << failure(400, QStringLiteral("The current password is not correct."), QStringLiteral("4002"))
            << QStringLiteral("The current password is not correct.");
        QTest::newRow("server-error") << failure(500, QStringLiteral("Down for maintenance"), QStringLiteral("1"))
                                      << QStringLiteral("Down for maintenance");
        // Adds the shared rows for answers that are not a success, each with the message its alert
        // must show.
        for (const NoSuccessAnswer &row : noSuccessAnswers())
            QTest::newRow(row.tag.constData()) << row.answer << row.message;
    }

    void aRefusalKeepsTheScreen()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        m_server.on("POST", changePath, answer);
        submit(validOld, validNew);
        settle();
        // The alert shows the server's message with an Okay action. Dismissing it leaves the
        // screen, the typed text and the remembered password unchanged.
        QTRY_COMPARE(lastAlertMessage(), message);
        QCOMPARE(alerts().last()->actions().first().title, QStringLiteral("Okay"));
        QVERIFY(alerts().last()->triggerAction(QStringLiteral("Okay")));
        QTRY_VERIFY(alerts().isEmpty());
        QCOMPARE(m_navigation->topViewController(), m_screen.data());
        QCOMPARE(m_screen->oldPasswordTextField()->text(), validOld);
        QCOMPARE(m_screen->newPasswordTextField()->text(), validNew);
        QCOMPARE(MVDataHandler::shared().userPassword(), std::optional<QString>(remembered));

        // The receiver may try again.
        QTest::mouseClick(m_screen->saveButton(), Qt::LeftButton);
        // A second click sends again, answered by the same registered refusal, for two recorded
        // requests.
        QVERIFY(m_server.waitForRequests(2));
    }

    void withoutNetworkNothingIsSent()
    {
        // No network is reported only during the click and is restored before the alert is
        // awaited, so the check must run inside the click itself.
        Reachability::setStatusProvider([] { return Reachability::Status::NotReachable; });
        submit(validOld, validNew);
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        QTRY_COMPARE(lastAlertMessage(), StringHelpers::localized(QStringLiteral("NO_INTERNET_CONNECTION")));
        QCOMPARE(m_server.requestCount(), 0);
        QCOMPARE(m_navigation->topViewController(), m_screen.data());
    }

    void eachEyeShowsItsOwnField()
    {
        UITextField *oldField = m_screen->oldPasswordTextField();
        UITextField *newField = m_screen->newPasswordTextField();
        // Each eye toggles only its own field. Opening the old one unmasks the old field and
        // leaves the new one masked. Closing it remasks the old field while the new one stays
        // shown.
        QTest::mouseClick(m_screen->oldPasswordEyeButton(), Qt::LeftButton);
        QVERIFY(m_screen->oldPasswordEyeButton()->isSelectedState());
        QVERIFY(!oldField->isSecureTextEntry());
        QVERIFY(!m_screen->newPasswordEyeButton()->isSelectedState());
        QVERIFY(newField->isSecureTextEntry());

        QTest::mouseClick(m_screen->newPasswordEyeButton(), Qt::LeftButton);
        QVERIFY(!newField->isSecureTextEntry());
        QTest::mouseClick(m_screen->oldPasswordEyeButton(), Qt::LeftButton);
        QVERIFY(!m_screen->oldPasswordEyeButton()->isSelectedState());
        QVERIFY(oldField->isSecureTextEntry());
        QVERIFY(!newField->isSecureTextEntry());
    }

    void returnMovesOnAndNeverSubmits()
    {
        UITextField *oldField = m_screen->oldPasswordTextField();
        UITextField *newField = m_screen->newPasswordTextField();
        // Return in the old field moves focus to the new field. Return there moves focus on to
        // Save without pressing it.
        oldField->setFocus();
        QTRY_VERIFY(oldField->hasFocus());
        QTest::keyClicks(oldField, validOld);
        QTest::keyClick(oldField, Qt::Key_Return);
        QTRY_VERIFY(newField->hasFocus());
        QTest::keyClicks(newField, validNew);
        QTest::keyClick(newField, Qt::Key_Return);
        QTRY_VERIFY(!newField->hasFocus());
        // The keyboard goes on to Save, never nowhere.
        QCOMPARE(QApplication::focusWidget(), m_screen->saveButton());
        QTest::qWait(50);
        // With a valid pair typed, the absence of both an alert and a request after 50 ms shows
        // that Return never submits.
        QVERIFY(alerts().isEmpty());
        QCOMPARE(m_server.requestCount(), 0);
    }

    void aFieldLooksSelectedWhileEditedOrHoldingText()
    {
        UITextField *oldField = m_screen->oldPasswordTextField();
        UITextField *newField = m_screen->newPasswordTextField();
        // The look follows focus or content: a focused field looks selected even when empty, and
        // an unfocused field only while it holds text.
        oldField->setFocus();
        QTRY_VERIFY(oldField->hasFocus());
        QVERIFY(looksSelected(oldField));   // even while empty
        QVERIFY(looksPlain(newField));

        QTest::keyClicks(oldField, QStringLiteral("x"));
        newField->setFocus();
        QTRY_VERIFY(newField->hasFocus());
        QVERIFY(looksSelected(oldField));   // it holds text
        QVERIFY(looksSelected(newField));

        oldField->setFocus();
        QTRY_VERIFY(oldField->hasFocus());
        QVERIFY(looksPlain(newField));      // left empty
        // Once emptied and left, the old field returns to the plain look.
        oldField->clear();
        newField->setFocus();
        QTRY_VERIFY(newField->hasFocus());
        QVERIFY(looksPlain(oldField));
    }
};

QTEST_MAIN(tst_ChangePassword)
#include "tst_ChangePassword.moc"
