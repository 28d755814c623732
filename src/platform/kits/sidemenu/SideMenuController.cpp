/*
 * Lays out a main screen and a left menu in two host widgets and slides between them by one
 * progress value, 0 closed and 1 open. place() is the only layout path: it positions the menu
 * host, shrinks and shifts the main host by progress, and sizes the tap catcher and the edge
 * strip. Animations, drags and resizes all feed it. setOpen() is where the open state changes: it
 * runs appearance transitions, hides the covered side from screen readers, shows the tap catcher,
 * then animates and moves keyboard focus. Both gesture areas send their mouse events through
 * eventFilter, which drags the progress and, on release, snaps back or flips state at the halfway
 * point.
 */
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVariantAnimation>

namespace {

qreal g_leftViewWidth = 270.0;
qreal g_contentViewScale = 0.96;

constexpr int kEdgeWidth = 16;
constexpr int kAnimationMs = 200;

// A transparent widget that only catches the mouse.
class GestureArea : public QWidget
{
public:
    explicit GestureArea(QWidget *parent) : QWidget(parent)
    {
        // No background is painted, so the main screen stays visible under the area.
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(false);
    }
};

} // namespace

void SideMenuController::setLeftViewWidth(qreal width) { g_leftViewWidth = width; }
qreal SideMenuController::leftViewWidthOption() { return g_leftViewWidth; }
void SideMenuController::setContentViewScale(qreal scale) { g_contentViewScale = scale; }
qreal SideMenuController::contentViewScaleOption() { return g_contentViewScale; }

SideMenuController::SideMenuController(UIViewController *mainViewController, UIViewController *leftViewController,
                                       QWidget *parent)
    : UIViewController(parent)
    , m_main(mainViewController)
    , m_left(leftViewController)
    , m_leftWidth(g_leftViewWidth)
    , m_contentScale(g_contentViewScale)
{
    setObjectName(QStringLiteral("sideMenuController"));
    m_leftHost = new QWidget(this);
    m_leftHost->setObjectName(QStringLiteral("leftMenuHost"));
    m_mainHost = new QWidget(this);
    m_mainHost->setObjectName(QStringLiteral("mainHost"));
    // Child of the main host, so it moves and scales with the main screen; it is shown only while
    // the menu is open.
    m_tapCatcher = new GestureArea(m_mainHost);
    m_tapCatcher->setObjectName(QStringLiteral("menuCloseArea"));
    m_tapCatcher->hide();
    m_tapCatcher->installEventFilter(this);
    // A screen reader reaches the dimmed main screen as a button that closes the menu.
    Accessibility::setPressAction(m_tapCatcher, tr("Close menu"), [this] { closeLeft(); });

    // Not kept in a member: place() and eventFilter find it by this object name, so the name must
    // stay as it is.
    auto *edge = new GestureArea(m_mainHost);
    edge->setObjectName(QStringLiteral("menuEdgeArea"));
    edge->installEventFilter(this);

    // Detached from any earlier container first, then parented into the menu host so that place()
    // can size it to the host.
    if (m_left) {
        m_left->removeFromParentViewController();
        addChildViewController(m_left);
        m_left->setParent(m_leftHost);
    }
    installMain();
}

SideMenuController::~SideMenuController() = default;

// Lowered so that the tap catcher and the edge strip, its siblings in the main host, stay above
// it.
void SideMenuController::installMain()
{
    if (!m_main)
        return;
    m_main->removeFromParentViewController();
    addChildViewController(m_main);
    m_main->setParent(m_mainHost);
    m_main->setGeometry(m_mainHost->rect());
    m_main->show();
    m_main->lower();
}

void SideMenuController::viewDidLoad()
{
    if (m_left)
        m_left->loadViewIfNeeded();
    if (m_main)
        m_main->loadViewIfNeeded();
    // Lays the views out at the current progress once they have loaded.
    place(m_progress);
}

QList<UIViewController *> SideMenuController::childViewControllersForAppearance() const
{
    QList<UIViewController *> list;
    if (m_main)
        list.append(m_main);
    // A closed menu counts as off screen, so it gets appearance calls only while open.
    if (m_left && m_leftOpen)
        list.append(m_left);
    return list;
}

