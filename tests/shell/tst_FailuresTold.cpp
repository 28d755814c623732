// Every screen that asks a server tells a failure as a failure, in the app's
// words for what went wrong (the server, the network, the time it took):
// shown, and heard as a screen reader hears that screen (an alert, words in
// place of the content, the map's status), never as a verdict the server did
// not give ("we do not deliver here", "nothing found") nor in Qt's words.
// One table: each screen's request against each way a request fails. The
// API's screens time out after their 30 s; the map's services are given 2 s.
// Qt passes what is heard on only while its bridge is up: run through
// tests/support/with-screen-reader-session.

#include "RequestFailures.h"
#include "ShellTestSupport.h"

#include "core/Order.h"
#include "kit/AppNavigationController.h"
#include "kit/GooglePlaceSearchDelegate.h"
#include "kit/MVButton.h"
#include "kit/ViewController.h"
#include "network/NetworkRequestConstants.h"
#include "platform/foundation/Bundle.h"
#include "platform/geo/NominatimPlaceLookup.h"
#include "platform/geo/NominatimReverseGeocoder.h"
#include "platform/geo/PhotonPlaceAutocomplete.h"
#include "platform/geo/PlaceLookup.h"
#include "platform/kits/map/MapTileSource.h"
#include "platform/kits/map/MapView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UITextField.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchHandOver.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchViewController.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/ScheduleLocationSelection/LocationMapView.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionHandOver.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "support/HeardEvents.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// The screens, each by the request it makes.
enum class Screen {
    SignIn,       // POST login/: an alert
    Inbox,        // GET orders/inprogress/: words in place of the list
    ZoneCheck,    // GET geofence/ for the point under the map's marker: words over the button, the map's status
    Address,      // the geocoder's address of that point: an alert, words over the button
    PlaceSearch,  // the place suggestions for typed words: words in place of the rows
};

using RequestFailures::Failure;
using RequestFailures::Words;
using RequestFailures::kLongestMs;
using RequestFailures::wordsFor;

// Looks the key up through localized, so each expected sentence is the app's own text for that key
// and not wording fixed in the test.
QString text(const char *key)
{
    return localized(QString::fromLatin1(key));
}

// What none of them may say: a verdict, or a transport's words of its own.
QStringList neverTold()
{
    // Each entry is matched as a substring, so a short one such as "closed" or "refused" fails any
    // sentence that merely contains it. The list mixes verdicts in the app's words with fragments
    // of a transport's wording.
    return {text("SERVICE_NOT_AVAILABLE_MSG"), text("No_Places_Found"), u"No orders found"_s,
            u"Information you seek"_s, u"redirect"_s, u"Protocol"_s, u"refused"_s, u"closed"_s,
            u"The request timed out."_s, u"The network connection was lost."_s, u"unsupported URL"_s,
            u"Unknown error"_s, u"status code"_s};
}

// A delegate that ignores every callback, so the place search can be opened with nothing reacting
// to a pick or a failure. It is a member, so the address handed to GooglePlaceSearch::newScreen
// stays valid for the whole run.
class NoPick final : public GooglePlaceSearchDelegate
{
public:
    void didSelectPlace(const Place &) override {}
    void didFailToFetchPlace() override {}
    void didErrorInPlaceSearch() override {}
};

// A reverse-geocoder answer at lat 23.5880, lon 58.3829, the order's point in open. ZoneCheck rows
// serve it so that only the geofence request fails. Its road, "Way 3021", starts the map's status
// that the row expects.
QJsonObject reverseAnswer()
{
    return QJsonObject{{u"lat"_s, u"23.5880"_s},
                       {u"lon"_s, u"58.3829"_s},
                       {u"display_name"_s, u"Way 3021, Al Khuwair, Muscat, Oman"_s},
                       {u"address"_s, QJsonObject{{u"road"_s, u"Way 3021"_s},
                                                  {u"suburb"_s, u"Al Khuwair"_s},
                                                  {u"city"_s, u"Muscat"_s},
                                                  {u"country"_s, u"Oman"_s},
                                                  {u"country_code"_s, u"om"_s}}}};
}

} // namespace

// Lets Screen be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Screen)

