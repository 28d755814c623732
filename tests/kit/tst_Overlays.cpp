/*
 * Exercises the text-entry and option overlays in a live test window. Each test gets a fresh app
 * delegate from init, adds an overlay to its window through show or showFor, and drives it with
 * simulated keys, clicks, accessibility calls or keyboard notifications. It then checks the
 * resulting buttons, colours, texts and delegate callbacks. Recorder and NoteRecorder act as
 * delegates and log each callback as a string such as "confirm:Tower B", so one QCOMPARE checks a
 * whole sequence. A closed overlay shows up as having lost its parent widget; the object itself
 * goes away only when deferred deletes are delivered, which cleanup forces after dropping the app.
 */
#include "support/SceneTestEnvironment.h"

#include "core/CancelOrderReasons.h"
#include "core/UserSession.h"
#include "kit/AppColors.h"
#include "kit/CancelOrderCommentsView.h"
#include "kit/ForgotPasswordView.h"
#include "kit/UserInputView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/ViewLayer.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>

// Delegate for both CancelOrderCommentsView and ForgotPasswordView that appends one string per
// callback to events. When watched is set, didSelectConfirm also captures the overlay's parent and
// the field's focus state at that instant, so a test can check what was still true when the
// delegate was told.
class Recorder : public QObject, public CancelOrderCommentsViewDelegate, public ForgotPasswordViewDelegate
{
    Q_OBJECT
public:
    QStringList events;
    // QPointer, so a parent destroyed later reads back as null instead of dangling.
    QPointer<QWidget> overlayAtConfirm;
    // Starts true, so a test asserting false shows that the capture in didSelectConfirm actually
    // ran.
    bool fieldWasFocusedAtConfirm = true;
    // Read only inside didSelectConfirm; left null, a confirm is just logged.
    TextInputOverlay *watched = nullptr;

    void didSelectConfirm(const QString &inputText) override
    {
        events << u"confirm:"_qs + inputText;
        if (watched) {
            // Read during the callback, before the overlay detaches, so it records where the
            // overlay sat when the delegate heard of the confirm.
            overlayAtConfirm = watched->parentWidget();
            fieldWasFocusedAtConfirm = watched->userInputField()->isFirstResponder();
        }
    }
    void didSelectCancel() override { events << u"cancel"_qs; }
    void didSelectClose() override { events << u"close"_qs; }
    void didSelectOption(int optionId) override { events << u"option:"_qs + QString::number(optionId); }
};

// Delegate for UserInputView, which reports only confirm and cancel, logged in the same format as
// Recorder.
class NoteRecorder : public QObject, public UserInputViewDelegate
{
    Q_OBJECT
public:
    QStringList events;
    void didSelectConfirm(const QString &inputText) override { events << u"confirm:"_qs + inputText; }
    void didSelectCancel() override { events << u"cancel"_qs; }
};

class TestOverlays : public QObject
{
    Q_OBJECT
private slots:
    // A new app delegate with a bare root controller for every test function keeps overlays, focus
    // and window state from carrying over between tests; showing the window lets focus and
    // activation be checked.
    void init()
    {
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_app->window()->setRootViewController(new UIViewController);
        m_app->show();
    }
    void cleanup()
    {
        // Dropping the app before flushing DeferredDelete also destroys overlays scheduled for
        // deferred deletion, so the next init starts with nothing left over.
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Checks the default cancel-reason overlay: disabled confirm with the disabled border colour,
    // white cancel, blank title and subtitle, placeholder text and colour, a keyboard height of
    // 216 before any notification, and a placeholder covering the overlay. One typed character
    // enables confirm and gives it the selected background; Backspace back to empty disables it
    // again, so enabling follows emptiness, not whether anything was ever typed.
    void newOverlayLooks()
    {
        QPointer<CancelOrderCommentsView> overlay = show<CancelOrderCommentsView>();
        QVERIFY(!overlay->confirmButton()->isEnabled());
        QCOMPARE(ViewLayer::of(overlay->confirmButton())->borderColor(), AppColors::appThemeDisabledColor());
        QCOMPARE(ViewLayer::of(overlay->cancelButton())->backgroundColor(), QColor(Qt::white));
        // The dismissing button is titled Dismiss and the confirming one Cancel, the reverse of
        // UserInputView's titles.
        QCOMPARE(overlay->cancelButton()->title(), u"Dismiss"_qs);
        QCOMPARE(overlay->confirmButton()->title(), u"Cancel"_qs);
        QVERIFY(overlay->titleLabel()->text().isEmpty());
        QVERIFY(overlay->subTitleLabel()->text().isEmpty());
        QCOMPARE(overlay->userInputField()->placeholderText(), u"Reason for cancelling"_qs);
        QCOMPARE(overlay->userInputField()->palette().color(QPalette::PlaceholderText), AppColors::appPlaceHolderColor());
        QCOMPARE(overlay->keyboardHeight(), 216.0);
        QCOMPARE(overlay->placeholder()->geometry(), overlay->rect());

        QTest::keyClicks(overlay->userInputField(), u"x"_qs);
        QVERIFY(overlay->confirmButton()->isEnabled());
        QCOMPARE(ViewLayer::of(overlay->confirmButton())->backgroundColor(), AppColors::appThemeSelectedColor());
        QTest::keyClick(overlay->userInputField(), Qt::Key_Backspace);
        QVERIFY(!overlay->confirmButton()->isEnabled());
        QCOMPARE(ViewLayer::of(overlay->confirmButton())->borderColor(), AppColors::appThemeDisabledColor());
    }

    // The window must be active before any widget can take focus, otherwise the QTRY would time
    // out; after that, typing into whatever has focus must land in the overlay's field and enable
    // confirm.
    void fieldHasTheKeyboardOnceShown()
    {
        QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
        QPointer<UserInputView> overlay = show<UserInputView>();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(overlay->userInputField()));
        QTest::keyClicks(QApplication::focusWidget(), u"Gate 4"_qs);
        QCOMPARE(overlay->userInputField()->text(), u"Gate 4"_qs);
        QVERIFY(overlay->confirmButton()->isEnabled());
    }