void SideMenuController::changeMainViewController(UIViewController *vc, bool close)
{
    if (!vc)
        return;
    if (vc == m_main) {
        if (close)
            closeLeft();
        vc->viewChosenAgain();
        return;
    }
    // Both screens begin their transitions before the swap and end them after the layout, and only
    // when the container itself has appeared.
    const Accessibility::FocusMove move;
    const bool onScreen = appearance() == Appearance::Appeared;
    UIViewController *old = m_main;
    if (onScreen) {
        if (old)
            old->beginAppearanceTransition(false, false);
        vc->beginAppearanceTransition(true, false);
    }
    m_main = vc;
    installMain();
    // Under an open menu the main screen is out of a screen reader's reach.
    Accessibility::setElementsHidden(vc, m_leftOpen);
    if (old) {
        Accessibility::setElementsHidden(old, false);
        old->removeFromParentViewController();
        old->hide();
        // Kept alive by the container until its holder takes it again.
        old->setParent(this);
        old->hide();
    }
    place(m_progress);
    if (onScreen) {
        if (old)
            old->endAppearanceTransition();
        vc->endAppearanceTransition();
    }
    // Closed after the swap, so the new screen is in place under the sliding menu.
    if (close)
        closeLeft();
}

void SideMenuController::openLeft()
{
    // A locked container ignores this, so the menu button's toggle does nothing either.
    if (!m_leftOpen && !m_leftLocked)
        setOpen(true, TrackAction::LeftTapOpen);
}

void SideMenuController::closeLeft()
{
    if (m_leftOpen)
        setOpen(false, TrackAction::LeftTapClose);
}

void SideMenuController::toggleLeft()
{
    if (m_leftOpen)
        closeLeft();
    else
        openLeft();
}

void SideMenuController::setOpen(bool open, TrackAction action)
{
    // Does nothing without a left controller or when the state would not change; a tap on an
    // already closed menu lands here.
    if (!m_left || open == m_leftOpen)
        return;
    const bool onScreen = appearance() == Appearance::Appeared;
    // The menu's transition wraps only the state change, so it counts as appeared or gone at the
    // start of the slide, not its end.
    if (onScreen)
        m_left->beginAppearanceTransition(open, true);
    m_leftOpen = open;
    Accessibility::setElementsHidden(m_main, open);
    // Closing, the menu is out of reach at once, though it still slides away.
    Accessibility::setElementsHidden(m_leftHost, !open);
    m_tapCatcher->setVisible(open);
    if (open)
        m_tapCatcher->raise();
    if (onScreen)
        m_left->endAppearanceTransition();
    track(action);

    // Starts from the current progress, so a released drag carries on from where the finger left
    // it.
    animateTo(open ? 1.0 : 0.0);
    moveFocus(open);
}

void SideMenuController::moveFocus(bool open)
{
    QWidget *focused = QApplication::focusWidget();
    if (open) {
        // Focus is taken only from inside this container or from nowhere; focus in another window
        // is left alone.
        if (focused && !isAncestorOf(focused))
            return;
        m_focusBeforeOpening = focused;
        // Shown before focusing, since a hidden widget cannot take focus.
        m_leftHost->show();
        KeyboardAccess::focusFirst(m_left);
        return;
    }
    if (focused && !m_leftHost->isAncestorOf(focused))
        return;
    const QPointer<QWidget> previous = m_focusBeforeOpening;
    m_focusBeforeOpening = nullptr;
    // The remembered widget gets focus back only if it still exists, is still inside the container
    // and can take focus; otherwise the main screen's first focusable widget does.
    if (previous && isAncestorOf(previous) && KeyboardAccess::canTakeFocus(previous))
        previous->setFocus(Qt::OtherFocusReason);
    else if (m_main)
        KeyboardAccess::focusFirst(m_main);
}

bool SideMenuController::accessibilityPerformEscape()
{
    // Reports Escape as handled only when it actually closed the menu.
    if (!m_leftOpen)
        return false;
    closeLeft();
    return true;
}

void SideMenuController::animateTo(qreal target)
{
    // With DeleteWhenStopped, stopping also deletes the old animation and clears the guarded
    // pointer.
    if (m_animation)
        m_animation->stop();
    auto *animation = new QVariantAnimation(this);
    // Fixed length whatever the distance, so a half-open menu finishes in the same time as a
    // closed one.
    animation->setDuration(kAnimationMs);
    animation->setStartValue(m_progress);
    animation->setEndValue(target);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { place(value.toReal()); });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SideMenuController::place(qreal progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    const QRect bounds = rect();
    m_leftHost->setGeometry(0, 0, int(m_leftWidth), bounds.height());
    if (m_left)
        m_left->setGeometry(m_leftHost->rect());
    // Open, the menu shows from the start of its slide: it has the keyboard.
    m_leftHost->setVisible(m_progress > 0.0 || m_leftOpen);
    // Example: scale 0.96, progress 0.5 on a 400×800 view gives 0.98, a 392×784 main host at x 135
    // (270 × 0.5) and y 8.
    const qreal scale = 1.0 - (1.0 - m_contentScale) * m_progress;
    const int h = int(bounds.height() * scale);
    const int w = int(bounds.width() * scale);
    m_mainHost->setGeometry(int(m_leftWidth * m_progress), (bounds.height() - h) / 2, w, h);
    if (m_main)
        m_main->setGeometry(m_mainHost->rect());
    m_tapCatcher->setGeometry(m_mainHost->rect());
    if (auto *edge = m_mainHost->findChild<QWidget *>(QStringLiteral("menuEdgeArea"))) {
        // A 16-pixel strip down the left edge, starting 44 pixels down so the top band stays with
        // the screen under it; its height never drops below zero.
        edge->setGeometry(0, 44, kEdgeWidth, std::max(0, m_mainHost->height() - 44));
        edge->setVisible(!m_leftOpen && m_leftGestures);
        edge->raise();
    }
    // Raised again after the edge strip so the catcher stays topmost while open.
    if (m_leftOpen)
        m_tapCatcher->raise();
}

