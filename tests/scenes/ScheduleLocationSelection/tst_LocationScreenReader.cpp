// The delivery location screen as a screen reader hears it, through Qt's
// accessibility bridge: the arrow keys pan the map with no move of the
// focus, and once the map rests and its point is checked, one announcement
// says the address and whether the point is served. Qt passes these on only
// while its bridge is up: run through tests/support/with-screen-reader-session.

#include "LocationTestSupport.h"
#include "support/HeardEvents.h"
#include "support/SceneTestEnvironment.h"

#include "core/Order.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/MVButton.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/map/MapTileSource.h"
#include "platform/kits/map/MapView.h"
#include "platform/ui/Accessibility.h"
#include "scenes/ScheduleLocationSelection/LocationMapView.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace LocationTest;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ScriptedAnswer)

class tst_LocationScreenReader : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QPointer<ScheduleLocationSelectionViewController> m_screen;

    static void settle() { QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, 10000); }

    void openScreen()
    {
        const auto next = ScheduleLocationSelection::newScreen();
        next.dataDestination->setScheduledOrder(order(true));
        m_screen = static_cast<ScheduleLocationSelectionViewController *>(next.viewController);
        m_screen->locationMapView()->userMapView()->setIdleDelay(0);
        auto *nav = new AppNavigationController(m_screen);
        SceneTest::window()->setRootViewController(nav);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        QVERIFY(SceneTest::startApi(m_server, m_documents));
        installServices(m_server);
        // The map's tiles from a server that has none: one that answered
        // nothing would have the map's line of it heard besides.
        MapTileSource::setDefaultUrlTemplateForTesting(m_server.baseUrl() + u"tiles/{z}/{x}/{y}.png"_s);
    }

    void init()
    {
        m_server.reset();
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &) { return ScriptedAnswer::empty(404); });
        SceneTest::resetState();
        locationSource()->status = LocationProvider::AuthorizationStatus::Denied;
        setServedCountries(QList<Served>{{QStringLiteral("OM"), true}});
    }

    void cleanup()
    {
        settle();
        SceneTest::resetState();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // Each rest after a step is one announcement of the address and the
    // answer; the focus stays on the map throughout, so nothing else is read
    // out: not the map again, not the layer that blocks the screen during the
    // check.
    void panIsHeardAsOneAnnouncementPerRest_data()
    {
        QTest::addColumn<ScriptedAnswer>("zoneAnswer");
        QTest::addColumn<QString>("said");
        QTest::newRow("not-served") << refused(u"outside"_s).after(200)
                                    << u"Sultan Qaboos Street. Sorry, we do not deliver to this place yet."_s;
        QTest::newRow("served") << success(zone(u"MCT-02"_s), 200) << u"Sultan Qaboos Street. We deliver here."_s;
    }
    void panIsHeardAsOneAnnouncementPerRest()
    {
        QFETCH(ScriptedAnswer, zoneAnswer);
        QFETCH(QString, said);
        m_server.on("GET", kReverse, geocoded(u"Way 3021"_s), 1);
        m_server.on("GET", kReverse, geocoded(u"Sultan Qaboos Street"_s));
        m_server.on("GET", kGeofence, refused(u"outside"_s), 1);
        m_server.on("GET", kGeofence, zoneAnswer);
        openScreen();
        MapView *map = m_screen->locationMapView()->userMapView();
        QTRY_VERIFY_WITH_TIMEOUT(!map->accessibleStatus().isEmpty(), 10000);
        settle();
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
        map->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), map);

        HeardEvents heard;
        QTest::keyClick(map, Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(heard.announcements().size(), 1, 10000);
        settle();
        QCOMPARE(heard.announcements(), QStringList{said});
        QVERIFY(heard.of(QAccessible::Focus).isEmpty());
        QCOMPARE(QApplication::focusWidget(), map);

        // The next step and rest: heard again, also in the same words.
        QTest::keyClick(map, Qt::Key_Right);
        QTRY_COMPARE_WITH_TIMEOUT(heard.announcements().size(), 2, 10000);
        settle();
        QCOMPARE(heard.announcements(), (QStringList{said, said}));
        QVERIFY(heard.of(QAccessible::Focus).isEmpty());
        QCOMPARE(QApplication::focusWidget(), map);
    }
};

QTEST_MAIN(tst_LocationScreenReader)
#include "tst_LocationScreenReader.moc"
