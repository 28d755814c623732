// A cancel from the order summary as a screen reader hears it: the reason
// overlay gives way to the wait, the wait to the answer's alert, and the
// alert's Ok takes the keyboard back to the inbox, whose list comes again
// without the order: there it is heard once, on a row that names an order,
// not on the list as a whole, nor on the screens and controls it passes.
// Qt passes these on only while its bridge is up: run through
// tests/support/with-screen-reader-session.

#include "support/SceneTestEnvironment.h"

#include "core/Order.h"
#include "core/OrderSummaryInfo.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/CancelOrderCommentsView.h"
#include "kit/MVButton.h"
#include "kit/MVUITextField.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIAlertController.h"
#include "scenes/Inbox/MVInboxListHandOver.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionHandOver.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailHandOver.h"
#include "scenes/ScheduleOrderDetail/LocationStillLocating.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailViewController.h"
#include "support/HeardEvents.h"
#include "support/LoopbackHttpServer.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kInProgress = "/orders/inprogress/";

Order scheduledOrder(const QString &trackingNumber)
{
    Order order;
    order.tracking_number = trackingNumber;
    order.so_number = u"SO-"_s + trackingNumber;
    order.client_name = u"Acme Stores"_s;
    order.status_name = u"Dispatched"_s;
    order.delivery_address_line = u"12 Harbour Road"_s;
    order.is_schedulable = true;
    return order;
}

} // namespace

class tst_SummaryScreenReader : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;

    static void settle()
    {
        QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0);
        // A wait that ended hears its outcome in the next turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    static CancelOrderCommentsView *reasonOverlay()
    {
        for (QWidget *view : SceneTest::window()->subviews()) {
            if (auto *overlay = qobject_cast<CancelOrderCommentsView *>(view))
                return overlay;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        QVERIFY(SceneTest::startApi(m_server, m_documents));
        SummaryTest::keepLocating();
    }

    void init()
    {
        m_server.reset();
        SceneTest::resetState();
        SceneTest::window()->resize(375, 812);
    }

    void cleanup()
    {
        settle();
        SceneTest::window()->setRootViewController(new UIViewController);
        SceneTest::resetState();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(SceneTest::alertMessages(), QStringList());
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // The keyboard was on the list's row of the order, or on a button of
    // its card, when the order was opened; the order's row is in the middle
    // of the list or its last.
    void theKeyboardComesBackToARowOfTheList_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("cancelled");
        QTest::addColumn<bool>("onACardButton");
        QTest::addColumn<QString>("heardRow");
        QTest::newRow("the-list-on-a-row-in-the-middle")
            << QStringList{u"TN-41"_s, u"TN-42"_s, u"TN-43"_s} << u"TN-42"_s << false << u"TN-43"_s;
        QTest::newRow("the-list-on-the-last-row")
            << QStringList{u"TN-40"_s, u"TN-41"_s, u"TN-42"_s} << u"TN-42"_s << false << u"TN-41"_s;
        QTest::newRow("a-card-button-on-the-last-row")
            << QStringList{u"TN-40"_s, u"TN-41"_s, u"TN-42"_s} << u"TN-42"_s << true << u"TN-41"_s;
    }
    void theKeyboardComesBackToARowOfTheList()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, cancelled);
        QFETCH(bool, onACardButton);
        QFETCH(QString, heardRow);
        QStringList after = before;
        after.removeAll(cancelled);
        m_server.on("GET", kInProgress, SceneTest::success(SceneTest::inProgressOrders(before, true)), 1);
        m_server.on("GET", kInProgress, SceneTest::success(SceneTest::inProgressOrders(after, true)));
        m_server.on("POST", "/cancel/" + cancelled.toUtf8() + "/",
                    SceneTest::success(QJsonObject{{u"message"_s, u"Order cancelled"_s}}));

        // The inbox, the keyboard on the order's row.
        auto *inbox = qobject_cast<MVInboxListViewController *>(MVInboxList::newScreen().viewController);
        QVERIFY(inbox);
        auto *navigation = new AppNavigationController(inbox);
        SceneTest::window()->setRootViewController(navigation);
        SceneTest::appDelegate().show();
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
        settle();
        UITableView *list = inbox->ordersInProgressTableView();
        // Scheduled orders, the second section of the list.
        QTRY_COMPARE(list->numberOfRowsInSection(1), int(before.size()));
        SceneTest::window()->setKeyboardInUse(true);
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentRow(IndexPath{1, int(before.indexOf(cancelled))});
        QVERIFY(list->currentCell());
        if (onACardButton) {
            auto *reschedule = list->currentCell()->findChild<MVButton *>(u"middleButton"_s);
            QVERIFY(reschedule && reschedule->isVisible());
            reschedule->setFocus(Qt::TabFocusReason);
        }

        // Its summary, opened on the road through the location screen.
        const auto location = ScheduleLocationSelection::newScreen();
        location.dataDestination->setScheduledOrder(scheduledOrder(cancelled));
        navigation->pushViewController(location.viewController, false);
        const auto summary = ScheduleOrderDetail::newScreen();
        summary.dataDestination->setOrderSummaryInfo(OrderSummaryInfo(scheduledOrder(cancelled), u"Scheduled"_s,
                                                                      u"12 Harbour Road"_s, u"03 May 2030"_s,
                                                                      u"9:00-12:00"_s, u"Your delivery is scheduled."_s));
        auto *screen = qobject_cast<ScheduleOrderDetailViewController *>(summary.viewController);
        QVERIFY(screen);
        navigation->pushViewController(screen, false);
        QTRY_COMPARE(navigation->topViewController(), screen);
        settle();

        // Cancelled with a reason; the answer's alert.
        screen->cancelButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(screen->cancelButton(), Qt::Key_Return);
        CancelOrderCommentsView *overlay = reasonOverlay();
        QVERIFY(overlay);
        QTest::keyClicks(overlay->userInputField(), u"Moving house"_s);
        QTest::keyClick(overlay->userInputField(), Qt::Key_Return);
        QTRY_COMPARE(SceneTest::alertMessages(), QStringList{u"Order cancelled"_s});
        settle();
        QTRY_VERIFY(SceneTest::alerts().constFirst()->isAncestorOf(QApplication::focusWidget()));

        HeardEvents heard;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(navigation->topViewController(), inbox);
        QTRY_COMPARE(list->numberOfRowsInSection(1), int(after.size()));
        settle();
        QTRY_VERIFY(!heard.of(QAccessible::Focus).isEmpty());

        const QList<HeardEvents::Event> focus = heard.of(QAccessible::Focus);
        QVERIFY2(focus.size() == 1,
                 qPrintable(u"heard the keyboard on: "_s + heard.namesOf(QAccessible::Focus).join(u" | "_s)));
        const HeardEvents::Event &event = focus.constFirst();
        QCOMPARE(event.role, QAccessible::ListItem);
        QVERIFY2(event.name.contains(u"Tracking ID: "_s + heardRow), qPrintable(event.name));
        QVERIFY(event.state.focused);
        QVERIFY(!event.state.invisible);
        QCOMPARE(event.object.data(), list->currentCell());
        QCOMPARE(QApplication::focusWidget(), list);
        QVERIFY(list->currentCell()->isVisible());
    }
};

QTEST_MAIN(tst_SummaryScreenReader)
#include "tst_SummaryScreenReader.moc"
