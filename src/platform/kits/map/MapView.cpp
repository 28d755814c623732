/*
 * A map widget that draws raster tiles around a camera (target coordinate and fractional zoom) and
 * turns mouse, wheel, touch, touchpad-pinch and key input into camera moves. Every move goes
 * through moveTo. moveTo reports will-move once per gesture to the delegate and the signals, sets
 * the camera, schedules tile requests and repaints. A single-shot idle timer later reports the
 * camera at rest. Tile requests run on a zero-delay timer that gives the loader the tiles of the
 * nearest whole level, on-screen tiles first and nearest the centre first; painting fills gaps
 * from coarser or finer cached tiles. Buttons, the attribution line and a server-away notice are
 * laid out inside the control margins.
 */
#include "platform/kits/map/MapView.h"

#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "platform/kits/map/MapViewDelegate.h"
#include "platform/kits/map/WebMercator.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIFont.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineF>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QtMath>
#include <QSet>
#include <QStyleHints>
#include <QToolButton>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcMapView, "zuvel.platform.map")

namespace {

const QColor backgroundColour(0xE8, 0xE6, 0xE1);
const QColor iconColour(0x44, 0x44, 0x44);
const QColor myLocationColour(0x2F, 0x80, 0xED);
constexpr int controlSide = 40;
constexpr int controlEdge = 12;
constexpr int controlGap = 10;
// How many levels up a missing tile may borrow from.
constexpr int standInLevels = 6;

// Shared by the constructor's description and by updateDescription, which always puts it last.
QString keyHelp()
{
    return QStringLiteral("Arrow keys move the map; plus and minus zoom in and out.");
}

enum class Glyph { Plus, Minus, MyLocation };

// Painted at twice the 24-point side (a 48-pixel pixmap with ratio 2) so it stays sharp on dense
// screens. Plus falls through to Minus for its horizontal bar.
QIcon glyphIcon(Glyph glyph)
{
    constexpr int side = 24;
    constexpr qreal ratio = 2.0;
    QPixmap pixmap(int(side * ratio), int(side * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(iconColour, 2.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(side / 2.0, side / 2.0);
    switch (glyph) {
    case Glyph::Plus:
        painter.drawLine(QPointF(c.x(), 5), QPointF(c.x(), side - 5));
        [[fallthrough]];
    case Glyph::Minus:
        painter.drawLine(QPointF(5, c.y()), QPointF(side - 5, c.y()));
        break;
    case Glyph::MyLocation:
        painter.drawEllipse(c, 6.5, 6.5);
        painter.drawLine(QPointF(c.x(), 1.5), QPointF(c.x(), 5.5));
        painter.drawLine(QPointF(c.x(), side - 5.5), QPointF(c.x(), side - 1.5));
        painter.drawLine(QPointF(1.5, c.y()), QPointF(5.5, c.y()));
        painter.drawLine(QPointF(side - 5.5, c.y()), QPointF(side - 1.5, c.y()));
        painter.setBrush(iconColour);
        painter.drawEllipse(c, 2.5, 2.5);
        break;
    }
    painter.end();
    return QIcon(pixmap);
}

QToolButton *controlButton(QWidget *parent, const QString &name, const QString &accessibleName, Glyph glyph)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setIcon(glyphIcon(glyph));
    button->setIconSize(QSize(24, 24));
    // Reached by Tab; a click leaves the keyboard on the map.
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(QStringLiteral(
        "QToolButton { background: white; border: 1px solid rgba(0, 0, 0, 50); border-radius: 6px; }"
        "QToolButton:pressed { background: #e4e4e4; }"
        "QToolButton:disabled { background: rgba(255, 255, 255, 170); }"));
    return button;
}

// C++ % keeps the sign of x, so negatives are shifted up: with 4 tiles, x = -1 gives -1, then 3,
// the rightmost column, and the world repeats east to west.
int wrapTileX(int x, int tiles)
{
    const int wrapped = x % tiles;
    return wrapped < 0 ? wrapped + tiles : wrapped;
}

// The tiles of one level that cover a view, in tile numbers (x unwrapped).
struct TileRange
{
    int level = 0;
    double tilePixels = WebMercator::tileSize;  // a tile's side on screen
    QPointF origin;                             // world pixel at the view's top left
    int firstX = 0, lastX = -1, firstY = 0, lastY = -1;

    // Each edge is rounded on its own and sizes are taken as differences, so neighbours share
    // edges with no gap or overlap: with tilePixels 256.4 and origin 0, tile 0 spans 0..256 and
    // tile 1 spans 256..513.
    [[nodiscard]] QRect rectOf(int x, int y) const
    {
        const auto edge = [](double at) { return int(std::lround(at)); };
        const int left = edge(x * tilePixels - origin.x());
        const int top = edge(y * tilePixels - origin.y());
        return QRect(left, top, edge((x + 1) * tilePixels - origin.x()) - left,
                     edge((y + 1) * tilePixels - origin.y()) - top);
    }
};

// A camera at zoom 3.4 drawn with level 3 gives tilePixels = tileSize × 2^0.4, about 1.32 ×
// tileSize. x is left unwrapped for the caller to wrap. y is held to 0..2^level−1 because no rows
// lie above or below the world. margin adds a ring of tiles beyond the view.
TileRange tileRange(const CameraPosition &camera, int level, const QSizeF &size, int margin)
{
    TileRange range;
    range.level = level;
    range.tilePixels = WebMercator::tileSize * std::exp2(camera.zoom - level);
    range.origin = WebMercator::project(camera.target, camera.zoom) - QPointF(size.width() / 2.0, size.height() / 2.0);
    const int tiles = 1 << level;
    range.firstX = int(std::floor(range.origin.x() / range.tilePixels)) - margin;
    range.lastX = int(std::ceil((range.origin.x() + size.width()) / range.tilePixels)) - 1 + margin;
    range.firstY = std::max(0, int(std::floor(range.origin.y() / range.tilePixels)) - margin);
    range.lastY = std::min(tiles - 1, int(std::ceil((range.origin.y() + size.height()) / range.tilePixels)) - 1 + margin);
    return range;
}

} // namespace

MapView::MapView(QWidget *parent)
    : MapView(MapTileSource::defaultSource(), &MapTileCache::shared(), parent)
{
}

// The loader is parented to the widget and goes with it.
MapView::MapView(const MapTileSource &source, MapTileCache *cache, QWidget *parent)
    : QWidget(parent)
    , m_loader(new MapTileLoader(source, cache, this))
{
    // paintEvent fills the whole rect with the background first, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    // A stop of its own on the way round: say what it is and how it moves.
    Accessibility::setRole(this, QAccessible::Canvas);
    setAccessibleName(QStringLiteral("Map"));
    setAccessibleDescription(keyHelp());
    if (!source.isValid())
        qCWarning(lcMapView) << "the map's tile address is not usable; the map shows no tiles";

    m_camera = CameraPosition{QGeoCoordinate(0.0, 0.0), m_minimumZoom};
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &MapView::idleTimeout);
    m_tilesTimer.setSingleShot(true);
    // With zero delay, every move in one pass of the event loop ends in a single request that runs
    // after them.
    m_tilesTimer.setInterval(0);
    connect(&m_tilesTimer, &QTimer::timeout, this, &MapView::requestWantedTiles);
    // A repaint per loaded tile; Qt merges pending updates into one paint.
    connect(m_loader, &MapTileLoader::tileLoaded, this, qOverload<>(&QWidget::update));

    m_zoomInButton = controlButton(this, QStringLiteral("zoomInButton"), QStringLiteral("Zoom in"), Glyph::Plus);
    m_zoomOutButton = controlButton(this, QStringLiteral("zoomOutButton"), QStringLiteral("Zoom out"), Glyph::Minus);
    m_myLocationButton = controlButton(this, QStringLiteral("myLocationButton"), QStringLiteral("My location"),
                                       Glyph::MyLocation);
    // startGesture makes each click report will-move anew.
    connect(m_zoomInButton, &QToolButton::clicked, this, [this] {
        startGesture();
        zoomAround(viewCentre(), m_camera.zoom + 1.0);
    });
    connect(m_zoomOutButton, &QToolButton::clicked, this, [this] {
        startGesture();
        zoomAround(viewCentre(), m_camera.zoom - 1.0);
    });
    connect(m_myLocationButton, &QToolButton::clicked, this, &MapView::tapMyLocationButton);

    m_attributionLabel = new QLabel(this);
    m_attributionLabel->setObjectName(QStringLiteral("attributionLabel"));
    m_attributionLabel->setTextFormat(Qt::PlainText);
    m_attributionLabel->setText(source.attribution());
    m_attributionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont small = m_attributionLabel->font();
    small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.8));
    m_attributionLabel->setFont(small);
    m_attributionLabel->setStyleSheet(
        QStringLiteral("QLabel { background: rgba(255, 255, 255, 190); color: #333333; padding: 1px 4px; }"));
    m_attributionLabel->setVisible(!source.attribution().isEmpty());

    m_serverAwayLabel = new QLabel(this);
    m_serverAwayLabel->setObjectName(QStringLiteral("serverAwayLabel"));
    m_serverAwayLabel->setTextFormat(Qt::PlainText);
    m_serverAwayLabel->setText(localized(QStringLiteral("MAP_UNAVAILABLE_MSG")));
    m_serverAwayLabel->setWordWrap(true);
    m_serverAwayLabel->setAlignment(Qt::AlignCenter);
    m_serverAwayLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_serverAwayLabel->setFont(UIFont::systemFont(14));
    m_serverAwayLabel->setContentsMargins(10, 6, 10, 6);
    // As the buttons beside it.
    m_serverAwayLabel->setStyleSheet(QStringLiteral(
        "QLabel { background: white; color: #333333; border: 1px solid rgba(0, 0, 0, 50); border-radius: 6px; }"));
    m_serverAwayLabel->hide();
    connect(m_loader, &MapTileLoader::serverAwayChanged, this, &MapView::showServerAway);
    // A tile that came says the server answers, whichever map heard it first.
    connect(m_loader, &MapTileLoader::tileLoaded, this, &MapView::showServerAway);

    updateControls();
    layoutControls();
    // The server may be away already, taken so by another map.
    showServerAway();
}

