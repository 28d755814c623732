#include "LocationTestSupport.h"
#include "support/KeyRuns.h"
#include "support/SceneTestEnvironment.h"

#include "core/CoordinateText.h"
#include "core/Order.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/MVButton.h"
#include "kit/MVUITextField.h"
#include "kit/UserInputView.h"
#include "kit/ViewController.h"
#include "network/NetworkRequestConstants.h"
#include "platform/foundation/Bundle.h"
#include "platform/geo/PlaceLookup.h"
#include "platform/kits/map/MapView.h"
#include "platform/kits/map/WebMercator.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UITextField.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchViewController.h"
#include "scenes/ScheduleInformation/ScheduleInformationInteractor.h"
#include "scenes/ScheduleInformation/ScheduleInformationRouter.h"
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"
#include "scenes/ScheduleLocationSelection/LocationMapView.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionInteractor.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionPresenter.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace LocationTest;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ScriptedAnswer)
Q_DECLARE_METATYPE(Order)
Q_DECLARE_METATYPE(Placemark)
Q_DECLARE_METATYPE(std::optional<QList<Served>>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The default point lies at 23.5832831, 58.2835757; these two are apart.
const QGeoCoordinate kPointA(23.5880, 58.3829);
const QGeoCoordinate kPointB(23.6000, 58.4500);
// A place the place search finds, and where it lies.
const QString kOperaHouse = QStringLiteral("Royal Opera House Muscat");
const QGeoCoordinate kOperaPoint(23.6144, 58.4710);

QString text(const char *key)
{
    return localized(QString::fromLatin1(key));
}

// The presenter's side of the interactor, recorded: the answers about a
// point, and the checks that failed.
class RecordingOutput final : public ScheduleLocationSelectionInteractorOutput
{
public:
    QList<std::pair<bool, QString>> reports;
    QStringList failures;
    void presentServiceResponseOutput(bool isError, const QString &message) override
    {
        reports.append({isError, message});
    }
    void presentServiceCheckFailure(const QString &message) override { failures.append(message); }
    [[nodiscard]] qsizetype outcomes() const { return reports.size() + failures.size(); }
};

// How a check ended.
enum class Told { Served, NotServed, Failed };

} // namespace

Q_DECLARE_METATYPE(Told)

namespace {

} // namespace

