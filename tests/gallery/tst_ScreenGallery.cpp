// Every built screen, through its real widgets and a loopback server's
// answers, at the phone widths the app supports, from the narrowest the
// window can be made. Each is saved as a PNG in
// the build tree (screenshots/<screen>-<width>.png) and fails when a visible
// label's or button's text does not fit or meets a sibling's.

#include "support/SceneTestEnvironment.h"
#include "support/TextFitInspector.h"
#include "scenes/ScheduleLocationSelection/LocationTestSupport.h"

#include "kit/AppNavigationController.h"
#include "kit/ViewController.h"
#include "network/RemoteStaticPage.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/kits/map/MapTileSource.h"
#include "platform/kits/map/MapView.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UITableView.h"
#include "kit/MVButton.h"
#include "platform/ui/UIButton.h"
#include "core/OrderSummaryInfo.h"
#include "core/SchedulingLocationDetails.h"
#include "platform/foundation/JsonMapper.h"
#include "scenes/ChangePassword/ChangePasswordViewController.h"
#include "scenes/CountrySelection/CountrySelectionViewController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationHandOver.h"
#include "scenes/PasswordReset/PasswordResetHandOver.h"
#include "scenes/Profile/ProfileViewController.h"
#include "kit/GooglePlaceSearchDelegate.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchHandOver.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionHandOver.h"
#include "scenes/ScheduleInformation/ScheduleInformationHandOver.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailHandOver.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/Inbox/SegmentMenuView.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"
#include "scenes/RemotePage/RemotePageViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/SignUp/SignUpViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineRouter.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"
#include "kit/CustomAlertView.h"
#include "platform/ui/UIAlertController.h"
#include "shell/AppDelegate.h"
#include "shell/SplashViewController.h"

#include <QApplication>
#include <QDir>
#include <QWindow>
#include <QJsonArray>
#include <QLabel>
#include <QTcpServer>
#include <QTimeZone>

#include <functional>

using namespace SceneTest;
using namespace Qt::StringLiterals;

