#include "platform/ui/UIWindow.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QThread>
#include <QWindow>

namespace {
constexpr const char *kFillsWindow = "zuvelFillsWindow";
}

UIWindow::UIWindow(QWidget *parent)
    : QWidget(parent)
{
    Accessibility::install();
    KeyboardAccess::install();
    setObjectName(QStringLiteral("window"));
    resize(375, 667);
    setMinimumSize(narrowestWidth, 320);
    const QString name = Bundle::main().infoDictionary().value(QStringLiteral("CFBundleDisplayName")).toString();
    if (!name.isEmpty())
        setWindowTitle(name);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_focusRing = new FocusRing(this);
}

UIWindow::~UIWindow()
{
    m_destroying = true;
    // Before the focus leaves the screens as they go.
    delete m_focusRing;
    m_focusRing = nullptr;
    if (UIApplication::shared()->keyWindow() == this)
        UIApplication::shared()->setKeyWindow(nullptr);
}

void UIWindow::setRootViewController(UIViewController *vc, RootTransition transition)
{
    UIViewController *old = m_root;
    if (old == vc)
        return;
    // The keyboard goes on with the screens once, wherever it passes.
    const Accessibility::FocusMove move;

    QLabel *snapshot = nullptr;
    if (transition == RootTransition::CrossDissolve && old && m_visible && isVisible()) {
        snapshot = new QLabel(this);
        snapshot->setObjectName(QStringLiteral("__crossDissolve"));
        snapshot->setPixmap(grab());
        snapshot->setGeometry(rect());
        snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Screens presented over the old root leave with it.
    if (old && old->presentedViewController())
        old->dismiss(false);

    const bool onScreen = m_visible;
    QWidget *focused = QApplication::focusWidget();
    const bool focusInOldRoot = !focused || (old && old->isAncestorOf(focused));
    if (vc) {
        vc->removeFromParentViewController();
        vc->loadViewIfNeeded();
    }
    if (onScreen) {
        if (old)
            old->beginAppearanceTransition(false, transition != RootTransition::None);
        if (vc)
            vc->beginAppearanceTransition(true, transition != RootTransition::None);
    }
    m_root = vc;
    if (vc) {
        vc->setParent(this);
        vc->setGeometry(rect());
        vc->show();
    }
    if (QWidget *launchScreen = m_launchScreen.data()) {
        m_launchScreen = nullptr;
        launchScreen->hide();
        launchScreen->deleteLater();
    }
    if (old)
        old->hide();
    restack();
    if (snapshot) {
        snapshot->show();
        snapshot->raise();
        for (const auto &p : std::as_const(m_presented)) {
            if (p)
                p->raise();
        }
        for (const auto &s : std::as_const(m_subviews)) {
            if (s)
                s->raise();
        }
        auto *effect = new QGraphicsOpacityEffect(snapshot);
        snapshot->setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", snapshot);
        fade->setDuration(crossDissolveMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
        fade->start();
    }
    if (onScreen) {
        if (old)
            old->endAppearanceTransition();
        if (vc)
            vc->endAppearanceTransition();
    }
    // The keyboard moves on with the screens, unless something above them
    // has it or the new root took it already.
    focused = QApplication::focusWidget();
    if (vc && focusInOldRoot && !topLayer() && !(focused && vc->isAncestorOf(focused)))
        placeFocus(vc);
    if (old) {
        old->setParent(nullptr);
        old->deleteLater();
    }
    emit rootViewControllerChanged(vc);
}

void UIWindow::showLaunchScreen(QWidget *view, const std::function<void()> &whileShowing)
{
    if (!view || m_visible || m_root)
        return;
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
    view->raise();
    m_launchScreen = view;
    m_launchScreenShown = true;
    show();
    activateWindow();
    if (whileShowing)
        whileShowing();
    QWindow *handle = windowHandle();
    if (!handle)
        return;
    // No socket notifiers: what other programs send (a link from a second
    // start) waits until the launch is ready for it.
    constexpr auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
    QElapsedTimer clock;
    clock.start();
    while (!handle->isExposed() && clock.elapsed() < firstFrameWaitMs) {
        QCoreApplication::processEvents(flags);
        if (!handle->isExposed())
            QThread::msleep(1);
    }
    if (handle->isExposed())
        repaint();
}

void UIWindow::makeKeyAndVisible()
{
    UIApplication::shared()->setKeyWindow(this);
    show();
    // The key window takes the keyboard, also where no window manager hands
    // it over (a bare X display, a kiosk); with the launch screen it already
    // asked for it.
    if (!m_launchScreenShown)
        activateWindow();
    if (!m_visible) {
        // The launch screen stands until the root's first frame, in the
        // event loop: nothing to draw now.
        if (!m_launchScreenShown)
            drawFirstFrame();
        m_launchScreenShown = false;
        m_visible = true;
        if (m_root) {
            m_root->beginAppearanceTransition(true, false);
            m_root->endAppearanceTransition();
        }
    }
}

void UIWindow::drawFirstFrame()
{
    // Until the system exposes the window, what it shows is whatever lay
    // there (black on X). Wait for that briefly, then draw the root now, not
    // after the launch's own work, which may move on from the root at once.
    QWindow *handle = windowHandle();
    if (!handle)
        return;
    QElapsedTimer clock;
    clock.start();
    while (!handle->isExposed() && clock.elapsed() < firstFrameWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!handle->isExposed())
            QThread::msleep(2);
    }
    if (handle->isExposed())
        repaint();
}

bool UIWindow::isKeyWindow() const
{
    return UIApplication::shared()->keyWindow() == this;
}

void UIWindow::addSubview(QWidget *view)
{
    if (!view)
        return;
    view->setProperty(kFillsWindow, view->geometry() == rect());
    if (view->property(kFillsWindow).toBool()) {
        if (QWidget *before = placeToComeBackTo(view))
            m_focusBeforeLayer.insert(view, before);
    }
    m_subviews.removeAll(view);
    m_subviews.append(view);
    if (view->parentWidget() != this)
        view->setParent(this);
    view->show();
    view->raise();
    if (m_focusRing) {
        m_focusRing->raise();
        // A view that covers the control with the keyboard hides its ring.
        m_focusRing->refresh();
    }
}

QList<QWidget *> UIWindow::subviews() const
{
    QList<QWidget *> list;
    for (const auto &view : m_subviews) {
        if (view && view->parentWidget() == this)
            list.append(view);
    }
    return list;
}

void UIWindow::dismissAllAboveRoot()
{
    const Accessibility::FocusMove move;
    QList<UIViewController *> presented = presentedViewControllers();
    while (!presented.isEmpty()) {
        UIViewController *top = presented.constLast();
        if (UIViewController *presenting = top->presentingViewController())
            presenting->dismiss(false);
        if (m_presented.contains(top)) {
            // Presented by nothing that can dismiss it any more.
            removePresentedViewController(top);
            top->setParent(nullptr);
            top->deleteLater();
        }
        presented = presentedViewControllers();
    }

    const QList<QWidget *> views = subviews();
    for (QWidget *view : views) {
        view->hide();
        view->setParent(nullptr);   // leaves m_subviews through ChildRemoved
        view->deleteLater();
    }
}

void UIWindow::addPresentedViewController(UIViewController *vc)
{
    if (!vc)
        return;
    const Accessibility::FocusMove move;
    // Before it shows: the screen may take the keyboard as it does (a field
    // made first responder while it was built).
    QWidget *before = placeToComeBackTo(vc);
    m_presented.removeAll(vc);
    m_presented.append(vc);
    vc->setParent(this);
    vc->setGeometry(rect());
    vc->show();
    restack();
    // Also under a view that is about to go (an alert from an overlay's
    // confirm): the keyboard comes back here when both have gone.
    if (before)
        m_focusBeforeLayer.insert(vc, before);
    if (topLayer() != vc)
        return;
    // The screen below lets go of the keyboard, as it would of a tap: typing
    // goes to the presented screen, not to a field it covers.
    QWidget *focused = focusWidget();
    if (focused != vc && !(focused && vc->isAncestorOf(focused))) {
        if (focused)
            focused->clearFocus();
        focusScreen(vc);
    }
}

void UIWindow::removePresentedViewController(UIViewController *vc)
{
    // Qt passes the keyboard on from a screen it hides before it comes back.
    const Accessibility::FocusMove move;
    // The keyboard goes back to where it was, unless it has moved on since.
    const QPointer<QWidget> previous = takeFocusBeforeLayer(vc);
    QWidget *focused = focusWidget();
    const bool focusWasInside = !focused || (vc && (focused == vc || vc->isAncestorOf(focused)));
    m_presented.removeAll(vc);
    if (vc && vc->parentWidget() == this)
        vc->hide();
    restack();
    if (previous && focusWasInside && previous->isVisibleTo(this) && previous->isEnabled())
        previous->setFocus(Qt::OtherFocusReason);
    keepFocusInWindow();
}

QWidget *UIWindow::placeToComeBackTo(const QWidget *layer) const
{
    QWidget *focused = focusWidget();
    if (focused && focused != this && focused != layer && !layer->isAncestorOf(focused))
        return focused;
    // The window holds the keyboard (a field gave it up): back to where the
    // layer below would give it back.
    const QWidget *below = topLayer();
    if (focused == this && below && below != layer)
        return m_focusBeforeLayer.value(below);
    return nullptr;
}

QPointer<QWidget> UIWindow::takeFocusBeforeLayer(const QObject *layer)
{
    const QPointer<QWidget> previous = m_focusBeforeLayer.take(layer);
    for (auto it = m_focusBeforeLayer.begin(); it != m_focusBeforeLayer.end(); ++it) {
        // Walked up from the widget: the layer itself may be on its way out.
        for (const QWidget *holder = it.value(); holder; holder = holder->parentWidget()) {
            if (holder == layer) {
                it.value() = previous;
                break;
            }
        }
    }
    return previous;
}

void UIWindow::holdFocusAfter(QWidget *control)
{
    m_resumeAfter = control;
    setFocus(Qt::OtherFocusReason);
}

void UIWindow::keepFocusInWindow()
{
    if (m_destroying || !m_visible)
        return;
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused->window() != this && focused->window()->isVisible())
        return;  // another window has it
    // The window itself may hold it, but not while a layer is up: the
    // keyboard belongs in the alert or overlay. Nor, while the keyboard is
    // in use, for any other reason than a control that gave it up: it held
    // it for want of a control in the layer above (the activity indicator,
    // over a screen that changed beneath it), which has gone.
    if (focused && focused->window() == this && KeyboardAccess::canTakeFocus(focused)
        && !(focused == this && (topLayer() || (m_keyboardInUse && !m_resumeAfter))))
        return;
    placeFocus(keyboardLayer());
}

