// The date and time-slot screen against the development server: a demo
// order, a point in a service zone, the days and slots the server offers,
// a full slot refused, another one scheduled, the summary shown and the
// order listed as scheduled.

#include "../../devserver/DevServerProcess.h"
#include "support/SceneTestEnvironment.h"

#include "core/AppError.h"
#include "core/Order.h"
#include "core/TokenKey.h"
#include "core/TokenManager.h"
#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/MVButton.h"
#include "kit/ViewController.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkService.h"
#include "network/OrderApiRequestBuilder.h"
#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/JsonMapper.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/ViewTags.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/ScheduleInformation/DateSelectionView.h"
#include "scenes/ScheduleInformation/ScheduleInformationHandOver.h"
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"
#include "scenes/ScheduleInformation/TimeSlotCircleView.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailViewController.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Muttrah Souq, in the zone MCT-01.
const QString kLat = u"23.617"_s;
const QString kLng = u"58.564"_s;

// Gathers the tracking numbers so inbox membership can be checked by number instead of by whole
// Orders values; an empty list of orders gives an empty list.
QStringList numbers(const QList<Orders> &orders)
{
    QStringList list;
    for (const Orders &order : orders)
        list << order.tracking_number;
    return list;
}

} // namespace

// One test function drives the whole flow against a single server process and a single signed-in
// app, both set up once in initTestCase.
class tst_ScheduleInformationDevServer : public QObject
{
    Q_OBJECT

private:
    // initTestCase fails unless this process is listening, and its URL becomes the app's API base
    // for every request in the run.
    DevServerProcess m_server;
    // Temporary folder used as the documents path, so stored files start empty on each run; the
    // folder goes away with the test object.
    QTemporaryDir m_documents;
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
    // QPointer fields turn null if the controller they point at is deleted, which can happen when
    // openInbox installs a new root controller.
    QPointer<AppNavigationController> m_navigation;
    QPointer<MVInboxListViewController> m_inbox;

    // Waits until every activity indicator lock is released, so no request is still in flight, and
    // fails after 15 seconds.
    static void settle() { QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, 15000); }

    // One request through the app's network layer, waited for.
    static std::optional<QJsonObject> ask(const std::function<ServiceRequestModel(ApiCallback)> &build)
    {
        // The callback sets done, and qWaitFor keeps the event loop running until then, so the
        // request can complete inside a plain function call.
        bool done = false;
        std::optional<QJsonObject> answer;
        // The error argument is ignored: the answer is whatever data the callback received, so a
        // failed request and a timeout both reach the caller as an empty optional.
        NetworkService().execute(build([&](const std::optional<QJsonObject> &data, const AppErrorPtr &) {
            answer = data;
            done = true;
        }));
        // Gives up after 15 seconds without a callback.
        if (!QTest::qWaitFor([&] { return done; }, 15000))
            return std::nullopt;
        return answer;
    }

    // Builds a fresh inbox and makes it the window's root, so the orders are loaded again from the
    // server rather than taken from an older screen.
    void openInbox()
    {
        m_inbox = ViewController::inboxListViewController();
        m_navigation = new AppNavigationController(m_inbox);
        m_app->window()->setRootViewController(m_navigation);
        settle();
    }

