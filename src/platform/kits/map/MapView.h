#pragma once

#include "platform/kits/map/CameraPosition.h"
#include "platform/kits/map/MapTileSource.h"

#include <QElapsedTimer>
#include <QGeoCoordinate>
#include <QMargins>
#include <QPointF>
#include <QTimer>
#include <QWidget>

class MapTileCache;
class MapTileLoader;
class MapViewDelegate;
class QLabel;
class QNativeGestureEvent;
class QPainter;
class QTouchEvent;
class QToolButton;
struct MapTileId;

// An interactive map of raster tiles (XYZ scheme, Web Mercator, 256-pixel
// tiles) from a tile source, kept in a tile cache. A drag pans; the wheel,
// a pinch, a double-click and the + and − buttons zoom, to fractions of a
// level too (tiles of the nearest level are scaled). The camera moves at
// once, never animated, and stays within the zoom range and the projected
// latitudes. A tile not loaded yet is drawn from a cached tile of a nearby
// level, else as a plain neutral background, so the map stays usable
// offline. The map never rotates. The attribution the source asks for is
// shown small in the bottom-left corner. Camera moves are reported to the
// delegate and as signals (see MapViewDelegate).
//
// While its loader takes the tile server for away (MapTileLoader::
// isServerAway(), kept for every map of the process, so a map made then
// shows it from the start), a short line across the top of the map says
// the map cannot be loaded; it goes as soon as the server answers. It lies
// within the control margins, clear of the buttons and the attribution.
// A screen reader hears it once as it appears (as the map shows, for a map
// hidden then), not again until it has gone and come back, and reads it
// in the map's description while it shows.
//
// From the keyboard the map takes the focus: the arrow keys pan it (a
// sixth of the view a press, half of it with Shift), + and − zoom one level
// about the centre; its buttons are reached by Tab. Each press moves the
// camera at once, and a run of presses is one gesture, as a drag is: a key
// held down holds the camera as a finger does, and the camera rests only
// once the keys have stopped (keyRest()). So however quickly presses
// follow, nothing the idle report starts (a check of the resting point that
// turns keys away meanwhile) comes between them. A screen reader reads it
// as the canvas "Map", described by what the embedding screen says of the
// place it shows (accessibleStatus) and then by its keys.
class MapView : public QWidget
{
    Q_OBJECT
public:
    struct Settings
    {
        bool scrollGestures = true;     // a drag pans (and a pinch may pan)
        bool zoomGestures = true;       // wheel, pinch and double-click zoom
        bool zoomButtons = true;        // the + and − buttons
        bool myLocationButton = false;  // the button that moves to the user's position
    };

    static constexpr int defaultIdleDelayMs = 300;
    // Zoom levels per wheel notch.
    static constexpr double wheelZoomStep = 0.5;
    static constexpr double defaultMinimumZoom = 2.0;
    static constexpr double defaultMaximumZoom = 20.0;
    // Share of the view's smaller side one arrow press pans.
    static constexpr double keyPanShare = 1.0 / 6.0;
    // How long a key taken down is held with nothing more from it (no
    // auto-repeat, no release): longer than the usual wait before a held
    // key repeats (660 ms on X). Past it, its release is taken as lost.
    static constexpr int keyHoldLimitMs = 1500;

    // On the compiled-in tile source and the app's tile cache.
    explicit MapView(QWidget *parent = nullptr);
    MapView(const MapTileSource &source, MapTileCache *cache, QWidget *parent = nullptr);
    ~MapView() override;
    Q_DISABLE_COPY_MOVE(MapView)

    // Not owned; must outlive the view or be unset first.
    void setDelegate(MapViewDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] MapViewDelegate *delegate() const { return m_delegate; }

    [[nodiscard]] CameraPosition camera() const { return m_camera; }
    // Moves the camera there at once, clamped to the zoom range and the
    // projected latitudes, the longitude wrapped into [-180, 180). Reports
    // will-move (not a gesture) and the change at once, the idle later;
    // every call does, even one that leaves the camera where it was. An
    // invalid target is ignored.
    void setCamera(const CameraPosition &camera);

    [[nodiscard]] double minimumZoom() const { return m_minimumZoom; }
    [[nodiscard]] double maximumZoom() const { return m_maximumZoom; }
    // Moves the camera into the new range when it lies outside.
    void setMinMaxZoom(double minimum, double maximum);

    [[nodiscard]] Settings settings() const { return m_settings; }
    void setSettings(const Settings &settings);

    // The user's position, drawn as a dot while the layer is on; the
    // my-location button moves there. Invalid when unknown.
    [[nodiscard]] bool isMyLocationEnabled() const { return m_myLocationEnabled; }
    void setMyLocationEnabled(bool enabled);
    [[nodiscard]] QGeoCoordinate myLocation() const { return m_myLocation; }
    void setMyLocation(const QGeoCoordinate &location);

    // Space along the edges that the embedding screen covers; the buttons
    // and the attribution stay inside it. The camera target stays the
    // centre of the whole view.
    [[nodiscard]] QMargins controlMargins() const { return m_controlMargins; }
    void setControlMargins(const QMargins &margins);