void UIWindow::placeFocus(QWidget *layer)
{
    if (!layer)
        return;
    if (KeyboardAccess::holdsKeyboard(layer) && KeyboardAccess::focusChain(layer).isEmpty()
        && KeyboardAccess::canTakeFocus(layer))
        layer->setFocus(Qt::OtherFocusReason);
    else if (!m_keyboardInUse)
        setFocus(Qt::OtherFocusReason);
    else if (auto *screen = qobject_cast<UIViewController *>(layer))
        focusScreen(screen);
    else if (!KeyboardAccess::focusFirst(layer))
        setFocus(Qt::OtherFocusReason);
}

void UIWindow::focusScreen(UIViewController *screen)
{
    QWidget *preferred = screen->preferredFocusWidget();
    if (preferred && screen->isAncestorOf(preferred) && KeyboardAccess::canTakeFocus(preferred))
        preferred->setFocus(Qt::OtherFocusReason);
    else
        KeyboardAccess::focusFirst(screen);
}

QWidget *UIWindow::keyboardLayer() const
{
    if (QWidget *layer = topLayer())
        return layer;
    return m_root;
}

bool UIWindow::performEscape()
{
    QWidget *layer = keyboardLayer();
    if (!layer)
        return false;
    QWidget *focused = focusWidget();
    return KeyboardAccess::performEscape(focused && layer->isAncestorOf(focused) ? focused : layer);
}

