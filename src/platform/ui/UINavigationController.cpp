/*
 * Keeps a stack of view controllers over a bar and shows the top one in a QStackedWidget. Every
 * push, pop and set builds the next list and passes it to changeStack, which adopts new
 * controllers and runs the appearance calls and delegate callbacks in a fixed order when the
 * controller is on screen. It then updates the bar, moves the keyboard into the new top, and
 * detaches and deletes the controllers that left the stack. The bar's back action pops through a
 * guarded pointer. A focused widget is remembered for each screen it leaves and is restored when
 * that screen is on top again.
 */
#include "platform/ui/UINavigationController.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationControllerDelegate.h"
#include "platform/ui/UINavigationItem.h"

#include <QApplication>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

UINavigationController::UINavigationController(UIViewController *rootViewController, QWidget *parent)
    : UIViewController(parent)
    , m_stackWidget(new QStackedWidget(this))
    , m_bar(new UINavigationBar(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_stackWidget, 1);
    // The root is installed without animation; a null root leaves the stack empty.
    if (rootViewController)
        changeStack({rootViewController}, false);
}

UINavigationController::~UINavigationController() = default;

QList<UIViewController *> UINavigationController::viewControllers() const
{
    QList<UIViewController *> list;
    // Entries of m_stack that have become null are skipped.
    for (const auto &vc : m_stack) {
        if (vc)
            list.append(vc);
    }
    return list;
}

void UINavigationController::setViewControllers(const QList<UIViewController *> &viewControllers, bool animated)
{
    changeStack(viewControllers, animated);
}