namespace {

// Builds one order as the orders endpoints list it. Only the tracking number, the address, the
// client and the slot vary by argument. A scheduled order gets a fixed schedule date and an
// unscheduled one an empty string. Every other field is fixed, coordinates included, and every
// order is marked schedulable.
QJsonObject order(const QString &tracking, bool scheduled, const QString &address, const QString &client,
                  const QString &slot)
{
    // The coordinates and the client id are strings and the scheduled and schedulable flags are
    // booleans; the mapper on the other side reads them in those shapes.
    return QJsonObject{
        {"tracking_number", tracking},      {"so_number", QString(u"SO-"_s + tracking)},
        {"live_status", ""},                {"delivery_driver_name", ""},
        {"status_name", "Out for delivery"}, {"client_id", "7"},
        {"client_name", client},            {"business_type", "B2C"},
        {"order_type", "delivery"},         {"delivery_scheduledate", scheduled ? u"2030-05-03"_s : QString()},
        {"delivery_lat", "23.58"},          {"delivery_lng", "58.38"},
        {"delivery_address_line", address}, {"status_code", "OFD"},
        {"delivery_isscheduled", scheduled}, {"delivery_timeslot", slot},
        {"live_status_code", ""},           {"is_schedulable", true},
    };
}

// Four orders: the first unscheduled with no slot, the others scheduled with a slot. The same list
// answers both the in-progress and the completed lists in inbox().
QJsonObject orders()
{
    // One status of a single word, which cannot wrap to make room.
    QJsonObject dispatched = order("ZV100200303", true, "Muttrah Souq, Muttrah Corniche, Muttrah, Muscat",
                                   "Green Leaf Pharmacy", "09:00:00-12:00:00");
    // QJsonObject::insert replaces the value that order() set for a key already present, so this
    // order differs from the rest only in its status.
    dispatched.insert("status_code", "DSP");
    dispatched.insert("status_name", "Dispatched");
    // The array order is the order the server lists them in, with the dispatched one second.
    return QJsonObject{{"orders", QJsonArray{
        order("ZV100200300", false, "Building 1204, Way 3017, Al Khuwair North, Muscat", "Acme Home Stores", ""),
        dispatched,
        order("ZV100200301", true, "12 Harbour Road", "Muscat Pharmacy and Wellness Centre", "09:00:00-12:00:00"),
        order("ZV100200302", true, "Villa 7, Seeb Beach Road, Al Hail South", "Blue Oasis Electronics",
              "14:00:00-18:00:00"),
    }}};
}

// Every entry shares one creation time. An empty comments list becomes an empty JSON array, not a
// missing key.
QJsonObject timelineEntry(const QString &code, const QString &name, const QStringList &comments)
{
    return {{"status_code", code}, {"status_name", name}, {"created_at", "2030-05-03T14:30:00+0000"},
            {"comments", QJsonArray::fromStringList(comments)}};
}

// The latest live status goes under live_status.latest and the history under trans_status.history.
// The history has three entries: one with a single comment, one with two, and one with none.
QJsonObject timeline()
{
    return QJsonObject{
        {"live_status", QJsonObject{{"latest", timelineEntry("OFD", "Out for delivery", {})}}},
        {"trans_status", QJsonObject{{"history", QJsonArray{
            timelineEntry("PKD", "Picked up from the sender's warehouse", {"Muscat central depot"}),
            timelineEntry("REC", "Received at the sorting centre",
                          {"Sorted for delivery to Al Khuwair North, Muscat", "Second line of a long comment"}),
            timelineEntry("DSP", "Dispatched", {})}}}}};
}

// Five days, each offering the same two slots.
QJsonObject timeSlots()
{
    // Every slot carries a single resource id.
    const auto slot = [](const QString &text, const QString &id) {
        return QJsonObject{{"timeslot", text}, {"timeslot_id", id}, {"resource_ids", QJsonArray{3}}};
    };
    // The date, the short day name and the day's slots, in the keys the time-slot screen reads.
    const auto day = [](const QString &date, const QString &label, const QJsonArray &daySlots) {
        return QJsonObject{{"date", date}, {"day", label}, {"slots", daySlots}};
    };
    // The two slot texts are written in different shapes, one with seconds and one without.
    const QJsonArray daySlots{slot("9:00:00_12:00:00", "S1"), slot("13:00_16:30", "S2")};
    // Days in calendar order, so the strip on the time-slot screen lists them in this order.
    return QJsonObject{{"timeslots", QJsonArray{day("2030-05-03", "Fri", daySlots), day("2030-05-04", "Sat", daySlots),
                                                day("2030-05-05", "Sun", daySlots), day("2030-05-06", "Mon", daySlots),
                                                day("2030-05-07", "Tue", daySlots)}}};
}

// Goes through JsonMapper as a server answer would, so the order is built the same way as a parsed
// one. It has the first inbox order's tracking number but the longest client name of the set.
Order orderToSchedule()
{
    return JsonMapper::fromJsonObject<Order>(order("ZV100200300", false,
                                                   "Building 1204, Way 3017, Al Khuwair North, Muscat",
                                                   "Muscat Pharmacy and Wellness Centre", ""));
}

// The coordinates are strings, as the location screen hands them on. The comment is the longest
// text of the set.
SchedulingLocationDetails deliveryPoint()
{
    SchedulingLocationDetails details;
    details.lat = u"23.6012"_s;
    details.lng = u"58.5461"_s;
    details.geofence_code = u"MCT-01"_s;
    details.addressLine = u"Building 1204, Way 3017, Al Khuwair North, Muscat"_s;
    details.comments = u"Blue gate, second floor; ring twice and wait at the door"_s;
    return details;
}

// The mobile number is split into a country code and a national number. Both verified flags are
// set, and mobile_config carries the two preference switches.
QJsonObject profile()
{
    return QJsonObject{
        {"first_name", "Maryam"}, {"last_name", "Al Balushi"}, {"email", "maryam.albalushi@example.com"},
        {"is_email_verified", true},
        {"mobile", QJsonObject{{"country_code", "968"}, {"national_number", "91234567"}}},
        {"is_mobile_verified", true},
        {"mobile_config", QJsonObject{{"sound", true}, {"notfication", false}}},
    };
}

// Tab, as a keyboard user does, until found holds for the control with the
// keyboard (at most 40 times); the picture then shows its focus ring.
void tabUntil(const std::function<bool(const QWidget *)> &found)
{
    // Keys sent to an inactive window may reach no control. This only warns, so the picture is
    // still taken, just without a ring.
    if (!QTest::qWaitForWindowActive(window()))
        qWarning("gallery: the window is not active; no keyboard");
    // The check comes before each Tab, so a control already holding the keyboard counts at once
    // with no key sent. At most 40 Tabs are sent.
    for (int i = 0; i < 40; ++i) {
        // focusWidget can be null before the first Tab, and found is never called with null.
        if (const QWidget *focus = QApplication::focusWidget(); focus && found(focus))
            return;
        QTest::keyClick(window()->windowHandle(), Qt::Key_Tab);
    }
    // Only a warning: the gallery still saves the picture and inspects its text.
    qWarning("gallery: the control wanted never took the keyboard");
}

// Suggestions as long as real addresses get: two lines on most phones.
QJsonObject placeSuggestions()
{
    // Each place is a GeoJSON Feature at the same point, told apart by its osm id and its name,
    // street and district.
    const auto place = [](const QString &name, const QString &street, const QString &district, int id) {
        return QJsonObject{
            {"type", "Feature"},
            {"geometry", QJsonObject{{"type", "Point"}, {"coordinates", QJsonArray{58.47, 23.61}}}},
            {"properties", QJsonObject{{"osm_type", "N"}, {"osm_id", id}, {"name", name}, {"street", street},
                                       {"district", district}, {"city", "Muscat"}, {"state", "Muscat Governorate"},
                                       {"country", "Oman"}}}};
    };
    // Three features, which is why the place-search row waits for three visible rows.
    return QJsonObject{{"type", "FeatureCollection"},
                       {"features", QJsonArray{place("Royal Opera House Muscat", "Sultan Qaboos Street", "Shati Al Qurum", 21),
                                               place("Opera Galleria", "Al Kharjiyah Street", "Shati Al Qurum", 22),
                                               place("Opera Café", "Way 2601", "Al Qurum", 23)}}};
}

// Hears nothing: the gallery picks no place.
class NoPick final : public GooglePlaceSearchDelegate
{
public:
    // Empty overrides: the gallery shows the search but never acts on a pick or a failure.
    void didSelectPlace(const Place &) override {}
    void didFailToFetchPlace() override {}
    void didErrorInPlaceSearch() override {}
};

// The alert over the screen answered with Return, as a keyboard user does:
// the keyboard goes where the alert gives it back, with its ring.
void answerAlertFromTheKeyboard()
{
    // Waits up to five seconds for any alert. With none, no key is sent and the picture shows the
    // screen as it is.
    if (!QTest::qWaitFor([] { return !alerts().isEmpty(); }, 5000)) {
        qWarning("gallery: no alert to answer");
        return;
    }
    // Return goes to the window as a real key, to whatever control the alert left with the
    // keyboard.
    QTest::keyClick(window()->windowHandle(), Qt::Key_Return);
    // Waits for the alert to go but only warns, so a stuck alert still ends up in the picture.
    if (!QTest::qWaitFor([] { return alerts().isEmpty(); }, 5000))
        qWarning("gallery: the alert is still up");
}

// Until every answer asked for so far has been handled.
void waitIdle()
{
    // A lock count of zero means nothing holds the activity indicator. After five seconds this
    // only warns and the picture is taken anyway.
    if (!QTest::qWaitFor([] { return ActivityIndicator::shared().lockCount() == 0; }, 5000))
        qWarning("gallery: answers still outstanding; the picture may show a screen still loading");
}

} // namespace

