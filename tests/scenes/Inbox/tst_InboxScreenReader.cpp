// The app under a screen reader: Qt's accessibility bridge is on and an AT-SPI
// client reads the whole widget tree over and over while a receiver starts
// the app, signs in against the development server and switches the inbox
// between its segments by mouse, keyboard and the client's own press action.
// Nothing the app deletes may still reach the bridge. Run through
// tests/support/with-screen-reader-session.

#include "../../devserver/DevServerProcess.h"

#include "core/LocationManager.h"
#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "platform/foundation/CarrierInfo.h"
#include "platform/foundation/DeviceLocale.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/LocationProvider.h"
#include "platform/foundation/Reachability.h"
#include "platform/links/LaunchRequest.h"
#include "platform/links/SingleInstance.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "shell/AppDelegate.h"
#include "shell/ApplicationMain.h"

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Location switched off: the country comes from the locale, no prompt.
class NoLocation final : public LocationProvider
{
public:
    AuthorizationStatus authorizationStatus() const override { return AuthorizationStatus::Denied; }
    bool locationServicesEnabled() const override { return false; }
    void requestWhenInUseAuthorization() override {}
    void setDesiredAccuracyBest() override {}
    void startUpdatingLocation() override {}
    void stopUpdatingLocation() override {}
};

} // namespace

class tst_InboxScreenReader : public QObject
{
    Q_OBJECT

private:
    DevServerProcess m_server;
    QTemporaryDir m_documents;
    QTemporaryDir m_pushFolder;
    QTemporaryDir m_runtime;
    QProcess m_walker;
    QString m_walkerOutput;
    int m_reads = 0;
    std::unique_ptr<SingleInstance> m_links;
    QPointer<AppDelegate> m_app;

