// The delivery location screen against the development server: the demo
// receiver's orders, the server's served countries, zones, geocoding and
// place search. A scheduled order opens inside a zone and can be confirmed;
// a new one opens at the default point, outside every zone; the search
// finds a demo place, moves the map into its zone and names it on the
// address line.

#include "../../devserver/DevServerProcess.h"
#include "LocationTestSupport.h"
#include "support/SceneTestEnvironment.h"

#include "core/TokenKey.h"
#include "core/TokenManager.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/MVButton.h"
#include "kit/UserInputView.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkService.h"
#include "network/OrderApiRequestBuilder.h"
#include "network/SupportApiRequestBuilder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonMapper.h"
#include "platform/kits/map/MapView.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/UITextField.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchViewController.h"
#include "scenes/ScheduleInformation/ScheduleInformationRouter.h"
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"
#include "scenes/ScheduleLocationSelection/LocationMapView.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionHandOver.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"

#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A single bound for every wait on the development server, since its answers cross a real network
// stack.
constexpr int kWait = 15000;

QString text(const char *key)
{
    // Expected titles are looked up through the same localization as the screen, so the
    // comparisons hold in any language the bundle provides.
    return localized(QString::fromLatin1(key));
}

// Runs one request to its end; its data, or nothing.
std::optional<QJsonObject> fetch(ServiceRequestModel (*build)(ApiCallback))
{
    // The callback sets done whether or not data came back, so the wait ends on an error answer
    // too. Only a timeout leaves it running to the limit.
    bool done = false;
    std::optional<QJsonObject> result;
    NetworkService().execute(build([&](const std::optional<QJsonObject> &data, const AppErrorPtr &) {
        result = data;
        done = true;
    }));
    // Without an answer in time the result stays empty, which the caller checks.
    (void)QTest::qWaitFor([&] { return done; }, kWait);
    return result;
}

} // namespace

class tst_LocationDevServer : public QObject
{
    Q_OBJECT

private:
    // The development server process; initTestCase waits until it listens before anything else
    // runs.
    DevServerProcess m_server;
    QTemporaryDir m_documents;
    // The receiver's in-progress orders, fetched once and then looked up by tracking number in
    // each test.
    QList<Order> m_orders;
    // Guarded pointers, so they turn null once the window reset deletes the screen and its
    // navigation controller.
    QPointer<AppNavigationController> m_nav;
    QPointer<ScheduleLocationSelectionViewController> m_screen;

    // Linear search; the first order with this tracking number wins, and nullopt means the server
    // has no such order.
    std::optional<Order> demoOrder(const QString &number) const
    {
        for (const Order &order : m_orders) {
            if (order.tracking_number == number)
                return order;
        }
        return std::nullopt;
    }

    // The order is handed to the data destination before the screen is shown, because the map's
    // starting point is taken from it.
    void open(const QString &number)
    {
        const std::optional<Order> order = demoOrder(number);
        QVERIFY2(order, qPrintable(number));
        const auto next = ScheduleLocationSelection::newScreen();
        next.dataDestination->setScheduledOrder(order);
        m_screen = static_cast<ScheduleLocationSelectionViewController *>(next.viewController);
        // With no idle delay the map reports its rest at once, so the zone check starts without
        // waiting out a pause.
        m_screen->locationMapView()->userMapView()->setIdleDelay(0);
        m_nav = new AppNavigationController(m_screen);
        SceneTest::window()->setRootViewController(m_nav);
    }

