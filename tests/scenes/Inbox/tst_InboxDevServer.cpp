// The inbox against the development server: a signed-in demo receiver sees
// the orders, switches segments and cancels an order with a reason.

#include "../../devserver/DevServerProcess.h"
#include "support/SceneTestEnvironment.h"

#include "core/AppError.h"
#include "core/TokenKey.h"
#include "core/TokenManager.h"
#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/CancelOrderCommentsView.h"
#include "kit/MVButton.h"
#include "kit/MVUITextField.h"
#include "kit/ViewController.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/Reachability.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "scenes/Inbox/InProgressTableViewCell.h"
#include "scenes/Inbox/MVInboxListViewController.h"

#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QStringList numbers(const QList<Orders> &orders)
{
    QStringList list;
    for (const Orders &order : orders)
        list << order.tracking_number;
    return list;
}

} // namespace

class tst_InboxDevServer : public QObject
{
    Q_OBJECT

private:
    DevServerProcess m_server;
    QTemporaryDir m_documents;
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
    QPointer<MVInboxListViewController> m_inbox;

    // Waits up to 15 s for the shared activity indicator's lock count to fall to zero, meaning
    // every wait the screen started has ended; each step that sets off a request calls this before
    // it checks results.
    void settle() { QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, 15000); }

private slots:
    void initTestCase()
    {
        // The server must be listening, and the API base URL pointed at it, before the sign-in
        // request below is sent.
        QVERIFY(m_server.waitUntilListening());
        QVERIFY(m_documents.isValid());
        // Points the app's documents folder at the temporary directory for the whole run.
        DocumentsFolder::setOverridePath(m_documents.path());
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(m_server.url(QString()).toString()));

        // Sign-in answers asynchronously, so done lets QTRY_VERIFY spin the event loop until the
        // callback runs, whether or not data came back.
        bool done = false;
        NetworkService().execute(AuthApiRequestBuilder::signin(
            SignIn::Credential::Request{QStringLiteral("demo@zuvel.test"), QStringLiteral("Demo@1234")},
            [&done](const std::optional<QJsonObject> &data, const AppErrorPtr &) {
                // Tokens are stored only when the answer has data; a failed sign-in instead fails
                // the check that the auth token is not empty.
                if (data) {
                    TokenManager::storeToken(data->value(u"access_token").toString(), TokenKey::authToken);
                    TokenManager::storeToken(data->value(u"refresh_token").toString(), TokenKey::refreshToken);
                }
                done = true;
            }));
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        QVERIFY(!TokenManager::token(TokenKey::authToken).value_or(QString()).isEmpty());

        // The app window and inbox are built only after the auth token is stored.
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_app->show();
        m_inbox = ViewController::inboxListViewController();
        m_app->window()->setRootViewController(new AppNavigationController(m_inbox));
        settle();
    }

    void cleanupTestCase()
    {
        // Lets any outstanding wait finish before the app is torn down.
        settle();
        m_app.reset();
    }

    void showsTheReceiversOrders()
    {
        QVERIFY(!m_inbox->errorView()->isVisible());
        // The in-progress list is the not-scheduled orders followed by the scheduled ones; its
        // tracking numbers are kept to compare against the delivered segment.
        const QStringList inProgress = numbers(m_inbox->notScheduledOrders()) + numbers(m_inbox->scheduledOrders());
        QVERIFY2(!inProgress.isEmpty(), "the demo receiver has orders in progress");
        UITableView *table = m_inbox->ordersInProgressTableView();
        table->layoutIfNeeded();
        QVERIFY(!table->visibleCells().isEmpty());

        // Choosing Delivered loads the completed orders, none of which may share a tracking number
        // with an in-progress order.
        QTest::mouseClick(m_inbox->segmentMenuView()->deliveredButton(), Qt::LeftButton);
        settle();
        QVERIFY(m_inbox->ordersCompletedTableView()->isVisible());
        for (const QString &number : numbers(m_inbox->completedOrders()))
            QVERIFY2(!inProgress.contains(number), qPrintable(number));
        // Switches back so the next test finds the in-progress table on show.
        QTest::mouseClick(m_inbox->segmentMenuView()->inProgressButton(), Qt::LeftButton);
    }

    void cancelsAnOrderWithAReason()
    {
        QVERIFY(!m_inbox->notScheduledOrders().isEmpty());
        // The first not-scheduled order is expected to be the card at section 0, row 0.
        const QString number = m_inbox->notScheduledOrders().first().tracking_number;
        UITableView *table = m_inbox->ordersInProgressTableView();
        table->scrollToTop();
        auto *card = qobject_cast<InProgressTableViewCell *>(table->cellForRowAt({0, 0}));
        QVERIFY(card);
        // The card's left button opens the cancel-reason overlay.
        QTest::mouseClick(card->leftButton(), Qt::LeftButton);

        CancelOrderCommentsView *overlay = nullptr;
        // Keeps the first CancelOrderCommentsView among the window's subviews and ignores any
        // later ones.
        for (QWidget *view : m_app->window()->subviews())
            overlay = overlay ? overlay : qobject_cast<CancelOrderCommentsView *>(view);
        QVERIFY(overlay);
        QTest::keyClicks(overlay->userInputField(), QStringLiteral("I will not be at home this week"));
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        settle();

        // The newest alert presented after confirming must name the cancelled tracking number; it
        // is dismissed with the localized Ok action.
        QTRY_VERIFY(!UIAlertController::presentedAlerts(m_app->window()).isEmpty());
        UIAlertController *alert = UIAlertController::presentedAlerts(m_app->window()).constLast();
        QVERIFY2(alert->message().contains(number), qPrintable(alert->message()));
        QVERIFY(alert->triggerAction(localized(QStringLiteral("Ok_Button"))));
        settle();
        // Polled because the list may refresh only after the alert is dismissed; the number must
        // then be gone from both in-progress groups.
        QTRY_VERIFY(!numbers(m_inbox->notScheduledOrders()).contains(number));
        QVERIFY(!numbers(m_inbox->scheduledOrders()).contains(number));
    }
};

QTEST_MAIN(tst_InboxDevServer)
#include "tst_InboxDevServer.moc"