private slots:
    // Order matters: the server must be listening, and the documents path, reachability and base
    // URL must be set, before the sign-in request goes through the network layer.
    void initTestCase()
    {
        QVERIFY(m_server.waitUntilListening());
        QVERIFY(m_documents.isValid());
        DocumentsFolder::setOverridePath(m_documents.path());
        // Every reachability check reports Wi-Fi for the rest of the run.
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(m_server.url(QString()).toString()));
        // A fixed locale keeps the date and time text the same on every machine.
        DateFormatter::setDefaultLocale(u"en_US"_s);

        // Signs in with the demo account before the app delegate exists, so the app starts with
        // both tokens already stored.
        const auto signedIn = ask([](ApiCallback callback) {
            return AuthApiRequestBuilder::signin(SignIn::Credential::Request{u"demo@zuvel.test"_s, u"Demo@1234"_s},
                                                 std::move(callback));
        });
        QVERIFY(signedIn);
        TokenManager::storeToken(signedIn->value(u"access_token").toString(), TokenKey::authToken);
        TokenManager::storeToken(signedIn->value(u"refresh_token").toString(), TokenKey::refreshToken);

        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_app->window()->resize(375, 667);
        m_app->show();
    }

    void cleanupTestCase()
    {
        // Lets outstanding requests finish before the app is destroyed.
        settle();
        m_app.reset();
    }

    void schedulesADemoOrder()
    {
        openInbox();
        // The server must offer at least one unscheduled order; the first one listed is the one
        // scheduled here.
        QVERIFY(!m_inbox->notScheduledOrders().isEmpty());
        const Orders listed = m_inbox->notScheduledOrders().first();
        // Turns the inbox's Orders entry into an Order through a JSON round trip, so fields carry
        // over by their JSON keys.
        const Order order = JsonMapper::fromJsonObject<Order>(JsonMapper::toJsonObject(listed));

        // The point as the location step hands it on: its zone from the server.
        const auto zone = ask([](ApiCallback callback) {
            return OrderApiRequestBuilder::checkServiceZone(ServiceZone::Request{.country_code = u"OM"_s, .latitude = kLat, .longitude = kLng}, std::move(callback));
        });
        QVERIFY(zone);
        SchedulingLocationDetails point;
        point.lat = kLat;
        point.lng = kLng;
        point.geofence_code = zone->value(u"code").toString();
        point.addressLine = u"Muttrah Souq, Muttrah"_s;
        point.comments = u"Ring twice"_s;
        // geofence_code is optional; the dereference relies on the QVERIFY above having seen an
        // answer.
        QCOMPARE(*point.geofence_code, u"MCT-01"_s);

        // The order and the point are handed to the data destination before the push, so the
        // screen already has them when it loads and asks for slots.
        const auto next = ScheduleInformation::newScreen();
        next.dataDestination->setScheduledOrder(order);
        next.dataDestination->setLocationDetails(point);
        QPointer<ScheduleInformationViewController> screen =
            qobject_cast<ScheduleInformationViewController *>(next.viewController);
        QVERIFY(screen);
        // The push is not animated, and settle then waits for the slot request.
        m_navigation->pushViewController(screen, false);
        settle();

        // The server's first day has three slots, the first chosen.
        QVERIFY(screen->timeSlotArray() && screen->timeSlotArray()->size() >= 2);
        // With no alert shown, the slot list loaded without an error.
        QVERIFY(UIAlertController::presentedAlerts(m_app->window()).isEmpty());
        QCOMPARE(screen->shownSlots().size(), 3);
        QCOMPARE(screen->selectedDeliveryTime(), u"9:00-12:00"_s);
        QVERIFY(screen->scheduleButton()->isEnabled());
        QVERIFY(!screen->deliveryDateTimeLabel()->text().isEmpty());

        // Its second slot is full by the time it is asked for.
        const auto slotButton = [&](int slot) {
            auto *face = qobject_cast<TimeSlotCircleView *>(ViewTags::viewWithTag(
                screen->timeScrollView(), ScheduleInformationViewController::faceTagBase + slot));
            return face ? face->findChild<UIButton *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        };
        QVERIFY(slotButton(1));
        // A click at the button's centre selects slot 1, and timeIndex follows the selection.
        QTest::mouseClick(slotButton(1), Qt::LeftButton, {}, slotButton(1)->rect().center());
        QCOMPARE(screen->timeIndex(), 1);
        QTest::mouseClick(screen->scheduleButton(), Qt::LeftButton);
        settle();
        // The server's refusal arrives as an alert showing its message; after Okay dismisses it,
        // the schedule screen stays on top so another slot can be picked.
        QTRY_VERIFY(!UIAlertController::presentedAlerts(m_app->window()).isEmpty());
        UIAlertController *alert = UIAlertController::presentedAlerts(m_app->window()).constLast();
        QCOMPARE(alert->message(), u"Slot full"_s);
        QVERIFY(alert->triggerAction(u"Okay"_s));
        QTRY_VERIFY(UIAlertController::presentedAlerts(m_app->window()).isEmpty());
        QCOMPARE(m_navigation->topViewController(), screen.data());

        // Another slot goes through, and the summary follows.
        QTest::mouseClick(slotButton(2), Qt::LeftButton, {}, slotButton(2)->rect().center());
        const QString chosenTime = screen->selectedDeliveryTime();
        QCOMPARE(chosenTime, u"17:00-20:00"_s);
        QTest::mouseClick(screen->scheduleButton(), Qt::LeftButton);
        settle();
        // A successful schedule pushes the summary screen; its data is read through the router's
        // data destination.
        QTRY_VERIFY(qobject_cast<ScheduleOrderDetailViewController *>(m_navigation->topViewController()));
        auto *summaryScreen = qobject_cast<ScheduleOrderDetailViewController *>(m_navigation->topViewController());
        const std::optional<OrderSummaryInfo> summary = summaryScreen->router()->dataDestination()->orderSummaryInfo();
        QVERIFY(summary);
        QCOMPARE(summary->order().tracking_number, listed.tracking_number);
        QCOMPARE(summary->addressLine(), u"Muttrah Souq, Muttrah"_s);
        QCOMPARE(summary->deliveryTime(), chosenTime);
        // On failure, QVERIFY2 prints the message that was actually shown.
        QVERIFY2(summary->deliveryMessage().startsWith(u"Your delivery is scheduled"_s),
                 qPrintable(summary->deliveryMessage()));
        QVERIFY(UIAlertController::presentedAlerts(m_app->window()).isEmpty());

        // A fresh inbox lists the order as scheduled.
        openInbox();
        QTRY_VERIFY(numbers(m_inbox->scheduledOrders()).contains(listed.tracking_number));
        QVERIFY(!numbers(m_inbox->notScheduledOrders()).contains(listed.tracking_number));
    }
};

// QTEST_MAIN creates the application object that the widgets and windows need.
QTEST_MAIN(tst_ScheduleInformationDevServer)
#include "tst_ScheduleInformationDevServer.moc"