class tst_FailuresTold : public QObject
{
    Q_OBJECT

public:
    // Three rows wait out the API's 30 s.
    static void initMain() { RequestFailures::allowForTheApisTimeOut(); }

private:
    // Started by SceneTest::startApi rather than listen, then reset and made to listen again
    // before every row.
    LoopbackHttpServer m_api;
    LoopbackHttpServer m_geo;  // the map's services, apart from the API's
    // Every tile request is answered 404 by the handler set in initTestCase.
    LoopbackHttpServer m_tiles;  // has none
    // Handed to startApi; QTemporaryDir removes the directory when the test object is destroyed.
    QTemporaryDir m_documents;
    NoPick m_noPick;

    // The server the screen's request goes to, and that request.
    LoopbackHttpServer &serverOf(Screen screen)
    {
        // Address and PlaceSearch go to m_geo, because initTestCase points the geocoder and the
        // autocomplete under its "geo/" path. The other screens go to the API.
        return screen == Screen::Address || screen == Screen::PlaceSearch ? m_geo : m_api;
    }
    // SignIn is the only POST. That decides which rows get post-answered-307 and whether the
    // closing check on resent requests runs.
    static QByteArray methodOf(Screen screen) { return screen == Screen::SignIn ? "POST" : "GET"; }
    // The path each screen's request takes on its server, used both to script the failure and to
    // count the requests made.
    static QByteArray pathOf(Screen screen)
    {
        switch (screen) {
        case Screen::SignIn:
            return "/login/";
        case Screen::Inbox:
            return "/orders/inprogress/";
        case Screen::ZoneCheck:
            return "/geofence/";
        case Screen::Address:
            return "/geo/reverse";
        case Screen::PlaceSearch:
            break;
        }
        // PlaceSearch breaks out of the switch to this return. The function therefore returns a
        // path even for a value outside the enum.
        return "/geo/api";
    }

    // Called before open, so the very first request the screen makes meets the scripted failure.
    void fail(Screen screen, Failure failure)
    {
        RequestFailures::script(serverOf(screen), methodOf(screen), pathOf(screen), failure);
    }