    // Has the client read the whole tree once more, from the top, after the
    // last step? The event loop runs all the while, so each of its calls is
    // answered at once.
    bool letTheClientRead()
    {
        const QString token = QString::number(++m_reads);
        m_walker.write(QStringLiteral("walk %1\n").arg(token).toUtf8());
        const QString done = QStringLiteral("walked %1\n").arg(token);
        QEventLoop loop;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m_walkerOutput.contains(done) || m_walker.state() != QProcess::Running)
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return m_walkerOutput.contains(done) && m_walker.state() == QProcess::Running;
    }

    UIWindow *window() const { return m_app ? m_app->window() : nullptr; }

    template<typename T>
    T *onScreen() const
    {
        const QList<T *> found = window() ? window()->findChildren<T *>() : QList<T *>();
        for (T *candidate : found) {
            if (candidate->isVisible())
                return candidate;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb")
                     && qgetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == "1",
                 "run through tests/support/with-screen-reader-session");
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_documents.isValid() && m_pushFolder.isValid() && m_runtime.isValid());
        RemoteNotificationCenter::current().setTokenFilePath(m_pushFolder.filePath(QStringLiteral("token")));
        DocumentsFolder::setOverridePath(m_documents.path());
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        CarrierInfo::setSubscriberIsoCountryCode(std::nullopt);
        DeviceLocale::setCountryCodeOverride(std::optional<QString>(QStringLiteral("OM")));
        LocationManager::setProviderFactory([] { return new NoLocation; });
        QVERIFY(m_server.waitUntilListening());
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(m_server.url(QString()).toString()));

        // The bridge joins the accessibility bus, then the client starts
        // reading the tree before the app shows anything.
        (void)QAccessible::isActive(); // asking makes the bridge
        m_walker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&m_walker, &QProcess::readyReadStandardOutput, this,
                [this] { m_walkerOutput += QString::fromUtf8(m_walker.readAllStandardOutput()); });
        m_walker.start(QStringLiteral(PYTHON3_BINARY),
                       {QStringLiteral(ATSPI_WALKER_SCRIPT), QString::number(QCoreApplication::applicationPid())});
        QVERIFY2(m_walker.waitForStarted(10000), qPrintable(m_walker.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(m_walkerOutput.contains(QLatin1String("ready\n")),
                                  qPrintable(u"the AT-SPI client did not find the app: "_qs + m_walkerOutput), 30000);
        QVERIFY(QAccessible::isActive());
    }

    void cleanupTestCase()
    {
        // The client may be waiting for an answer: keep answering until it is gone.
        m_walker.closeWriteChannel();
        if (!QTest::qWaitFor([this] { return m_walker.state() == QProcess::NotRunning; }, 30000)) {
            m_walker.kill();
            m_walker.waitForFinished(5000);
        }
    }

    void signInAndSwitchSegments()
    {
        m_links = std::make_unique<SingleInstance>(m_documents.path(), m_runtime.path());
        QCOMPARE(m_links->listen(), SingleInstance::Listen::Listening);
        m_app = ApplicationMain::launch(m_links.get(), LaunchRequest{});
        QVERIFY(m_app && window());

        QTRY_VERIFY_WITH_TIMEOUT(onScreen<SignInViewController>(), 20000);
        SignInViewController *signIn = onScreen<SignInViewController>();
        QVERIFY(letTheClientRead());
        // Keys go by way of the accessibility bus first (a screen reader may
        // take them), so they reach the field a moment later.
        auto *email = signIn->findChild<UITextField *>(QStringLiteral("emailIdTextField"));
        auto *password = signIn->findChild<UITextField *>(QStringLiteral("passwordTextField"));
        QTest::keyClicks(email, QStringLiteral("demo@zuvel.test"));
        QTRY_COMPARE_WITH_TIMEOUT(email->text(), QStringLiteral("demo@zuvel.test"), 15000);
        QTest::keyClicks(password, QStringLiteral("Demo@1234"));
        QTRY_COMPARE_WITH_TIMEOUT(password->text(), QStringLiteral("Demo@1234"), 15000);
        auto *signInButton = signIn->findChild<UIButton *>(QStringLiteral("signInButton"));
        QTest::mouseClick(signInButton, Qt::LeftButton, {}, signInButton->rect().center());

        QTRY_VERIFY_WITH_TIMEOUT(onScreen<MVInboxListViewController>(), 20000);
        MVInboxListViewController *inbox = onScreen<MVInboxListViewController>();
        auto *inProgressTable = inbox->findChild<UITableView *>(QStringLiteral("ordersInProgressTableView"));
        auto *completedTable = inbox->findChild<UITableView *>(QStringLiteral("ordersCompletedTableView"));
        auto *completed = inbox->findChild<UIButton *>(QStringLiteral("deliveredButton"));
        auto *inProgress = inbox->findChild<UIButton *>(QStringLiteral("inProgressButton"));

        // The first press comes while the in-progress list is still loading,
        // as the client's action, which no blocking layer stops.
        press(completed, Press::AccessibleAction);
        QTRY_VERIFY_WITH_TIMEOUT(completedTable->isVisible() && !completedTable->visibleCells().isEmpty(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, 20000);
        QVERIFY2(letTheClientRead(), qPrintable(m_walkerOutput.right(400)));

        for (Press how : {Press::Mouse, Press::Keyboard, Press::AccessibleAction}) {
            press(inProgress, how);
            QTRY_VERIFY_WITH_TIMEOUT(inProgressTable->isVisible() && !inProgressTable->visibleCells().isEmpty(), 20000);
            QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, 20000);
            QVERIFY2(letTheClientRead(), qPrintable(m_walkerOutput.right(400)));

            press(completed, how);
            QTRY_VERIFY_WITH_TIMEOUT(completedTable->isVisible() && !completedTable->visibleCells().isEmpty(), 20000);
            QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, 20000);
            QVERIFY2(letTheClientRead(), qPrintable(m_walkerOutput.right(400)));
        }
        QVERIFY(!m_walkerOutput.contains(QLatin1String("lost\n")));
    }

private:
    enum class Press { Mouse, Keyboard, AccessibleAction };

    // The three ways a receiver using a screen reader presses a button.
    static void press(QAbstractButton *button, Press how)
    {
        switch (how) {
        case Press::Mouse:
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
            break;
        case Press::Keyboard:
            // By way of the accessibility bus, so the key lands a moment later.
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
            break;
        case Press::AccessibleAction:
            QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
            break;
        }
    }
};

QTEST_MAIN(tst_InboxScreenReader)
#include "tst_InboxScreenReader.moc"
