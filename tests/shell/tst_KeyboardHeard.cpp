// Where a screen reader hears the keyboard land on the app's roads, with the
// app's own delegate against a loopback server: once a step, on a control
// that shows, and never on one of a screen or a card that goes. Signing in,
// whose wait changes the screen; a forced sign-out with a card up; a cancel
// from the inbox, its wait, its answer and the way back to its card. Qt
// passes these on only while its bridge is up: run through
// tests/support/with-screen-reader-session.

#include "ShellTestSupport.h"

#include "kit/AppNavigationController.h"
#include "kit/CancelOrderCommentsView.h"
#include "kit/MVUITextField.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkService.h"
#include "platform/foundation/Keychain.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITextField.h"
#include "scenes/Inbox/InProgressTableViewCell.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "support/HeardEvents.h"

#include <QScopeGuard>


using namespace ShellTest;

namespace {

const QByteArray kInProgress = "/orders/inprogress/";
const QByteArray kCancel = "/cancel/TN-9/";

// One focus update was heard, of role role and named name, about an
// element that showed and had the keyboard.
void verifyHeardOnce(const HeardEvents &heard, QAccessible::Role role, const QString &name)
{
    const QList<HeardEvents::Event> focus = heard.of(QAccessible::Focus);
    QVERIFY2(focus.size() == 1, qPrintable(u"heard the keyboard on: "_qs + heard.namesOf(QAccessible::Focus).join(u", "_qs)));
    const HeardEvents::Event &event = focus.constFirst();
    QCOMPARE(event.name, name);
    QCOMPARE(event.role, role);
    QVERIFY(event.object);
    QVERIFY(event.state.focused);
    QVERIFY(!event.state.invisible);
    QVERIFY(!event.state.offscreen);
}

} // namespace

class tst_KeyboardHeard : public QObject
{
    Q_OBJECT
private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QTemporaryDir m_pushFolder;
    std::unique_ptr<AppDelegate> m_delegate;

    UIWindow *window() const { return m_delegate->window(); }
    MVInboxListViewController *inbox() const { return ShellTest::inbox(window()); }

    CancelOrderCommentsView *reasonOverlay() const { return ShellTest::reasonOverlay(window()); }

    InProgressTableViewCell *card(int row) const { return inProgressCard(window(), row); }

    // The keyboard on a card's Cancel, pressed: the reason overlay, with
    // the keyboard in its field.
    CancelOrderCommentsView *askToCancel(int row)
    {
        InProgressTableViewCell *order = card(row);
        if (!order)
            return nullptr;
        order->leftButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(order->leftButton(), Qt::Key_Return);
        CancelOrderCommentsView *overlay = reasonOverlay();
        if (overlay)
            QTest::keyClicks(overlay->userInputField(), u"Not at home"_qs);
        return overlay;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        QVERIFY(isolatePaths(m_pushFolder));
        QVERIFY(start(m_server, m_documents));
    }

    void init() { resetState(); }

    void cleanup()
    {
        settle();
        closeApp(m_delegate, m_server);
    }

    // The answer to the sign-in changes the screen while the inbox's list,
    // asked for at once, is still on its way: the same wait. The sign-in
    // screen's button, gone with its screen, is not heard; the keyboard is
    // heard once, on the inbox, when the wait ends.
    void signingInIsHeardOnTheInboxAlone()
    {
        launchTo(m_delegate, m_server, false);
        auto *signIn = shownScreen<SignInViewController>(window());
        QTest::keyClicks(signIn->findChild<UITextField *>(u"emailIdTextField"_qs), u"receiver@example.com"_qs);
        QTest::keyClicks(signIn->findChild<UITextField *>(u"passwordTextField"_qs), u"Parcel#2024"_qs);
        auto *button = signIn->findChild<UIButton *>(u"signInButton"_qs);
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        m_server.on("POST", "/login/", success(tokenSet()));
        m_server.on("GET", kInProgress, success(SceneTest::inProgressOrders({u"TN-9"_qs}, false)).heldBack());

        HeardEvents heard;
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_VERIFY(inbox());
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        QVERIFY(ActivityIndicator::shared().isShown());
        QVERIFY2(heard.of(QAccessible::Focus).isEmpty(), qPrintable(heard.namesOf(QAccessible::Focus).join(u", "_qs)));

        m_server.release();
        settle();
        QTRY_VERIFY(!heard.of(QAccessible::Focus).isEmpty());
        verifyHeardOnce(heard, QAccessible::Button, u"Menu"_qs);
        QCOMPARE(focusedName(), u"Menu"_qs);
    }