// Forward declaration: Show's signature names the test class before the class is defined.
class tst_ScreenGallery;
using Show = std::function<UIViewController *(tst_ScreenGallery *)>;
// Registers Show as a metatype so it can be a QTest data column (addColumn<Show>, QFETCH).
Q_DECLARE_METATYPE(Show)

class tst_ScreenGallery : public QObject
{
    Q_OBJECT

private:
    // Routes are added per screen and cleared in init(), so no answer from one data row carries
    // into the next.
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    // Set in initTestCase to the build tree's screenshot folder.
    QDir m_shots;

    // The delivered tab is reached with a mouse click on the segment's button, then waits again
    // for the load it starts.
    UIViewController *inbox(bool delivered)
    {
        // Both lists get the same four orders, so both tabs show the same rows.
        m_server.on("GET", "/orders/inprogress/", success(orders()));
        m_server.on("GET", "/orders/completed/", success(orders()));
        auto *screen = ViewController::inboxListViewController();
        window()->setRootViewController(new AppNavigationController(screen));
        waitIdle();
        if (delivered) {
            QTest::mouseClick(screen->segmentMenuView()->deliveredButton(), Qt::LeftButton);
            waitIdle();
        }
        return screen;
    }

    UIViewController *tracking(const ScriptedAnswer &answer)
    {
        // Only this tracking number's status is routed, matching the number set on the screen
        // below.
        m_server.on("GET", "/track/ZV100200301/status/", answer);
        // A bare controller sits under the screen so the pushed screen is not the root of its
        // stack.
        auto *navigation = new AppNavigationController(new UIViewController);
        window()->setRootViewController(navigation);
        auto *screen = ViewController::trackingOrderTimelineViewController();
        // The number is set before the push, so it is in place when the screen appears.
        screen->router()->dataDestination()->setOrderTrackingNumber(u"ZV100200301"_s);
        navigation->pushViewController(screen, false);
        waitIdle();
        return screen;
    }

