#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class UINavigationController;
class UINavigationItem;
class UIWindow;

// A screen: a widget with the screen life cycle.
//
// - The factory runs awakeFromNib() right after construction (where a scene
//   calls its configurator).
// - viewDidLoad() runs once, lazily, the first time the view is needed
//   (loadViewIfNeeded(), view(), shown, pushed or presented).
// - viewWillAppear/DidAppear/WillDisappear/DidDisappear run when the screen
//   comes onto or leaves the window: push, pop, present, dismiss, root change.
//
// Containers (navigation controller, side-menu container) hold their screens
// as child view controllers and forward the appearance calls to the children
// that are on screen.
class UIViewController : public QWidget
{
    Q_OBJECT
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    // FullScreen hides the presenting screen (it disappears); OverFullScreen
    // keeps it on screen below (alerts).
    enum class ModalPresentationStyle { FullScreen, OverFullScreen };

    explicit UIViewController(QWidget *parent = nullptr);
    ~UIViewController() override;

    virtual void awakeFromNib() {}
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated) }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated) }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated) }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated) }

    [[nodiscard]] bool isViewLoaded() const { return m_viewLoaded; }
    void loadViewIfNeeded();
    // The screen's view (this widget), loaded first when needed.
    QWidget *view();

    UINavigationItem *navigationItem();
    [[nodiscard]] QString title() const;
    void setTitle(const QString &title);

    [[nodiscard]] UIViewController *parentViewController() const { return m_parentViewController; }
    [[nodiscard]] QList<UIViewController *> childViewControllers() const;
    void addChildViewController(UIViewController *child);
    void removeFromParentViewController();
    // The nearest navigation controller among this screen's ancestors.
    [[nodiscard]] UINavigationController *navigationController() const;

    // What this screen (or its nearest ancestor that presents) presents.
    [[nodiscard]] UIViewController *presentedViewController() const;
    // The screen that presented this one (or its presented ancestor).
    [[nodiscard]] UIViewController *presentingViewController() const;
    [[nodiscard]] ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    // Presents vc over the whole window from this screen's outermost container.
    // A screen is refused, with a warning, when that container already
    // presents one; an alert is not: it goes over the last screen presented
    // from there (UIWindow says where alerts and overlays stand). Refused
    // too from a container in no window. The completion runs once vc is on
    // screen.
    void present(UIViewController *vc, bool animated, std::function<void()> completion = {});
    // Dismisses what this screen presents, or else the presented screen this
    // one belongs to. The dismissed screen is released afterwards.
    void dismiss(bool animated, std::function<void()> completion = {});

    // The window whose view tree holds this screen, or nullptr.
    [[nodiscard]] UIWindow *containingWindow() const;

    [[nodiscard]] bool automaticallyAdjustsScrollViewInsets() const { return m_adjustsInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool adjusts) { m_adjustsInsets = adjusts; }

    // Escape reached this screen (full keyboard access, from the focused
    // control outwards): a screen that can back out (dismiss, go back, close
    // a menu) does so and answers true; false lets the screens around it
    // answer.
    virtual bool accessibilityPerformEscape() { return false; }
    // Return reached this screen with no button focused: a screen with a
    // default action (an alert's preferred button) runs it and answers true.
    virtual bool performDefaultAction() { return false; }
    // The screen on show was chosen again where it was chosen from (its
    // item in the side menu): a screen that shows a failure may try again;
    // one that shows what it should stays as it is, which the default
    // does. A container passes it on to the screen it shows on top.
    virtual void viewChosenAgain() {}
    // The control the keyboard starts on when the screen comes up; nullptr:
    // its first control in reading order.
    [[nodiscard]] virtual QWidget *preferredFocusWidget() const { return nullptr; }

    [[nodiscard]] Appearance appearance() const { return m_appearance; }
    // Appearance calls, for containers and the window. Balanced begin/end
    // pairs; a begin in the current direction is ignored.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

signals:
    void viewLoaded();

protected:
    // The children that appear and disappear with this screen.
    [[nodiscard]] virtual QList<UIViewController *> childViewControllersForAppearance() const;
    // Runs at the start of an appearance transition, after the view is
    // loaded and before viewWillAppear/viewWillDisappear.
    virtual void willBeginAppearance(bool isAppearing, bool animated);
    void showEvent(QShowEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(UIViewController)

    void dismissPresented(bool animated, std::function<void()> completion);

    bool m_viewLoaded = false;
    bool m_adjustsInsets = true;
    bool m_lastAnimated = false;
    Appearance m_appearance = Appearance::Disappeared;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    UINavigationItem *m_navigationItem = nullptr;
    QPointer<UIViewController> m_parentViewController;
    QList<QPointer<UIViewController>> m_children;
    QPointer<UIViewController> m_presented;
    QPointer<UIViewController> m_presenting;
};
