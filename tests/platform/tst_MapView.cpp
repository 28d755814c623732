#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "platform/kits/map/MapView.h"
#include "platform/kits/map/MapViewDelegate.h"
#include "platform/kits/map/WebMercator.h"
#include "support/KeyRuns.h"
#include "support/LoopbackHttpServer.h"
#include "support/TextFitInspector.h"
#include "support/TileImages.h"
#include "support/TimerBounds.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

const QColor neutral(0xE8, 0xE6, 0xE1);
const QString keyHelp = u"Arrow keys move the map; plus and minus zoom in and out."_qs;
const QString awayLine = u"The map cannot be loaded right now."_qs;

// What the map reported, in order: "will-move gesture", "will-move code",
// "changed", "idle", "my-location".
class RecordingDelegate : public MapViewDelegate
{
public:
    QStringList events;
    QList<CameraPosition> idles;
    bool handleMyLocation = false;

    void mapViewWillMove(MapView *, bool gesture) override
    {
        events << (gesture ? u"will-move gesture"_qs : u"will-move code"_qs);
    }
    void mapViewDidChangeCameraPosition(MapView *, const CameraPosition &) override { events << u"changed"_qs; }
    void mapViewIdleAtCameraPosition(MapView *, const CameraPosition &position) override
    {
        events << u"idle"_qs;
        idles << position;
    }
    bool didTapMyLocationButtonForMapView(MapView *) override
    {
        events << u"my-location"_qs;
        return handleMyLocation;
    }

    [[nodiscard]] int count(const QString &event) const { return int(events.count(event)); }
    // The events with runs of "changed" folded into one.
    [[nodiscard]] QStringList folded() const
    {
        QStringList out;
        for (const QString &event : events) {
            if (event != u"changed" || out.isEmpty() || out.last() != u"changed")
                out << event;
        }
        return out;
    }
};

bool near(double a, double b, double tolerance = 1e-7)
{
    return std::abs(a - b) <= tolerance;
}

// The screen around the map, as the delivery location screen is: each rest
// has its point checked, and until the answer comes a wait over the window
// turns every key away.
class CheckingDelegate : public RecordingDelegate
{
public:
    explicit CheckingDelegate(int checkMs) : m_checkMs(checkMs) {}

    void mapViewIdleAtCameraPosition(MapView *view, const CameraPosition &position) override
    {
        RecordingDelegate::mapViewIdleAtCameraPosition(view, position);
        qApp->installEventFilter(&m_wait);
        QTimer::singleShot(m_checkMs, &m_wait, [this] { qApp->removeEventFilter(&m_wait); });
    }

private:
    class Wait : public QObject
    {
    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
                   || event->type() == QEvent::ShortcutOverride;
        }
    };
    const int m_checkMs;
    Wait m_wait;
};

} // namespace

class tst_MapView : public QObject
{
    Q_OBJECT
private:
    static constexpr int idleMs = 60;

    LoopbackHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MapTileCache> m_cache;
    std::unique_ptr<MapView> m_view;
    RecordingDelegate m_delegate;