    UIViewController *timeSlot(const ScriptedAnswer &answer)
    {
        m_server.on("GET", "/timeslot/", answer);
        auto *navigation = new AppNavigationController(new UIViewController);
        window()->setRootViewController(navigation);
        // newScreen returns the controller together with its data destination. The order and the
        // point are set on the destination before the push.
        const auto next = ScheduleInformation::newScreen();
        next.dataDestination->setScheduledOrder(orderToSchedule());
        next.dataDestination->setLocationDetails(deliveryPoint());
        navigation->pushViewController(next.viewController, false);
        waitIdle();
        return next.viewController;
    }

    // The location screen once the point under the pin has its address and
    // the zone check its answer. Its tile server has no tiles (the map stays
    // plain), or, where it answers nothing, the map says it cannot be loaded.
    UIViewController *location(const ScriptedAnswer &zoneAnswer, bool tileServerAway = false)
    {
        // Reverse geocoding always answers with the same street and district, whatever point is
        // asked for.
        m_server.on("GET", "/geo/reverse",
                    ScriptedAnswer::json(200, LocationTest::reverseAnswer(u"Way 3017"_s, u"Al Khuwair"_s)));
        m_server.on("GET", "/geofence/", zoneAnswer);
        // Every tile path answers an empty 404, so the map stays plain but its server is seen as
        // reachable.
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &) { return ScriptedAnswer::empty(404); });
        if (tileServerAway) {
            // An address on 127.0.0.1 where nothing listens.
            QTcpServer closed;
            // The port goes into the tile template, and the server is destroyed at the end of this
            // block, so nothing listens there. If listen fails, the template is left as it was.
            if (closed.listen(QHostAddress::LocalHost)) {
                MapTileSource::setDefaultUrlTemplateForTesting(
                    u"http://127.0.0.1:%1/tiles/{z}/{x}/{y}.png"_s.arg(closed.serverPort()));
            }
        }
        // Only OM is served, marked true.
        LocationTest::setServedCountries(QList<LocationTest::Served>{{u"OM"_s, true}});
        const auto next = ScheduleLocationSelection::newScreen();
        next.dataDestination->setScheduledOrder(orderToSchedule());
        // The root is set only after the order is set, so the screen has it from its first
        // appearance.
        window()->setRootViewController(new AppNavigationController(next.viewController));
        // Until the point under the pin has its address and zone.
        const QPointer<UIButton> confirm = next.viewController->findChild<UIButton *>(u"confirmButton"_s);
        // A title that still ends in U+2026 counts as not yet answered. After five seconds this
        // only warns.
        if (!QTest::qWaitFor([confirm] { return confirm && !confirm->title().endsWith(QChar(0x2026)); }, 5000))
            qWarning("gallery: the point under the pin has no address yet");
        // Waits up to ten seconds for the server-away label, then points the template back at the
        // loopback server so later maps load their tiles. This map keeps the address it was built
        // with.
        if (tileServerAway) {
            const QPointer<MapView> map = next.viewController->findChild<MapView *>();
            if (!QTest::qWaitFor([map] { return map && map->serverAwayLabel()->isVisible(); }, 10000))
                qWarning("gallery: the map has not taken its tile server for away");
            // The map has its address; the next maps have the usual one.
            useOwnTiles();
        }
        // Lets any last answer settle before the screen is returned.
        waitIdle();
        return next.viewController;
    }

    // The maps' tiles from the loopback server.
    void useOwnTiles()
    {
        // Tiles are asked for under the loopback server's base URL, where location() routes every
        // tile path.
        MapTileSource::setDefaultUrlTemplateForTesting(m_server.baseUrl() + u"tiles/{z}/{x}/{y}.png"_s);
    }

    // The place search for "opera", answered with rows, or with words in
    // their place.
    UIViewController *placeSearch(const ScriptedAnswer &answer, int rows)
    {
        // The place search asks under /geo/api. A dropped answer there leaves the message view in
        // place of rows.
        m_server.on("GET", "/geo/api", answer);
        auto *below = new UIViewController;
        window()->setRootViewController(new AppNavigationController(below));
        // Static, so the delegate outlives every search screen built with it; a single instance
        // serves all rows.
        static NoPick noPick;
        UIViewController *screen = GooglePlaceSearch::newScreen(&noPick);
        auto *navigation = new AppNavigationController(screen);
        // The search screen gets its own navigation, set up as the place-search module.
        navigation->configureForModule(NavigationModule::googlePlaceSearch);
        // Presented over the bare controller rather than pushed, without animation.
        below->present(navigation, false);
        auto *field = screen->findChild<UITextField *>(u"searchTextField"_s);
        // Keys go straight to the field, not through the window, so no window activation is needed
        // to type.
        QTest::keyClicks(field, u"opera"_s);
        // Until the suggestions are listed, or the words stand in their place.
        const QPointer<UITableView> list = screen->findChild<UITableView *>();
        const QPointer<QWidget> message = screen->findChild<QWidget *>(u"messageView"_s);
        // With a row count, done when exactly that many cells are visible. With zero, done when
        // the message view shows. A destroyed list or message counts as not done.
        const auto answered = [list, message, rows] {
            return list && message && (rows ? list->visibleCells().size() == rows : message->isVisible());
        };
        if (!QTest::qWaitFor(answered, 5000))
            qWarning("gallery: the place search has no answer");
        return screen;
    }

    // The side menu over the inbox, opened by open.
    UIViewController *sideMenu(const std::function<void(SideMenuController *)> &open)
    {
        // Only the in-progress list is routed, since the inbox opens on that tab.
        m_server.on("GET", "/orders/inprogress/", success(orders()));
        auto *menu = ViewController::slideMenuViewController();
        auto *main = new AppNavigationController(ViewController::inboxListViewController());
        // The menu is told its main screen before the container is built around both.
        menu->setMainViewController(main);
        auto *container = new SideMenuController(main, menu);
        window()->setRootViewController(container);
        waitIdle();
        // open runs only after the inbox has loaded, so the picture shows the menu over filled
        // rows.
        open(container);
        // Until the menu has slid all the way in: the orders beside it.
        const int slidTo = int(container->leftViewWidth());
        if (!QTest::qWaitFor([main, container, slidTo] { return main->mapTo(container, QPoint()).x() == slidTo; }, 10000))
            qWarning("gallery: the menu has not slid all the way in; the picture may show it half-way");
        return menu;
    }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase makes QTest skip every test function of the run.
        QVERIFY(startApi(m_server, m_documents));
        // All maps load their tiles from the loopback server unless a row points them elsewhere.
        useOwnTiles();
        // The location screen's services and position on the loopback server.
        LocationTest::installServices(m_server);
        // A fixed locale and UTC, so dates and times render the same on any machine and the
        // pictures can be compared.
        DateFormatter::setDefaultLocale(u"en_US"_s);
        DateFormatter::setDefaultTimeZone(QTimeZone::utc());
        // SCREENSHOT_DIR comes from the build. mkpath(".") creates the folder if it is missing.
        m_shots.setPath(QStringLiteral(SCREENSHOT_DIR));
        QVERIFY(m_shots.mkpath(u"."_s));
    }

    void init()
    {
        // Each data row starts with no routes and fresh app state.
        m_server.reset();
        resetState();
    }

    void cleanup()
    {
        // A lock held by an unanswered request would otherwise carry into the next row's
        // waitIdle().
        ActivityIndicator::shared().reset();
        // Alerts are dismissed without animation before the window is dropped.
        for (UIAlertController *alert : alerts())
            alert->dismiss(false);
        dropWindow();
    }