MapView::~MapView() = default;

const MapTileSource &MapView::tileSource() const
{
    return m_loader->source();
}

// The camera zoom rounded to a whole level and held to the source's range: zoom 20.6 with maximum
// 19 rounds to 21 and draws level 19 tiles, enlarged 2^1.6 times by tileRange.
int MapView::tileZoom() const
{
    const MapTileSource &source = tileSource();
    return std::clamp(int(std::lround(m_camera.zoom)), source.minimumZoom(), source.maximumZoom());
}

QPointF MapView::viewCentre() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

CameraPosition MapView::clamped(CameraPosition camera) const
{
    camera.zoom = std::clamp(camera.zoom, m_minimumZoom, m_maximumZoom);
    camera.target = QGeoCoordinate(WebMercator::clampLatitude(camera.target.latitude()),
                                   WebMercator::wrapLongitude(camera.target.longitude()));
    return camera;
}

// Works in world pixels at the new zoom: the centre is set so that the anchor lies at point's
// offset from the view centre. A point 50 px right of the centre puts the camera 50 px left of the
// anchor.
CameraPosition MapView::cameraShowing(const QGeoCoordinate &anchor, const QPointF &point, double zoom) const
{
    const QPointF centre = WebMercator::project(anchor, zoom) - (point - viewCentre());
    return CameraPosition{WebMercator::unproject(centre, zoom), zoom};
}