    // Signed in where the keyring keeps nothing: the keyboard is heard
    // once, on the Okay of the alert that says the sign-in will not be
    // remembered, not first on the inbox under it; answered, on the inbox.
    void aSignInTheKeyringDoesNotKeepIsHeardOnItsNotice()
    {
        class RefusingKeyring final : public KeychainBackend
        {
        public:
            bool set(const QString &, const QString &) override { return false; }
            std::optional<QString> get(const QString &) override { return std::nullopt; }
            bool remove(const QString &) override { return false; }
            QString name() const override { return u"refusing"_qs; }
        };
        Keychain::setBackend(std::make_shared<RefusingKeyring>());
        const auto restore = qScopeGuard([] { Keychain::setBackend(std::make_shared<InMemoryKeychainBackend>()); });
        launchTo(m_delegate, m_server, false);
        auto *signIn = shownScreen<SignInViewController>(window());
        QTest::keyClicks(signIn->findChild<UITextField *>(u"emailIdTextField"_qs), u"receiver@example.com"_qs);
        QTest::keyClicks(signIn->findChild<UITextField *>(u"passwordTextField"_qs), u"Parcel#2024"_qs);
        auto *button = signIn->findChild<UIButton *>(u"signInButton"_qs);
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        m_server.on("POST", "/login/", success(tokenSet()));
        m_server.on("GET", kInProgress, success(SceneTest::inProgressOrders({u"TN-9"_qs}, false)));

        HeardEvents heard;
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_VERIFY(inbox());
        settle();
        QTRY_COMPARE(alerts(window()).size(), 1);
        QTRY_VERIFY(!heard.of(QAccessible::Focus).isEmpty());
        verifyHeardOnce(heard, QAccessible::Button, u"Okay"_qs);
        QVERIFY(alerts(window()).constFirst()->isAncestorOf(QApplication::focusWidget()));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(alerts(window()).isEmpty());
        QTRY_COMPARE(heard.of(QAccessible::Focus).size(), 2);
        QCOMPARE(heard.namesOf(QAccessible::Focus).constLast(), u"Menu"_qs);
    }

    // The session ends by force (its refresh refused) while a card is up
    // over the inbox, the keyboard on it: card and inbox go, and the
    // keyboard is heard once, on the Okay of the alert that says why over
    // the sign-in screen; answered, once more, on the sign-in screen's
    // first field.
    void aForcedSignOutIsHeardOnTheSignInScreenAlone_data()
    {
        QTest::addColumn<bool>("alert");
        QTest::newRow("an-alert") << true;
        QTest::newRow("the-reason-overlay") << false;
    }
    void aForcedSignOutIsHeardOnTheSignInScreenAlone()
    {
        QFETCH(bool, alert);
        launchTo(m_delegate, m_server, true, {u"TN-9"_qs, u"TN-8"_qs});
        if (alert) {
            auto *card = new UIAlertController(QString(), u"Cancel this order?"_qs);
            card->addAction({u"Ok"_qs, UIAlertAction::Style::Default, {}});
            card->addAction({u"Cancel"_qs, UIAlertAction::Style::Cancel, {}});
            inbox()->present(card, false);
            QTRY_VERIFY(card->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE(focusedName(), u"Cancel"_qs);
        } else {
            QVERIFY(askToCancel(0));
            QVERIFY(reasonOverlay()->isAncestorOf(QApplication::focusWidget()));
        }
        m_server.on("GET", "/profile/", failure(401, u"Expired"_qs, 1005));
        m_server.on("POST", "/login/refresh/", failure(401, u"Refused"_qs, 1005));

        HeardEvents heard;
        NetworkService().execute(AuthApiRequestBuilder::getUserProfile({}));
        QTRY_VERIFY(!TokenManager::token(TokenKey::authToken));
        settle();
        QTRY_VERIFY(shownScreen<SignInViewController>(window()));
        QVERIFY(!reasonOverlay());
        QTRY_VERIFY(!heard.of(QAccessible::Focus).isEmpty());
        const QList<UIAlertController *> told = UIAlertController::presentedAlerts(window());
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first()->alertTitle(), AppDelegate::sessionEndedTitle());
        QCOMPARE(window()->presentedViewControllers(), QList<UIViewController *>{told.first()});
        verifyHeardOnce(heard, QAccessible::Button, u"Okay"_qs);
        QVERIFY(told.first()->isAncestorOf(QApplication::focusWidget()));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(window()->presentedViewControllers().isEmpty());
        QTRY_COMPARE(heard.of(QAccessible::Focus).size(), 2);
        QCOMPARE(heard.namesOf(QAccessible::Focus).constLast(), u"E-mail"_qs);
        QCOMPARE(heard.of(QAccessible::Focus).constLast().role, QAccessible::EditableText);
    }

    // A cancel from the inbox, a step at a time: the overlay goes as the
    // cancel is sent, and the wait takes the keyboard (not the overlay's
    // Cancel on the way); the answer's alert takes it from the wait (not
    // the card's Cancel the wait gives it back to first); its Ok gives it
    // back to the card's Cancel, the order still in the list.
    void aCancelFromTheInboxIsHeardOnceAStep()
    {
        launchTo(m_delegate, m_server, true, {u"TN-9"_qs, u"TN-8"_qs});
        CancelOrderCommentsView *overlay = askToCancel(0);
        QVERIFY(overlay);
        m_server.on("POST", kCancel, success(QJsonObject{{u"message"_qs, u"Order cancelled"_qs}}).heldBack());

        HeardEvents heard;
        QTest::keyClick(overlay->userInputField(), Qt::Key_Return);
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        verifyHeardOnce(heard, QAccessible::ProgressBar, u"Please wait"_qs);

        heard.clear();
        m_server.release();
        QTRY_COMPARE(UIAlertController::presentedAlerts(window()).size(), 1);
        settle();
        verifyHeardOnce(heard, QAccessible::Button, u"Ok"_qs);

        heard.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(UIAlertController::presentedAlerts(window()).isEmpty());
        settle();
        QTRY_VERIFY(!heard.of(QAccessible::Focus).isEmpty());
        verifyHeardOnce(heard, QAccessible::Button, u"Cancel"_qs);
        QCOMPARE(heard.lastAbout(QAccessible::Focus), card(0)->leftButton());
    }
};

QTEST_MAIN(tst_KeyboardHeard)
#include "tst_KeyboardHeard.moc"