    // UserInputView has its own title and button texts; a confirm passes the typed text to the
    // delegate and detaches the overlay.
    void noteOverlayTexts()
    {
        QPointer<UserInputView> overlay = show<UserInputView>();
        QCOMPARE(overlay->titleLabel()->text(), u"Hey, I am your driver"_qs);
        QVERIFY(!overlay->subTitleLabel()->text().isEmpty());
        QCOMPARE(overlay->cancelButton()->title(), u"Cancel"_qs);
        QCOMPARE(overlay->confirmButton()->title(), u"Add"_qs);
        NoteRecorder recorder;
        overlay->setDelegate(&recorder);
        QTest::keyClicks(overlay->userInputField(), u"Tower B"_qs);
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        QCOMPARE(recorder.events, QStringList{u"confirm:Tower B"_qs});
        QVERIFY(!overlay->parentWidget());
    }

    // Three spaces count as text: confirm is enabled and the delegate receives them untrimmed.
    void spacesConfirmUnchanged()
    {
        Recorder recorder;
        QPointer<CancelOrderCommentsView> overlay = show<CancelOrderCommentsView>();
        overlay->setDelegate(&recorder);
        recorder.watched = overlay;
        QTest::keyClicks(overlay->userInputField(), u"   "_qs);
        QVERIFY(overlay->confirmButton()->isEnabled());
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        QCOMPARE(recorder.events, QStringList{u"confirm:   "_qs});
        // The delegate hears it while the overlay is still in the window,
        // after the field has let go of the keyboard.
        QCOMPARE(recorder.overlayAtConfirm.data(), static_cast<QWidget *>(m_app->window()));
        QVERIFY(!recorder.fieldWasFocusedAtConfirm);
        // Detached but still alive right after the click; only delivering DeferredDelete destroys
        // it, so the overlay removes itself with a deferred delete.
        QVERIFY(!overlay.isNull() && !overlay->parentWidget());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(overlay.isNull());
    }