// The x offset is reduced by whole world widths to the nearest copy: with a 1024-px world, 900
// becomes 900 − 1024 = −124, so the dot is drawn the short way round.
QPointF MapView::pointForCoordinate(const QGeoCoordinate &coordinate) const
{
    const double size = WebMercator::worldSize(m_camera.zoom);
    QPointF offset = WebMercator::project(coordinate, m_camera.zoom) - WebMercator::project(m_camera.target, m_camera.zoom);
    offset.rx() -= std::round(offset.x() / size) * size;
    return viewCentre() + offset;
}

QGeoCoordinate MapView::coordinateForPoint(const QPointF &point) const
{
    return WebMercator::unproject(WebMercator::project(m_camera.target, m_camera.zoom) + (point - viewCentre()),
                                  m_camera.zoom);
}

// A code move always reports will-move, because moveTo skips that report only for gestures.
void MapView::setCamera(const CameraPosition &camera)
{
    if (!camera.target.isValid() || !std::isfinite(camera.zoom)) {
        qCWarning(lcMapView) << "camera move to an invalid position ignored";
        return;
    }
    moveTo(clamped(camera), Cause::Code);
}

// A camera outside the new bounds is moved through setCamera, which clamps it and updates the
// buttons. Otherwise only the buttons need updating.
void MapView::setMinMaxZoom(double minimum, double maximum)
{
    m_minimumZoom = std::clamp(minimum, 0.0, 30.0);
    m_maximumZoom = std::clamp(maximum, m_minimumZoom, 30.0);
    if (m_camera.zoom < m_minimumZoom || m_camera.zoom > m_maximumZoom)
        setCamera(m_camera);
    else
        updateControls();
}

void MapView::setSettings(const Settings &settings)
{
    m_settings = settings;
    setCursor(m_settings.scrollGestures ? Qt::OpenHandCursor : Qt::ArrowCursor);
    updateControls();
    layoutControls();
}

