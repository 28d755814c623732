#include "kit/ActivityIndicator.h"

#include "kit/ActivityRingView.h"
#include "kit/AppColors.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewLayer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWidget>

namespace {

// The full-window layer: takes every mouse event, so nothing below reacts.
class BlockingLayer : public QWidget
{
public:
    BlockingLayer()
    {
        setObjectName(QStringLiteral("activityIndicatorContainer"));
        setAttribute(Qt::WA_NoSystemBackground);
        // No control: the keyboard stays where it is (KeyBlocker).
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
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

bool ActivityIndicator::isShown() const
{
    return m_container && m_container->parentWidget() != nullptr;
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

void ActivityIndicator::reset()
{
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

    m_preLoader->setScale(0.01);
    if (m_animation)
        m_animation->stop();
    auto *animation = new QVariantAnimation(m_container);
    animation->setDuration(1500);
    animation->setStartValue(0.01);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setLoopCount(-1);
    QPointer<ActivityRingView> ring = m_preLoader;
    QObject::connect(animation, &QVariantAnimation::valueChanged, m_preLoader, [ring](const QVariant &value) {
        if (ring)
            ring->setScale(value.toReal());
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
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
