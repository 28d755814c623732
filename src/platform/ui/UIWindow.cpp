#include "platform/ui/UIWindow.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIAlertController.h"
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
#include <QScopedValueRollback>
#include <QThread>
#include <QWindow>

#include <algorithm>

namespace {
constexpr const char *kFillsWindow = "zuvelFillsWindow";
constexpr const char *kWaitLayer = "zuvelWaitLayer";

// Where a layer stands among the others: the screens presented, then the
// overlays and the alerts, then the waits; within a rank, the order they
// came in.
int rankOf(const QWidget *layer, bool presented)
{
    if (layer->property(kWaitLayer).toBool())
        return 2;
    if (presented && !qobject_cast<const UIAlertController *>(layer))
        return 0;
    return 1;
}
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
        // Under alerts still to be answered, it shows once they have been.
        if (isWaitingForAlerts())
            m_hiddenForAlerts.append(vc);
        else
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
        for (QWidget *layer : layers())
            layer->raise();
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
    m_arrivals.insert(view, ++m_lastArrival);
    if (view->parentWidget() != this)
        view->setParent(this);
    view->show();
    // Above the rest but the waits; the focus ring above it all, hidden
    // where the view covers the control with the keyboard.
    restack();
}

void UIWindow::setWaitLayer(QWidget *view)
{
    if (view)
        view->setProperty(kWaitLayer, true);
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

void UIWindow::afterAlertsAnswered(std::function<void()> then)
{
    if (!then)
        return;
    if (m_releasingAfterAlerts) {
        then();
        return;
    }
    if (isWaitingForAlerts()) {
        m_afterAlerts.append(std::move(then));
        return;
    }
    for (UIViewController *vc : presentedViewControllers()) {
        auto *alert = qobject_cast<UIAlertController *>(vc);
        if (alert && alert->onlyTells())
            m_alertsAwaited.append(alert);
    }
    if (m_alertsAwaited.isEmpty()) {
        then();
        return;
    }
    m_afterAlerts.append(std::move(then));
    // Nothing but those alerts shows meanwhile: they keep the keyboard,
    // and what lay under them can be neither seen nor reached.
    const Accessibility::FocusMove move;
    QList<QWidget *> others = layers();
    if (m_root)
        others.prepend(m_root);
    for (QWidget *layer : std::as_const(others)) {
        const bool awaited = std::any_of(m_alertsAwaited.cbegin(), m_alertsAwaited.cend(),
                                         [layer](const QPointer<UIAlertController> &alert) { return alert == layer; });
        if (awaited || !layer->isVisibleTo(this))
            continue;
        m_hiddenForAlerts.append(layer);
        layer->hide();
    }
    restack();
}

void UIWindow::releaseAfterAlerts()
{
    m_releaseQueued = false;
    m_alertsAwaited.removeIf([this](const QPointer<UIAlertController> &alert) {
        return !alert || !m_presented.contains(alert.data());
    });
    if (!m_alertsAwaited.isEmpty() || m_afterAlerts.isEmpty())
        return;
    const Accessibility::FocusMove move;
    // What runs now runs as if nothing were awaited, and its own thens at once.
    const QList<std::function<void()>> thens = std::exchange(m_afterAlerts, {});
    const QList<QPointer<QWidget>> hidden = std::exchange(m_hiddenForAlerts, {});
    {
        const QScopedValueRollback releasing(m_releasingAfterAlerts, true);
        for (const std::function<void()> &then : thens)
            then();
    }
    const QList<QWidget *> stack = layers();
    for (const QPointer<QWidget> &layer : hidden) {
        // Only what is still on the window as the root or a layer.
        if (layer && layer->parentWidget() == this && (layer == m_root || stack.contains(layer.data())))
            layer->show();
    }
    restack();
    keepFocusInWindow();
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
    m_arrivals.insert(vc, ++m_lastArrival);
    vc->setParent(this);
    vc->setGeometry(rect());
    restack();
    // Also under a view that is about to go (an alert from an overlay's
    // confirm): the keyboard comes back here when both have gone.
    if (before)
        m_focusBeforeLayer.insert(vc, before);
    if (liesUnderShownLayer(vc)) {
        // Under a wait (or a screen under an alert): it waits, unseen and
        // unheard, and shows when it comes on top.
        vc->hide();
        m_presentedUnder.append(vc);
        return;
    }
    vc->show();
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
    m_presentedUnder.removeAll(vc);
    m_arrivals.remove(vc);
    if (vc && vc->parentWidget() == this)
        vc->hide();
    restack();
    if (!showScreenComeOnTop() && previous && focusWasInside && previous->isVisibleTo(this) && previous->isEnabled())
        previous->setFocus(Qt::OtherFocusReason);
    keepFocusInWindow();
    // The last alert awaited has been answered: what waited for it runs
    // after what its button does, which runs once it has gone.
    const bool awaited = std::any_of(m_alertsAwaited.cbegin(), m_alertsAwaited.cend(),
                                     [vc](const QPointer<UIAlertController> &alert) { return alert == vc; });
    if (awaited && !m_releaseQueued) {
        m_releaseQueued = true;
        QMetaObject::invokeMethod(this, &UIWindow::releaseAfterAlerts, Qt::QueuedConnection);
    }
}

bool UIWindow::isShownLayer(const QWidget *layer) const
{
    if (!layer->isVisibleTo(this))
        return false;
    return layer->property(kFillsWindow).toBool()
        || std::any_of(m_presented.cbegin(), m_presented.cend(),
                       [layer](const QPointer<UIViewController> &vc) { return vc == layer; });
}

bool UIWindow::liesUnderShownLayer(const QWidget *layer) const
{
    const QList<QWidget *> stack = layers();
    const qsizetype index = stack.indexOf(const_cast<QWidget *>(layer));
    for (qsizetype i = index + 1; index >= 0 && i < stack.size(); ++i) {
        if (isShownLayer(stack.at(i)))
            return true;
    }
    return false;
}

bool UIWindow::showScreenComeOnTop()
{
    // The top of the layers that show or wait to.
    const QList<QWidget *> stack = layers();
    UIViewController *top = nullptr;
    for (auto it = stack.crbegin(); it != stack.crend() && !top; ++it) {
        const bool waiting = std::any_of(m_presentedUnder.cbegin(), m_presentedUnder.cend(),
                                         [layer = *it](const QPointer<UIViewController> &vc) { return vc == layer; });
        if (waiting)
            top = static_cast<UIViewController *>(*it);
        else if (isShownLayer(*it))
            return false;
    }
    if (!top)
        return false;
    m_presentedUnder.removeAll(top);
    top->show();
    restack();
    // As addPresentedViewController does for a screen that comes on top.
    QWidget *focused = focusWidget();
    if (focused != top && !(focused && top->isAncestorOf(focused))) {
        if (focused)
            focused->clearFocus();
        focusScreen(top);
    }
    return true;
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

QList<QWidget *> UIWindow::focusToComeBackTo() const
{
    QList<QWidget *> controls;
    for (const QPointer<QWidget> &control : m_focusBeforeLayer) {
        if (control && !controls.contains(control.data()))
            controls.append(control);
    }
    return controls;
}

void UIWindow::replaceFocusToComeBackTo(const QWidget *control, QWidget *standIn)
{
    for (QPointer<QWidget> &target : m_focusBeforeLayer) {
        if (target == control)
            target = standIn;
    }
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

QList<QWidget *> UIWindow::layers() const
{
    struct Layer
    {
        QWidget *widget;
        int rank;
        quint64 arrival;
    };
    QList<Layer> found;
    for (const auto &vc : m_presented) {
        if (vc && vc->parentWidget() == this)
            found.append({vc, rankOf(vc, true), m_arrivals.value(vc)});
    }
    for (const auto &view : m_subviews) {
        if (view && view->parentWidget() == this)
            found.append({view, rankOf(view, false), m_arrivals.value(view)});
    }
    std::stable_sort(found.begin(), found.end(), [](const Layer &a, const Layer &b) {
        return a.rank != b.rank ? a.rank < b.rank : a.arrival < b.arrival;
    });
    QList<QWidget *> list;
    list.reserve(found.size());
    for (const Layer &layer : std::as_const(found))
        list.append(layer.widget);
    return list;
}

QWidget *UIWindow::topLayer() const
{
    const QList<QWidget *> stack = layers();
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        if (isShownLayer(*it))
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
    for (QWidget *layer : layers())
        layer->raise();
    if (m_focusRing) {
        m_focusRing->raise();
        m_focusRing->refresh();
    }
    // What a screen reader reaches has changed with the layers: an alert
    // that came out of reach may be in reach now.
    if (QAccessible::isActive()) {
        QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
    Accessibility::reachChanged();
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

void UIWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Sent as the window becomes the active one, before Qt hands the
    // keyboard back; with a popup up, Qt hands nothing back.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || m_destroying || !m_visible
        || QApplication::activePopupWidget())
        return;
    QWidget *kept = focusWidget();
    if (kept && kept->isVisible() && kept->isEnabled())
        return;
    // The control that had it went meanwhile (hidden, deleted), or none had
    // it: Qt now finds the window's choice and leaves it there.
    placeFocus(keyboardLayer());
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
        m_arrivals.remove(removed);
        const QPointer<QWidget> previous = takeFocusBeforeLayer(removed);
        if (wasSubview && !m_destroying) {
            const Accessibility::FocusMove move;
            // What came under the view (an alert during a wait) takes the
            // keyboard now; else it goes back to where it was before the
            // view came.
            if (!showScreenComeOnTop() && previous && KeyboardAccess::canTakeFocus(previous) && keyboardLayer()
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