void MapView::setMyLocationEnabled(bool enabled)
{
    m_myLocationEnabled = enabled;
    update();
}

void MapView::setMyLocation(const QGeoCoordinate &location)
{
    m_myLocation = location;
    if (m_myLocationEnabled)
        update();
}

void MapView::setControlMargins(const QMargins &margins)
{
    m_controlMargins = margins;
    layoutControls();
}

void MapView::setAccessibleStatus(const QString &status)
{
    // Skips rebuilding the accessible description when nothing changed.
    if (status == m_accessibleStatus)
        return;
    m_accessibleStatus = status;
    updateDescription();
}

void MapView::updateDescription()
{
    // The place first: it is what the person chooses.
    QStringList parts;
    if (!m_accessibleStatus.isEmpty())
        parts << m_accessibleStatus;
    if (!m_serverAwayLabel->isHidden())
        parts << m_serverAwayLabel->text();
    parts << keyHelp();
    setAccessibleDescription(parts.join(u' '));
}

// Acts only when the label's state disagrees with the loader's. Clearing m_serverAwayHeard on
// return lets the next outage be announced again.
void MapView::showServerAway()
{
    const bool away = m_loader->isServerAway();
    if (away == m_serverAwayLabel->isHidden()) {
        m_serverAwayLabel->setHidden(!away);
        if (!away)
            m_serverAwayHeard = false;
        layoutControls();
        updateDescription();
    }
    // Said as it appears where it can be seen: now, or as the map shows.
    // Not again while it stays: a pan or a repaint changes nothing of it.
    if (away && !m_serverAwayHeard && isVisible()) {
        m_serverAwayHeard = true;
        Accessibility::announce(this, m_serverAwayLabel->text());
    }
}

// An identical gesture move is dropped. The serial catches a move made from inside a will-move
// handler. Within a gesture, will-move is reported once; a code move sets m_gestureReported false,
// so the gesture's next step reports again. The idle timer restarts on every move, so idle fires
// m_idleDelay after the last move.
void MapView::moveTo(const CameraPosition &camera, Cause cause)
{
    const bool gesture = cause == Cause::Gesture;
    if (gesture && camera == m_camera)
        return;
    const quint64 serial = ++m_moveSerial;
    if (!gesture || !m_gestureReported) {
        m_gestureReported = gesture;
        m_moving = true;
        if (m_delegate)
            m_delegate->mapViewWillMove(this, gesture);
        emit cameraWillMove(gesture);
        // The report moved the camera itself: that move stands.
        if (serial != m_moveSerial)
            return;
    }
    m_camera = camera;
    m_idleTimer.start(m_idleDelay);
    updateControls();
    updateWantedTiles();
    update();
    if (m_delegate)
        m_delegate->mapViewDidChangeCameraPosition(this, m_camera);
    emit cameraChanged(m_camera);
}

// The next gesture move reports will-move again.
void MapView::startGesture()
{
    m_gestureReported = false;
}

// Time allowed between key presses of one run before the camera is taken as resting.
int MapView::keyRest() const
{
    return QGuiApplication::styleHints()->keyboardInputInterval() + m_idleDelay;
}

void MapView::idleTimeout()
{
    // A finger or button still on the map: its release restarts the wait.
    if (!m_moving || m_grip.active)
        return;
    // Keys still coming: the next press of the run may follow. The end is
    // told by the clock, not by the timer, which may end early.
    if (m_lastKey.isValid()) {
        const qint64 since = m_lastKey.elapsed();
        // Each press restarts m_lastKey. A held key is trusted for up to keyHoldLimitMs after its
        // last press and then taken as released.
        if (m_keyHeld && since < keyHoldLimitMs) {
            m_idleTimer.start(int(keyHoldLimitMs - since));
            return;
        }
        if (m_keyHeld)
            qCDebug(lcMapView) << "a key held on the map sent nothing for" << since << "ms; taken as let go";
        m_keyHeld = false;
        // After release, the wait is keyRest counted from the last key: with 200 ms gone and
        // keyRest 700, the timer is set to 500.
        if (since < keyRest()) {
            m_idleTimer.start(int(keyRest() - since));
            return;
        }
        m_lastKey.invalidate();
    }
    // Reached only when moving, with no grip and no recent key.
    m_moving = false;
    m_gestureReported = false;
    if (m_delegate)
        m_delegate->mapViewIdleAtCameraPosition(this, m_camera);
    emit cameraIdle(m_camera);
}