    // What a screen reader is told of the place the map shows, before the
    // map's keys (the address under a marker and whether it is served);
    // empty while the screen has nothing to say of it. The line of a server
    // away comes after it.
    [[nodiscard]] QString accessibleStatus() const { return m_accessibleStatus; }
    void setAccessibleStatus(const QString &status);

    // How long the camera must rest before the idle report.
    [[nodiscard]] int idleDelay() const { return m_idleDelay; }
    void setIdleDelay(int milliseconds) { m_idleDelay = qMax(0, milliseconds); }
    // After a key, how long no key may be held or come before the camera
    // rests. The keys have stopped once none came for the platform's
    // keyboard input interval (QStyleHints, 400 ms unless it says
    // otherwise), which tells two presses of one run from two runs; then
    // the idle delay runs, as after a finger lets go.
    [[nodiscard]] int keyRest() const;

    // The view point showing a coordinate (the nearest copy of the world),
    // and the coordinate shown at a view point.
    [[nodiscard]] QPointF pointForCoordinate(const QGeoCoordinate &coordinate) const;
    [[nodiscard]] QGeoCoordinate coordinateForPoint(const QPointF &point) const;

    [[nodiscard]] const MapTileSource &tileSource() const;
    // The level whose tiles are drawn at the current zoom.
    [[nodiscard]] int tileZoom() const;
    [[nodiscard]] MapTileLoader *tileLoader() const { return m_loader; }
    // The line shown while the tile server is away (hidden otherwise), for
    // the embedding screen to dress in its theme (font, style sheet) before
    // the map shows; its place and size are the map's.
    [[nodiscard]] QLabel *serverAwayLabel() const { return m_serverAwayLabel; }

signals:
    void cameraWillMove(bool gesture);
    void cameraChanged(const CameraPosition &camera);
    void cameraIdle(const CameraPosition &camera);
    void myLocationButtonTapped();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    enum class Cause { Code, Gesture };

    // A finger, the mouse or two fingers on the map: the coordinate that
    // was under the anchor point stays under the pointer.
    struct Grip
    {
        bool active = false;
        bool moving = false;          // past the drag threshold
        int fingers = 0;
        QPointF startPoint;
        QGeoCoordinate anchor;
        double startSpan = 0.0;       // distance between two fingers
        double startZoom = 0.0;
    };

    [[nodiscard]] CameraPosition clamped(CameraPosition camera) const;
    // A camera whose zoom is zoom and which shows anchor at point.
    [[nodiscard]] CameraPosition cameraShowing(const QGeoCoordinate &anchor, const QPointF &point, double zoom) const;
    [[nodiscard]] QPointF viewCentre() const;
    void moveTo(const CameraPosition &camera, Cause cause);
    // A new user gesture: its first change reports will-move.
    void startGesture();
    void zoomAround(const QPointF &point, double zoom);
    void hold(const QPointF &point, int fingers, double span);
    void dragTo(const QPointF &point, double span);
    void letGo();
    void touch(QTouchEvent *event);
    void nativeGesture(QNativeGestureEvent *event);
    void tapMyLocationButton();
    void idleTimeout();

    // Names the tiles of the camera to the loader on the next turn of the
    // event loop, once for any number of moves in this one.
    void updateWantedTiles();
    void requestWantedTiles();
    void drawStandIn(QPainter &painter, const QRect &target, const MapTileId &tile) const;
    void layoutControls();
    void updateControls();
    // Shows or hides the line of a server away as the loader says, and has
    // it heard once as it appears.
    void showServerAway();
    // The width the line takes within room.
    [[nodiscard]] int fitServerAwayLine(int room) const;
    void updateDescription();

    MapTileLoader *m_loader = nullptr;
    MapViewDelegate *m_delegate = nullptr;
    CameraPosition m_camera;
    double m_minimumZoom = defaultMinimumZoom;
    double m_maximumZoom = defaultMaximumZoom;
    Settings m_settings;
    bool m_myLocationEnabled = false;
    QGeoCoordinate m_myLocation;
    QMargins m_controlMargins;
    QString m_accessibleStatus;

    int m_idleDelay = defaultIdleDelayMs;
    QTimer m_idleTimer;
    QTimer m_tilesTimer;
    bool m_moving = false;           // between will-move and idle
    bool m_gestureReported = false;  // the current gesture reported will-move
    bool m_keyHeld = false;          // a key the map took is down
    QElapsedTimer m_lastKey;         // since the map's last key; invalid once the keys stopped
    quint64 m_moveSerial = 0;
    Grip m_grip;

    QToolButton *m_zoomInButton = nullptr;
    QToolButton *m_zoomOutButton = nullptr;
    QToolButton *m_myLocationButton = nullptr;
    QLabel *m_attributionLabel = nullptr;
    QLabel *m_serverAwayLabel = nullptr;
    // The line has had its turn to be said since it last appeared, whether
    // or not a screen reader listened then.
    bool m_serverAwayHeard = false;
};