private:
    // Every screen, by name, and how to bring it up in the window.
    static QList<std::pair<QString, Show>> screens()
    {
        // Each pair gives the name used in the row and the file name, and a function that shows
        // the screen and returns the controller to wait on and inspect.
        return {
            {u"splash"_s, [](tst_ScreenGallery *) -> UIViewController * {
                 auto *splash = ViewController::splashViewController();
                 window()->setRootViewController(new AppNavigationController(splash));
                 return splash;
             }},
            {u"sign-in"_s, [](tst_ScreenGallery *) -> UIViewController * {
                 auto *screen = ViewController::signInViewController();
                 window()->setRootViewController(new AppNavigationController(screen));
                 return screen;
             }},
            // A sign-out nobody asked for, told over sign-in with its
            // longest words (a password change cut off on its way).
            {u"sign-in-session-ended"_s, [](tst_ScreenGallery *) -> UIViewController * {
                 auto *screen = ViewController::signInViewController();
                 window()->setRootViewController(new AppNavigationController(screen));
                 // The alert itself is returned, so screenFits waits for the alert to appear and
                 // inspects the alert rather than the sign-in screen below it.
                 auto *alert = new UIAlertController(
                     AppDelegate::sessionEndedTitle(),
                     AppDelegate::sessionEndedMessage(SentChanges::Fate::PasswordMayBeChanged));
                 // A single cancel-style action with no handler.
                 alert->addAction({u"Okay"_s, UIAlertAction::Style::Cancel, {}});
                 CustomAlertView::sharedInstance().presentAlert(screen, alert);
                 return alert;
             }},
            {u"sign-up"_s, [](tst_ScreenGallery *) -> UIViewController * {
                 // Pushed onto a bare root so the screen has a controller below it.
                 auto *navigation = new AppNavigationController(new UIViewController);
                 window()->setRootViewController(navigation);
                 auto *screen = ViewController::signUpViewController();
                 navigation->pushViewController(screen, false);
                 return screen;
             }},
            {u"country-selection"_s, [](tst_ScreenGallery *) -> UIViewController * {
                 auto *below = new UIViewController;
                 // The root here is a bare controller with no navigation; the screen comes in its
                 // own navigation, presented over it.
                 window()->setRootViewController(below);
                 auto *screen = ViewController::countrySelectionViewController();
                 below->present(new AppNavigationController(screen), false);
                 return screen;
             }},
            {u"inbox-in-progress"_s, [](tst_ScreenGallery *test) { return test->inbox(false); }},
            {u"inbox-delivered"_s, [](tst_ScreenGallery *test) { return test->inbox(true); }},
            {u"inbox-empty"_s, [](tst_ScreenGallery *test) -> UIViewController * {
                 // An empty orders array, the only route set for this row.
                 test->m_server.on("GET", "/orders/inprogress/", success(QJsonObject{{"orders", QJsonArray{}}}));
                 auto *screen = ViewController::inboxListViewController();
                 window()->setRootViewController(new AppNavigationController(screen));
                 waitIdle();
                 return screen;
             }},
            {u"inbox-keyboard"_s, [](tst_ScreenGallery *test) {
                 UIViewController *screen = test->inbox(false);
                 // Tabs until the first order button takes the keyboard, so its ring is in the
                 // picture.
                 tabUntil([](const QWidget *focus) { return qobject_cast<const MVButton *>(focus); });
                 return screen;
             }},
            {u"side-menu"_s, [](tst_ScreenGallery *test) {
                 return test->sideMenu([](SideMenuController *container) { container->openLeft(); });
             }},
            {u"side-menu-keyboard"_s, [](tst_ScreenGallery *test) {
                 // Opened from the keyboard: the menu button, then Space; the
                 // list has the keyboard, its current row two down.
                 return test->sideMenu([](SideMenuController *) {
                     // Space on the menu button opens the menu. Each Down then moves the list's
                     // current row one step.
                     tabUntil([](const QWidget *focus) { return focus->objectName() == u"ic_menu_white"; });
                     QTest::keyClick(window()->windowHandle(), Qt::Key_Space);
                     QTest::keyClick(window()->windowHandle(), Qt::Key_Down);
                     QTest::keyClick(window()->windowHandle(), Qt::Key_Down);
                 });
             }},
            {u"tracking"_s, [](tst_ScreenGallery *test) { return test->tracking(success(timeline())); }},
            // A load that failed: its words and Try again in place of the
            // timeline, the alert answered from the keyboard.
            {u"tracking-failed"_s, [](tst_ScreenGallery *test) {
                 // A dropped answer makes the load fail and raise an alert, which is answered
                 // before the picture.
                 UIViewController *screen = test->tracking(ScriptedAnswer::drop());
                 answerAlertFromTheKeyboard();
                 return screen;
             }},
            {u"location"_s, [](tst_ScreenGallery *test) {
                 return test->location(success(LocationTest::zone(u"MCT-01"_s)));
             }},
            // Its tile server answering nothing: a line across the top of the map.
            {u"location-map-away"_s, [](tst_ScreenGallery *test) {
                 return test->location(success(LocationTest::zone(u"MCT-01"_s)), true);
             }},
            // A zone check that failed: why, over the button that checks again.
            {u"location-check-failed"_s, [](tst_ScreenGallery *test) {
                 // A 500 answer with an HTML body, not JSON.
                 return test->location(ScriptedAnswer::raw(500, "<h1>Internal Server Error</h1>", "text/html"));
             }},
            {u"time-slot"_s, [](tst_ScreenGallery *test) { return test->timeSlot(success(timeSlots())); }},
            // Words and Try again in place of the days: a load that failed.
            {u"time-slot-failed"_s, [](tst_ScreenGallery *test) {
                 UIViewController *screen =
                     test->timeSlot(ScriptedAnswer::raw(500, "<h1>Internal Server Error</h1>", "text/html"));
                 answerAlertFromTheKeyboard();
                 return screen;
             }},
            {u"time-slot-keyboard"_s, [](tst_ScreenGallery *test) {
                 UIViewController *screen = test->timeSlot(success(timeSlots()));
                 // The second time slot's face.
                 int faces = 0;
                 // faces goes up only for controls whose parent is a TimeSlotCircleView, thanks to
                 // the short-circuit &&. Because tabUntil checks before its first Tab, a slot
                 // already focused is counted too, and the second one counted ends the search.
                 tabUntil([&faces](const QWidget *focus) {
                     return focus->parentWidget() && focus->parentWidget()->inherits("TimeSlotCircleView") && ++faces == 2;
                 });
                 return screen;
             }},
            {u"place-search"_s, [](tst_ScreenGallery *test) {
                 // Three rows are expected, one for each suggested feature.
                 return test->placeSearch(ScriptedAnswer::json(200, placeSuggestions()), 3);
             }},
            // Words in place of the rows: a search that failed.
            {u"place-search-failed"_s, [](tst_ScreenGallery *test) {
                 // Zero rows means waiting for the message view instead of rows.
                 return test->placeSearch(ScriptedAnswer::drop(), 0);
             }},
            {u"summary"_s, [](tst_ScreenGallery *test) -> UIViewController * {
                 test->m_server.on("GET", "/orders/inprogress/", success(orders()));
                 auto *navigation = new AppNavigationController(new UIViewController);
                 window()->setRootViewController(navigation);
                 const auto summary = ScheduleOrderDetail::newScreen();
                 // The summary is filled directly, with no server answer. The address falls back
                 // to an empty string if the point has none.
                 summary.dataDestination->setOrderSummaryInfo(OrderSummaryInfo(
                     orderToSchedule(), u"Scheduled"_s, deliveryPoint().addressLine.value_or(QString()), u"03 May 2030"_s,
                     u"09:00 AM - 12:00 PM"_s,
                     u"Your delivery has been scheduled for the day and time slot you chose. Our driver will call "
                     u"you about thirty minutes before arriving, so keep your phone nearby."_s));
                 // Pushed without animation onto a bare root.
                 navigation->pushViewController(summary.viewController, false);
                 waitIdle();
                 return summary.viewController;
             }},
            {u"profile"_s, [](tst_ScreenGallery *test) -> UIViewController * {
                 test->m_server.on("GET", "/profile/", success(profile()));
                 auto *screen = ViewController::profileViewController();
                 window()->setRootViewController(new AppNavigationController(screen));
                 waitIdle();
                 return screen;
             }},
            {u"change-password"_s, [](tst_ScreenGallery *) -> UIViewController * {
                 auto *navigation = new AppNavigationController(new UIViewController);
                 window()->setRootViewController(navigation);
                 auto *screen = ViewController::changePasswordViewController();
                 navigation->pushViewController(screen, false);
                 return screen;
             }},
            {u"one-time-code"_s, [](tst_ScreenGallery *test) -> UIViewController * {
                 // The one-time-code request is answered with a short success message.
                 test->m_server.on("GET", "/register/otp/", success(QJsonObject{{"message", "Sent"}}));
                 auto *navigation = new AppNavigationController(new UIViewController);
                 window()->setRootViewController(navigation);
                 const auto next = MobileNumberVerification::newScreen();
                 // The sign-up flow is set before the push, so the screen appears in that flow.
                 next.dataDestination->setMobileVerifyFlow(UserMobileVerifyFlow::SignUp);
                 navigation->pushViewController(next.viewController, false);
                 waitIdle();
                 return next.viewController;
             }},
            {u"password-reset"_s, [](tst_ScreenGallery *) -> UIViewController * {
                 auto *navigation = new AppNavigationController(new UIViewController);
                 window()->setRootViewController(navigation);
                 const auto next = PasswordReset::newScreen();
                 next.dataDestination->setEmail(u"maryam.albalushi@example.com"_s);
                 navigation->pushViewController(next.viewController, false);
                 return next.viewController;
             }},
            {u"about-page"_s, [](tst_ScreenGallery *test) -> UIViewController * {
                 test->m_server.on("GET", "/static/about.html",
                                   ScriptedAnswer::raw(200, "<h1>About Zuvel</h1><p>Parcels delivered when you "
                                                            "are in, where you are.</p>", "text/html"));
                 auto *page = ViewController::remotePageViewController();
                 // The page type is set before the controller is shown, so it asks for the about
                 // page, which is the routed one.
                 page->setWebType(RemoteStaticPage::about);
                 window()->setRootViewController(new AppNavigationController(page));
                 waitIdle();
                 return page;
             }},
        };
    }

    // Saves the window as <file> and fails on any text of the shown screen
    // that cannot be read whole.
    void inspect(const UIViewController *shown, const QString &file)
    {
        // Pending layouts and queued row layouts.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // The file name comes from the caller: "<screen>-<width>.png" or
        // "<screen>-resized-<width>.png".
        const QString path = m_shots.filePath(file);
        // The whole window is grabbed, alert and menu included. A failed save fails the row with
        // the path.
        QVERIFY2(window()->grab().save(path), qPrintable(path));

        // The screen with its bar; what it slides aside (the main screen
        // behind an open menu) is not on show.
        const QWidget *inspected = shown->navigationController() ? static_cast<QWidget *>(shown->navigationController())
                                                                  : static_cast<const QWidget *>(shown);
        // Each fault is a line of its own in the failure message, indented under the path.
        const QStringList faults = TextFit::faults(inspected);
        QVERIFY2(faults.isEmpty(), qPrintable(path + u"\n  "_s + faults.join(u"\n  "_s)));
    }