void MapView::zoomAround(const QPointF &point, double zoom)
{
    // The coordinate under point stays under point at the bounded zoom.
    const double bounded = std::clamp(zoom, m_minimumZoom, m_maximumZoom);
    moveTo(clamped(cameraShowing(coordinateForPoint(point), point, bounded)), Cause::Gesture);
}

// m_grip.moving is not touched here: letGo resets the whole grip, and touch restores moving after
// a change in finger count.
void MapView::hold(const QPointF &point, int fingers, double span)
{
    m_grip.active = true;
    m_grip.fingers = fingers;
    m_grip.startPoint = point;
    m_grip.anchor = coordinateForPoint(point);
    m_grip.startSpan = span;
    m_grip.startZoom = m_camera.zoom;
}

void MapView::dragTo(const QPointF &point, double span)
{
    if (!m_grip.active)
        return;
    // A pinch needs two or more fingers, zoom gestures on and both spans positive. Without
    // scrolling, a pinch still zooms, held at where the fingers began.
    const bool pinch = m_grip.fingers >= 2 && m_settings.zoomGestures && m_grip.startSpan > 0.0 && span > 0.0;
    if (!pinch && !m_settings.scrollGestures)
        return;
    if (!m_grip.moving) {
        // Nothing moves until the point or the span passes the drag distance, so a tap does not
        // nudge the map.
        const int threshold = QApplication::startDragDistance();
        const bool moved = (point - m_grip.startPoint).manhattanLength() >= threshold
                           || (pinch && std::abs(span - m_grip.startSpan) >= threshold);
        if (!moved)
            return;
        m_grip.moving = true;
        startGesture();
        if (m_grip.fingers == 1)
            setCursor(Qt::ClosedHandCursor);
    }
    // Zoom follows the span's ratio on a log scale: a span growing from 100 to 200 px adds one
    // level to the starting zoom.
    const double zoom = pinch ? std::clamp(m_grip.startZoom + std::log2(span / m_grip.startSpan), m_minimumZoom,
                                           m_maximumZoom)
                              : m_camera.zoom;
    const QPointF at = m_settings.scrollGestures ? point : m_grip.startPoint;
    moveTo(clamped(cameraShowing(m_grip.anchor, at, zoom)), Cause::Gesture);
}

// idleTimeout waits while a grip is active, so releasing it restarts the idle wait.
void MapView::letGo()
{
    m_grip = Grip{};
    setCursor(m_settings.scrollGestures ? Qt::OpenHandCursor : Qt::ArrowCursor);
    if (m_moving)
        m_idleTimer.start(m_idleDelay);
}

void MapView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons, and presses during a touch grip, are ignored so that they reach the parent.
    if (event->button() != Qt::LeftButton || m_grip.active) {
        event->ignore();
        return;
    }
    hold(event->position(), 1, 0.0);
}

void MapView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_grip.active && m_grip.fingers == 1 && (event->buttons() & Qt::LeftButton))
        dragTo(event->position(), 0.0);
}

void MapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_grip.active && m_grip.fingers == 1)
        letGo();
}

void MapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_settings.zoomGestures)
        return;
    startGesture();
    zoomAround(event->position(), m_camera.zoom + 1.0);
}

void MapView::wheelEvent(QWheelEvent *event)
{
    // Wheel deltas come in 120 units per notch: 240 is two notches, each worth wheelZoomStep.
    const double notches = event->angleDelta().y() / 120.0;
    if (!m_settings.zoomGestures || notches == 0.0) {
        event->ignore();
        return;
    }
    // A run of wheel steps is one gesture until the camera rests.
    zoomAround(event->position(), m_camera.zoom + notches * wheelZoomStep);
}

void MapView::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is removed so keypad plus and minus act as the main keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const double share = modifiers == Qt::ShiftModifier ? 0.5 : keyPanShare;
    // With Shift the step is half the shorter side (a 600×400 view gives 200 px). Without it, the
    // step is keyPanShare of that side. The step is never below 16 px.
    const double step = std::max(16.0, std::min(width(), height()) * share);
    QPointF pan;
    double zoom = 0.0;
    switch (event->key()) {
    case Qt::Key_Left: pan = {-step, 0}; break;
    case Qt::Key_Right: pan = {step, 0}; break;
    case Qt::Key_Up: pan = {0, -step}; break;
    case Qt::Key_Down: pan = {0, step}; break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoom = 1.0; break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: zoom = -1.0; break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Each map key reaching here sets a pan or a zoom, so only no modifier or Shift alone is
    // taken. Ctrl, Alt and other modifiers pass the key on.
    if (modifiers != Qt::NoModifier && !(modifiers == Qt::ShiftModifier && (zoom != 0.0 || !pan.isNull()))) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // One gesture for the run of presses, as for a run of wheel steps: it
    // reports will-move once and ends when the camera rests.
    m_keyHeld = true;
    m_lastKey.start();
    if (zoom != 0.0) {
        // Zoom keys work when either zoom gestures or zoom buttons are on. The key is accepted
        // even when neither is on.
        if (m_settings.zoomGestures || m_settings.zoomButtons)
            zoomAround(viewCentre(), m_camera.zoom + zoom);
        return;
    }
    if (!m_settings.scrollGestures)
        return;
    // The point a step away comes to the centre.
    moveTo(clamped(cameraShowing(coordinateForPoint(viewCentre() + pan), viewCentre(), m_camera.zoom)), Cause::Gesture);
}

