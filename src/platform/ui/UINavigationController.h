#pragma once

#include "platform/ui/UIViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>

class QStackedWidget;
class UINavigationBar;
class UINavigationControllerDelegate;

// A stack of screens under a navigation bar. The top screen is shown; the bar
// shows its navigation item. Popped screens are released.
class UINavigationController : public UIViewController
{
    Q_OBJECT
public:
    explicit UINavigationController(UIViewController *rootViewController = nullptr, QWidget *parent = nullptr);
    ~UINavigationController() override;

    [[nodiscard]] QList<UIViewController *> viewControllers() const;
    void setViewControllers(const QList<UIViewController *> &viewControllers, bool animated = false);
    [[nodiscard]] UIViewController *topViewController() const;
    // The screen presented over this controller, else the top screen.
    [[nodiscard]] UIViewController *visibleViewController() const;

    void pushViewController(UIViewController *vc, bool animated);
    // Returns the popped screen (released later), or nullptr at the root.
    UIViewController *popViewController(bool animated);
    QList<UIViewController *> popToRootViewController(bool animated);
    QList<UIViewController *> popToViewController(UIViewController *vc, bool animated);

    [[nodiscard]] bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    [[nodiscard]] UINavigationBar *navigationBar() const { return m_bar; }

    [[nodiscard]] UINavigationControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(UINavigationControllerDelegate *delegate) { m_delegate = delegate; }

    // Escape presses the bar's back or close button, as a tap would.
    bool accessibilityPerformEscape() override;
    // Passed on to the top screen.
    void viewChosenAgain() override;

protected:
    [[nodiscard]] QList<UIViewController *> childViewControllersForAppearance() const override;
    void willBeginAppearance(bool isAppearing, bool animated) override;

private:
    Q_DISABLE_COPY_MOVE(UINavigationController)

    // Replaces the stack by next, running the appearance calls and the
    // delegate when the controller is on screen.
    void changeStack(const QList<UIViewController *> &next, bool animated);
    void updateBar();
    void notifyWillShow(UIViewController *vc, bool animated);
    // After the top screen changed under the keyboard: a screen shown again
    // gets back the control it had, a new one starts on its preferred
    // control, else on the first control of the stack (the bar's first).
    void moveFocusTo(UIViewController *top);
    [[nodiscard]] bool isOnScreen() const;

    QList<QPointer<UIViewController>> m_stack;
    QStackedWidget *m_stackWidget;
    UINavigationBar *m_bar;
    UINavigationControllerDelegate *m_delegate = nullptr;
    QPointer<UIViewController> m_lastShown;
    // Per screen below the top, the control that had the keyboard on it.
    QHash<UIViewController *, QPointer<QWidget>> m_focusMemory;
    bool m_barHidden = false;
};