    // With no idle delay given, the view keeps its own.
    MapView &makeView(QSize size = QSize(375, 667), const QString &base = {},
                      const CameraPosition &camera = CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0},
                      std::optional<int> idleDelay = idleMs)
    {
        const QString address = (base.isEmpty() ? m_server.baseUrl() : base) + u"tiles/{z}/{x}/{y}.png"_qs;
        m_view = std::make_unique<MapView>(MapTileSource(address, u"© Test tiles"_qs, 0, 18), m_cache.get());
        if (idleDelay)
            m_view->setIdleDelay(*idleDelay);
        m_view->resize(size);
        m_view->setCamera(camera);
        m_view->show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(m_view.get());
        return *m_view;
    }

    // Sets the camera and lets the move settle, then forgets what was reported.
    void settle(const CameraPosition &camera)
    {
        QSignalSpy idle(m_view.get(), &MapView::cameraIdle);
        m_view->setCamera(camera);
        QVERIFY(idle.wait(10000));
        m_delegate = RecordingDelegate();
    }

    static void serveTiles(LoopbackHttpServer &server)
    {
        server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &request) {
            const std::optional<TilePath> tile = tilePathOf(request.path);
            return tile ? ScriptedAnswer::raw(200, tilePng(tile->z, tile->x, tile->y), "image/png")
                        : ScriptedAnswer::raw(404, "no tile");
        });
    }
    void serveTiles() { serveTiles(m_server); }

    // An address on 127.0.0.1 where nothing listens: every connection is
    // refused.
    static QString refusingBase()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return QString();
        const QString base = u"http://127.0.0.1:%1/"_qs.arg(probe.serverPort());
        probe.close();
        return base;
    }

    static QLabel *awayLabel(const MapView &view) { return view.findChild<QLabel *>(u"serverAwayLabel"_qs); }
    static QString description(MapView &view)
    {
        return QAccessible::queryAccessibleInterface(&view)->text(QAccessible::Description);
    }

    QColor pixelAt(const QPoint &point) const { return m_view->grab().toImage().pixelColor(point); }

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init()
    {
        m_server.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_cache = std::make_unique<MapTileCache>(m_dir->path() + u"/tiles"_qs);
        m_delegate = RecordingDelegate();
    }
    void cleanup()
    {
        m_view.reset();
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    void cameraIsSetAtOnceWithinItsLimits_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("expectedLatitude");
        QTest::addColumn<double>("expectedLongitude");
        QTest::addColumn<double>("expectedZoom");

        QTest::newRow("muscat") << 23.5832831 << 58.2835757 << 14.0 << 23.5832831 << 58.2835757 << 14.0;
        QTest::newRow("fractional-zoom") << 23.6 << 58.4 << 14.99 << 23.6 << 58.4 << 14.99;
        QTest::newRow("zoom-above-range") << 23.6 << 58.4 << 25.0 << 23.6 << 58.4 << 20.0;
        QTest::newRow("zoom-below-range") << 23.6 << 58.4 << -3.0 << 23.6 << 58.4 << 2.0;
        QTest::newRow("north-pole") << 90.0 << 10.0 << 5.0 << WebMercator::maximumLatitude << 10.0 << 5.0;
        QTest::newRow("south-pole") << -90.0 << 10.0 << 5.0 << -WebMercator::maximumLatitude << 10.0 << 5.0;
        QTest::newRow("date-line") << 0.0 << 180.0 << 5.0 << 0.0 << -180.0 << 5.0;
    }
    void cameraIsSetAtOnceWithinItsLimits()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, zoom);
        QFETCH(double, expectedLatitude);
        QFETCH(double, expectedLongitude);
        QFETCH(double, expectedZoom);
        serveTiles();
        MapView &view = makeView();
        view.setCamera(CameraPosition{QGeoCoordinate(latitude, longitude), zoom});
        // No animation: the camera is there when the call returns.
        QVERIFY(near(view.camera().target.latitude(), expectedLatitude));
        QVERIFY(near(view.camera().target.longitude(), expectedLongitude));
        QCOMPARE(view.camera().zoom, expectedZoom);
    }

    void invalidCameraIsIgnored()
    {
        serveTiles();
        MapView &view = makeView();
        view.setDelegate(&m_delegate);
        const CameraPosition before = view.camera();
        QTest::ignoreMessage(QtWarningMsg, "camera move to an invalid position ignored");
        view.setCamera(CameraPosition{QGeoCoordinate(), 10.0});
        QTest::ignoreMessage(QtWarningMsg, "camera move to an invalid position ignored");
        view.setCamera(CameraPosition{QGeoCoordinate(1.0, 2.0), std::nan("")});
        QCOMPARE(view.camera(), before);
        QVERIFY(m_delegate.events.isEmpty());
    }

    // The map is a stop of its own on the way round: a screen reader says
    // what it is and how the keys move it.
    void aScreenReaderHearsWhatTheMapIsAndHowItMoves()
    {
        serveTiles();
        MapView &view = makeView();
        QAccessibleInterface *map = QAccessible::queryAccessibleInterface(&view);
        QCOMPARE(map->role(), QAccessible::Canvas);
        QCOMPARE(map->text(QAccessible::Name), u"Map"_qs);
        const QString description = map->text(QAccessible::Description);
        QVERIFY2(description.contains(u"Arrow keys"_qs) && description.contains(u"zoom"_qs), qPrintable(description));
        QVERIFY(map->state().focusable);

        // What the screen says of the place it shows comes first; then the keys.
        view.setAccessibleStatus(u"Al Matar Street. Sorry, we do not deliver to this place yet."_qs);
        QCOMPARE(map->text(QAccessible::Description),
                 u"Al Matar Street. Sorry, we do not deliver to this place yet. "_qs + description);
        view.setAccessibleStatus(QString());
        QCOMPARE(map->text(QAccessible::Description), description);
    }

    void zoomRangeCanBeNarrowed()
    {
        serveTiles();
        MapView &view = makeView();
        view.setCamera(CameraPosition{QGeoCoordinate(23.6, 58.4), 17.5});
        view.setMinMaxZoom(5.0, 15.0);
        QCOMPARE(view.camera().zoom, 15.0);
        view.setCamera(CameraPosition{QGeoCoordinate(23.6, 58.4), 3.0});
        QCOMPARE(view.camera().zoom, 5.0);
        QVERIFY(!view.findChild<QToolButton *>(u"zoomOutButton"_qs)->isEnabled());
        QVERIFY(view.findChild<QToolButton *>(u"zoomInButton"_qs)->isEnabled());
    }

    void codeMoveReportsWillMoveChangedThenOneIdle()
    {
        serveTiles();
        MapView &view = makeView();
        view.setDelegate(&m_delegate);
        QSignalSpy idle(&view, &MapView::cameraIdle);
        const CameraPosition there{QGeoCoordinate(23.5832831, 58.2835757), 14.0};
        view.setCamera(there);
        QCOMPARE(m_delegate.events, (QStringList{u"will-move code"_qs, u"changed"_qs}));
        QVERIFY(idle.wait(10000));
        QTest::qWait(idleMs * 3);
        QCOMPARE(m_delegate.events, (QStringList{u"will-move code"_qs, u"changed"_qs, u"idle"_qs}));
        QCOMPARE(m_delegate.idles.first(), view.camera());
        QCOMPARE(idle.size(), 1);

        // The same position again is still a move, with its own idle.
        view.setCamera(there);
        QTRY_COMPARE(m_delegate.count(u"idle"_qs), 2);
        QCOMPARE(m_delegate.count(u"will-move code"_qs), 2);
    }

    // The idle report comes once the camera has rested for the delay: not
    // sooner (less the 5 % a coarse timer may end early), and not much
    // later. After a key the keys must have stopped first: none for the
    // platform's keyboard input interval, which the delay then follows.
    // Told by order against precise timers set for 0.9 times the rest
    // before the move and for 1.5 times after it: however busy the machine,
    // timers that are all due fire in the order of their ends.
    void idleComesAfterTheDelayAndNotMuchLater_data()
    {
        QTest::addColumn<std::optional<int>>("setDelay");
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("byKey");

        // What the location screen waits for before it asks for an address.
        QTest::newRow("own-delay-code-move") << std::optional<int>() << 300 << false;
        QTest::newRow("own-delay-key-pan") << std::optional<int>() << 300 << true;
        QTest::newRow("set-delay-code-move") << std::optional<int>(idleMs) << idleMs << false;
        QTest::newRow("set-delay-key-pan") << std::optional<int>(idleMs) << idleMs << true;
    }
    void idleComesAfterTheDelayAndNotMuchLater()
    {
        QFETCH(std::optional<int>, setDelay);
        QFETCH(int, delay);
        QFETCH(bool, byKey);
        const int rest = byKey ? QGuiApplication::styleHints()->keyboardInputInterval() + delay : delay;
        serveTiles();
        MapView &view = makeView(QSize(375, 667), {}, CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0}, setDelay);
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});

        QStringList order;
        QTimer early;
        QTimer late;
        for (QTimer *timer : {&early, &late}) {
            timer->setTimerType(Qt::PreciseTimer);
            timer->setSingleShot(true);
        }
        connect(&early, &QTimer::timeout, this, [&order] { order << u"early"_qs; });
        connect(&late, &QTimer::timeout, this, [&order] { order << u"late"_qs; });
        connect(&view, &MapView::cameraIdle, this, [&order] { order << u"idle"_qs; });
        early.start(rest * 9 / 10);
        if (byKey)
            QTest::keyClick(&view, Qt::Key_Left);
        else
            view.setCamera(CameraPosition{QGeoCoordinate(23.5832831, 58.2835757), 14.0});
        late.start(rest * 3 / 2);
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 10000);
        QCOMPARE(order, (QStringList{u"early"_qs, u"idle"_qs, u"late"_qs}));
    }

    void quickMovesShareOneIdle()
    {
        serveTiles();
        MapView &view = makeView();
        view.setDelegate(&m_delegate);
        view.setCamera(CameraPosition{QGeoCoordinate(23.5, 58.2), 12.0});
        view.setCamera(CameraPosition{QGeoCoordinate(23.6, 58.3), 13.0});
        view.setCamera(CameraPosition{QGeoCoordinate(23.7, 58.4), 14.0});
        QTRY_COMPARE(m_delegate.count(u"idle"_qs), 1);
        QTest::qWait(idleMs * 3);
        QCOMPARE(m_delegate.count(u"idle"_qs), 1);
        QCOMPARE(m_delegate.count(u"will-move code"_qs), 3);
        QCOMPARE(m_delegate.idles.first().zoom, 14.0);
    }

    void moveFromInsideTheWillMoveReportStands()
    {
        serveTiles();
        MapView &view = makeView();
        const CameraPosition first{QGeoCoordinate(10.0, 10.0), 10.0};
        const CameraPosition second{QGeoCoordinate(20.0, 20.0), 12.0};
        bool redirected = false;
        connect(&view, &MapView::cameraWillMove, this, [&] {
            if (!redirected) {
                redirected = true;
                view.setCamera(second);
            }
        });
        view.setCamera(first);
        QCOMPARE(view.camera(), second);
    }

    void dragPansByThePointerTravel_data()
    {
        QTest::addColumn<QPoint>("travel");
        QTest::addColumn<double>("zoom");

        QTest::newRow("east-z14") << QPoint(-120, 0) << 14.0;
        QTest::newRow("south-west-z15.5") << QPoint(90, -140) << 15.5;
        QTest::newRow("north-z3") << QPoint(0, 200) << 3.0;
    }
    void dragPansByThePointerTravel()
    {
        QFETCH(QPoint, travel);
        QFETCH(double, zoom);
        serveTiles();
        MapView &view = makeView();
        settle(CameraPosition{QGeoCoordinate(23.5832831, 58.2835757), zoom});
        view.setDelegate(&m_delegate);
        const QPointF before = WebMercator::project(view.camera().target, zoom);

        const QPoint start(180, 300);
        QTest::mousePress(&view, Qt::LeftButton, {}, start);
        QTest::mouseMove(&view, start + travel / 2);
        QTest::mouseMove(&view, start + travel);
        // Held down: no idle however long it rests.
        QTest::qWait(idleMs * 3);
        QCOMPARE(m_delegate.count(u"idle"_qs), 0);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, start + travel);

        const QPointF after = WebMercator::project(view.camera().target, zoom);
        QVERIFY2(near(after.x(), before.x() - travel.x(), 1e-3) && near(after.y(), before.y() - travel.y(), 1e-3),
                 qPrintable(u"moved by (%1, %2)"_qs.arg(after.x() - before.x()).arg(after.y() - before.y())));
        QCOMPARE(view.camera().zoom, zoom);
        QTRY_COMPARE(m_delegate.count(u"idle"_qs), 1);
        QCOMPARE(m_delegate.folded(), (QStringList{u"will-move gesture"_qs, u"changed"_qs, u"idle"_qs}));
    }

    void clickWithoutTravelDoesNotMove()
    {
        serveTiles();
        MapView &view = makeView();
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});
        view.setDelegate(&m_delegate);
        const CameraPosition before = view.camera();
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(&view, QPoint(101, 101));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(101, 101));
        QTest::qWait(idleMs * 3);
        QCOMPARE(view.camera(), before);
        QVERIFY(m_delegate.events.isEmpty());
    }

    void wheelZoomsAroundThePointer()
    {
        serveTiles();
        MapView &view = makeView();
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});
        view.setDelegate(&m_delegate);
        const QPointF pointer(80, 500);
        const QGeoCoordinate under = view.coordinateForPoint(pointer);
        for (int notch = 0; notch < 2; ++notch) {
            QWheelEvent wheel(pointer, view.mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &wheel);
        }
        QCOMPARE(view.camera().zoom, 14.0 + 2 * MapView::wheelZoomStep);
        const QGeoCoordinate stillUnder = view.coordinateForPoint(pointer);
        QVERIFY(near(stillUnder.latitude(), under.latitude(), 1e-9));
        QVERIFY(near(stillUnder.longitude(), under.longitude(), 1e-9));
        QTRY_COMPARE(m_delegate.count(u"idle"_qs), 1);
        QCOMPARE(m_delegate.folded(), (QStringList{u"will-move gesture"_qs, u"changed"_qs, u"idle"_qs}));
    }

    void doubleClickZoomsInOneLevel()
    {
        serveTiles();
        MapView &view = makeView();
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.25});
        QTest::mouseDClick(&view, Qt::LeftButton, {}, view.rect().center());
        QVERIFY(near(view.camera().zoom, 15.25));
    }

    void pinchZoomsByTheFingersSpread()
    {
        serveTiles();
        MapView &view = makeView();
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});
        view.setDelegate(&m_delegate);
        QPointingDevice *screen = QTest::createTouchDevice();
        const QGeoCoordinate middle = view.coordinateForPoint(QPointF(187.5, 300));
        QTest::touchEvent(&view, screen).press(0, QPoint(100, 300)).press(1, QPoint(275, 300));
        QTest::touchEvent(&view, screen).move(0, QPoint(60, 300)).move(1, QPoint(315, 300));
        QTest::touchEvent(&view, screen).move(0, QPoint(10, 300)).move(1, QPoint(365, 300));
        QTest::qWait(idleMs * 3);
        QCOMPARE(m_delegate.count(u"idle"_qs), 0);
        QTest::touchEvent(&view, screen).release(0, QPoint(10, 300)).release(1, QPoint(365, 300));

        QVERIFY(near(view.camera().zoom, 14.0 + std::log2(355.0 / 175.0), 1e-9));
        // The point between the fingers stays between them.
        const QGeoCoordinate stillMiddle = view.coordinateForPoint(QPointF(187.5, 300));
        QVERIFY(near(stillMiddle.latitude(), middle.latitude(), 1e-6));
        QVERIFY(near(stillMiddle.longitude(), middle.longitude(), 1e-6));
        QTRY_COMPARE(m_delegate.count(u"idle"_qs), 1);
        QCOMPARE(m_delegate.folded(), (QStringList{u"will-move gesture"_qs, u"changed"_qs, u"idle"_qs}));
    }

    void oneFingerPans()
    {
        serveTiles();
        MapView &view = makeView();
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});
        const QPointF before = WebMercator::project(view.camera().target, 14.0);
        QPointingDevice *screen = QTest::createTouchDevice();
        QTest::touchEvent(&view, screen).press(0, QPoint(200, 200));
        QTest::touchEvent(&view, screen).move(0, QPoint(150, 260));
        QTest::touchEvent(&view, screen).release(0, QPoint(150, 260));
        const QPointF after = WebMercator::project(view.camera().target, 14.0);
        QVERIFY(near(after.x() - before.x(), 50.0, 1e-3));
        QVERIFY(near(after.y() - before.y(), -60.0, 1e-3));
    }

    void buttonsZoomByOneLevel()
    {
        serveTiles();
        MapView &view = makeView();
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 19.5});
        view.setDelegate(&m_delegate);
        auto *zoomIn = view.findChild<QToolButton *>(u"zoomInButton"_qs);
        auto *zoomOut = view.findChild<QToolButton *>(u"zoomOutButton"_qs);
        QVERIFY(zoomIn && zoomIn->isVisible() && zoomOut && zoomOut->isVisible());
        QTest::mouseClick(zoomIn, Qt::LeftButton);
        QCOMPARE(view.camera().zoom, 20.0);
        QVERIFY(!zoomIn->isEnabled());
        QTest::mouseClick(zoomOut, Qt::LeftButton);
        QCOMPARE(view.camera().zoom, 19.0);
        QVERIFY(near(view.camera().target.latitude(), 23.6, 1e-9));
        QCOMPARE(m_delegate.count(u"will-move gesture"_qs), 2);
        QTRY_COMPARE(m_delegate.count(u"idle"_qs), 1);
    }

    void keysPanAndZoom_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Where the centre moves, in view points, and by how many levels.
        QTest::addColumn<QPointF>("pan");
        QTest::addColumn<double>("zoom");
        // A sixth of the 375-point side a press, half of it with Shift.
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << QPointF(-62.5, 0) << 0.0;
        QTest::newRow("right") << int(Qt::Key_Right) << 0 << QPointF(62.5, 0) << 0.0;
        QTest::newRow("up") << int(Qt::Key_Up) << 0 << QPointF(0, -62.5) << 0.0;
        QTest::newRow("down") << int(Qt::Key_Down) << 0 << QPointF(0, 62.5) << 0.0;
        QTest::newRow("shift-down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << QPointF(0, 187.5) << 0.0;
        QTest::newRow("plus") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << QPointF() << 1.0;
        QTest::newRow("equals-key") << int(Qt::Key_Equal) << 0 << QPointF() << 1.0;
        QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << QPointF() << -1.0;
        QTest::newRow("keypad-minus") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << QPointF() << -1.0;
    }

    // The map takes the keyboard; a key press moves it as a gesture would.
    void keysPanAndZoom()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPointF, pan);
        QFETCH(double, zoom);
        serveTiles();
        MapView &view = makeView();
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});
        view.setDelegate(&m_delegate);
        QCOMPARE(view.focusPolicy(), Qt::StrongFocus);
        const QPointF before = WebMercator::project(view.camera().target, 14.0);
        QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(view.camera().zoom, 14.0 + zoom);
        const QPointF after = WebMercator::project(view.camera().target, 14.0);
        QVERIFY2(near(after.x() - before.x(), pan.x(), 1e-3) && near(after.y() - before.y(), pan.y(), 1e-3),
                 qPrintable(u"moved by %1, %2"_qs.arg(after.x() - before.x()).arg(after.y() - before.y())));
        QTRY_COMPARE(m_delegate.count(u"idle"_qs), 1);
        QCOMPARE(m_delegate.folded(), (QStringList{u"will-move gesture"_qs, u"changed"_qs, u"idle"_qs}));
    }

    // Each press of an arrow moves the map one step, however quickly the
    // next follows, and a key held down moves it a step at each repeat. The
    // run is one move: will-move once, and one rest once the keys have
    // stopped. The screen here checks each rest with a wait that turns keys
    // away, as the location screen does, so a rest between two presses
    // would cost the next its step. Presses spaced by about the map's own
    // idle delay: held for half the spacing (as a person or xdotool's
    // --delay holds them) or tapped (xdotool key, then a sleep).
    void eachPressOfARunMovesOneStep_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("hold");
        // The platform's wait before a held key repeats; 0 for presses.
        QTest::addColumn<int>("repeatDelay");
        QTest::newRow("12-right-0.3s") << int(Qt::Key_Right) << 12 << 300 << 150 << 0;
        QTest::newRow("8-down-0.3s") << int(Qt::Key_Down) << 8 << 300 << 150 << 0;
        QTest::newRow("6-left-0.3s-taps") << int(Qt::Key_Left) << 6 << 300 << 5 << 0;
        QTest::newRow("6-up-0.33s-taps") << int(Qt::Key_Up) << 6 << 330 << 5 << 0;
        QTest::newRow("12-left-0.05s") << int(Qt::Key_Left) << 12 << 50 << 25 << 0;
        QTest::newRow("20-down-0.05s-taps") << int(Qt::Key_Down) << 20 << 50 << 2 << 0;
        QTest::newRow("1-up") << int(Qt::Key_Up) << 1 << 300 << 100 << 0;
        // X's own repeat (660 ms, then 25 a second) and GNOME's (500 ms,
        // then 30 a second).
        QTest::newRow("held-right-x-repeat") << int(Qt::Key_Right) << 12 << 40 << 0 << 660;
        QTest::newRow("held-up-gnome-repeat") << int(Qt::Key_Up) << 10 << 33 << 0 << 500;
    }
    void eachPressOfARunMovesOneStep()
    {
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(int, spacing);
        QFETCH(int, hold);
        QFETCH(int, repeatDelay);
        serveTiles();
        // The idle delay the location screen has: the map's own.
        MapView &view = makeView(QSize(375, 667), {}, CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0}, std::nullopt);
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});
        CheckingDelegate screen(200);
        view.setDelegate(&screen);
        const QPointF before = WebMercator::project(view.camera().target, 14.0);

        QVERIFY(KeyRuns::play(&view, Qt::Key(key), KeyRuns::run(presses, spacing, hold, repeatDelay)));
        screen.events << u"keys stopped"_qs;
        const CameraPosition end = view.camera();
        QTRY_VERIFY_WITH_TIMEOUT(screen.count(u"idle"_qs) > 0, 10000);
        // Nor a second rest after it.
        QTest::qWait(QGuiApplication::styleHints()->keyboardInputInterval() + MapView::defaultIdleDelayMs);
        view.setDelegate(nullptr);

        // A sixth of the 375-point side a press.
        const QPointF direction = key == Qt::Key_Left    ? QPointF(-1, 0)
                                  : key == Qt::Key_Right ? QPointF(1, 0)
                                  : key == Qt::Key_Up    ? QPointF(0, -1)
                                                         : QPointF(0, 1);
        const QPointF moved = WebMercator::project(end.target, 14.0) - before;
        const QPointF expected = direction * 62.5 * presses;
        QVERIFY2(near(moved.x(), expected.x(), 1e-3) && near(moved.y(), expected.y(), 1e-3),
                 qPrintable(u"moved %1, %2 steps"_qs.arg(moved.x() / 62.5).arg(moved.y() / 62.5)));
        QCOMPARE(screen.count(u"changed"_qs), presses);
        QCOMPARE(screen.folded(),
                 (QStringList{u"will-move gesture"_qs, u"changed"_qs, u"keys stopped"_qs, u"idle"_qs}));
        QCOMPARE(view.camera(), end);
        QCOMPARE(screen.idles.first(), end);
    }

    // A key held down holds the camera as a finger does: no rest while it
    // is down, whatever the wait before the platform repeats it. The rest
    // comes once it is let go (the keys' rest after it, also when a key
    // pressed with Shift comes up as another); as soon as the keys go to
    // another control (the idle delay after); or, should its release never
    // reach the map (taken by a layer over the window), the hold limit
    // after its press.
    void heldKeyHoldsTheRestUntilLetGo_data()
    {
        QTest::addColumn<int>("pressKey");
        QTest::addColumn<int>("modifiers");
        // The key that comes up; 0 when none does.
        QTest::addColumn<int>("releaseKey");
        QTest::addColumn<bool>("focusLeaves");
        QTest::newRow("released") << int(Qt::Key_Down) << 0 << int(Qt::Key_Down) << false;
        QTest::newRow("plus-comes-up-as-equals") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << int(Qt::Key_Equal)
                                                 << false;
        QTest::newRow("focus-leaves") << int(Qt::Key_Left) << 0 << 0 << true;
        QTest::newRow("release-lost") << int(Qt::Key_Right) << 0 << 0 << false;
    }
    void heldKeyHoldsTheRestUntilLetGo()
    {
        QFETCH(int, pressKey);
        QFETCH(int, modifiers);
        QFETCH(int, releaseKey);
        QFETCH(bool, focusLeaves);
        serveTiles();
        MapView &view = makeView();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view.hasFocus());
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});
        view.setDelegate(&m_delegate);

        const auto press = [&] {
            QTest::keyPress(&view, Qt::Key(pressKey), Qt::KeyboardModifiers(modifiers));
        };
        const auto idles = [this] { return m_delegate.count(u"idle"_qs); };
        std::optional<TimerBounds::Looks<int>> looks;
        if (releaseKey == 0 && !focusLeaves) {
            looks = TimerBounds::look(MapView::keyHoldLimitMs, idles, press);
        } else {
            press();
            // Held past the idle delay, the keys' rest and X's wait before
            // a repeat.
            QTest::qWait(800);
            QCOMPARE(idles(), 0);
            const int rest = focusLeaves ? idleMs : QGuiApplication::styleHints()->keyboardInputInterval() + idleMs;
            looks = TimerBounds::look(rest, idles, [&] {
                if (focusLeaves)
                    view.findChild<QToolButton *>(u"zoomInButton"_qs)->setFocus(Qt::TabFocusReason);
                else
                    QTest::keyRelease(&view, Qt::Key(releaseKey), Qt::KeyboardModifiers(modifiers));
            });
        }
        QVERIFY(looks);
        QCOMPARE(looks->atEarliest, 0);
        QCOMPARE(looks->atLatest, 1);
        QCOMPARE(m_delegate.folded(), (QStringList{u"will-move gesture"_qs, u"changed"_qs, u"idle"_qs}));
    }

    void controlsAreReachedByTab()
    {
        MapView &view = makeView();
        view.setSettings(MapView::Settings{true, true, true, true});
        for (const QString &name : {u"zoomInButton"_qs, u"zoomOutButton"_qs, u"myLocationButton"_qs}) {
            auto *button = view.findChild<QToolButton *>(name);
            QVERIFY(button);
            QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(name));
        }
    }

    void switchedOffGesturesDoNothing()
    {
        serveTiles();
        MapView &view = makeView();
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});
        view.setSettings(MapView::Settings{false, false, false, false});
        view.setDelegate(&m_delegate);
        const CameraPosition before = view.camera();
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(&view, QPoint(200, 300));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 300));
        QWheelEvent wheel(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
        QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(60, 60));
        QCOMPARE(view.camera(), before);
        QVERIFY(m_delegate.events.isEmpty());
        QVERIFY(!view.findChild<QToolButton *>(u"zoomInButton"_qs)->isVisible());
        QVERIFY(!view.findChild<QToolButton *>(u"myLocationButton"_qs)->isVisible());
    }

    void myLocationButton_data()
    {
        QTest::addColumn<bool>("withDelegate");
        QTest::addColumn<bool>("delegateHandles");
        QTest::addColumn<bool>("locationKnown");
        QTest::addColumn<bool>("moves");

        QTest::newRow("delegate-declines-location-known") << true << false << true << true;
        QTest::newRow("delegate-handles") << true << true << true << false;
        QTest::newRow("location-unknown") << true << false << false << false;
        QTest::newRow("no-delegate") << false << false << true << true;
    }
    void myLocationButton()
    {
        QFETCH(bool, withDelegate);
        QFETCH(bool, delegateHandles);
        QFETCH(bool, locationKnown);
        QFETCH(bool, moves);
        serveTiles();
        MapView &view = makeView();
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 15.0});
        MapView::Settings settings = view.settings();
        settings.myLocationButton = true;
        view.setSettings(settings);
        view.setMyLocationEnabled(true);
        const QGeoCoordinate home(23.5832831, 58.2835757);
        if (locationKnown)
            view.setMyLocation(home);
        m_delegate.handleMyLocation = delegateHandles;
        if (withDelegate)
            view.setDelegate(&m_delegate);
        QSignalSpy tapped(&view, &MapView::myLocationButtonTapped);

        auto *button = view.findChild<QToolButton *>(u"myLocationButton"_qs);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(tapped.size(), 1);
        if (withDelegate)
            QCOMPARE(m_delegate.events.value(0), u"my-location"_qs);
        QCOMPARE(view.camera().target == home, moves);
        QCOMPARE(view.camera().zoom, 15.0);
        if (moves && withDelegate)
            QCOMPARE(m_delegate.events.value(1), u"will-move gesture"_qs);
    }

    void requestsTheTilesOfTheCamera_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<int>("count");

        // The whole world at level 1 is four tiles, all as near the centre;
        // the margin adds none.
        QTest::newRow("world-z1") << QSize(256, 256) << 0.0 << 0.0 << 1.0 << QByteArray() << 4;
        // Muscat: 14/10844/7087 under the centre; the screen and a ring of tiles around it.
        QTest::newRow("muscat-z14") << QSize(375, 667) << 23.5832831 << 58.2835757 << 14.0
                                    << QByteArray("/tiles/14/10844/7087.png") << 5 * 6;
        // 14.4 draws level 14 enlarged; 14.6 draws level 15 reduced.
        QTest::newRow("muscat-z14.4") << QSize(375, 667) << 23.5832831 << 58.2835757 << 14.4
                                      << QByteArray("/tiles/14/10844/7087.png") << 5 * 5;
        QTest::newRow("muscat-z14.6") << QSize(375, 667) << 23.5832831 << 58.2835757 << 14.6
                                      << QByteArray("/tiles/15/21689/14174.png") << 5 * 6;
    }
    void requestsTheTilesOfTheCamera()
    {
        QFETCH(QSize, size);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, zoom);
        QFETCH(QByteArray, first);
        QFETCH(int, count);
        serveTiles();
        MapView &view = makeView(size, {}, CameraPosition{QGeoCoordinate(-40.0, -70.0), 9.0});
        QTRY_COMPARE(view.tileLoader()->pendingCount(), 0);
        m_server.reset();
        serveTiles();
        view.setMinMaxZoom(0.0, 20.0);
        view.setCamera(CameraPosition{QGeoCoordinate(latitude, longitude), zoom});
        QVERIFY(m_server.waitForRequests(count));
        QTRY_COMPARE(view.tileLoader()->pendingCount(), 0);
        QCOMPARE(m_server.requestCount(), count);
        if (!first.isEmpty()) {
            // The centre tile is asked first, but the tiles' two lanes send
            // up to twelve requests at once, on as many connections, so it
            // arrives among the first twelve.
            const QList<RecordedRequest> requests = m_server.requests();
            const auto firstTwelve = requests.mid(0, 2 * MapTileLoader::connectionsPerHost);
            QVERIFY2(std::any_of(firstTwelve.cbegin(), firstTwelve.cend(),
                                 [&](const RecordedRequest &request) { return request.path == first; }),
                     first.constData());
        }
        for (const RecordedRequest &request : m_server.requests())
            QVERIFY2(request.path.startsWith(QByteArray("/tiles/" + QByteArray::number(view.tileZoom()) + "/")), request.path.constData());
    }

    void tilesOfAnEarlierVisitComeFromDisk()
    {
        serveTiles();
        const CameraPosition muscat{QGeoCoordinate(23.5832831, 58.2835757), 14.0};
        makeView(QSize(375, 667), {}, muscat);
        QTRY_COMPARE(m_view->tileLoader()->pendingCount(), 0);
        const int fetched = m_server.requestCount();
        QVERIFY(fetched > 0);

        // A new map on a new cache of the same folder, as after a restart.
        m_view.reset();
        m_cache = std::make_unique<MapTileCache>(m_dir->path() + u"/tiles"_qs);
        MapView &view = makeView(QSize(375, 667), {}, muscat);
        QTRY_COMPARE(view.tileLoader()->statistics().diskLoads, quint64(fetched));
        QTRY_COMPARE(view.tileLoader()->pendingCount(), 0);
        QCOMPARE(m_server.requestCount(), fetched);
        const QPoint centre = view.pointForCoordinate(muscat.target).toPoint();
        QCOMPARE(pixelAt(centre), tileColour(14, 10844, 7087));
    }

    // Decoded tiles have a cap; a cache that holds a screenful but not the
    // ring of tiles around it still shows the whole screen when the screen's
    // tiles and the ring come from disk all at once, and the tiles of places
    // left behind go first.
    void cappedMemoryStillDrawsTheScreen()
    {
        serveTiles();
        const CameraPosition first{QGeoCoordinate(23.5832831, 58.2835757), 14.0};
        // Places far apart: each has tiles of its own.
        const auto cameraAt = [&first](int step) {
            const QPointF world = WebMercator::project(first.target, 14.0) + QPointF(step * 4000.0, 0.0);
            return CameraPosition{WebMercator::unproject(world, 14.0), 14.0};
        };
        const auto wholeScreenFromMemory = [this] {
            m_view->tileLoader()->resetStatistics();
            [[maybe_unused]] const QPixmap shown = m_view->grab();
            const MapTileLoader::Statistics &drawn = m_view->tileLoader()->statistics();
            return drawn.lookups > 0 && drawn.memoryHits == drawn.lookups;
        };
        // An earlier visit puts the tiles on disk.
        makeView(QSize(375, 667), {}, first);
        for (int step = 0; step <= 4; ++step) {
            m_view->setCamera(cameraAt(step));
            QTRY_VERIFY(wholeScreenFromMemory());
            QTRY_COMPARE(m_view->tileLoader()->pendingCount(), 0);
        }
        m_view.reset();
        const int fetched = m_server.requestCount();

        constexpr int capTiles = 20;
        m_cache = std::make_unique<MapTileCache>(m_dir->path() + u"/tiles"_qs, qint64(capTiles) * 256 * 256 * 4);
        QCOMPARE(m_cache->memoryTileCapacity(), capTiles);
        MapView &view = makeView(QSize(375, 667), {}, first);
        const QPoint centre = view.pointForCoordinate(first.target).toPoint();
        for (int step = 0; step <= 4; ++step) {
            view.setCamera(cameraAt(step));
            // All of the place's tiles read from disk before the map takes
            // any of them, as on a busy interface thread.
            QTRY_VERIFY(view.tileLoader()->pendingCount() > 0);
            [[maybe_unused]] const auto read = m_cache->readDiskAndWait(QUrl(m_server.baseUrl()));
            QTRY_VERIFY(wholeScreenFromMemory());
            QTRY_COMPARE(view.tileLoader()->pendingCount(), 0);
            QVERIFY(m_cache->memoryTileCount() <= capTiles);
            const QPointF world = WebMercator::project(cameraAt(step).target, 14.0);
            // Below the tile's label, which sits at its top.
            const QPointF probe = world + QPointF(0, 60);
            QCOMPARE(pixelAt(centre + QPoint(0, 60)), tileColour(14, int(probe.x() / 256), int(probe.y() / 256)));
        }
        QCOMPARE(m_server.requestCount(), fetched);
        // The first place's tiles went; the screen's stayed.
        QVERIFY(view.tileLoader()->cachedTile(MapTileId{14, 10844, 7087}).isNull());
    }

    void tilesAreDrawnAndMissingOnesAreNeutral()
    {
        // The tile north of the centre's is missing.
        m_server.on("GET", "/tiles/14/10844/7086.png", ScriptedAnswer::raw(404, "none"));
        serveTiles();
        MapView &view = makeView(QSize(375, 667), {}, CameraPosition{QGeoCoordinate(23.5832831, 58.2835757), 14.0});
        QTRY_COMPARE(view.tileLoader()->pendingCount(), 0);
        QCOMPARE(view.tileLoader()->statistics().networkFailures, 1u);

        const QPoint centre = view.pointForCoordinate(QGeoCoordinate(23.5832831, 58.2835757)).toPoint();
        QCOMPARE(pixelAt(centre), tileColour(14, 10844, 7087));
        QCOMPARE(pixelAt(centre - QPoint(0, 256)), neutral);
    }

    void fractionalZoomScalesTheTiles()
    {
        serveTiles();
        MapView &view = makeView(QSize(300, 300), {}, CameraPosition{QGeoCoordinate(0.0, 0.0), 2.4});
        QTRY_COMPARE(view.tileLoader()->pendingCount(), 0);
        QCOMPARE(view.tileZoom(), 2);
        // Level 2 tile 1/1 ends at the world centre, enlarged 2^0.4 times.
        const double scale = std::exp2(0.4);
        QCOMPARE(pixelAt(QPoint(150 - int(40 * scale), 150 - int(40 * scale))), tileColour(2, 1, 1));
        QCOMPARE(pixelAt(QPoint(150 + int(40 * scale), 150 - int(40 * scale))), tileColour(2, 2, 1));
    }

    void missingTileBorrowsFromACoarserLevel()
    {
        m_server.onPathsUnder("GET", "/tiles/6/", [](const RecordedRequest &) { return ScriptedAnswer::raw(503, "busy"); });
        serveTiles();
        // Level 5 first, so its tiles are at hand.
        MapView &view = makeView(QSize(200, 200), {}, CameraPosition{QGeoCoordinate(23.6, 58.4), 5.0});
        QTRY_COMPARE(view.tileLoader()->pendingCount(), 0);
        const QPointF world5 = WebMercator::project(QGeoCoordinate(23.6, 58.4), 5.0);
        const MapTileId parent{5, int(world5.x() / 256), int(world5.y() / 256)};

        view.setCamera(CameraPosition{QGeoCoordinate(23.6, 58.4), 6.0});
        QTRY_COMPARE(view.tileLoader()->pendingCount(), 0);
        QCOMPARE(pixelAt(QPoint(100, 100)), tileColour(parent.z, parent.x, parent.y));
    }

    void offlineMapStillMoves()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString refusing = u"http://127.0.0.1:%1/"_qs.arg(probe.serverPort());
        probe.close();
        MapView &view = makeView(QSize(375, 667), refusing);
        view.setDelegate(&m_delegate);
        settle(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});
        QTRY_COMPARE(view.tileLoader()->pendingCount(), 0);
        QVERIFY(view.tileLoader()->statistics().networkFailures > 0);
        QCOMPARE(pixelAt(QPoint(10, 10)), neutral);

        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 300));
        QTest::mouseMove(&view, QPoint(100, 300));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(100, 300));
        QVERIFY(view.camera().target.longitude() > 58.4);
        QTRY_COMPARE(m_delegate.count(u"idle"_qs), 1);
    }

    void hiddenMapDropsItsRequests()
    {
        LoopbackHttpServer silent;
        QVERIFY(silent.listen());
        silent.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &) { return ScriptedAnswer::silence(); });
        MapView &view = makeView(QSize(200, 200), silent.baseUrl());
        view.setCamera(CameraPosition{QGeoCoordinate(23.6, 58.4), 14.0});
        QVERIFY(silent.waitForRequests(1));
        QVERIFY(view.tileLoader()->pendingCount() > 0);
        view.hide();
        QCOMPARE(view.tileLoader()->pendingCount(), 0);
        QVERIFY(view.tileLoader()->statistics().abortedRequests > 0);
    }

    // A tile server that answers nothing (every connection refused) is
    // taken for away after a few failures, and a short line across the top
    // of the map says so, the map's description with it, however the map
    // is moved meanwhile, until the server answers again.
    void serverAwayIsShownUntilItAnswers()
    {
        LoopbackHttpServer tiles;
        QVERIFY(tiles.listen());
        tiles.refuseConnections();
        MapView &view = makeView(QSize(375, 667), tiles.baseUrl());
        view.tileLoader()->setRetryPause(300);
        QLabel *line = awayLabel(view);
        QVERIFY(line);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 10000);
        QVERIFY(view.tileLoader()->isServerAway());
        QCOMPARE(line->text(), awayLine);
        QCOMPARE(description(view), awayLine + u' ' + keyHelp);
        // What the screen says of the place comes first.
        view.setAccessibleStatus(u"Al Matar Street. We deliver here."_qs);
        QCOMPARE(description(view), u"Al Matar Street. We deliver here. "_qs + awayLine + u' ' + keyHelp);

        // Moved, and its probes refused again: it stays as it was.
        const quint64 failures = view.tileLoader()->statistics().networkFailures;
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 300));
        QTest::mouseMove(&view, QPoint(100, 300));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(100, 300));
        QTest::keyClick(&view, Qt::Key_Minus);
        QTRY_VERIFY_WITH_TIMEOUT(view.tileLoader()->statistics().networkFailures > failures + 1, 10000);
        QVERIFY(line->isVisible());
        QCOMPARE(line->geometry().top(), 12);

        // Back: the line goes with the first answer, and the tiles come.
        serveTiles(tiles);
        QVERIFY(tiles.listenAgain());
        QTRY_VERIFY_WITH_TIMEOUT(line->isHidden(), 10000);
        QVERIFY(!view.tileLoader()->isServerAway());
        QCOMPARE(description(view), u"Al Matar Street. We deliver here. "_qs + keyHelp);
        QTRY_COMPARE_WITH_TIMEOUT(view.tileLoader()->pendingCount(), 0, 10000);
        QVERIFY(pixelAt(QPoint(10, 10)) != neutral);
        LOOPBACK_VERIFY_NO_UNEXPECTED(tiles);
    }

    // The line lies inside the control margins, clear of the buttons and
    // the attribution, its words whole, at the phone widths the app
    // supports and on a map too short for a line across the top.
    void serverAwayLineFits_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("acrossTheTop");
        QTest::newRow("320") << QSize(320, 568) << true;
        QTest::newRow("375") << QSize(375, 667) << true;
        QTest::newRow("414") << QSize(414, 736) << true;
        QTest::newRow("320-short") << QSize(320, 230) << false;
    }
    void serverAwayLineFits()
    {
        QFETCH(QSize, size);
        QFETCH(bool, acrossTheTop);
        const QString refusing = refusingBase();
        QVERIFY(!refusing.isEmpty());
        MapView &view = makeView(size, refusing);
        // As the location screen has it: its search bar over the top.
        const QMargins margins(0, 64, 0, 0);
        view.setControlMargins(margins);
        view.setSettings(MapView::Settings{true, true, true, true});
        QLabel *line = awayLabel(view);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 10000);

        const QRect area = view.rect().marginsRemoved(margins);
        QVERIFY2(area.contains(line->geometry()), qPrintable(u"%1,%2 %3x%4"_qs.arg(line->x()).arg(line->y())
                                                                 .arg(line->width()).arg(line->height())));
        QCOMPARE(line->geometry().top(), area.top() + 12);
        for (const QString &name : {u"zoomInButton"_qs, u"zoomOutButton"_qs, u"myLocationButton"_qs,
                                     u"attributionLabel"_qs}) {
            const auto *other = view.findChild<QWidget *>(name);
            QVERIFY2(other && other->isVisible(), qPrintable(name));
            QVERIFY2(!line->geometry().intersects(other->geometry()), qPrintable(name));
        }
        const int middle = line->geometry().center().x();
        QCOMPARE(std::abs(middle - area.center().x()) <= 1, acrossTheTop);
        const QStringList faults = TextFit::faults(&view);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"\n"_qs)));
    }

    // What is known of the server is every map's: a map made while it is
    // away shows the line from the start, and a map of another server does
    // not. Two maps on screen both lose it when the server answers one.
    void aMapMadeWhileTheServerIsAwayShowsTheLineAtOnce()
    {
        LoopbackHttpServer tiles;
        QVERIFY(tiles.listen());
        tiles.refuseConnections();
        const MapTileSource source(tiles.baseUrl() + u"tiles/{z}/{x}/{y}.png"_qs, u"© Test tiles"_qs, 0, 18);
        MapView &first = makeView(QSize(375, 667), tiles.baseUrl());
        first.tileLoader()->setRetryPause(300);
        QTRY_VERIFY_WITH_TIMEOUT(awayLabel(first)->isVisible(), 10000);

        MapView second(source, m_cache.get());
        QVERIFY(!awayLabel(second)->isHidden());
        QCOMPARE(description(second), awayLine + u' ' + keyHelp);
        second.resize(320, 568);
        second.setCamera(CameraPosition{QGeoCoordinate(23.7, 58.5), 13.0});
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QVERIFY(awayLabel(second)->isVisible());
        QCOMPARE(awayLabel(second)->geometry().top(), 12);
        QVERIFY(awayLabel(second)->width() > 0);

        serveTiles();
        MapView other(MapTileSource(m_server.baseUrl() + u"tiles/{z}/{x}/{y}.png"_qs, QString(), 0, 18), m_cache.get());
        QVERIFY(awayLabel(other)->isHidden());
        QCOMPARE(description(other), keyHelp);

        serveTiles(tiles);
        QVERIFY(tiles.listenAgain());
        QTRY_VERIFY_WITH_TIMEOUT(awayLabel(first)->isHidden() && awayLabel(second)->isHidden(), 10000);
        QCOMPARE(description(second), keyHelp);
        LOOPBACK_VERIFY_NO_UNEXPECTED(tiles);
    }

    void attributionIsShownSmallInACorner()
    {
        serveTiles();
        MapView &view = makeView(QSize(375, 667));
        view.setControlMargins(QMargins(0, 0, 0, 80));
        auto *label = view.findChild<QLabel *>(u"attributionLabel"_qs);
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), u"© Test tiles"_qs);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->geometry().left(), 0);
        QCOMPARE(label->geometry().bottom(), 667 - 80 - 1);
        QVERIFY(label->font().pointSizeF() < view.font().pointSizeF());
    }
};

QTEST_MAIN(tst_MapView)
#include "tst_MapView.moc"