    // Rows cover an empty field, ordinary text and blanks; Return must confirm in each case, even
    // the empty one, where newOverlayLooks shows the button itself is disabled.
    void returnConfirmsWhateverTheFieldHolds_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << QString();
        QTest::newRow("text") << u"late"_qs;
        QTest::newRow("spaces") << u"  "_qs;
    }
    void returnConfirmsWhateverTheFieldHolds()
    {
        QFETCH(QString, typed);
        Recorder recorder;
        QPointer<CancelOrderCommentsView> overlay = show<CancelOrderCommentsView>();
        overlay->setDelegate(&recorder);
        recorder.watched = overlay;
        QTest::keyClicks(overlay->userInputField(), typed);
        QTest::keyClick(overlay->userInputField(), Qt::Key_Return);
        // The delegate judges the answer, an empty one too.
        QCOMPARE(recorder.events, QStringList{u"confirm:"_qs + typed});
        // Return releases focus before the delegate runs, just as the button click does.
        QVERIFY(!recorder.fieldWasFocusedAtConfirm);
        QVERIFY(!overlay->parentWidget());
    }

    // Five routes by which text reaches the field: key clicks, a clipboard paste, setText, and the
    // two accessibility calls a screen reader may use.
    void confirmButtonFollowsTheTextHoweverSet_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("typed") << u"typed"_qs;
        QTest::newRow("pasted") << u"pasted"_qs;
        QTest::newRow("set-by-program") << u"program"_qs;
        QTest::newRow("accessible-value") << u"accessible-value"_qs;
        QTest::newRow("accessible-editable-text") << u"accessible-editable-text"_qs;
    }
    void confirmButtonFollowsTheTextHoweverSet()
    {
        QFETCH(QString, how);
        QPointer<CancelOrderCommentsView> overlay = show<CancelOrderCommentsView>();
        UITextField *field = overlay->userInputField();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
        QVERIFY(accessible);
        // Replaces the whole field content through the route named by how, then checks that the
        // field holds exactly that text, so a wrong button state cannot be caused by the text
        // never arriving.
        const auto setText = [&](const QString &text) {
            if (how == QLatin1String("typed")) {
                // Selecting all first makes typing or Backspace replace the content instead of
                // appending to it.
                field->selectAll();
                if (text.isEmpty())
                    QTest::keyClick(field, Qt::Key_Backspace);
                else
                    QTest::keyClicks(field, text);
            } else if (how == QLatin1String("pasted")) {
                // In the empty case the selection is removed with del() instead of pasting an
                // empty clipboard.
                QGuiApplication::clipboard()->setText(text);
                field->selectAll();
                if (text.isEmpty())
                    field->del();
                else
                    QTest::keySequence(field, QKeySequence::Paste);
            } else if (how == QLatin1String("program")) {
                field->setText(text);
            } else if (how == QLatin1String("accessible-value")) {
                accessible->setText(QAccessible::Value, text);
            } else {
                QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
                QVERIFY(editable);
                // Replacing the range from 0 to the current length swaps the entire text, e.g. 11
                // characters of "Not at home" for an empty string.
                editable->replaceText(0, int(field->text().size()), text);
            }
            QCOMPARE(field->text(), text);
        };

        // Going from text to empty checks both directions of the enable rule for each route.
        setText(u"Not at home"_qs);
        QVERIFY(overlay->confirmButton()->isEnabled());
        QCOMPARE(ViewLayer::of(overlay->confirmButton())->backgroundColor(), AppColors::appThemeSelectedColor());
        setText(QString());
        QVERIFY(!overlay->confirmButton()->isEnabled());
        QCOMPARE(ViewLayer::of(overlay->confirmButton())->borderColor(), AppColors::appThemeDisabledColor());
    }

    // Cancel reports cancel even with text typed and closes the overlay. On a second overlay a tap
    // at (5,5) inside bottomView is ignored, while a tap at (10,10) on topHoverView reports cancel
    // and closes it like the button.
    void cancelAndTapAboveCardRefuse()
    {
        Recorder recorder;
        QPointer<CancelOrderCommentsView> overlay = show<CancelOrderCommentsView>();
        overlay->setDelegate(&recorder);
        QTest::keyClicks(overlay->userInputField(), u"typed"_qs);
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        QCOMPARE(recorder.events, QStringList{u"cancel"_qs});
        QVERIFY(!overlay->parentWidget());

        recorder.events.clear();
        // A new overlay is needed because the first one has already closed.
        QPointer<CancelOrderCommentsView> second = show<CancelOrderCommentsView>();
        second->setDelegate(&recorder);
        // A tap on the card's empty part does nothing.
        QTest::mouseClick(second->bottomView(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(recorder.events.isEmpty());
        QTest::mouseClick(second->topHoverView(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(recorder.events, QStringList{u"cancel"_qs});
        QVERIFY(!second->parentWidget());
    }

    // With no delegate set, cancel still detaches the overlay.
    void withoutDelegateOnlyHides()
    {
        QPointer<CancelOrderCommentsView> overlay = show<CancelOrderCommentsView>();
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        QVERIFY(!overlay->parentWidget());
    }

    // delegate() turns null once the recorder is deleted, so the later click neither reaches the
    // freed object nor stops the overlay from closing.
    void delegateIsHeldWeakly()
    {
        QPointer<CancelOrderCommentsView> overlay = show<CancelOrderCommentsView>();
        auto *recorder = new Recorder;
        overlay->setDelegate(recorder);
        QVERIFY(overlay->delegate());
        delete recorder;
        QVERIFY(!overlay->delegate());
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        QVERIFY(!overlay->parentWidget());
    }

    // An overlay made for an order opens with the reason it last confirmed
    // for that order; one for another order, or for none, opens empty.
    void orderOverlayOpensWithItsConfirmedReason_data()
    {
        // The confirmed column chooses between the button and Return; the blank row shows that a
        // confirmed reason of only spaces is not kept.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("reopened");
        QTest::newRow("confirmed") << u"Not at home"_qs << true << u"Not at home"_qs;
        QTest::newRow("confirmed-by-return") << u"Moved"_qs << false << u"Moved"_qs;
        QTest::newRow("blank-keeps-nothing") << u"   "_qs << true << QString();
    }
    void orderOverlayOpensWithItsConfirmedReason()
    {
        QFETCH(QString, typed);
        QFETCH(bool, confirmed);
        QFETCH(QString, reopened);
        // The reason store is reached through static calls and keeps its content across overlays,
        // so rows and earlier tests are cleared first.
        CancelOrderReasons::forgetAll();
        QPointer<CancelOrderCommentsView> overlay = showFor(u"TN-1"_qs);
        // An order with nothing kept opens with an empty field.
        QCOMPARE(overlay->userInputField()->text(), QString());
        QTest::keyClicks(overlay->userInputField(), typed);
        if (confirmed)
            QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        else
            QTest::keyClick(overlay->userInputField(), Qt::Key_Return);
        QVERIFY(!overlay->parentWidget());

        overlay = showFor(u"TN-1"_qs);
        QCOMPARE(overlay->userInputField()->text(), reopened);
        // Confirm is enabled exactly when the prefilled reason is non-empty, so a prefill goes
        // through the same enable rule as typing.
        QCOMPARE(overlay->confirmButton()->isEnabled(), !reopened.isEmpty());
        // Dismissing changes nothing kept.
        QTest::keyClicks(overlay->userInputField(), u" and more"_qs);
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        // Each reopen adds another overlay to the window. TN-1 still shows the confirmed reason
        // without " and more"; TN-2 and an overlay with no order both open empty.
        QCOMPARE(showFor(u"TN-1"_qs)->userInputField()->text(), reopened);
        QCOMPARE(showFor(u"TN-2"_qs)->userInputField()->text(), QString());
        QCOMPARE(show<CancelOrderCommentsView>()->userInputField()->text(), QString());
    }

    // Ending the user session clears every kept reason: for TN-1, both the prefill and
    // CancelOrderReasons::reason come back empty.
    void signingOutForgetsTheReasons()
    {
        CancelOrderReasons::keep(u"TN-1"_qs, u"Not at home"_qs);
        QCOMPARE(showFor(u"TN-1"_qs)->userInputField()->text(), u"Not at home"_qs);
        UserSession::shared().end();
        QCOMPARE(showFor(u"TN-1"_qs)->userInputField()->text(), QString());
        QCOMPARE(CancelOrderReasons::reason(u"TN-1"_qs), QString());
    }

    // Trace: a keyboard ending at y 407 (667 - 260) with height 260 sets keyboardHeight to 260 and
    // moves the card so that its bottom edge sits at 407. The +1 turns QRect's inclusive bottom
    // into the edge coordinate. Before any notification the card's bottom edge equals the overlay
    // height.
    void cardFollowsKeyboardEndFrame()
    {
        QPointer<CancelOrderCommentsView> overlay = show<CancelOrderCommentsView>();
        const QRect rest = overlay->bottomView()->geometry();
        QCOMPARE(rest.bottom() + 1, overlay->height());
        const QRectF keyboard(0, 667 - 260, 375, 260);
        KeyboardNotifications::postWillShow(QRectF(0, 667, 375, 260), keyboard);
        QCOMPARE(overlay->keyboardHeight(), 260.0);
        QCOMPARE(overlay->bottomView()->geometry().bottom() + 1, 667 - 260);
        // Repeated notifications do not move it further.
        KeyboardNotifications::postWillShow(QRectF(0, 667, 375, 260), keyboard);
        QCOMPARE(overlay->bottomView()->geometry().bottom() + 1, 667 - 260);
        KeyboardNotifications::postWillHide(keyboard, QRectF(0, 667, 375, 260));
        QCOMPARE(overlay->bottomView()->geometry(), rest);
        // Hidden overlays no longer listen.
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        // Counted right after the click, before any deferred delete runs, so the observer must be
        // removed when the overlay closes.
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(KeyboardNotifications::willShowName), 0);
    }

    // Checks the card against odd notifications: a willHide with no prior willShow, and a willShow
    // that carries only a begin frame.
    void cardStaysPutWithoutAKeyboard()
    {
        QPointer<CancelOrderCommentsView> overlay = show<CancelOrderCommentsView>();
        const QRect rest = overlay->bottomView()->geometry();
        // A hide with no keyboard shown first does not push the card off screen.
        KeyboardNotifications::postWillHide(QRectF(0, 667, 375, 216), QRectF(0, 883, 375, 216));
        QCOMPARE(overlay->bottomView()->geometry(), rest);
        // The hide also leaves the default height of 216 untouched.
        QCOMPARE(overlay->keyboardHeight(), 216.0);
        // Without an end frame the card rises by the keyboard's height.
        NotificationCenter::defaultCenter().post(KeyboardNotifications::willShowName, nullptr,
                                                 {{KeyboardNotifications::frameBeginKey, QRectF(0, 667, 375, 300)}});
        // The height comes from the begin frame, 300, and the card's bottom edge rises by that
        // much from its resting position.
        QCOMPARE(overlay->keyboardHeight(), 300.0);
        QCOMPARE(overlay->bottomView()->geometry().bottom() + 1, rest.bottom() + 1 - 300);
    }

    // Each row names a button by object name, the delegate event its click must produce and the
    // accessible name it must expose: option ids 100 and 101 for email and phone, close for close.
    // Every choice also removes the chooser.
    void forgotPasswordOptions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("accessibleName");
        QTest::newRow("email") << u"emailButton"_qs << QStringList{u"option:100"_qs} << u"Reset password via e-mail"_qs;
        QTest::newRow("phone") << u"phoneButton"_qs << QStringList{u"option:101"_qs} << u"Reset password via phone"_qs;
        QTest::newRow("close") << u"closeButton"_qs << QStringList{u"close"_qs} << u"Close"_qs;
    }
    void forgotPasswordOptions()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, expected);
        QFETCH(QString, accessibleName);
        Recorder recorder;
        QPointer<ForgotPasswordView> chooser = new ForgotPasswordView(m_app->window()->rect());
        chooser->setDelegate(&recorder);
        m_app->window()->addSubview(chooser);
        QCOMPARE(chooser->forgotLabel()->text(), u"Forgot password"_qs);
        // The email row carries exactly one sublayer, named borderBottom.
        QCOMPARE(ViewLayer::of(chooser->emailView())->sublayers().size(), 1);
        QCOMPARE(ViewLayer::of(chooser->emailView())->sublayers().first().name, u"borderBottom"_qs);
        // The lookup goes by object name, so renaming a button breaks it.
        auto *target = chooser->findChild<QPushButton *>(button);
        QVERIFY(target);
        // A screen reader names the untitled buttons by what they do.
        QCOMPARE(QAccessible::queryAccessibleInterface(target)->text(QAccessible::Name), accessibleName);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(recorder.events, expected);
        QVERIFY(!chooser->parentWidget());
    }

    // A default-constructed view has no placeholder or label; only the rect constructor builds
    // content. After a resize to 300x500 the placeholder has the same rect, and a click with no
    // delegate still removes the chooser.
    void forgotPasswordWithoutContentOrDelegate()
    {
        ForgotPasswordView empty;
        QVERIFY(!empty.placeholder());
        QVERIFY(!empty.forgotLabel());
        QPointer<ForgotPasswordView> chooser = new ForgotPasswordView(m_app->window()->rect());
        m_app->window()->addSubview(chooser);
        chooser->resize(300, 500);
        QCOMPARE(chooser->placeholder()->geometry(), QRect(0, 0, 300, 500));
        QTest::mouseClick(chooser->emailButton(), Qt::LeftButton);
        QVERIFY(!chooser->parentWidget());
    }

private:
    // Creates an overlay sized to the window and adds it as a subview; tests hold the result
    // through QPointer, because it can be destroyed once it closes.
    template<typename T>
    T *show()
    {
        auto *overlay = new T(m_app->window()->rect());
        m_app->window()->addSubview(overlay);
        return overlay;
    }

    // Like show, but ties the overlay to a tracking number, which selects the kept reason it opens
    // with.
    CancelOrderCommentsView *showFor(const QString &trackingNumber)
    {
        auto *overlay = new CancelOrderCommentsView(m_app->window()->rect(), trackingNumber);
        m_app->window()->addSubview(overlay);
        return overlay;
    }

    // Created by init and destroyed by cleanup for each test function.
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
};

// Generates main, which creates the application object and runs each private slot as a test, with
// init and cleanup around each one.
QTEST_MAIN(TestOverlays)
#include "tst_Overlays.moc"
