// Where the keyring does not keep a sign-in (no keyring answers, or it
// refuses), the person is told once a run, in the app, over the inbox the
// sign-in opens, that the sign-in will not be remembered on this computer;
// where it keeps it, nothing is said. The keychain's own fallback is real;
// the keyring is a stand-in here (the keychain's tests meet real ones).

#include "ShellTestSupport.h"

#include "kit/StringHelpers.h"
#include "platform/foundation/Keychain.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITextField.h"
#include "scenes/SignIn/SignInViewController.h"

using namespace ShellTest;

namespace {

// A keyring that answers but keeps nothing, as a locked one whose unlock
// prompt cannot show.
class RefusingKeyring final : public KeychainBackend
{
public:
    bool set(const QString &, const QString &) override { return false; }
    std::optional<QString> get(const QString &) override { return std::nullopt; }
    bool remove(const QString &) override { return false; }
    QString name() const override { return QStringLiteral("refusing"); }
    QString lastError() const override { return QStringLiteral("Cannot create an item in a locked collection"); }
};

} // namespace

class tst_KeyringNotice : public QObject
{
    Q_OBJECT
private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QTemporaryDir m_pushFolder;
    std::unique_ptr<AppDelegate> m_delegate;

    UIWindow *window() const { return m_delegate->window(); }

    // From the sign-in screen, with remember-me as asked, to the inbox.
    void signIn(bool rememberMe)
    {
        auto *signIn = shownScreen<SignInViewController>(window());
        QVERIFY(signIn);
        QTest::keyClicks(signIn->findChild<UITextField *>(QStringLiteral("emailIdTextField")), QStringLiteral("receiver@example.com"));
        QTest::keyClicks(signIn->findChild<UITextField *>(QStringLiteral("passwordTextField")), QStringLiteral("Parcel#2024"));
        if (rememberMe)
            QTest::mouseClick(signIn->findChild<QWidget *>(QStringLiteral("rememberMeSwitch")), Qt::LeftButton);
        m_server.on("POST", "/login/", success(tokenSet()));
        m_server.on("GET", "/orders/inprogress/", success(SceneTest::inProgressOrders({QStringLiteral("TN-9")}, false)));
        QTest::mouseClick(signIn->findChild<UIButton *>(QStringLiteral("signInButton")), Qt::LeftButton);
        QTRY_VERIFY(inbox(window()));
        settle();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(isolatePaths(m_pushFolder));
        QVERIFY(start(m_server, m_documents));
    }

    void init() { resetState(); }

    void cleanup()
    {
        settle();
        closeApp(m_delegate, m_server);
        Keychain::setBackend(std::make_shared<InMemoryKeychainBackend>());
    }

    void aKeyringThatRefusesIsToldOnceOverTheInbox_data()
    {
        QTest::addColumn<bool>("rememberMe");
        QTest::newRow("remember-me") << true;
        QTest::newRow("without-remember-me") << false;
    }
    void aKeyringThatRefusesIsToldOnceOverTheInbox()
    {
        QFETCH(bool, rememberMe);
        Keychain::setBackend(std::make_shared<RefusingKeyring>());
        launchTo(m_delegate, m_server, false);
        QVERIFY(alerts(window()).isEmpty());

        signIn(rememberMe);
        // Signed in all the same, for this run.
        QCOMPARE(TokenManager::token(TokenKey::authToken), std::optional<QString>(QStringLiteral("ACCESS-1")));
        QTRY_COMPARE(alerts(window()).size(), 1);
        UIAlertController *told = alerts(window()).constFirst();
        const QString message = StringHelpers::localized(QStringLiteral("SIGN_IN_NOT_REMEMBERED_MSG"));
        QVERIFY(message.contains(QStringLiteral("will not be remembered on this computer")));
        QCOMPARE(told->message(), message);
        // Over the inbox, which stays: not on the sign-in screen that went.
        QVERIFY(inbox(window()));
        QVERIFY(!shownScreen<SignInViewController>(window()));
        QVERIFY(told->isVisible());

        QVERIFY(told->triggerAction(QStringLiteral("Okay")));
        QTRY_VERIFY(alerts(window()).isEmpty());
        QVERIFY(inbox(window()));

        // Once a run: what is stored from here on is not told again.
        TokenManager::storeToken(QStringLiteral("ACCESS-2"), TokenKey::authToken);
        MVDataHandler::shared().setUserPassword(QString());
        settle();
        QVERIFY(alerts(window()).isEmpty());
    }

    // What is cleared before a sign-in (the password a reset while signed
    // out leaves empty) keeps nothing for the run: the sign-in is still told.
    void aClearedValueIsNotToldInPlaceOfTheSignIn()
    {
        Keychain::setBackend(std::make_shared<RefusingKeyring>());
        launchTo(m_delegate, m_server, false);
        MVDataHandler::shared().setUserPassword(QString());
        settle();
        QVERIFY(alerts(window()).isEmpty());
        QVERIFY(shownScreen<SignInViewController>(window()));

        signIn(false);
        QTRY_COMPARE(alerts(window()).size(), 1);
        QCOMPARE(alerts(window()).constFirst()->message(), StringHelpers::localized(QStringLiteral("SIGN_IN_NOT_REMEMBERED_MSG")));
    }

    void aKeyringThatKeepsSaysNothing()
    {
        auto keeping = std::make_shared<InMemoryKeychainBackend>();
        Keychain::setBackend(keeping);
        launchTo(m_delegate, m_server, false);
        signIn(true);
        QCOMPARE(keeping->get(QStringLiteral("authToken")), std::optional<QString>(QStringLiteral("ACCESS-1")));
        settle();
        QVERIFY(alerts(window()).isEmpty());
    }
};

QTEST_MAIN(tst_KeyringNotice)
#include "tst_KeyringNotice.moc"