void MapView::keyReleaseEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        break;
    default:
        QWidget::keyReleaseEvent(event);
        return;
    }
    // A repeat's release is not the key let go. A key pressed with Shift
    // may come up as another (+ as =): any of the map's keys lets go.
    if (!m_keyHeld || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // After release, the run waits keyRest for another press before the camera is taken as
    // resting.
    event->accept();
    m_keyHeld = false;
    m_lastKey.start();
    if (m_moving)
        m_idleTimer.start(keyRest());
}

void MapView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Keys go elsewhere now: those of the map have stopped, and a key still
    // down is let go.
    if (!m_lastKey.isValid())
        return;
    m_keyHeld = false;
    m_lastKey.invalidate();
    if (m_moving)
        m_idleTimer.start(m_idleDelay);
}

// Touch and native gesture events are always consumed here and never reach QWidget's handling.
bool MapView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touch(static_cast<QTouchEvent *>(event));
        return true;
    case QEvent::NativeGesture:
        nativeGesture(static_cast<QNativeGestureEvent *>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void MapView::touch(QTouchEvent *event)
{
    // Released points are left out, so a lifted finger no longer counts towards the centre or the
    // span.
    QList<QPointF> down;
    for (const QEventPoint &point : event->points()) {
        if (point.state() != QEventPoint::Released)
            down.append(point.position());
    }
    if (event->type() == QEvent::TouchCancel || down.isEmpty()) {
        if (m_grip.active)
            letGo();
        return;
    }
    QPointF centre;
    for (const QPointF &point : std::as_const(down))
        centre += point;
    centre /= qreal(down.size());
    // The span is taken only between the first two points, whatever the number of fingers.
    const double span = down.size() >= 2 ? QLineF(down.at(0), down.at(1)).length() : 0.0;
    const int fingers = int(down.size());
    if (!m_grip.active || m_grip.fingers != fingers) {
        // A finger came or went: the gesture goes on from here.
        const bool moving = m_grip.active && m_grip.moving;
        // A re-hold at the new centre keeps the moving state, so a finger change neither waits for
        // the threshold again nor reports will-move again.
        hold(centre, fingers, span);
        m_grip.moving = moving;
        return;
    }
    dragTo(centre, span);
}

void MapView::nativeGesture(QNativeGestureEvent *event)
{
    // A touchpad pinch: value() is the scale change since the last event.
    if (event->gestureType() != Qt::ZoomNativeGesture || !m_settings.zoomGestures || 1.0 + event->value() <= 0.0)
        return;
    zoomAround(event->position(), m_camera.zoom + std::log2(1.0 + event->value()));
}

void MapView::tapMyLocationButton()
{
    // The signal is emitted whether or not the delegate handled the tap. The camera centres on the
    // location at the current zoom only when the tap was not handled and a location is known.
    const bool handled = m_delegate && m_delegate->didTapMyLocationButtonForMapView(this);
    emit myLocationButtonTapped();
    if (handled || !m_myLocation.isValid())
        return;
    startGesture();
    moveTo(clamped(CameraPosition{m_myLocation, m_camera.zoom}), Cause::Gesture);
}

void MapView::updateWantedTiles()
{
    // A hidden map schedules nothing; showEvent asks again.
    if (isVisible())
        m_tilesTimer.start();
}

void MapView::requestWantedTiles()
{
    if (!isVisible() || width() <= 0 || height() <= 0)
        return;
    // Tiles are kept at the size they are drawn: larger ones would crowd
    // the memory and be decoded again and again.
    m_loader->setKeptSide(qCeil(WebMercator::tileSize * devicePixelRatioF()));
    // Margin 1 also asks for a ring of tiles around the view, placed after the on-screen ones.
    const TileRange range = tileRange(m_camera, tileZoom(), size(), 1);
    const int tiles = 1 << range.level;
    const QPointF centre = range.origin + viewCentre();
    QList<std::pair<double, MapTileId>> onScreen;
    QList<std::pair<double, MapTileId>> around;
    // At low zoom, several unwrapped x can wrap to one tile: level 0 has one tile, and x −1, 0 and
    // 1 all become 0.
    QSet<MapTileId> seen;
    for (int y = range.firstY; y <= range.lastY; ++y) {
        for (int x = range.firstX; x <= range.lastX; ++x) {
            const MapTileId tile{range.level, wrapTileX(x, tiles), y};
            if (seen.contains(tile))
                continue;
            seen.insert(tile);
            const QRect rect = range.rectOf(x, y);
            // Both the tile middle and the view centre are in world pixels, so the distance is in
            // screen pixels.
            const QPointF middle = range.origin + QRectF(rect).center();
            const double distance = QLineF(middle, centre).length();
            (rect.intersects(this->rect()) ? onScreen : around).append({distance, tile});
        }
    }
    const auto nearestFirst = [](const auto &a, const auto &b) { return a.first < b.first; };
    std::sort(onScreen.begin(), onScreen.end(), nearestFirst);
    std::sort(around.begin(), around.end(), nearestFirst);
    QList<MapTileId> wanted;
    wanted.reserve(onScreen.size() + around.size());
    for (const auto &[distance, tile] : std::as_const(onScreen))
        wanted.append(tile);
    for (const auto &[distance, tile] : std::as_const(around))
        wanted.append(tile);
    // The count tells the loader how many leading tiles of the list are on screen.
    m_loader->setWantedTiles(wanted, int(onScreen.size()));
}

void MapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColour);

    // Margin 0 draws only the tiles that touch the view. Smoothing is used only when tiles are
    // scaled.
    const TileRange range = tileRange(m_camera, tileZoom(), size(), 0);
    const int tiles = 1 << range.level;
    const bool scaled = std::abs(range.tilePixels - WebMercator::tileSize) > 1e-6;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
    for (int y = range.firstY; y <= range.lastY; ++y) {
        for (int x = range.firstX; x <= range.lastX; ++x) {
            const MapTileId tile{range.level, wrapTileX(x, tiles), y};
            const QRect target = range.rectOf(x, y);
            const QPixmap pixmap = m_loader->tileForFrame(tile);
            if (!pixmap.isNull())
                painter.drawPixmap(target, pixmap);
            else
                drawStandIn(painter, target, tile);
        }
    }

    if (m_myLocationEnabled && m_myLocation.isValid()) {
        const QPointF at = pointForCoordinate(m_myLocation);
        // The 20-px slack lets the 16-px halo show when the location lies just outside an edge.
        if (rect().adjusted(-20, -20, 20, 20).contains(at.toPoint())) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            QColor halo = myLocationColour;
            halo.setAlpha(50);
            painter.setBrush(halo);
            painter.drawEllipse(at, 16.0, 16.0);
            painter.setBrush(Qt::white);
            painter.drawEllipse(at, 9.0, 9.0);
            painter.setBrush(myLocationColour);
            painter.drawEllipse(at, 6.5, 6.5);
        }
    }
}

