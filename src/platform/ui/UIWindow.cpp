#include "platform/ui/UIWindow.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIViewController.h"

#include <QAccessible>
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
    setObjectName(QStringLiteral("window"));
    resize(375, 667);
    setMinimumSize(240, 320);
    const QString name = Bundle::main().infoDictionary().value(QStringLiteral("CFBundleDisplayName")).toString();
    if (!name.isEmpty())
        setWindowTitle(name);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

UIWindow::~UIWindow()
{
    if (UIApplication::shared()->keyWindow() == this)
        UIApplication::shared()->setKeyWindow(nullptr);
}

void UIWindow::setRootViewController(UIViewController *vc, RootTransition transition)
{
    UIViewController *old = m_root;
    if (old == vc)
        return;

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
    m_subviews.removeAll(view);
    m_subviews.append(view);
    if (view->parentWidget() != this)
        view->setParent(this);
    view->show();
    view->raise();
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
    m_presented.removeAll(vc);
    m_presented.append(vc);
    vc->setParent(this);
    vc->setGeometry(rect());
    vc->show();
    restack();
    // The screen below lets go of the keyboard, as it would of a tap: typing
    // goes to the presented screen, not to a field it covers.
    QWidget *focused = focusWidget();
    if (topLayer() == vc && focused && focused != vc && !vc->isAncestorOf(focused)) {
        m_focusBeforePresenting.insert(vc, focused);
        focused->clearFocus();
        focusNextPrevChild(true);
    }
}

void UIWindow::removePresentedViewController(UIViewController *vc)
{
    // The keyboard goes back to where it was, unless it has moved on since.
    const QPointer<QWidget> previous = m_focusBeforePresenting.take(vc);
    QWidget *focused = focusWidget();
    const bool focusWasInside = !focused || (vc && (focused == vc || vc->isAncestorOf(focused)));
    m_presented.removeAll(vc);
    if (vc && vc->parentWidget() == this)
        vc->hide();
    restack();
    if (previous && focusWasInside && previous->isVisibleTo(this) && previous->isEnabled())
        previous->setFocus(Qt::OtherFocusReason);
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
    QWidget *layer = topLayer();
    if (!layer)
        return QWidget::focusNextPrevChild(next);
    QWidget *start = focusWidget();
    if (!start || !isAncestorOf(start))
        start = layer;
    QWidget *candidate = start;
    // The focus chain is a ring over the window's widgets.
    for (int steps = 0; steps < 100000; ++steps) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == start)
            break;
        if (candidate != layer && !layer->isAncestorOf(candidate))
            continue;
        if ((candidate->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && candidate->isEnabled()
            && candidate->isVisibleTo(this)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Nothing in the layer takes the keyboard: it stays where it is.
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
        for (qsizetype i = m_subviews.size() - 1; i >= 0; --i) {
            if (!m_subviews.at(i) || m_subviews.at(i).data() == removed)
                m_subviews.removeAt(i);
        }
        m_focusBeforePresenting.removeIf([removed](const auto &entry) { return entry.key() == removed; });
    }
    return QWidget::event(event);
}
