#include "kit/ActivityIndicator.h"

#include "kit/ActivityRingView.h"
#include "kit/AppColors.h"
#include "kit/StringHelpers.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewLayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kCardSide = 80;

// The full-window layer: takes every mouse event, so nothing below reacts;
// the keys typed in its window go nowhere (KeyBlocker). Over one view only, it takes that view's mouse
// events and the keys typed while it holds the keyboard; Tab goes on to the
// window's other controls, and Escape reaches the screens around it.
class BlockingLayer : public QWidget
{
public:
    BlockingLayer()
    {
        setObjectName(QStringLiteral("activityIndicatorContainer"));
        setAttribute(Qt::WA_NoSystemBackground);
        // No control, so no focus ring. Over the window the keyboard stays
        // where it is (KeyBlocker); over one view it takes it from code only,
        // from a control under it.
        setFocusPolicy(Qt::NoFocus);
    }

    // Lies over view alone from now on, with card in its middle: it follows
    // view's size and stays above what view adds later (a page's widget).
    // What view shows is out of a screen reader's reach meanwhile, and
    // Tab's; the layer is not.
    void cover(QWidget *view, QWidget *card)
    {
        m_card = card;
        setParent(view);
        setGeometry(view->rect());
        view->installEventFilter(this);
        show();
        raise();
        Accessibility::setViewIsModal(this, true);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
    // Over the window, Tab would otherwise hand the focus to a field or
    // button below.
    bool focusNextPrevChild(bool next) override { return !m_card ? true : QWidget::focusNextPrevChild(next); }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_card)
            m_card->move((width() - kCardSide) / 2, (height() - kCardSide) / 2);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_card && watched == parentWidget()) {
            switch (event->type()) {
            case QEvent::Resize:
                setGeometry(parentWidget()->rect());
                break;
            case QEvent::ChildAdded:
            case QEvent::ChildPolished:
                raise();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_card;
};

// While the layer is up, the keys typed in its window go nowhere: no field
// takes them, no button, no Tab, Escape or shortcut. The keyboard is not
// taken from the control that has it, so a screen reader hears no move (a
// map the arrow keys pan keeps it through every check of the point), and
// it is there again when the layer goes.
class KeyBlocker : public QObject
{
public:
    explicit KeyBlocker(QWidget *layer)
        : QObject(layer), m_layer(layer)
    {
    }

    // Ahead of every other filter of the application (the keyboard access
    // that answers Escape and Return included).
    void takeKeys() { qApp->installEventFilter(this); }

protected:
    // Called for every event of the main thread: the type is checked first.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType() || !m_layer->parentWidget() || m_layer->isHidden()
            || static_cast<QWidget *>(watched)->window() != m_layer->window())
            return false;
        // Accepted, a shortcut override keeps the key from any shortcut too.
        event->accept();
        return true;
    }

private:
    QWidget *const m_layer;
};

