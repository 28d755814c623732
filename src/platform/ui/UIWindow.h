#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/ui/UIViewController.h"

class FocusRing;
class UIAlertController;

// The application window: one root screen and its layers above it. From
// the bottom: the root, the screens presented over it, then the overlays
// (the text input overlays) and the alerts, in the order they came, then
// the waits (the activity indicator). So an alert shows over the overlay it
// meets, and an overlay opened over an alert lies over it. A screen
// presented under a layer that shows (an alert while a wait is up) waits
// hidden, and shows when it comes on top, taking the keyboard then as it
// would have had it come on top at once.
// Phone-sized by default (375 × 667) and resizable, no narrower than
// narrowestWidth; the root and the presented screens always fill it.
class UIWindow : public QWidget
{
    Q_OBJECT
public:
    enum class RootTransition { None, CrossDissolve };
    static constexpr int crossDissolveMs = 500;
    // The narrowest the window can be made, and so the narrowest width every
    // screen is laid out and checked at (the screen gallery): narrower,
    // texts would be cut and fields run past the edge.
    static constexpr int narrowestWidth = 320;

    explicit UIWindow(QWidget *parent = nullptr);
    ~UIWindow() override;

    [[nodiscard]] UIViewController *rootViewController() const { return m_root; }
    // Replaces the root screen; the previous one (with whatever it presents)
    // leaves the window and is released. With CrossDissolve the old content
    // fades out over 0.5 s above the new one.
    void setRootViewController(UIViewController *vc, RootTransition transition = RootTransition::None);

    // The app's launch screen, as a phone shows it before the app's code
    // runs: shows the window at once with view over everything (the window
    // takes view and the keyboard), runs whileShowing (work to do while the
    // system brings the window up), and returns once view is drawn, or when
    // the system has not exposed the window within a moment. Links and
    // other sockets wait meanwhile. The view goes when the window gets its
    // first root screen.
    void showLaunchScreen(QWidget *view, const std::function<void()> &whileShowing = {});

    // Shows the window and makes it the application's key window, the one
    // that takes the keyboard. The first time, the root is drawn on screen
    // before it hears that it appeared; after a launch screen, which stands
    // until the root's first frame, it is not drawn or activated again.
    void makeKeyAndVisible();
    [[nodiscard]] bool isKeyWindow() const;
    // True once the window has been made visible; screens appear only then.
    [[nodiscard]] bool isWindowVisible() const { return m_visible; }

    // Adds view above everything else but the waits (and above the waits
    // when it is one). A view added with the window's bounds keeps filling
    // the window when it is resized.
    void addSubview(QWidget *view);
    // Marks view as a wait: a full-window view that takes every key and
    // touch while the app waits for an answer. It stays above what comes
    // while it is up.
    static void setWaitLayer(QWidget *view);
    [[nodiscard]] QList<QWidget *> subviews() const;

    // Takes down everything above the root screen: the presented screens
    // (alerts included), top first and without animation, and the views
    // added with addSubview, which leave the window and are released. What
    // a signed-out account left on the window goes this way.
    void dismissAllAboveRoot();

    // Runs then once every alert up now that only tells something
    // (UIAlertController::onlyTells) has been answered, after what its
    // button does; at once when there is none. Meanwhile everything else on
    // the window (the root, the screens and views above it, the other
    // alerts) is hidden, out of sight and of a screen reader's reach, until
    // then has run: what a sign-out takes away is not shown under the
    // outcome it waits for. Asked again while it waits, the next then runs
    // after it, in turn.
    void afterAlertsAnswered(std::function<void()> then);
    [[nodiscard]] bool isWaitingForAlerts() const { return !m_alertsAwaited.isEmpty(); }

    // Presentation hosting, used by UIViewController::present/dismiss.
    void addPresentedViewController(UIViewController *vc);
    void removePresentedViewController(UIViewController *vc);
    [[nodiscard]] QList<UIViewController *> presentedViewControllers() const;

    // Whether layer (a screen or view of the window) lies under the layer
    // the keyboard may reach: drawn, maybe, but out of a screen reader's
    // reach, as a tap's.
    [[nodiscard]] bool isCoveredLayer(const QWidget *layer) const;

    // What the keyboard may reach (KeyboardAccess): the top full-window
    // overlay, else the top presented screen, else the root screen.
    [[nodiscard]] QWidget *keyboardLayer() const;
    // Escape: backs out of the keyboard layer from the focused control
    // outwards; false when nothing there answered.
    bool performEscape();
    // Return with no button focused: the default action of the keyboard
    // layer's screens (an alert's preferred button); false when none.
    bool performDefaultAction();

    // A window in use never leaves the keyboard nowhere: with no control
    // holding it (the one that had it went with its layer, was hidden or
    // deleted, or resigned), it is placed anew in the keyboard layer. The
    // window calls it as layers go; code that changes a screen beneath the
    // keyboard may call it once the change is done.
    void keepFocusInWindow();