    // The confirm title carries the outcome of the zone check: the confirm text when the point is
    // served, and the not-available message when it is not.
    [[nodiscard]] QString confirmTitle() const { return m_screen->confirmButton()->title(); }

private slots:
    // The order matters here. The geo services are installed before anything creates
    // LocationManager::shared(). Sign-in must finish and store its tokens before the country and
    // order requests, which depend on them.
    void initTestCase()
    {
        QVERIFY(m_server.waitUntilListening());
        QVERIFY(SceneTest::useApi(m_server.url(QString()).toString(), m_documents));
        LocationTest::installServices(m_server.url(u"geo/"_s));

        bool signedIn = false;
        NetworkService().execute(AuthApiRequestBuilder::signin(
            SignIn::Credential::Request{u"demo@zuvel.test"_s, u"Demo@1234"_s},
            [&signedIn](const std::optional<QJsonObject> &data, const AppErrorPtr &) {
                if (data) {
                    TokenManager::storeToken(data->value(u"access_token").toString(), TokenKey::authToken);
                    TokenManager::storeToken(data->value(u"refresh_token").toString(), TokenKey::refreshToken);
                }
                // Set on any answer, so a failed sign-in ends the wait here and shows up later as
                // missing countries or orders.
                signedIn = true;
            }));
        QTRY_VERIFY_WITH_TIMEOUT(signedIn, kWait);

        // The served countries, as the splash screen keeps them.
        const std::optional<QJsonObject> countries = fetch(&SupportApiRequestBuilder::getServiceCountryList);
        QVERIFY(countries);
        MVDataHandler::shared().setAppServiceCountry(JsonMapper::fromJsonObject<ServiceCountryList::Response>(*countries));

        const std::optional<QJsonObject> orders = fetch([](ApiCallback callback) {
            return OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::InProgress, std::move(callback));
        });
        QVERIFY(orders);
        // The orders arrive under an "orders" array; each element is mapped into an Order.
        for (const QJsonValue &value : orders->value(u"orders").toArray())
            m_orders.append(JsonMapper::fromJsonObject<Order>(value.toObject()));
        QVERIFY(demoOrder(u"ZV10000003"_s));
    }

    void init()
    {
        ActivityIndicator::shared().reset();
        SceneTest::appDelegate().resetWindow();
    }

    void cleanup()
    {
        // Waiting until no activity lock remains keeps requests from one test from landing in the
        // next. Flushing deferred deletes then lets the guarded pointers go null.
        QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, kWait);
        SceneTest::appDelegate().resetWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void scheduledOrderOpensInsideAZoneAndGoesOn()
    {
        open(u"ZV10000003"_s);
        // The button is enabled only after the scheduled order's point has been found inside a
        // zone.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->confirmButton()->isEnabled(), kWait);
        QCOMPARE(confirmTitle(), text("Confirm_Location"));
        QVERIFY(!m_screen->locationSearchBar()->text().isEmpty());

        // Confirming opens an input overlay; the text typed there becomes the location's comments.
        QTest::mouseClick(m_screen->confirmButton(), Qt::LeftButton);
        auto *overlay = SceneTest::window()->findChild<UserInputView *>();
        QVERIFY(overlay);
        QTest::keyClicks(overlay->userInputField(), u"Gate 2"_s);
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        // A second controller on the stack means the schedule information screen was pushed with
        // the confirmed location.
        QTRY_COMPARE(m_nav->viewControllers().size(), 2);
        auto *next = qobject_cast<ScheduleInformationViewController *>(m_nav->topViewController());
        QVERIFY(next);
        const auto details = next->router()->dataDestination()->locationDetails();
        QVERIFY(details);
        QCOMPARE(details->geofence_code, std::optional(u"MCT-02"_s));
        QCOMPARE(details->comments, std::optional(u"Gate 2"_s));
    }

    void newOrderOpensOutsideEveryZone()
    {
        open(u"ZV10000001"_s);
        // The fake location source starts denied, so a new order opens at the default point, which
        // the server reports as served by no zone.
        QTRY_COMPARE_WITH_TIMEOUT(confirmTitle(), text("SERVICE_NOT_AVAILABLE_MSG"), kWait);
        QVERIFY(!m_screen->confirmButton()->isEnabled());
        QCOMPARE(m_screen->locationMapView()->userMapView()->camera().target, QGeoCoordinate(23.5832831, 58.2835757));
    }

    void searchFindsADemoPlaceInAZone()
    {
        open(u"ZV10000001"_s);
        QTRY_COMPARE_WITH_TIMEOUT(confirmTitle(), text("SERVICE_NOT_AVAILABLE_MSG"), kWait);
        QTest::mouseClick(m_screen->placeSearchButton(), Qt::LeftButton);
        QPointer<GooglePlaceSearchViewController> search
            = SceneTest::window()->findChild<GooglePlaceSearchViewController *>();
        QVERIFY(search);
        QTest::keyClicks(search->searchTextField(), u"opera"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!search->searchResults().isEmpty(), kWait);
        QVERIFY(search->searchResults().first().fullText.contains(u"Opera"_s));
        // Forces a layout so the first row has a cell before it is asked for.
        search->resultTableView()->layoutIfNeeded();
        UITableViewCell *cell = search->resultTableView()->cellForRowAt({0, 0});
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->presentedViewController(), kWait);
        // Picking a result moves the camera to zoom 15 once the search screen has gone.
        QCOMPARE(m_screen->locationMapView()->userMapView()->camera().zoom, 15.0);
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->confirmButton()->isEnabled(), kWait);
        // The address line is written only after the checks finish, so every lock must be released
        // before it is read.
        QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, kWait);
        // The line names the place picked, not the road beside it.
        QCOMPARE(m_screen->locationSearchBar()->text(), u"Royal Opera House Muscat"_s);

        // A pan of the receiver's own shows the address of where it rests.
        MapView *map = m_screen->locationMapView()->userMapView();
        // The map needs focus for the arrow key to reach it. The pan disables confirm at once,
        // until the new resting point has been checked.
        map->setFocus(Qt::TabFocusReason);
        QTest::keyClick(map, Qt::Key_Down);
        QVERIFY(!m_screen->confirmButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->locationSearchBar()->text() != u"Royal Opera House Muscat"_s, kWait);
        QVERIFY(!m_screen->locationSearchBar()->text().isEmpty());
    }
};

// Unlike the time slot test, this one needs a full GUI application, because it shows widgets in a
// window.
QTEST_MAIN(tst_LocationDevServer)
#include "tst_LocationDevServer.moc"