void SideMenuController::resizeEvent(QResizeEvent *event)
{
    UIViewController::resizeEvent(event);
    place(m_progress);
}

bool SideMenuController::eventFilter(QObject *watched, QEvent *event)
{
    auto *area = qobject_cast<QWidget *>(watched);
    if (!area)
        return false;
    // Any watched widget not named as the edge strip is the tap catcher.
    const bool isEdge = area->objectName() == QLatin1String("menuEdgeArea");
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A refused edge press falls through to the screen underneath; a press on the tap catcher
        // always starts a drag.
        if (isEdge && (m_leftLocked || !m_leftGestures || !isTagetViewController()))
            return false;
        m_dragging = true;
        // Global coordinates, since both areas move with the main host during the drag and local
        // ones would shift under the finger.
        m_dragStart = mouse->globalPosition();
        m_dragStartProgress = m_progress;
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const qreal dx = mouse->globalPosition().x() - m_dragStart.x();
        // Guards against dividing by a zero menu width.
        if (m_leftWidth > 0)
            place(m_dragStartProgress + dx / m_leftWidth);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragging)
            return false;
        m_dragging = false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const qreal dx = mouse->globalPosition().x() - m_dragStart.x();
        // Under 4 pixels of travel on the tap catcher is a tap and closes; on the edge strip it
        // falls through and snaps back shut.
        if (std::abs(dx) < 4 && !isEdge) {
            setOpen(false, TrackAction::LeftTapClose);
            return true;
        }
        // Example: width 270, a drag of 140 pixels from closed gives about 0.52 and opens; exactly
        // 0.5 stays closed.
        const bool open = m_progress > 0.5;
        if (open != m_leftOpen)
            setOpen(open, open ? TrackAction::LeftFlickOpen : TrackAction::LeftFlickClose);
        else
            animateTo(m_leftOpen ? 1.0 : 0.0);
        return true;
    }
    default:
        return false;
    }
}

// Cannot turn the gestures back on for a locked container.
void SideMenuController::addLeftGestures() { m_leftGestures = !m_leftLocked; place(m_progress); }

void SideMenuController::lockLeftMenu()
{
    m_leftLocked = true;
    // closeLeft() does not check the lock, so the menu still closes after the lock is set.
    m_leftGestures = false;
    closeLeft();
    place(m_progress);
}
void SideMenuController::removeLeftGestures() { m_leftGestures = false; place(m_progress); }
void SideMenuController::addRightGestures() { m_rightGestures = true; }
void SideMenuController::removeRightGestures() { m_rightGestures = false; }

SideMenuController *SideMenuController::containerOf(const UIViewController *vc)
{
    // Starts at vc itself and walks up the parent controllers; a null vc gives nullptr.
    for (auto *current = const_cast<UIViewController *>(vc); current; current = current->parentViewController()) {
        if (auto *container = qobject_cast<SideMenuController *>(current))
            return container;
    }
    return nullptr;
}

void SideMenuController::addLeftBarButtonWithImage(UIViewController *vc, const QString &imageName)
{
    if (!vc)
        return;
    // Guarded, so a tap after the screen is gone finds no container; the container is looked up at
    // tap time, so a screen moved to another container toggles that one.
    QPointer<UIViewController> screen(vc);
    auto *item = UIBarButtonItem::withImage(imageName, UIBarButtonItem::Style::Plain, [screen] {
        if (SideMenuController *container = containerOf(screen))
            container->toggleLeft();
    });
    item->setObjectName(QStringLiteral("menuBarButtonItem"));
    item->setAccessibilityLabel(tr("Menu"));
    vc->navigationItem()->setLeftBarButtonItem(item);
}

bool SideMenuController::isTagetViewController()
{
    // The default lets every edge drag begin; subclasses narrow it.
    return true;
}

void SideMenuController::track(TrackAction action)
{
    // The default ignores the action; subclasses override it to record opens and closes.
    Q_UNUSED(action)
}