private slots:
    void screenFits_data()
    {
        // Each row carries the screen name, the window size, and the function that shows the
        // screen.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<Show>("show");

        // Three sizes: the narrowest width the window allows, then two wider phone sizes.
        const QList<std::pair<int, int>> sizes = {{UIWindow::narrowestWidth, 568}, {375, 667}, {414, 736}};
        // Each screen at each size, in rows named like "sign-in-375".
        for (const auto &[name, show] : screens()) {
            for (const auto &[width, height] : sizes)
                QTest::addRow("%s-%d", qPrintable(name), width) << name << width << height << show;
        }
    }

    void screenFits()
    {
        QFETCH(QString, screen);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(Show, show);

        // Resized before the screen is built, so it lays out first at this width.
        window()->resize(width, height);
        // A QPointer, so a controller deleted while waiting reads null and fails the row instead
        // of crashing.
        QPointer<UIViewController> shown = show(this);
        QVERIFY(shown);
        // Waits for the appearing to finish before the picture is taken.
        QTRY_COMPARE(shown->appearance(), UIViewController::Appearance::Appeared);
        // Checks that the window really took the size asked for.
        QCOMPARE(window()->size(), QSize(width, height));
        // Saved as "<screen>-<width>.png".
        inspect(shown, u"%1-%2.png"_s.arg(screen).arg(width));
    }

    // A window made narrower or wider once the screen is shown (a phone
    // turned, a desktop window dragged): the screen lays itself out again,
    // rows included, as if it had been built at the new width.
    void screenFitsAfterResize_data()
    {
        // One row per screen; the sizes are fixed in the test.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<Show>("show");
        for (const auto &[name, show] : screens())
            QTest::newRow(qPrintable(name)) << name << show;
    }

    void screenFitsAfterResize()
    {
        QFETCH(QString, screen);
        QFETCH(Show, show);

        // Built first at 375 by 667, then narrowed to the narrowest width and widened to 414.
        window()->resize(375, 667);
        QPointer<UIViewController> shown = show(this);
        QVERIFY(shown);
        QTRY_COMPARE(shown->appearance(), UIViewController::Appearance::Appeared);
        // Narrowest first, then widest, so the second layout starts from the narrowest one, not
        // from the one it was built at.
        for (const QSize size : {QSize(UIWindow::narrowestWidth, 568), QSize(414, 736)}) {
            window()->resize(size);
            // Fails if the window refused the new size.
            QCOMPARE(window()->size(), size);
            inspect(shown, u"%1-resized-%2.png"_s.arg(screen).arg(size.width()));
            // A QVERIFY failure inside inspect returns only from inspect, so the loop checks and
            // stops at the first size that fails.
            if (QTest::currentTestFailed())
                return;
        }
    }
};

// QTEST_MAIN creates the application and runs initTestCase, then every test with init and cleanup
// around each data row.
QTEST_MAIN(tst_ScreenGallery)
#include "tst_ScreenGallery.moc"
