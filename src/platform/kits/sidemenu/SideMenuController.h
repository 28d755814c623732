#pragma once

#include "platform/ui/UIViewController.h"

#include <QPointer>

class QVariantAnimation;
class QWidget;

// A slide-out side-menu container: a main screen, and a left screen that
// slides in from the left edge. The menu opens by the menu button, by a
// drag from the left edge (when the left gestures are on and
// isTagetViewController() agrees) or by openLeft(); a tap on the main screen
// or a drag back closes it.
//
// The left width and the content scale are global options read when a
// container is created.
class SideMenuController : public UIViewController
{
    Q_OBJECT
public:
    enum class TrackAction {
        LeftTapOpen = 1,
        LeftTapClose,
        LeftFlickOpen,
        LeftFlickClose,
        RightTapOpen,
        RightTapClose,
        RightFlickOpen,
        RightFlickClose,
    };

    // Global options for containers created afterwards.
    static void setLeftViewWidth(qreal width);
    [[nodiscard]] static qreal leftViewWidthOption();
    static void setContentViewScale(qreal scale);
    [[nodiscard]] static qreal contentViewScaleOption();

    SideMenuController(UIViewController *mainViewController, UIViewController *leftViewController,
                       QWidget *parent = nullptr);
    ~SideMenuController() override;

    [[nodiscard]] UIViewController *mainViewController() const { return m_main; }
    [[nodiscard]] UIViewController *leftViewController() const { return m_left; }
    [[nodiscard]] qreal leftViewWidth() const { return m_leftWidth; }
    [[nodiscard]] qreal contentViewScale() const { return m_contentScale; }

    // Puts vc in the main place; the previous main screen is kept (not
    // released) for whoever holds it. close also closes the menu. vc in
    // the main place already is chosen again (viewChosenAgain).
    void changeMainViewController(UIViewController *vc, bool close);

    [[nodiscard]] bool isLeftOpen() const { return m_leftOpen; }
    void openLeft();
    void closeLeft();
    void toggleLeft();

    // A locked container keeps its left menu shut for good: openLeft(), the
    // menu button and the drag do nothing, and the left gestures stay off.
    // Used once the account behind the menu has signed out.
    void lockLeftMenu();
    [[nodiscard]] bool isLeftMenuLocked() const { return m_leftLocked; }

    void addLeftGestures();
    void removeLeftGestures();
    void addRightGestures();
    void removeRightGestures();
    [[nodiscard]] bool leftGesturesEnabled() const { return m_leftGestures; }
    [[nodiscard]] bool rightGesturesEnabled() const { return m_rightGestures; }

    // The container that holds vc (vc itself when it is one), or nullptr.
    [[nodiscard]] static SideMenuController *containerOf(const UIViewController *vc);
    // Gives vc a left bar item with the named image that opens and closes the
    // menu of the container vc is in at the time of the tap.
    static void addLeftBarButtonWithImage(UIViewController *vc, const QString &imageName);

    // Escape closes an open menu.
    bool accessibilityPerformEscape() override;

    // Whether a drag gesture may open the menu over the current screen.
    [[nodiscard]] virtual bool isTagetViewController();
    // Told of every open and close.
    virtual void track(TrackAction action);

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    [[nodiscard]] QList<UIViewController *> childViewControllersForAppearance() const override;

private:
    Q_DISABLE_COPY_MOVE(SideMenuController)

    void setOpen(bool open, TrackAction action);
    void place(qreal progress);
    void animateTo(qreal progress);
    void installMain();
    // The keyboard goes into the menu as it opens and back as it closes.
    void moveFocus(bool open);

    QPointer<UIViewController> m_main;
    QPointer<UIViewController> m_left;
    QWidget *m_leftHost = nullptr;
    QWidget *m_mainHost = nullptr;
    QWidget *m_tapCatcher = nullptr;
    QPointer<QVariantAnimation> m_animation;
    QPointer<QWidget> m_focusBeforeOpening;
    qreal m_leftWidth;
    qreal m_contentScale;
    qreal m_progress = 0.0;
    bool m_leftOpen = false;
    bool m_leftGestures = true;
    bool m_leftLocked = false;
    bool m_rightGestures = true;
    bool m_dragging = false;
    QPointF m_dragStart;
    qreal m_dragStartProgress = 0.0;
};