    // control gives up the keyboard with no main button to take it: the
    // window holds it, and the next Tab or Shift-Tab goes on from control's
    // place in the reading order.
    void holdFocusAfter(QWidget *control);

    // The controls the keyboard is to come back to as the layers over them
    // go; and one whose place was taken from under a layer (the row of a
    // list reloaded under an alert) handing that on to standIn (none: the
    // window places the keyboard as it does for a control that went).
    [[nodiscard]] QList<QWidget *> focusToComeBackTo() const;
    void replaceFocusToComeBackTo(const QWidget *control, QWidget *standIn);

    // Whether a key was pressed in the window since the last click or touch;
    // the focus ring shows only then. False for a new window.
    [[nodiscard]] bool isKeyboardInUse() const { return m_keyboardInUse; }
    void setKeyboardInUse(bool inUse);
    [[nodiscard]] FocusRing *focusRing() const { return m_focusRing; }

signals:
    void rootViewControllerChanged(UIViewController *root);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    // Given the keyboard back by another window: Qt gives it to the control
    // that had it if that still shows, else to the first its own chain finds
    // (the order widgets were made in, not the reading order); with none
    // that shows, the window places it before Qt looks, as keepFocusInWindow
    // would.
    void changeEvent(QEvent *event) override;
    // Tab and Backtab go round the keyboard layer in reading order.
    bool focusNextPrevChild(bool next) override;

private:
    Q_DISABLE_COPY_MOVE(UIWindow)

    void restack();
    void drawFirstFrame();
    // Gives the keyboard to screen's preferred control, else to its first
    // control in reading order.
    static void focusScreen(UIViewController *screen);
    // While the keyboard is in use, layer's preferred or first control takes
    // the keyboard; else the window itself holds it, so that no field starts
    // editing on its own and the first Tab starts at the top. A layer that
    // holds the keyboard itself (KeyboardAccess::setHoldsKeyboard) and has
    // no control takes it, whether the keyboard is in use or not.
    void placeFocus(QWidget *layer);
    // A layer has gone: the widget that had the keyboard before it came, now
    // also the place to go back to for the layers that came while the
    // keyboard was in it (an alert after an overlay that went first).
    QPointer<QWidget> takeFocusBeforeLayer(const QObject *layer);
    // What gets the keyboard back when layer, coming now, goes: the widget
    // that has it, or while the window holds it, what the layer below would
    // give it back to.
    [[nodiscard]] QWidget *placeToComeBackTo(const QWidget *layer) const;
    // How long a first showing waits for the system to expose the window.
    static constexpr int firstFrameWaitMs = 500;
    // What the keyboard may reach: the top full-window overlay or presented
    // screen; nullptr when only the root shows.
    [[nodiscard]] QWidget *topLayer() const;
    // The presented screens and the views added above the root, bottom
    // first, as they stand.
    [[nodiscard]] QList<QWidget *> layers() const;
    // Whether layer shows as a layer: a presented screen, or a view that
    // fills the window, not hidden.
    [[nodiscard]] bool isShownLayer(const QWidget *layer) const;
    [[nodiscard]] bool liesUnderShownLayer(const QWidget *layer) const;
    // A screen presented under another layer (an alert while a wait is up)
    // that has come on top: it shows now, and takes the keyboard, as it
    // would have had it come on top at once. False when none has.
    bool showScreenComeOnTop();

    // The hold of afterAlertsAnswered: the alerts still to be answered,
    // what runs once they have been, and what was hidden meanwhile.
    void releaseAfterAlerts();
    QList<QPointer<UIAlertController>> m_alertsAwaited;
    QList<std::function<void()>> m_afterAlerts;
    QList<QPointer<QWidget>> m_hiddenForAlerts;
    bool m_releaseQueued = false;
    bool m_releasingAfterAlerts = false;

    QPointer<UIViewController> m_root;
    QList<QPointer<UIViewController>> m_presented;
    QList<QPointer<QWidget>> m_subviews;
    // When each layer came: alerts and overlays stand in that order.
    QHash<const QObject *, quint64> m_arrivals;
    quint64 m_lastArrival = 0;
    // Presented screens that came under another layer, hidden until they
    // come on top.
    QList<QPointer<UIViewController>> m_presentedUnder;
    // Per presented screen and full-window view, the widget that had the
    // keyboard before it came; it gets the keyboard back when it goes.
    QHash<const QObject *, QPointer<QWidget>> m_focusBeforeLayer;
    // Where Tab goes on from while the window holds the keyboard.
    QPointer<QWidget> m_resumeAfter;
    bool m_destroying = false;
    bool m_visible = false;
    QPointer<QWidget> m_launchScreen;
    bool m_launchScreenShown = false;
    bool m_keyboardInUse = false;
    FocusRing *m_focusRing = nullptr;
};