// Grows the ring from a dot every 1.5 s, for as long as owner lives.
QVariantAnimation *startRing(ActivityRingView *ring, QObject *owner)
{
    ring->setScale(0.01);
    auto *animation = new QVariantAnimation(owner);
    animation->setDuration(1500);
    animation->setStartValue(0.01);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setLoopCount(-1);
    QPointer<ActivityRingView> guarded = ring;
    QObject::connect(animation, &QVariantAnimation::valueChanged, ring, [guarded](const QVariant &value) {
        if (guarded)
            guarded->setScale(value.toReal());
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace

ActivityIndicator::ActivityIndicator() = default;
ActivityIndicator::~ActivityIndicator() = default;

ActivityIndicator &ActivityIndicator::shared()
{
    static ActivityIndicator instance;
    return instance;
}

void ActivityIndicator::ensureViews()
{
    // Made once; remade only if a window took them down with it.
    if (!m_container) {
        m_container = new BlockingLayer;
        m_keyBlocker = new KeyBlocker(m_container);
    }
    if (!m_loadingView) {
        m_loadingView = new QWidget;
        m_loadingView->setObjectName(QStringLiteral("activityIndicatorLoadingView"));
    }
    if (!m_preLoader) {
        m_preLoader = new ActivityRingView;
        m_preLoader->setObjectName(QStringLiteral("activityIndicatorPreLoader"));
    }
}

QWidget *ActivityIndicator::container() const { return m_container; }
QWidget *ActivityIndicator::loadingView() const { return m_loadingView; }
QWidget *ActivityIndicator::preLoader() const { return m_preLoader; }

int ActivityIndicator::lockCount() const
{
    int count = m_lockCount;
    for (const ViewLock &lock : m_viewLocks) {
        if (lock.view)
            count += lock.count;
    }
    return count;
}

bool ActivityIndicator::isShown() const
{
    if (m_container && m_container->parentWidget() != nullptr)
        return true;
    return std::any_of(m_viewLocks.cbegin(), m_viewLocks.cend(),
                       [](const ViewLock &lock) { return lock.view && lock.layer; });
}

QWidget *ActivityIndicator::layerOver(const QWidget *view) const
{
    for (const ViewLock &lock : m_viewLocks) {
        if (view && lock.view == view)
            return lock.layer;
    }
    return nullptr;
}

UIWindow *ActivityIndicator::sharedWindow()
{
    UIApplicationDelegate *delegate = UIApplication::shared()->delegate();
    return delegate ? delegate->window() : nullptr;
}

void ActivityIndicator::lockView()
{
    UIWindow *window = sharedWindow();
    if (!window)
        return;
    ++m_lockCount;
    animateLoadingView(window);
}

void ActivityIndicator::unlock()
{
    if (m_lockCount == 0)
        return;
    --m_lockCount;
    if (m_lockCount > 0)
        return;
    if (UIWindow *window = sharedWindow())
        hideActivityIndicator(window);
    else if (m_container)
        m_container->setParent(nullptr);
}

void ActivityIndicator::lockView(QWidget *view)
{
    if (!view)
        return;
    m_viewLocks.removeIf([](const ViewLock &lock) { return !lock.view; });
    for (ViewLock &lock : m_viewLocks) {
        if (lock.view == view) {
            ++lock.count;
            return;
        }
    }
    ViewLock &lock = m_viewLocks.emplaceBack();
    lock.view = view;
    lock.count = 1;
    showOver(lock);
}

void ActivityIndicator::unlock(QWidget *view)
{
    m_viewLocks.removeIf([](const ViewLock &lock) { return !lock.view; });
    for (qsizetype i = 0; i < m_viewLocks.size(); ++i) {
        ViewLock &lock = m_viewLocks[i];
        if (!view || lock.view != view)
            continue;
        if (--lock.count == 0) {
            hideOver(lock);
            m_viewLocks.removeAt(i);
        }
        return;
    }
}

void ActivityIndicator::showOver(ViewLock &lock)
{
    QWidget *view = lock.view;
    auto *layer = new BlockingLayer;
    auto *card = new QWidget(layer);
    card->setObjectName(QStringLiteral("activityIndicatorLoadingView"));
    card->resize(kCardSide, kCardSide);
    ViewLayer::of(card)->setBackgroundColor(Qt::white);
    configLoadingViewLayer(card);
    auto *ring = new ActivityRingView(card);
    ring->setObjectName(QStringLiteral("activityIndicatorPreLoader"));
    configPreLoaderView(ring);
    // Named first, then shown, then given the keyboard: a screen reader
    // takes what it is from its showing, and a load that ends at once may
    // leave it no time to ask again.
    Accessibility::setSingleElement(layer, StringHelpers::localized(QStringLiteral("Loading")));
    Accessibility::setRole(layer, QAccessible::ProgressBar);
    Accessibility::setBusy(layer, true);
    // What lies under the layer is out of reach until it goes; the layer
    // itself is in reach, as any control.
    layer->cover(view, card);
    ViewLayer::of(layer)->setBackgroundColor(Qt::transparent);
    startRing(ring, layer);
    lock.layer = layer;
    if (QWidget *focused = QApplication::focusWidget(); focused && view->isAncestorOf(focused)) {
        lock.previousFocus = focused;
        layer->setFocus(Qt::OtherFocusReason);
    }
}

void ActivityIndicator::hideOver(ViewLock &lock)
{
    QWidget *layer = lock.layer;
    if (!layer)
        return;
    // What lies under it is in reach again, the control it held the
    // keyboard for among them.
    Accessibility::setViewIsModal(layer, false);
    // The keyboard goes back where it was, unless it has moved on meanwhile.
    const bool focusInLayer = QApplication::focusWidget() == layer;
    if (focusInLayer && lock.previousFocus && KeyboardAccess::canTakeFocus(lock.previousFocus))
        lock.previousFocus->setFocus(Qt::OtherFocusReason);
    layer->hide();
    delete layer;
}

void ActivityIndicator::reset()
{
    for (ViewLock &lock : m_viewLocks)
        hideOver(lock);
    m_viewLocks.clear();
    m_lockCount = 0;
    if (UIWindow *window = sharedWindow())
        hideActivityIndicator(window);
    else if (m_container && m_container->parentWidget())
        hideActivityIndicator(m_container->parentWidget());
}

void ActivityIndicator::animateLoadingView(QWidget *uiView)
{
    if (!uiView)
        return;
    ensureViews();
    m_container->setGeometry(uiView->rect());
    if (auto *window = qobject_cast<UIWindow *>(uiView)) {
        window->addSubview(m_container);
    } else {
        m_container->setParent(uiView);
        m_container->show();
        m_container->raise();
    }
    ViewLayer::of(m_container)->setBackgroundColor(Qt::transparent);
    configLoadingView(m_loadingView);
    configLoadingViewLayer(m_loadingView);
    configPreLoaderView(m_preLoader);
    m_preLoader->setParent(m_loadingView);
    m_preLoader->show();
    m_loadingView->setParent(m_container);
    m_loadingView->show();
    // Typing goes nowhere while locked; the keyboard stays where it is.
    static_cast<KeyBlocker *>(m_keyBlocker.data())->takeKeys();

    if (m_animation)
        m_animation->stop();
    m_animation = startRing(m_preLoader, m_container);
}

void ActivityIndicator::configLoadingView(QWidget *loadingView)
{
    loadingView->setGeometry(0, 0, 80, 80);
    loadingView->move((m_container->width() - 80) / 2, (m_container->height() - 80) / 2);
    loadingView->setWindowOpacity(1.0);
    ViewLayer::of(loadingView)->setBackgroundColor(Qt::white);
}

void ActivityIndicator::configLoadingViewLayer(QWidget *loadingView)
{
    ViewLayer *layer = ViewLayer::of(loadingView);
    layer->setCornerRadius(8);
    layer->setMasksToBounds(false);
    layer->setShadowOffset(QPointF(-1, 1));
    layer->setShadowRadius(5);
    layer->setShadowOpacity(0.5);
}

void ActivityIndicator::configPreLoaderView(ActivityRingView *preLoader)
{
    preLoader->setGeometry(0, 0, 26, 26);
    preLoader->setCornerRadius(preLoader->height() / 2.0);
    preLoader->setBorderWidth(4);
    preLoader->setBorderColor(AppColors::appThemeColor());
    preLoader->move(40 - 13, 40 - 13);
}

void ActivityIndicator::hideActivityIndicator(QWidget *uiView)
{
    if (uiView && uiView->window())
        uiView->window()->setEnabled(true);
    if (m_animation)
        m_animation->stop();
    if (m_container && m_container->parentWidget()) {
        m_container->hide();
        m_container->setParent(nullptr);
    }
}

QColor ActivityIndicator::UIColorFromHex(quint32 rgbValue, double alpha)
{
    const double red = double((rgbValue & 0xFF0000) >> 16) / 255.0;
    const double green = double((rgbValue & 0x00FF00) >> 8) / 255.0;
    const double blue = double(rgbValue & 0x0000FF) / 255.0;
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}