bool UIWindow::performDefaultAction()
{
    QWidget *layer = keyboardLayer();
    if (!layer)
        return false;
    QWidget *focused = focusWidget();
    for (QWidget *current = focused && layer->isAncestorOf(focused) ? focused : layer; current && current != this;
         current = current->parentWidget()) {
        if (auto *screen = qobject_cast<UIViewController *>(current); screen && screen->performDefaultAction())
            return true;
    }
    return false;
}

void UIWindow::setKeyboardInUse(bool inUse)
{
    if (m_keyboardInUse == inUse)
        return;
    m_keyboardInUse = inUse;
    if (m_focusRing)
        m_focusRing->refresh();
}

QWidget *UIWindow::topLayer() const
{
    for (auto it = m_subviews.crbegin(); it != m_subviews.crend(); ++it) {
        QWidget *view = *it;
        if (view && view->parentWidget() == this && view->isVisibleTo(this) && view->property(kFillsWindow).toBool())
            return view;
    }
    for (auto it = m_presented.crbegin(); it != m_presented.crend(); ++it) {
        if (*it && (*it)->isVisibleTo(this))
            return *it;
    }
    return nullptr;
}

bool UIWindow::focusNextPrevChild(bool next)
{
    QWidget *layer = keyboardLayer();
    if (!layer)
        layer = this;
    QList<QWidget *> chain = KeyboardAccess::focusChain(layer);
    if (chain.isEmpty()) {
        // Nothing in the layer takes the keyboard: it stays where it is.
        return true;
    }
    QWidget *current = focusWidget();
    if (current == this && m_resumeAfter && layer->isAncestorOf(m_resumeAfter)
        && KeyboardAccess::canTakeFocus(m_resumeAfter)) {
        // A control gave the keyboard up to the window: on from its place.
        current = m_resumeAfter;
    }
    m_resumeAfter = nullptr;
    if (current && !current->isVisibleTo(this)) {
        // Hidden with a full-window view it lies in: the keyboard goes back
        // to where it was before that view came.
        for (QWidget *holder = current; holder && holder != this; holder = holder->parentWidget()) {
            const QPointer<QWidget> previous = m_focusBeforeLayer.value(holder);
            if (previous && chain.contains(previous.data())) {
                previous->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    qsizetype index = chain.indexOf(current);
    if (index < 0 && current && layer->isAncestorOf(current)) {
        // A control Tab does not reach (a click put the keyboard there):
        // on from its place in the reading order.
        chain = KeyboardAccess::focusChain(layer, current);
        index = chain.indexOf(current);
    }
    QWidget *target = nullptr;
    if (index < 0) {
        target = next ? chain.constFirst() : chain.constLast();
    } else {
        const qsizetype size = chain.size();
        target = chain.at((index + (next ? 1 : size - 1)) % size);
    }
    if (target != focusWidget())
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QList<UIViewController *> UIWindow::presentedViewControllers() const
{
    QList<UIViewController *> list;
    for (const auto &vc : m_presented) {
        if (vc)
            list.append(vc);
    }
    return list;
}

void UIWindow::restack()
{
    if (m_root)
        m_root->lower();
    for (const auto &vc : std::as_const(m_presented)) {
        if (vc)
            vc->raise();
    }
    for (const auto &view : std::as_const(m_subviews)) {
        if (view && view->parentWidget() == this)
            view->raise();
    }
    if (m_focusRing) {
        m_focusRing->raise();
        m_focusRing->refresh();
    }
    // What a screen reader reaches has changed with the layers.
    if (QAccessible::isActive()) {
        QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
}

bool UIWindow::isCoveredLayer(const QWidget *layer) const
{
    const QWidget *top = topLayer();
    if (!layer || !top || layer == top || layer->parentWidget() != this)
        return false;
    // The window's children in stacking order, bottom first.
    const QObjectList &stack = children();
    return stack.indexOf(const_cast<QWidget *>(layer)) < stack.indexOf(const_cast<QWidget *>(top));
}

void UIWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect bounds = rect();
    if (m_root)
        m_root->setGeometry(bounds);
    for (const auto &vc : std::as_const(m_presented)) {
        if (vc)
            vc->setGeometry(bounds);
    }
    for (const auto &view : std::as_const(m_subviews)) {
        if (view && view->parentWidget() == this && view->property(kFillsWindow).toBool())
            view->setGeometry(bounds);
    }
    if (m_launchScreen)
        m_launchScreen->setGeometry(bounds);
}

bool UIWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ChildRemoved) {
        // Views taken out of the window stop being subviews.
        auto *removed = static_cast<QChildEvent *>(event)->child();
        bool wasSubview = false;
        for (qsizetype i = m_subviews.size() - 1; i >= 0; --i) {
            if (!m_subviews.at(i) || m_subviews.at(i).data() == removed) {
                wasSubview = wasSubview || m_subviews.at(i).data() == removed;
                m_subviews.removeAt(i);
            }
        }
        const QPointer<QWidget> previous = takeFocusBeforeLayer(removed);
        if (wasSubview && !m_destroying) {
            const Accessibility::FocusMove move;
            // The keyboard goes back to where it was before the view came.
            if (previous && KeyboardAccess::canTakeFocus(previous) && keyboardLayer()
                && keyboardLayer()->isAncestorOf(previous))
                previous->setFocus(Qt::OtherFocusReason);
            keepFocusInWindow();
            // The control with the keyboard may show again (the keyboard
            // stayed on it under a view that took no keys).
            if (m_focusRing)
                m_focusRing->refresh();
        }
    }
    return QWidget::event(event);
}