    // Builds the screen afresh as the window's root. SignIn and PlaceSearch also act to send their
    // request. Inbox and the location screen are only shown, and the row then waits on what they
    // tell.
    void open(Screen screen)
    {
        UIWindow *window = SceneTest::window();
        switch (screen) {
        case Screen::SignIn: {
            SignInViewController *signIn = ViewController::signInViewController();
            window->setRootViewController(new AppNavigationController(signIn));
            signIn->findChild<UITextField *>(u"emailIdTextField"_s)->setText(u"receiver@example.com"_s);
            signIn->findChild<UITextField *>(u"passwordTextField"_s)->setText(u"Parcel#2024"_s);
            // This click is what sends POST login/.
            QTest::mouseClick(signIn->findChild<QAbstractButton *>(u"signInButton"_s), Qt::LeftButton);
            break;
        }
        case Screen::Inbox:
            window->setRootViewController(new AppNavigationController(ViewController::inboxListViewController()));
            break;
        case Screen::ZoneCheck:
        case Screen::Address: {
            // The order's point, 23.588 and 58.3829, is the same point as reverseAnswer's lat and
            // lon.
            const auto next = ScheduleLocationSelection::newScreen();
            Order order;
            order.tracking_number = u"ZV1"_s;
            order.delivery_isscheduled = true;
            order.delivery_lat = u"23.588"_s;
            order.delivery_lng = u"58.3829"_s;
            next.dataDestination->setScheduledOrder(order);
            auto *screen = static_cast<ScheduleLocationSelectionViewController *>(next.viewController);
            screen->locationMapView()->userMapView()->setIdleDelay(0);
            window->setRootViewController(new AppNavigationController(screen));
            break;
        }
        case Screen::PlaceSearch: {
            auto *below = new UIViewController;
            window->setRootViewController(new AppNavigationController(below));
            UIViewController *search = GooglePlaceSearch::newScreen(&m_noPick);
            auto *navigation = new AppNavigationController(search);
            navigation->configureForModule(NavigationModule::googlePlaceSearch);
            below->present(navigation, false);
            // Typing the words is what asks the geo server for suggestions.
            QTest::keyClicks(search->findChild<UITextField *>(u"searchTextField"_s), u"opera"_s);
            break;
        }
        }
    }

private slots:
    void initTestCase()
    {
        // Without the bridge no announcement ever arrives, and every row would fail while waiting.
        // The message says how to run the test.
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        QVERIFY(m_geo.listen());
        QVERIFY(m_tiles.listen());
        // The tile server has no tiles. Every path under /tiles/ is an empty 404 for the whole
        // run, since init never resets m_tiles.
        m_tiles.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &) { return ScriptedAnswer::empty(404); });
        MapTileSource::setDefaultUrlTemplateForTesting(m_tiles.baseUrl() + u"tiles/{z}/{x}/{y}.png"_s);
        QVERIFY(SceneTest::startApi(m_api, m_documents));
        const QUrl geo(m_geo.baseUrl() + u"geo/"_s);
        LocationManager::setProviderFactory([] { return new ShellTest::FakeLocationProvider; });
        // Each geo service is built against m_geo's "geo/" path with 2.0 as its time limit, the 2
        // s the map's services are given. The provider factory is set before the final
        // LocationManager::shared() call.
        ReverseGeocoder::setFactory([geo] { return std::make_unique<NominatimReverseGeocoder>(geo, 2.0); });
        PlaceAutocomplete::setFactory(
            [geo] { return std::make_unique<PhotonPlaceAutocomplete>(geo, u"en"_s, PhotonPlaceAutocomplete::defaultLimit, 2.0); });
        PlaceLookup::setFactory([geo] { return std::make_unique<NominatimPlaceLookup>(geo, 2.0); });
        (void)LocationManager::shared();
    }

    void init()
    {
        // Only the API's server and the geo server are reset before each row. The tile server
        // keeps its 404 handler from initTestCase.
        for (LoopbackHttpServer *server : {&m_api, &m_geo}) {
            server->reset();
            QVERIFY(server->listenAgain());
        }
        SceneTest::resetState();
        // A single serviceable country, Oman, the country of reverseAnswer's address.
        ServiceCountryList::Response served;
        ServiceCountry oman;
        oman.code = u"OM"_s;
        oman.is_serviceable = true;
        served.results = QList<ServiceCountry>{oman};
        MVDataHandler::shared().setAppServiceCountry(served);
        // Waits until the window is active, so the clicks and key clicks in open reach it.
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
    }

    void cleanup() { RequestFailures::cleanUp({&m_api, &m_geo}); }

    // Five screens times eight failures, less post-answered-307 for the four GET screens, gives 36
    // rows. Each is named screen-failure, for example "sign-in-post-answered-307".
    void failureIsToldInTheAppsWords_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<Words>("words");

        const QList<std::pair<const char *, Screen>> screens = {
            {"sign-in", Screen::SignIn},         {"inbox", Screen::Inbox},
            {"zone-check", Screen::ZoneCheck},   {"address", Screen::Address},
            {"place-search", Screen::PlaceSearch},
        };
        // The words each failure must be told in. A bad status, a body that is not JSON and every
        // redirect case are the server's fault; refused and dropped are the network's; a timeout
        // is told as a timeout.
        const QList<std::tuple<const char *, Failure, Words>> failures = {
            {"500", Failure::Status500, Words::Server},
            {"not-json", Failure::NotJson, Words::Server},
            {"refused", Failure::Refused, Words::Network},
            {"dropped", Failure::Dropped, Words::Network},
            {"timed-out", Failure::TimedOut, Words::TimedOut},
            {"redirect-loop", Failure::RedirectLoop, Words::Server},
            {"redirect-to-another-scheme", Failure::RedirectElsewhere, Words::Server},
            {"post-answered-307", Failure::PostRedirected, Words::Server},
        };
        for (const auto &[screenName, screen] : screens) {
            for (const auto &[failureName, failure, words] : failures) {
                // A 307 answer to a POST only makes sense for the POST screen, which is SignIn
                // alone.
                if (failure == Failure::PostRedirected && methodOf(screen) != "POST")
                    continue;
                QTest::addRow("%s-%s", screenName, failureName) << screen << failure << words;
            }
        }
    }

    void failureIsToldInTheAppsWords()
    {
        QFETCH(Screen, screen);
        QFETCH(Failure, failure);
        QFETCH(Words, words);
        // Every screen's check compares for equality with this one sentence.
        const QString told = wordsFor(words);
        // The reverse lookup succeeds, so the geofence request on the API is the only request that
        // fails.
        if (screen == Screen::ZoneCheck) {
            // The point's address and country come; the zone check fails.
            m_geo.on("GET", "/geo/reverse", ScriptedAnswer::json(200, reverseAnswer()));
        }
        fail(screen, failure);

        // Made before the screen opens, so it can gather what is heard from the start.
        HeardEvents heard;
        open(screen);

        QStringList said;  // what is shown and heard of the failure
        switch (screen) {
        case Screen::SignIn: {
            // kLongestMs lets the timed-out rows wait out the API's 30 s.
            QTRY_VERIFY_WITH_TIMEOUT(!SceneTest::alerts().isEmpty(), kLongestMs);
            // The newest alert is the one for this row.
            UIAlertController *alert = SceneTest::alerts().constLast();
            QCOMPARE(alert->message(), told);
            // Read as an alert described by its message.
            QCOMPARE(QAccessible::queryAccessibleInterface(alert)->text(QAccessible::Description), told);
            said << alert->alertTitle() << alert->message();
            break;
        }
        case Screen::Inbox: {
            auto *inbox = SceneTest::window()->findChild<MVInboxListViewController *>();
            QVERIFY(inbox);
            QTRY_VERIFY_WITH_TIMEOUT(inbox->errorView()->isVisible(), kLongestMs);
            QCOMPARE(inbox->errorMessageLabel()->text(), told);
            // The announcement is waited for within QTRY_VERIFY's default time, after the error
            // view is already shown.
            QTRY_VERIFY(!heard.announcements().isEmpty());
            QCOMPARE(heard.announcements().constLast(), told);
            said << inbox->errorMessageLabel()->text();
            break;
        }
        case Screen::ZoneCheck:
        case Screen::Address: {
            auto *location = SceneTest::window()->findChild<ScheduleLocationSelectionViewController *>();
            QVERIFY(location);
            QTRY_VERIFY_WITH_TIMEOUT(location->checkFailedLabel()->isVisible(), kLongestMs);
            QCOMPARE(location->checkFailedLabel()->text(), told);
            // The button stays enabled and is retitled, so the user can ask again after the
            // failure.
            QVERIFY(location->confirmButton()->isEnabled());
            QCOMPARE(location->confirmButton()->title(), text("Check_Again_Button"));
            said << location->checkFailedLabel()->text() << location->confirmButton()->title();
            if (screen == Screen::ZoneCheck) {
                // For example, "Way 3021. " followed by the server's words: the road from
                // reverseAnswer, then the failure.
                const QString status = u"Way 3021. "_s + told;
                QCOMPARE(location->locationMapView()->userMapView()->accessibleStatus(), status);
                QTRY_VERIFY(!heard.announcements().isEmpty());
                QCOMPARE(heard.announcements().constLast(), status);
            } else {
                // The geocoder's own alert, in the app's words.
                QTRY_VERIFY(!SceneTest::alerts().isEmpty());
                // The geocoder's alert is the same fixed sentence whatever the failure, unlike
                // told.
                QCOMPARE(SceneTest::lastAlertMessage(), text("Failed to get location information"));
                said << SceneTest::lastAlertMessage();
            }
            break;
        }
        case Screen::PlaceSearch: {
            auto *search = SceneTest::window()->findChild<GooglePlaceSearchViewController *>();
            QVERIFY(search);
            QTRY_VERIFY_WITH_TIMEOUT(search->messageView()->isVisible(), kLongestMs);
            QCOMPARE(search->messageLabel()->text(), told);
            QVERIFY(search->searchResults().isEmpty());
            QTRY_VERIFY(!heard.announcements().isEmpty());
            QCOMPARE(heard.announcements().constLast(), told);
            said << search->messageLabel()->text();
            break;
        }
        }
        // Announcements join what is shown, so every sentence shown or heard is screened against
        // neverTold.
        said << heard.announcements();
        // Each sentence is checked against each forbidden fragment. The message names the whole
        // sentence that broke the rule.
        for (const QString &sentence : std::as_const(said)) {
            for (const QString &never : neverTold())
                QVERIFY2(!sentence.contains(never), qPrintable(u"told \"%1\""_s.arg(sentence)));
        }
        // For SignIn, at most one POST login/ is recorded, even when the server answers 307 or
        // loops the redirect.
        if (methodOf(screen) == "POST")
            QVERIFY(serverOf(screen).requests(methodOf(screen), pathOf(screen)).size() <= 1);  // never sent again
    }
};

// QTEST_MAIN calls initMain before the application is built, so the allowance for the API's
// timeout is in place before any row runs.
QTEST_MAIN(tst_FailuresTold)
#include "tst_FailuresTold.moc"