// The parent at up levels above is (x >> up, y >> up), and the tile is part (x & (parts−1), y &
// (parts−1)) of it. For tile (5, 13, 6) at level 3, up is 2 and the parent is (3, 3, 1). Its
// column is 1 and its row is 2, each a quarter of the parent's width. The nearest cached parent is
// used. Finer children are drawn after it, so they cover it where present.
void MapView::drawStandIn(QPainter &painter, const QRect &target, const MapTileId &tile) const
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A coarser tile of the same place, enlarged.
    const int lowest = std::max(tileSource().minimumZoom(), tile.z - standInLevels);
    for (int level = tile.z - 1; level >= lowest; --level) {
        const int up = tile.z - level;
        const QPixmap parent = m_loader->cachedTile(MapTileId{level, tile.x >> up, tile.y >> up});
        if (parent.isNull())
            continue;
        const int parts = 1 << up;
        // The part's side comes from the pixmap's own width, which need not equal tileSize.
        const double side = double(parent.width()) / parts;
        const QRectF source((tile.x & (parts - 1)) * side, (tile.y & (parts - 1)) * side, side, side);
        painter.drawPixmap(QRectF(target), parent, source);
        break;
    }
    // Finer tiles of the same place, reduced, where they are at hand.
    if (tile.z < tileSource().maximumZoom()) {
        const int halfWidth = target.width() / 2;
        const int halfHeight = target.height() / 2;
        for (int part = 0; part < 4; ++part) {
            const int dx = part % 2;
            const int dy = part / 2;
            const QPixmap child = m_loader->cachedTile(MapTileId{tile.z + 1, tile.x * 2 + dx, tile.y * 2 + dy});
            if (child.isNull())
                continue;
            // An odd target width or height gives the extra pixel to the right or bottom quarter.
            const QRect quarter(target.left() + dx * halfWidth, target.top() + dy * halfHeight,
                                dx ? target.width() - halfWidth : halfWidth,
                                dy ? target.height() - halfHeight : halfHeight);
            painter.drawPixmap(quarter, child);
        }
    }
    painter.restore();
}

void MapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
    updateWantedTiles();
}

void MapView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Another map may have taken the server for away, or heard it back,
    // while this one was hidden; and the line may have been dressed anew.
    showServerAway();
    layoutControls();
    updateWantedTiles();
}

void MapView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing on screen: no tile is needed any more.
    m_tilesTimer.stop();
    m_loader->setWantedTiles({}, 0);
}

void MapView::updateControls()
{
    // The zoom buttons are disabled at the limits, so a click cannot ask for a zoom that clamped
    // would refuse.
    m_zoomInButton->setVisible(m_settings.zoomButtons);
    m_zoomOutButton->setVisible(m_settings.zoomButtons);
    m_zoomInButton->setEnabled(m_camera.zoom < m_maximumZoom);
    m_zoomOutButton->setEnabled(m_camera.zoom > m_minimumZoom);
    m_myLocationButton->setVisible(m_settings.myLocationButton);
}

void MapView::layoutControls()
{
    // Buttons stack up from the bottom right: my-location first, zoom out a gap above it, and zoom
    // in directly above zoom out with 2 px between them. buttonsTop stays at the int maximum when
    // no buttons are shown, so the notice is never moved aside.
    const QRect area = rect().marginsRemoved(m_controlMargins);
    const int right = area.right() - controlEdge - controlSide + 1;
    int bottom = area.bottom() - controlEdge + 1;
    // The top of the column of buttons.
    int buttonsTop = std::numeric_limits<int>::max();
    if (m_settings.myLocationButton) {
        m_myLocationButton->setGeometry(right, bottom - controlSide, controlSide, controlSide);
        buttonsTop = bottom - controlSide;
        bottom -= controlSide + controlGap;
    }
    if (m_settings.zoomButtons) {
        m_zoomOutButton->setGeometry(right, bottom - controlSide, controlSide, controlSide);
        m_zoomInButton->setGeometry(right, bottom - 2 * controlSide - 2, controlSide, controlSide);
        buttonsTop = m_zoomInButton->y();
    }
    m_attributionLabel->adjustSize();
    // The attribution sits flush with the bottom left of the area.
    m_attributionLabel->move(area.left(), area.bottom() - m_attributionLabel->height() + 1);

    if (m_serverAwayLabel->isHidden())
        return;
    // Across the top, as wide as its words; in a view too short for that,
    // left of the buttons.
    const int top = area.top() + controlEdge;
    int width = fitServerAwayLine(area.width() - 2 * controlEdge);
    int left = area.left() + (area.width() - width) / 2;
    // The notice moves left only when it would reach down past the buttons' top and also overlap
    // their column.
    if (top + m_serverAwayLabel->heightForWidth(width) + controlGap > buttonsTop && left + width + controlGap > right) {
        left = area.left() + controlEdge;
        width = fitServerAwayLine(right - controlGap - left);
    }
    m_serverAwayLabel->setGeometry(left, top, width, m_serverAwayLabel->heightForWidth(width));
}

int MapView::fitServerAwayLine(int room) const
{
    room = std::max(0, room);
    // The words as the label breaks them within room: its width is their
    // longest line's, unless that would break them further.
    m_serverAwayLabel->ensurePolished();
    // chrome is the label's margins and border: the difference between its full width and its
    // contents' width.
    const int chrome = m_serverAwayLabel->width() - m_serverAwayLabel->contentsRect().width();
    const QRect words = QFontMetrics(m_serverAwayLabel->font())
                            .boundingRect(QRect(0, 0, std::max(0, room - chrome), QWIDGETSIZE_MAX),
                                          Qt::AlignCenter | Qt::TextWordWrap, m_serverAwayLabel->text());
    const int width = std::min(room, words.width() + chrome);
    // When trimming to the longest line's width would make the text wrap onto more lines, the full
    // room is kept instead.
    return m_serverAwayLabel->heightForWidth(width) > m_serverAwayLabel->heightForWidth(room) ? room : width;
}