UIViewController *UINavigationController::topViewController() const
{
    // The top is the last entry that is not null.
    for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

UIViewController *UINavigationController::visibleViewController() const
{
    // A controller presented over this one counts as the visible one.
    if (UIViewController *presented = presentedViewController())
        return presented;
    return topViewController();
}

void UINavigationController::pushViewController(UIViewController *vc, bool animated)
{
    if (!vc)
        return;
    QList<UIViewController *> next = viewControllers();
    // A controller already in the stack is not pushed again.
    if (next.contains(vc))
        return;
    next.append(vc);
    changeStack(next, animated);
}

UIViewController *UINavigationController::popViewController(bool animated)
{
    QList<UIViewController *> next = viewControllers();
    // The root is never popped: with fewer than two controllers nothing changes and nullptr is
    // returned.
    if (next.size() < 2)
        return nullptr;
    // changeStack schedules the popped controller for deletion with deleteLater, so it lives only
    // until the event loop deletes it.
    UIViewController *popped = next.takeLast();
    changeStack(next, animated);
    return popped;
}

QList<UIViewController *> UINavigationController::popToRootViewController(bool animated)
{
    QList<UIViewController *> next = viewControllers();
    if (next.size() < 2)
        return {};
    const QList<UIViewController *> popped = next.mid(1);
    changeStack(next.mid(0, 1), animated);
    return popped;
}

QList<UIViewController *> UINavigationController::popToViewController(UIViewController *vc, bool animated)
{
    QList<UIViewController *> next = viewControllers();
    const qsizetype index = next.indexOf(vc);
    // A controller that is not in the stack, or is already the top, pops nothing.
    if (index < 0 || index == next.size() - 1)
        return {};
    const QList<UIViewController *> popped = next.mid(index + 1);
    changeStack(next.mid(0, index + 1), animated);
    return popped;
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    Q_UNUSED(animated)
    m_barHidden = hidden;
    m_bar->setVisible(!hidden);
    // The screen takes or gives up the bar's room now, not on the next turn
    // of the event loop: a screen first drawn before then would jump.
    if (QLayout *stack = layout())
        stack->activate();
}

QList<UIViewController *> UINavigationController::childViewControllersForAppearance() const
{
    // Appearance calls are forwarded to the top controller only.
    if (UIViewController *top = topViewController())
        return {top};
    return {};
}

void UINavigationController::willBeginAppearance(bool isAppearing, bool animated)
{
    UIViewController::willBeginAppearance(isAppearing, animated);
    if (!isAppearing)
        return;
    UIViewController *top = topViewController();
    // m_lastShown keeps the delegate from hearing twice about a top it was already told about, for
    // example one pushed while this controller was on screen.
    if (top && top != m_lastShown) {
        top->loadViewIfNeeded();
        notifyWillShow(top, animated);
    }
}

bool UINavigationController::isOnScreen() const
{
    // Appearing already counts as on screen, so changes made during the transition still notify.
    return appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
}

void UINavigationController::notifyWillShow(UIViewController *vc, bool animated)
{
    m_lastShown = vc;
    if (m_delegate)
        m_delegate->navigationControllerWillShow(this, vc, animated);
    updateBar();
}

void UINavigationController::changeStack(const QList<UIViewController *> &next, bool animated)
{
    // Qt passes the keyboard on from the screen it hides before it reaches
    // the screen on top: one move.
    const Accessibility::FocusMove move;
    const QList<UIViewController *> previous = viewControllers();
    UIViewController *oldTop = previous.isEmpty() ? nullptr : previous.last();
    UIViewController *newTop = next.isEmpty() ? nullptr : next.last();
    QWidget *focused = QApplication::focusWidget();
    const bool hadFocus = focused && isAncestorOf(focused);
    // The old top's focused widget is remembered so that it takes the keyboard back when that
    // screen returns to the top.
    if (oldTop && oldTop != newTop && focused && oldTop->isAncestorOf(focused))
        m_focusMemory.insert(oldTop, focused);

    for (UIViewController *vc : next) {
        if (!previous.contains(vc)) {
            // A new controller is taken from any parent controller it had before it joins this
            // stack.
            vc->removeFromParentViewController();
            addChildViewController(vc);
            m_stackWidget->addWidget(vc);
        }
    }
    m_stack.clear();
    for (UIViewController *vc : next)
        m_stack.append(vc);

    const bool onScreen = isOnScreen();
    const bool topChanged = oldTop != newTop;
    // The new top's view is loaded even off screen, so the stacked widget shows it when it is made
    // current.
    if (topChanged && newTop)
        newTop->loadViewIfNeeded();
    if (onScreen && topChanged) {
        // The delegate first, as on the controller's own appearance, so the
        // screen's items are set before it hears it will appear.
        if (newTop)
            notifyWillShow(newTop, animated);
        // The old top is told it will disappear before the new one is told it will appear; both
        // transitions end only after the widget switch and the bar update.
        if (oldTop)
            oldTop->beginAppearanceTransition(false, animated);
        if (newTop)
            newTop->beginAppearanceTransition(true, animated);
    }
    if (newTop)
        m_stackWidget->setCurrentWidget(newTop);
    updateBar();
    if (onScreen && topChanged) {
        if (oldTop)
            oldTop->endAppearanceTransition();
        if (newTop)
            newTop->endAppearanceTransition();
        if (m_delegate && newTop)
            m_delegate->navigationControllerDidShow(this, newTop, animated);
    }
    // Focus moves only when it was inside this controller before the change.
    if (hadFocus && oldTop != newTop && newTop)
        moveFocusTo(newTop);

    // Each controller that left the stack loses its focus memory, its parent controller and its
    // place in the stacked widget, and is then hidden, unparented and deleted later.
    for (UIViewController *vc : previous) {
        if (next.contains(vc))
            continue;
        m_focusMemory.remove(vc);
        vc->removeFromParentViewController();
        m_stackWidget->removeWidget(vc);
        vc->hide();
        vc->setParent(nullptr);
        vc->deleteLater();
    }
}

void UINavigationController::moveFocusTo(UIViewController *top)
{
    const QPointer<QWidget> remembered = m_focusMemory.take(top);
    // The remembered widget is used only while it is still inside the top and can take focus.
    // After it come the top's preferred widget, then the first focusable widget in this
    // controller.
    if (remembered && top->isAncestorOf(remembered) && KeyboardAccess::canTakeFocus(remembered)) {
        remembered->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget *preferred = top->preferredFocusWidget();
    if (preferred && top->isAncestorOf(preferred) && KeyboardAccess::canTakeFocus(preferred))
        preferred->setFocus(Qt::OtherFocusReason);
    else
        KeyboardAccess::focusFirst(this);
}

bool UINavigationController::accessibilityPerformEscape()
{
    // Returning false leaves Escape unhandled: a hidden bar, or a missing or disabled back button,
    // takes no action.
    if (m_barHidden)
        return false;
    QToolButton *back = m_bar->backButton();
    if (!back || !back->isEnabled())
        return false;
    // Clicking runs the same path as a tap on the back button.
    back->click();
    return true;
}

void UINavigationController::viewChosenAgain()
{
    if (UIViewController *top = topViewController())
        top->viewChosenAgain();
}

void UINavigationController::updateBar()
{
    UIViewController *top = topViewController();
    if (!top) {
        m_bar->setItem(nullptr, false, {});
        return;
    }
    // The back button is offered only when there is a screen below the top.
    const bool showBack = m_stack.size() > 1;
    // The closure pops only while the controller still exists.
    QPointer<UINavigationController> self(this);
    m_bar->setItem(top->navigationItem(), showBack, [self] {
        if (self)
            self->popViewController(true);
    });
}