class tst_ScheduleLocationSelection : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;

    std::shared_ptr<ScheduleLocationSelectionInteractor> m_interactor;
    std::shared_ptr<RecordingOutput> m_output;
    QPointer<AppNavigationController> m_nav;
    QPointer<ScheduleLocationSelectionViewController> m_screen;

    void makeInteractor(const std::optional<Order> &scheduled = order(false))
    {
        m_interactor = std::make_shared<ScheduleLocationSelectionInteractor>();
        m_output = std::make_shared<RecordingOutput>();
        m_interactor->setOutput(m_output);
        m_interactor->setScheduledOrder(scheduled);
    }

    // Shows a new location screen for scheduled as the root of the window's
    // navigation stack, the way every opener does: through the data destination.
    void openScreen(const std::optional<Order> &scheduled)
    {
        const auto next = ScheduleLocationSelection::newScreen();
        next.dataDestination->setScheduledOrder(scheduled);
        m_screen = static_cast<ScheduleLocationSelectionViewController *>(next.viewController);
        m_screen->locationMapView()->userMapView()->setIdleDelay(0);
        m_nav = new AppNavigationController(m_screen);
        m_nav->resize(375, 667);
        SceneTest::window()->setRootViewController(m_nav);
        QVERIFY(m_screen->isViewLoaded());
    }

    void settle() { QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0); }

    [[nodiscard]] QString confirmTitle() const { return m_screen->confirmButton()->title(); }

    [[nodiscard]] QString lastAlertMessage() const
    {
        const QList<UIAlertController *> alerts = UIAlertController::presentedAlerts(SceneTest::window());
        return alerts.isEmpty() ? QString() : alerts.last()->message();
    }

    UserInputView *notesOverlay() const
    {
        return SceneTest::window()->findChild<UserInputView *>();
    }

    void answerEveryPointWith(const QString &road, const QString &countryCode = QStringLiteral("om"))
    {
        m_server.on("GET", kReverse, geocoded(road, countryCode));
    }

    // Picks the opera house as the receiver does from the keyboard: the
    // search button, "opera" typed, Down to the first place found, Return.
    void pickTheOperaHouse()
    {
        m_server.on("GET", "/geo/api",
                    ScriptedAnswer::json(200, suggestions({{kOperaHouse, 21}, {u"Opera Galleria"_s, 22}})));
        m_server.on("GET", "/geo/lookup",
                    ScriptedAnswer::json(200, QJsonDocument(lookedUp(21, kOperaPoint.latitude(),
                                                                     kOperaPoint.longitude(), kOperaHouse))));
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
        QWindow *window = SceneTest::window()->windowHandle();
        m_screen->placeSearchButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QPointer<GooglePlaceSearchViewController> search =
            SceneTest::window()->findChild<GooglePlaceSearchViewController *>();
        QVERIFY(search);
        QTRY_COMPARE(QApplication::focusWidget(), search->searchTextField());
        for (const char c : QByteArrayLiteral("opera"))
            QTest::keyClick(window, c);
        QTRY_COMPARE(search->searchResults().size(), 2);
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), search->resultTableView());
        QCOMPARE(search->resultTableView()->currentRow(), IndexPath(0, 0));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!search);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(SceneTest::startApi(m_server, m_documents));
        installServices(m_server);
    }

    void init()
    {
        m_server.reset();
        SceneTest::resetState();
        locationSource()->status = LocationProvider::AuthorizationStatus::Denied;
        setServedCountries(QList<Served>{{QStringLiteral("OM"), true}});
    }

    void cleanup()
    {
        settle();
        m_interactor.reset();
        m_output.reset();
        SceneTest::resetState();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // --- the interactor -------------------------------------------------

    void servedCountry_data()
    {
        QTest::addColumn<std::optional<QList<Served>>>("served");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("expected");
        using List = std::optional<QList<Served>>;
        QTest::newRow("no list") << List() << u"OM"_s << false;
        QTest::newRow("empty list") << List(QList<Served>{}) << u"OM"_s << false;
        QTest::newRow("served") << List({{u"OM"_s, true}}) << u"OM"_s << true;
        QTest::newRow("case does not matter") << List({{u"OM"_s, true}}) << u"om"_s << true;
        QTest::newRow("other country") << List({{u"OM"_s, true}}) << u"AE"_s << false;
        QTest::newRow("first match decides") << List({{u"AE"_s, false}, {u"ae"_s, true}}) << u"AE"_s << false;
        QTest::newRow("flag absent") << List({{u"OM"_s, std::nullopt}}) << u"OM"_s << false;
        QTest::newRow("empty code names nothing") << List({{u"OM"_s, true}}) << QString() << false;
    }
    void servedCountry()
    {
        QFETCH(std::optional<QList<Served>>, served);
        QFETCH(QString, code);
        QFETCH(bool, expected);
        setServedCountries(served);
        makeInteractor();
        QCOMPARE(m_interactor->checkIsAppServiceAvailable(code), expected);
    }

    void geofenceRequestNamesThePoint()
    {
        makeInteractor();
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s, u"om"_s));
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s)));
        m_interactor->checkServiceZone(QGeoCoordinate(24.0, 0.00005));
        QTRY_COMPARE(m_output->reports.size(), 1);
        const QList<RecordedRequest> asked = m_server.requests("GET", kGeofence);
        QCOMPARE(asked.size(), 1);
        const QMap<QString, QString> query = asked.first().queryItems();
        QCOMPARE(query.value(u"latitude"_s), u"24.0"_s);
        QCOMPARE(query.value(u"longitude"_s), u"5e-05"_s);
        QCOMPARE(query.value(u"country_code"_s), u"OM"_s);
        QCOMPARE(m_output->reports.first(), std::make_pair(false, QString()));
        QCOMPARE(m_interactor->geofence_code(), std::optional<QString>(u"MCT-02"_s));
    }

    // Only the server's refusal of the point says it is not served; an
    // answer that cannot be used, or none, is a check that failed, told in
    // the app's words by what went wrong.
    void zoneAnswers_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<Told>("told");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<QString>>("code");
        const QString notServed = text("SERVICE_NOT_AVAILABLE_MSG");
        const QString wrong = NetworkRequestConstants().WrongMSG();
        const std::optional<QString> none;
        const auto envelope = [](int status, const char *state, const QJsonObject &data) {
            return ScriptedAnswer::json(status, QJsonObject{{"status", state}, {"data", data}});
        };
        QTest::newRow("in a zone") << success(zone(u"MCT-01"_s)) << Told::Served << QString() << std::optional(u"MCT-01"_s);
        QTest::newRow("refused, server text not shown") << refused(u"Outside every zone"_s) << Told::NotServed << notServed
                                                        << none;
        QTest::newRow("refused in a 200")
            << envelope(200, "failed", QJsonObject{{"error", "Outside"}, {"code", "4010"}}) << Told::NotServed << notServed
            << none;
        QTest::newRow("code empty") << success(zone(u""_s)) << Told::Failed << wrong << none;
        QTest::newRow("code a number") << success(zone(7)) << Told::Failed << wrong << none;
        QTest::newRow("no code") << success(QJsonObject{}) << Told::Failed << wrong << none;
        QTest::newRow("success without data")
            << ScriptedAnswer::json(200, QJsonObject{{"status", "success"}}) << Told::Failed << wrong << none;
        QTest::newRow("500") << ScriptedAnswer::raw(500, "<h1>Internal Server Error</h1>", "text/html") << Told::Failed
                             << wrong << none;
        QTest::newRow("500 with the server's words")
            << envelope(500, "error", QJsonObject{{"error", "Database down"}, {"code", "5000"}}) << Told::Failed << wrong
            << none;
        QTest::newRow("503 busy") << envelope(503, "error", QJsonObject{{"error", "Busy"}, {"code", "5003"}}) << Told::Failed
                                  << wrong << none;
        QTest::newRow("not json") << ScriptedAnswer::raw(200, "<h1>Hello</h1>", "text/html") << Told::Failed << wrong
                                  << none;
        QTest::newRow("no status") << ScriptedAnswer::json(200, QJsonObject{{"data", zone(u"MCT-01"_s)}}) << Told::Failed
                                   << wrong << none;
        QTest::newRow("no connection") << ScriptedAnswer::drop() << Told::Failed
                                       << NetworkRequestConstants().ServerUnreachableMSG() << none;
    }
    void zoneAnswers()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(Told, told);
        QFETCH(QString, message);
        QFETCH(std::optional<QString>, code);
        makeInteractor();
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s));
        m_server.on("GET", kGeofence, answer);
        m_interactor->checkServiceZone(kPointA);
        QTRY_COMPARE(m_output->outcomes(), 1);
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        if (told == Told::Failed)
            QCOMPARE(m_output->failures, QStringList{message});
        else
            QCOMPARE(m_output->reports.first(), std::make_pair(told == Told::NotServed, message));
        QCOMPARE(m_interactor->geofence_code(), code);
    }

    // A country not served, or no place at the point, is an answer; a
    // geocoder that failed says nothing of the point.
    void countryLookupSendsNoZoneRequest_data()
    {
        QTest::addColumn<ScriptedAnswer>("reverse");
        QTest::addColumn<Told>("told");
        QTest::addColumn<QString>("message");
        const QString notServed = text("SERVICE_NOT_AVAILABLE_MSG");
        QTest::newRow("other country") << geocoded(u"Sheikh Zayed Road"_s, u"ae"_s) << Told::NotServed << notServed;
        QTest::newRow("no place there") << ScriptedAnswer::json(200, nothingHere()) << Told::NotServed << notServed;
        QTest::newRow("geocoder refuses") << ScriptedAnswer::raw(500, "down") << Told::Failed
                                          << NetworkRequestConstants().WrongMSG();
        QTest::newRow("geocoder not json") << ScriptedAnswer::raw(200, "<h1>hi</h1>", "text/html") << Told::Failed
                                           << NetworkRequestConstants().WrongMSG();
        QTest::newRow("geocoder dropped") << ScriptedAnswer::drop() << Told::Failed
                                          << NetworkRequestConstants().ServerUnreachableMSG();
    }
    void countryLookupSendsNoZoneRequest()
    {
        QFETCH(ScriptedAnswer, reverse);
        QFETCH(Told, told);
        QFETCH(QString, message);
        makeInteractor();
        m_server.on("GET", kReverse, reverse);
        m_interactor->checkServiceZone(kPointA);
        QTRY_COMPARE(m_output->outcomes(), 1);
        if (told == Told::Failed)
            QCOMPARE(m_output->failures, QStringList{message});
        else
            QCOMPARE(m_output->reports.first(), std::make_pair(true, message));
        QVERIFY(m_server.requests("GET", kGeofence).isEmpty());
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    void noServedListMeansNoRequest()
    {
        setServedCountries(std::nullopt);
        makeInteractor();
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s));
        m_interactor->checkServiceZone(kPointA);
        QTRY_COMPARE(m_output->reports.size(), 1);
        QVERIFY(m_output->reports.first().first);
        QVERIFY(m_server.requests("GET", kGeofence).isEmpty());
    }

    // The map rests at A, then at B; A's zone answer comes last. Only B
    // answers, and B's code is the one handed over.
    void twoRestsAnsweredOutOfOrder()
    {
        makeInteractor();
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s));
        m_server.on("GET", kGeofence, [](const RecordedRequest &request) {
            const bool first = request.queryItems().value(u"latitude"_s) == coordinateText(kPointA.latitude());
            return first ? success(zone(u"MCT-A"_s)).heldBack() : refused(u"outside"_s);
        });
        m_interactor->checkServiceZone(kPointA);
        QVERIFY(m_server.waitForRequests(2));  // A's reverse and A's zone request
        m_interactor->checkServiceZone(kPointB);
        QVERIFY(m_server.waitForRequests(4));  // B's too, answered at once
        QTRY_COMPARE(m_output->reports.size(), 1);
        // A's zone request still holds the wait it began, which its answer ends.
        QCOMPARE(ActivityIndicator::shared().lockCount(), 1);
        QCOMPARE(m_server.release(), 1);
        settle();  // A's late answer has come and been dropped
        QCOMPARE(m_output->reports.size(), 1);
        QCOMPARE(m_output->reports.first(), std::make_pair(true, text("SERVICE_NOT_AVAILABLE_MSG")));
        QCOMPARE(m_interactor->geofence_code(), std::nullopt);
    }

    void checkWithoutOrderIsNeverServed()
    {
        makeInteractor(std::nullopt);
        m_interactor->viewdidLoad();
        m_interactor->checkServiceZone(kPointA);
        QCOMPARE(m_output->reports.size(), 1);
        QVERIFY(m_output->reports.first().first);
        QCOMPARE(m_server.requestCount(), 0);
    }

    void handOverJoinsNoteAndZone()
    {
        makeInteractor();
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s));
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s)));
        m_interactor->checkServiceZone(kPointA);
        QTRY_COMPARE(m_output->reports.size(), 1);
        const LocationDetails location{u"23.588"_s, u"58.3829"_s, u"Way 3021"_s, u"  "_s};
        m_interactor->assignLocationDetails(location);
        const SchedulingLocationDetails expected{u"23.588"_s, u"58.3829"_s, u"MCT-02"_s, u"Way 3021"_s, u"  "_s};
        QCOMPARE(m_interactor->locationDetails(), std::optional(expected));
    }

    void presenterDropsOutcomeForAGoneScreen()
    {
        auto presenter = std::make_shared<ScheduleLocationSelectionPresenter>();
        {
            auto *screen = ViewController::scheduleLocationViewController();
            presenter->setOutput(screen);
            delete screen;
        }
        QCOMPARE(presenter->output(), nullptr);
        presenter->presentServiceResponseOutput(false, QString());  // no crash
    }

    // --- the map view ---------------------------------------------------

    void zoomRule_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("expected");
        QTest::newRow("3") << 3.0 << 14.0;
        QTest::newRow("14.99") << 14.99 << 14.0;
        QTest::newRow("15.0") << 15.0 << 15.0;
        QTest::newRow("17.5") << 17.5 << 17.5;
    }
    void zoomRule()
    {
        QFETCH(double, current);
        QFETCH(double, expected);
        LocationMapView map;
        map.resize(375, 500);
        map.userMapView()->setCamera(CameraPosition{kPointA, current});
        map.moveCameraToLocation(kPointB);
        QCOMPARE(map.userMapView()->camera().zoom, expected);
        QCOMPARE(map.userMapView()->camera().target, kPointB);
        map.moveCameraToSearchLocation(kPointA, 15.0);
        QCOMPARE(map.userMapView()->camera().zoom, 15.0);
    }

    void deniedLocationOpensAtDefaultPoint()
    {
        LocationMapView map;
        map.moveCameraToDefaultLocation();
        QCOMPARE(map.userMapView()->camera().target, QGeoCoordinate(23.5832831, 58.2835757));
    }

    // --- the screen -----------------------------------------------------

    void initialCamera_data()
    {
        QTest::addColumn<Order>("scheduled");
        QTest::addColumn<QGeoCoordinate>("target");
        const QGeoCoordinate fallback(23.5832831, 58.2835757);
        QTest::newRow("scheduled at a point") << order(true) << QGeoCoordinate(23.6, 58.45);
        QTest::newRow("not scheduled") << order(false) << fallback;
        QTest::newRow("latitude empty") << order(true, QString()) << fallback;
        QTest::newRow("longitude no number") << order(true, u"23.6"_s, u"east"_s) << fallback;
        Order absent = order(true);
        absent.delivery_isscheduled.reset();
        QTest::newRow("flag absent") << absent << fallback;
    }
    void initialCamera()
    {
        QFETCH(Order, scheduled);
        QFETCH(QGeoCoordinate, target);
        answerEveryPointWith(u"Way 3021"_s, u"ae"_s);
        openScreen(scheduled);
        QCOMPARE(m_screen->locationMapView()->userMapView()->camera().target, target);
        QCOMPARE(m_screen->locationMapView()->userMapView()->camera().zoom, 14.0);
        QVERIFY(!m_screen->confirmButton()->isEnabled());
        QCOMPARE(confirmTitle(), text("Locating_Title"));
        QTRY_COMPARE(confirmTitle(), text("SERVICE_NOT_AVAILABLE_MSG"));
    }

    void addressFallbacks_data()
    {
        QTest::addColumn<Placemark>("address");
        QTest::addColumn<QString>("line");
        Placemark all;
        all.thoroughfare = u"Way 3021"_s;
        all.addressLines = {u"Way 3021, Al Khuwair"_s};
        all.subLocality = u"Al Khuwair"_s;
        all.locality = u"Muscat"_s;
        QTest::newRow("road first") << all << u"Way 3021"_s;
        Placemark emptyRoad = all;
        emptyRoad.thoroughfare = QString();
        QTest::newRow("empty road is taken") << emptyRoad << u"Unnamed road"_s;
        Placemark lines = all;
        lines.thoroughfare.reset();
        QTest::newRow("first line") << lines << u"Way 3021, Al Khuwair"_s;
        Placemark suburb = lines;
        suburb.addressLines.clear();
        QTest::newRow("suburb") << suburb << u"Al Khuwair"_s;
        Placemark town = suburb;
        town.subLocality.reset();
        QTest::newRow("town") << town << u"Muscat"_s;
        QTest::newRow("nothing") << Placemark() << u"Un name road"_s;
    }
    void addressFallbacks()
    {
        QFETCH(Placemark, address);
        QFETCH(QString, line);
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s, u"ae"_s));
        openScreen(order(false));
        QTRY_COMPARE(confirmTitle(), text("SERVICE_NOT_AVAILABLE_MSG"));
        m_screen->didReceivereverseGeocodeCoordinateInformation(address, kPointB, 14.0);
        QCOMPARE(m_screen->locationSearchBar()->text(), line);
        QCOMPARE(m_screen->locationCoordinate(), std::optional(kPointB));
        QCOMPARE(confirmTitle(), text("Locating_Title"));
        QTRY_COMPARE(confirmTitle(), text("SERVICE_NOT_AVAILABLE_MSG"));
    }

    // The address line shows the address under the pin; typing happens in
    // the place search, opened by the button laid over the line. A screen
    // reader finds that button named by what the line shows (its
    // placeholder until an address comes) and described by what it does;
    // the line itself, which would only say the same again, is left out.
    void addressButtonIsNamedByTheAddress()
    {
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s));
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s)));
        openScreen(order(false));
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(m_screen->placeSearchButton());
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), text("Search_for_location"));
        QCOMPARE(button->text(QAccessible::Description), text("Search Address"));
        QTRY_COMPARE(m_screen->locationSearchBar()->text(), u"Way 3021"_s);
        QCOMPARE(button->text(QAccessible::Name), u"Way 3021"_s);
        // Read once the zone check no longer covers the screen: answered,
        // not merely not begun (the country of the point comes first).
        QTRY_COMPARE(confirmTitle(), text("Confirm_Location"));
        settle();

        QAccessibleInterface *line = QAccessible::queryAccessibleInterface(m_screen->locationSearchBar());
        QCOMPARE(line->role(), QAccessible::StaticText);
        QCOMPARE(line->text(QAccessible::Name), u"Way 3021"_s);
        QVERIFY(line->state().readOnly);
        QVERIFY(!line->state().editable);
        QVERIFY(!line->state().focusable);
        QAccessibleInterface *holder = QAccessible::queryAccessibleInterface(m_screen->locationMapView());
        QCOMPARE(holder->indexOfChild(line), -1);
        QVERIFY(holder->indexOfChild(button) >= 0);
    }

    // The geocoder is asked once for each point the map rests on: the
    // address of the point and then its country (for the zone check) come
    // from one answer.
    void eachRestAsksTheGeocoderOnce()
    {
        answerEveryPointWith(u"Way 3021"_s);
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s)));
        openScreen(order(true));
        QTRY_VERIFY(m_screen->confirmButton()->isEnabled());
        settle();
        MapView *map = m_screen->locationMapView()->userMapView();
        const QList<QGeoCoordinate> points{kPointA, QGeoCoordinate(23.59, 58.39), QGeoCoordinate(23.61, 58.46),
                                           QGeoCoordinate(23.57, 58.30), QGeoCoordinate(23.62, 58.50)};
        for (const QGeoCoordinate &point : points) {
            map->setCamera(CameraPosition{point, 16.0});
            QVERIFY(!m_screen->confirmButton()->isEnabled());
            QTRY_VERIFY(m_screen->confirmButton()->isEnabled());
            settle();
        }
        QStringList asked;
        for (const RecordedRequest &request : m_server.requests("GET", kReverse))
            asked << request.queryItems().value(u"lat"_s) + u',' + request.queryItems().value(u"lon"_s);
        QStringList rested{u"23.6000000,58.4500000"_s};
        for (const QGeoCoordinate &point : points)
            rested << QString::number(point.latitude(), 'f', 7) + u',' + QString::number(point.longitude(), 'f', 7);
        QCOMPARE(asked, rested);
        QCOMPARE(m_server.requests("GET", kGeofence).size(), 1 + points.size());
    }

    // A screen that goes while the country of its point is still being
    // looked up sends no zone check for it: the check would put the activity
    // indicator over whatever shows next. (The country of a point the map
    // rests on comes with its address; here the screen's check is asked
    // for a point of its own.)
    void goneScreenSendsNoZoneCheck()
    {
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s), 1);          // the address of the opening point
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s).heldBack());  // the country of kPointA
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s)), 1);
        openScreen(order(false));
        QTRY_COMPARE(m_server.requests("GET", kGeofence).size(), 1);
        settle();
        m_screen->output()->checkServiceZone(kPointA);
        QTRY_COMPARE(m_server.heldBackCount("GET", kReverse), 1);
        const std::weak_ptr<ScheduleLocationSelectionViewControllerOutput> interactor = m_screen->output();
        SceneTest::dropWindow();
        QVERIFY(m_screen.isNull());
        QVERIFY(!interactor.expired());  // kept by the lookup still out

        QCOMPARE(m_server.release(), 1);
        // Gone once the country has come, with whatever that started.
        QTRY_VERIFY(interactor.expired());
        QCOMPARE(m_server.requests("GET", kGeofence).size(), 1);  // the opening point's alone
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
    }

    // The map pans by the arrow keys with the keyboard on it, through the
    // address and the zone check of each rest (and the activity indicator
    // that blocks the screen meanwhile): the keyboard never moves, so a
    // screen reader reads out no move. Once the answer is in, the search
    // button is named by the new address and the map says where it rests and
    // what the check answered, first in its description.
    void keyboardPanKeepsTheKeyboardOnTheMap_data()
    {
        QTest::addColumn<ScriptedAnswer>("zoneAnswer");
        QTest::addColumn<QString>("answer");
        // Held back until the indicator is seen up.
        QTest::newRow("not-served") << refused(u"outside"_s).heldBack() << text("SERVICE_NOT_AVAILABLE_MSG");
        QTest::newRow("served") << success(zone(u"MCT-02"_s)).heldBack() << text("Delivery_Available");
        QTest::newRow("no-connection") << ScriptedAnswer::drop().heldBack()
                                       << NetworkRequestConstants().ServerUnreachableMSG();
    }
    void keyboardPanKeepsTheKeyboardOnTheMap()
    {
        QFETCH(ScriptedAnswer, zoneAnswer);
        QFETCH(QString, answer);
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s), 1);
        m_server.on("GET", kReverse, geocoded(u"Sultan Qaboos Street"_s));
        m_server.on("GET", kGeofence, refused(u"outside"_s), 1);
        m_server.on("GET", kGeofence, zoneAnswer);
        openScreen(order(true));
        QTRY_COMPARE(confirmTitle(), text("SERVICE_NOT_AVAILABLE_MSG"));
        settle();
        MapView *map = m_screen->locationMapView()->userMapView();
        QVERIFY(map->accessibleStatus().startsWith(u"Way 3021. "_s));
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
        map->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), map);
        QSignalSpy moves(qApp, &QApplication::focusChanged);

        QTest::keyClick(map, Qt::Key_Right);
        QCOMPARE(confirmTitle(), text("Locating_Title"));
        QCOMPARE(map->accessibleStatus(), QString());
        // The zone check blocks the screen while it is out.
        QTRY_VERIFY(ActivityIndicator::shared().isShown());
        QCOMPARE(QApplication::focusWidget(), map);
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        QCOMPARE(QApplication::focusWidget(), map);
        // Let every answer go, also to the request sent again after a
        // dropped connection.
        const auto answered = [this] {
            m_server.release();
            return ActivityIndicator::shared().lockCount() == 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 10000);
        QTRY_VERIFY(!map->accessibleStatus().isEmpty());

        QCOMPARE(moves.count(), 0);
        QCOMPARE(QApplication::focusWidget(), map);
        const QString status = map->accessibleStatus();
        QVERIFY2(status.startsWith(u"Sultan Qaboos Street. "_s) && status.contains(answer), qPrintable(status));
        QVERIFY(QAccessible::queryAccessibleInterface(map)->text(QAccessible::Description).startsWith(status));
        QCOMPARE(QAccessible::queryAccessibleInterface(m_screen->placeSearchButton())->text(QAccessible::Name),
                 u"Sultan Qaboos Street"_s);
    }

    // Each press of an arrow pans the map a step, with the keyboard on it,
    // however quickly the next follows. The rest, its address and its zone
    // check, with the wait that turns keys away meanwhile, come once, after
    // the keys have stopped: never between two presses, where the wait
    // would take the next press. With the map's own idle delay, not the
    // quicker one the other tests set; presses held for half their spacing
    // (xdotool's key --delay), or tapped (xdotool key, then a sleep).
    void keyRunPansAStepAPressThenChecksOnce_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("hold");
        QTest::newRow("12-right-0.3s") << int(Qt::Key_Right) << 12 << 300 << 150;
        QTest::newRow("8-down-0.33s-taps") << int(Qt::Key_Down) << 8 << 330 << 5;
    }
    void keyRunPansAStepAPressThenChecksOnce()
    {
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(int, spacing);
        QFETCH(int, hold);
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s), 1);
        m_server.on("GET", kReverse, geocoded(u"Sultan Qaboos Street"_s));
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s)), 1);
        // The wait stays up a while at each check.
        m_server.on("GET", kGeofence, success(zone(u"MCT-03"_s), 150));
        openScreen(order(true));
        QTRY_VERIFY(m_screen->confirmButton()->isEnabled());
        settle();
        MapView *map = m_screen->locationMapView()->userMapView();
        map->setIdleDelay(MapView::defaultIdleDelayMs);
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
        map->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), map);
        const double zoom = map->camera().zoom;
        const QPointF before = WebMercator::project(map->camera().target, zoom);
        const double step = std::max(16.0, std::min(map->width(), map->height()) * MapView::keyPanShare);

        QVERIFY(KeyRuns::play(map, Qt::Key(key), KeyRuns::run(presses, spacing, hold)));
        QTRY_VERIFY(m_server.requests("GET", kGeofence).size() >= 2);
        settle();
        QTRY_VERIFY(m_screen->confirmButton()->isEnabled());

        const QPointF moved = (WebMercator::project(map->camera().target, zoom) - before) / step;
        const QPointF expected = key == Qt::Key_Right ? QPointF(presses, 0) : QPointF(0, presses);
        QVERIFY2(std::abs(moved.x() - expected.x()) < 1e-3 && std::abs(moved.y() - expected.y()) < 1e-3,
                 qPrintable(u"moved %1, %2 steps"_s.arg(moved.x()).arg(moved.y())));
        // The opening point and the rest after the keys: one address and
        // one zone check each.
        QCOMPARE(m_server.requests("GET", kReverse).size(), 2);
        QCOMPARE(m_server.requests("GET", kGeofence).size(), 2);
        QCOMPARE(QApplication::focusWidget(), map);
    }

    // A zone check that failed says so over the button, which checks the
    // point again: from its address, which the geocoder already gave and
    // is not asked for again, and with the keyboard, which the button gives
    // up as it goes off, waiting on the map.
    void failedCheckIsToldAndCheckedAgain()
    {
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s));
        m_server.on("GET", kGeofence, ScriptedAnswer::raw(500, "<h1>Internal Server Error</h1>", "text/html"), 1);
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s)).heldBack());
        openScreen(order(true));
        const QString failed = NetworkRequestConstants().WrongMSG();
        QTRY_COMPARE(confirmTitle(), text("Check_Again_Button"));
        settle();
        QVERIFY(m_screen->confirmButton()->isEnabled());
        QVERIFY(m_screen->checkFailedLabel()->isVisible());
        QCOMPARE(m_screen->checkFailedLabel()->text(), failed);
        MapView *map = m_screen->locationMapView()->userMapView();
        QCOMPARE(map->accessibleStatus(), u"Way 3021. "_s + failed);
        QCOMPARE(m_server.requests("GET", kGeofence).size(), 1);
        const qsizetype addressesAsked = m_server.requests("GET", kReverse).size();

        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
        m_screen->confirmButton()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), m_screen->confirmButton());
        QTest::keyClick(m_screen->confirmButton(), Qt::Key_Space);
        QCOMPARE(QApplication::focusWidget(), map);
        QVERIFY(!m_screen->confirmButton()->isEnabled());
        QCOMPARE(confirmTitle(), text("Locating_Title"));
        QVERIFY(!m_screen->checkFailedLabel()->isVisible());
        QCOMPARE(map->accessibleStatus(), QString());
        QVERIFY(notesOverlay() == nullptr);
        QTRY_COMPARE(m_server.heldBackCount("GET", kGeofence), 1);
        QCOMPARE(m_server.requests("GET", kReverse).size(), addressesAsked);
        QCOMPARE(m_server.release(), 1);
        QTRY_COMPARE(confirmTitle(), text("Confirm_Location"));
        QVERIFY(m_screen->confirmButton()->isEnabled());
        QVERIFY(!m_screen->checkFailedLabel()->isVisible());
        QCOMPARE(map->accessibleStatus(), u"Way 3021. We deliver here."_s);
    }

    // The point's address that could not be asked for: the alert, and the
    // failure over the button, which asks again.
    void failedAddressIsToldAndAskedAgain()
    {
        m_server.on("GET", kReverse, ScriptedAnswer::raw(503, "<h1>Busy</h1>", "text/html"), 1);
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s));
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s)));
        openScreen(order(false));
        QTRY_COMPARE(lastAlertMessage(), text("Failed to get location information"));
        QCOMPARE(confirmTitle(), text("Check_Again_Button"));
        QCOMPARE(m_screen->checkFailedLabel()->text(), NetworkRequestConstants().WrongMSG());
        QVERIFY(m_server.requests("GET", kGeofence).isEmpty());
        for (UIAlertController *alert : UIAlertController::presentedAlerts(SceneTest::window()))
            alert->dismiss(false);
        QTest::mouseClick(m_screen->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(confirmTitle(), text("Confirm_Location"));
        QCOMPARE(m_screen->locationSearchBar()->text(), u"Way 3021"_s);
        QVERIFY(!m_screen->checkFailedLabel()->isVisible());
    }

    void failedGeocodingAlertsAndKeepsButtonOff()
    {
        m_server.on("GET", kReverse, ScriptedAnswer::json(200, nothingHere()));
        openScreen(order(false));
        QTRY_COMPARE(lastAlertMessage(), text("Failed to get location information"));
        QVERIFY(!m_screen->confirmButton()->isEnabled());
        QCOMPARE(confirmTitle(), text("Locating_Title"));
        QCOMPARE(m_screen->locationCoordinate(), std::nullopt);
        QVERIFY(m_server.requests("GET", kGeofence).isEmpty());
    }

    // The whole road: the map rests inside a zone, Confirm turns on, a note
    // opens the time-slot screen with the order and the point.
    void servedPointHandsOverToTimeSlots()
    {
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s));
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s), 50));
        m_server.on("GET", "/timeslot/", refused(u"No slots"_s));
        const Order scheduled = order(true);
        openScreen(scheduled);
        QTRY_VERIFY(m_screen->confirmButton()->isEnabled());
        QCOMPARE(confirmTitle(), text("Confirm_Location"));
        QCOMPARE(m_screen->locationSearchBar()->text(), u"Way 3021"_s);

        QTest::mouseClick(m_screen->confirmButton(), Qt::LeftButton);
        UserInputView *overlay = notesOverlay();
        QVERIFY(overlay);
        QTest::keyClicks(overlay->userInputField(), u"Blue gate, ring twice"_s);
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);

        QTRY_COMPARE(m_nav->viewControllers().size(), 2);
        auto *next = qobject_cast<ScheduleInformationViewController *>(m_nav->topViewController());
        QVERIFY(next);
        const auto destination = next->router()->dataDestination();
        QCOMPARE(destination->scheduledOrder(), std::optional(scheduled));
        const SchedulingLocationDetails expected{u"23.6"_s, u"58.45"_s, u"MCT-02"_s, u"Way 3021"_s,
                                                 u"Blue gate, ring twice"_s};
        QCOMPARE(destination->locationDetails(), std::optional(expected));
        // The time-slot screen asks for the slots of that point.
        QTRY_COMPARE(m_server.requests("GET", "/timeslot/").size(), 1);
        const QMap<QString, QString> query = m_server.requests("GET", "/timeslot/").first().queryItems();
        QCOMPARE(query.value(u"geofence_code"_s), u"MCT-02"_s);
        QCOMPARE(query.value(u"lat"_s), u"23.6"_s);
        QCOMPARE(query.value(u"lng"_s), u"58.45"_s);
    }

    void emptyNoteOpensNothing()
    {
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s));
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s)));
        openScreen(order(true));
        QTRY_VERIFY(m_screen->confirmButton()->isEnabled());
        m_screen->didSelectConfirm(QString());
        QCOMPARE(lastAlertMessage(), text("Enter_Driver_Comments"));
        QCOMPARE(m_nav->viewControllers().size(), 1);
    }

    // A move while the zone request is out: its answer must not turn the
    // button on for a point the marker has left.
    void moveDropsTheCheckInFlight()
    {
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s));
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s)).heldBack(), 1);
        m_server.on("GET", kGeofence, refused(u"outside"_s));
        openScreen(order(true));
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        // The first zone request holds the wait it began, which its answer ends.
        QCOMPARE(ActivityIndicator::shared().lockCount(), 1);
        m_screen->locationMapView()->userMapView()->setCamera(CameraPosition{kPointA, 16.0});
        // The new point is answered first, then the point left.
        QTRY_COMPARE(confirmTitle(), text("SERVICE_NOT_AVAILABLE_MSG"));
        QCOMPARE(m_server.release(), 1);
        settle();  // the first answer has come and been dropped
        QVERIFY(!m_screen->confirmButton()->isEnabled());
        QCOMPARE(confirmTitle(), text("SERVICE_NOT_AVAILABLE_MSG"));
    }

    // A place picked in the search names its point on the address line as
    // picked, not by the road the geocoder finds there, though the point is
    // checked as any other once the map rests on it; the name is handed on
    // with the point. It stays while the map rests there (zoomed about it,
    // checked again); the receiver's own move to another point shows that
    // point's address, as any move does.
    void pickedPlaceNamesItsPoint_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("shown");
        const QString road = u"Sultan Qaboos Street"_s;
        QTest::newRow("rests") << QString() << kOperaHouse;
        QTest::newRow("checked-again") << u"check-again"_s << kOperaHouse;
        QTest::newRow("zoomed-in-by-key") << u"+"_s << kOperaHouse;
        QTest::newRow("panned-by-key") << u"right"_s << road;
        QTest::newRow("dragged") << u"drag"_s << road;
    }
    void pickedPlaceNamesItsPoint()
    {
        QFETCH(QString, then);
        QFETCH(QString, shown);
        answerEveryPointWith(u"Sultan Qaboos Street"_s);
        m_server.on("GET", kGeofence, refused(u"outside"_s), 1); // the opening point
        if (then == u"check-again")
            m_server.on("GET", kGeofence, ScriptedAnswer::raw(500, "<h1>Internal Server Error</h1>", "text/html"), 1);
        m_server.on("GET", kGeofence, success(zone(u"MCT-02"_s)));
        m_server.on("GET", "/timeslot/", refused(u"No slots"_s));
        openScreen(order(false));
        QTRY_COMPARE(confirmTitle(), text("SERVICE_NOT_AVAILABLE_MSG"));
        settle();
        QCOMPARE(m_screen->locationSearchBar()->text(), u"Sultan Qaboos Street"_s);

        pickTheOperaHouse();
        MapView *map = m_screen->locationMapView()->userMapView();
        QCOMPARE(map->camera().target, kOperaPoint);
        // Rested, its address answered and its zone checked.
        if (then == u"check-again") {
            QTRY_COMPARE(confirmTitle(), text("Check_Again_Button"));
            settle();
            QCOMPARE(m_screen->locationSearchBar()->text(), kOperaHouse);
            QTest::mouseClick(m_screen->confirmButton(), Qt::LeftButton);
        }
        QTRY_COMPARE(confirmTitle(), text("Confirm_Location"));
        settle();
        const RecordedRequest asked = m_server.requests("GET", kReverse).constLast();
        QCOMPARE(asked.queryItems().value(u"lat"_s), u"23.6144000"_s);
        QCOMPARE(asked.queryItems().value(u"lon"_s), u"58.4710000"_s);
        QCOMPARE(m_screen->locationSearchBar()->text(), kOperaHouse);
        QCOMPARE(QAccessible::queryAccessibleInterface(m_screen->placeSearchButton())->text(QAccessible::Name),
                 kOperaHouse);
        QVERIFY2(map->accessibleStatus().startsWith(kOperaHouse + u". "_s), qPrintable(map->accessibleStatus()));

        // Each rest is checked: the address of a point asked about before
        // is kept by the geocoder, its zone is asked for again.
        const qsizetype rests = m_server.requests("GET", kGeofence).size();
        const CameraPosition picked = map->camera();
        if (then == u"+" || then == u"right") {
            map->setFocus(Qt::TabFocusReason);
            QTest::keyClick(map, then == u"+" ? Qt::Key_Plus : Qt::Key_Right);
        } else if (then == u"drag") {
            const QPoint start = map->rect().center();
            QTest::mousePress(map, Qt::LeftButton, {}, start);
            QTest::mouseMove(map, start + QPoint(40, 30));
            QTest::mouseMove(map, start + QPoint(80, 60));
            QTest::mouseRelease(map, Qt::LeftButton, {}, start + QPoint(80, 60));
        }
        if (!then.isEmpty() && then != u"check-again") {
            QVERIFY(!m_screen->confirmButton()->isEnabled());
            QTRY_COMPARE(m_server.requests("GET", kGeofence).size(), rests + 1);
            QTRY_VERIFY(m_screen->confirmButton()->isEnabled());
            settle();
            QCOMPARE(map->camera().target == picked.target, shown == kOperaHouse);
            QCOMPARE(map->camera().zoom > picked.zoom, then == u"+");
        }
        QCOMPARE(m_screen->locationSearchBar()->text(), shown);
        QVERIFY(map->accessibleStatus().startsWith(shown + u". "_s));

        // What the line says is what is handed on.
        QTest::mouseClick(m_screen->confirmButton(), Qt::LeftButton);
        UserInputView *overlay = notesOverlay();
        QVERIFY(overlay);
        QTest::keyClicks(overlay->userInputField(), u"Stage door"_s);
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(m_nav->viewControllers().size(), 2);
        auto *next = qobject_cast<ScheduleInformationViewController *>(m_nav->topViewController());
        QVERIFY(next);
        const std::optional<SchedulingLocationDetails> handed = next->router()->dataDestination()->locationDetails();
        QVERIFY(handed);
        QCOMPARE(handed->addressLine, std::optional(shown));
        QTRY_COMPARE(m_server.requests("GET", "/timeslot/").size(), 1);
    }

    void searchedPlaceZoom_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("expected");
        QTest::newRow("12") << 12.0 << 15.0;
        QTest::newRow("15") << 15.0 << 15.0;
        QTest::newRow("17") << 17.0 << 17.0;
    }
    void searchedPlaceZoom()
    {
        QFETCH(double, current);
        QFETCH(double, expected);
        answerEveryPointWith(u"Way 3021"_s, u"ae"_s);
        openScreen(order(false));
        MapView *map = m_screen->locationMapView()->userMapView();
        map->setCamera(CameraPosition{kPointA, current});
        Place place;
        place.placeID = u"N1"_s;
        place.coordinate = kPointB;
        m_screen->didSelectPlace(place);
        QCOMPARE(map->camera().target, kPointB);
        QCOMPARE(map->camera().zoom, expected);
        QTRY_COMPARE(confirmTitle(), text("SERVICE_NOT_AVAILABLE_MSG"));
    }
};

QTEST_MAIN(tst_ScheduleLocationSelection)
#include "tst_ScheduleLocationSelection.moc"
