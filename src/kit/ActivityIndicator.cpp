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
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kCardSide = 80;
// A wait over the window that lasts this long is read out as one; a
// shorter one is not, its outcome following at once (a map's point
// checked as it comes to rest).
constexpr int kWaitHeardAfterMs = 1000;
// Keys typed during a wait say it again, at most once in this while: a
// burst of keys (Tab pressed again and again, a key held down) is one
// try, and the words are not cut short by the next key; a try after a
// pause is answered.
constexpr int kWaitRepeatedAfterMs = 2000;

QString waitText()
{
    return StringHelpers::localized(QStringLiteral("Please_Wait"));
}

// The loader over one view.
QString loadingText()
{
    return StringHelpers::localized(QStringLiteral("Loading"));
}

// A key press goes from the control with the keyboard up through its
// holders to the window, and is typed where it starts: there, or at the
// window when the keyboard is elsewhere (as the keyboard access has it).
// Met further up, it was typed before the layer came, as the key that
// started the wait (a field's Return that sent its form): not one the wait
// turned away.
bool startsAt(const QWidget *receiver)
{
    const QWidget *focus = QApplication::focusWidget();
    return receiver == focus || (receiver->isWindow() && (!focus || focus->window() != receiver));
}

// A modifier or lock key alone types nothing: nothing was refused.
bool typesSomething(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_unknown:
        return false;
    default:
        return true;
    }
}

// Whether a key turned away says a wait's words again, last heard when
// lastHeard started (never, while it is invalid).
bool saysAgainForKey(const QElapsedTimer &lastHeard)
{
    return !lastHeard.isValid() || lastHeard.elapsed() >= kWaitRepeatedAfterMs;
}

// What a screen reader hears of the waits over the window. A wait runs from
// the layer's first showing to the moment, after its last hiding, the
// answer has had its turn: an answer that asks again at once (a cancel
// that reloads its list) is the same wait. It is read out once, when it
// lasts (kWaitHeardAfterMs), or at the first key it turns away, or as the
// layer takes the keyboard (the layer's name says it then); keys keep
// saying it, now and then, also over the waits one burst of keys meets (F5
// pressed again and again, each press after an answer asking again): a
// key says nothing within kWaitRepeatedAfterMs of the words last said in
// its window, whichever wait said them, so the burst is one try, and a
// short wait of it that said nothing ends unheard. When it ends, its
// outcome is what is heard: the keyboard moving (a new screen, an alert),
// an announcement (a map's point, a list's error in its place), during the
// wait or as it ends. With neither, the end of a wait that was heard is
// read out, so that it does not end in silence (a list reloaded where it
// was); a wait nobody heard ends as quietly as it began.
class WaitVoice : public QObject
{
public:
    explicit WaitVoice(QWidget *layer)
        : QObject(layer), m_layer(layer)
    {
        m_heardAfter.setSingleShot(true);
        m_heardAfter.setInterval(kWaitHeardAfterMs);
        connect(&m_heardAfter, &QTimer::timeout, this, [this] {
            if (!m_heard && isShown())
                say();
        });
    }

    void shown()
    {
        if (m_waiting)
            return;
        m_waiting = true;
        m_heard = false;
        if (m_saidIn != m_layer->window())
            m_lastSaid.invalidate();
        // An outcome may come before the answer hides the layer (a screen
        // pushed as its request goes out): it counts from here.
        m_focusAtStart = QApplication::focusWidget();
        m_toldAtStart = Accessibility::toldCount();
        m_toldByWait = 0;
        m_heardAfter.start();
    }

    [[nodiscard]] bool isWaiting() const { return m_waiting; }

    // Called before the layer leaves window: the keyboard is still where it
    // was during the wait.
    void hiding(QWidget *window)
    {
        m_window = window;
        m_focusAtEnd = QApplication::focusWidget();
        if (m_settling)
            return;
        m_settling = true;
        // After the answer that hid the layer has done what it does.
        QMetaObject::invokeMethod(this, &WaitVoice::settle, Qt::QueuedConnection);
    }

    void tookKeyboard()
    {
        // Its name, heard with its role and state, says it all.
        m_heard = true;
        m_lastSaid.start();
        m_saidIn = m_layer->window();
        m_heardAfter.stop();
    }

    void keyTurnedAway()
    {
        if (saysAgainForKey(m_lastSaid))
            say();
    }

private:
    bool isShown() const { return m_layer->parentWidget() && !m_layer->isHidden(); }

    void say()
    {
        m_heard = true;
        m_lastSaid.start();
        m_saidIn = m_layer->window();
        m_heardAfter.stop();
        const quint64 told = Accessibility::toldCount();
        Accessibility::announce(m_layer, waitText());
        m_toldByWait += Accessibility::toldCount() - told;
    }

    void settle()
    {
        m_settling = false;
        if (isShown())
            return;
        m_waiting = false;
        m_heardAfter.stop();
        auto *window = qobject_cast<UIWindow *>(m_window.data());
        if (!window)
            return;
        // A control that had the keyboard may have gone with the answer (a
        // row of a reloaded list).
        window->keepFocusInWindow();
        if (!m_heard)
            return;
        const QWidget *focus = QApplication::focusWidget();
        const bool moved = focus != m_focusAtStart || focus != m_focusAtEnd;
        if (moved || Accessibility::toldCount() - m_toldAtStart != m_toldByWait)
            return;
        Accessibility::announce(window, StringHelpers::localized(QStringLiteral("Wait_Over")));
    }

    QWidget *const m_layer;
    QTimer m_heardAfter;
    QElapsedTimer m_lastSaid;
    // The window the words were last said in.
    QPointer<QWidget> m_saidIn;
    bool m_waiting = false;
    bool m_heard = false;
    bool m_settling = false;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focusAtStart;
    QPointer<QWidget> m_focusAtEnd;
    quint64 m_toldAtStart = 0;
    // What the wait said of itself, of all the platform told meanwhile.
    quint64 m_toldByWait = 0;
};

// The full-window layer: takes every mouse event, so nothing below reacts;
// the keys typed in its window go nowhere (KeyBlocker). Over one view only, it takes that view's mouse
// events and the keys typed while it holds the keyboard, which say "Loading"
// again as keys typed on during a wait over the window say theirs; Tab goes
// on to the window's other controls, and Escape reaches the screens around
// it.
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

    void setVoice(WaitVoice *voice) { m_voice = voice; }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        if (m_voice)
            m_voice->tookKeyboard();
        else if (m_card)
            m_lastSaid.start();   // its name, heard with the keyboard
    }

    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }
    void keyPressEvent(QKeyEvent *event) override
    {
        event->accept();
        if (m_card && typesSomething(event) && saysAgainForKey(m_lastSaid)) {
            m_lastSaid.start();
            Accessibility::announce(this, loadingText());
        }
    }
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
    QPointer<WaitVoice> m_voice;
    // Over one view: when its words were last heard.
    QElapsedTimer m_lastSaid;
};

// While the layer is up, the keys typed in its window go nowhere: no field
// takes them, no button, no Tab, Escape or shortcut. The keyboard is not
// taken from the control that has it, so a screen reader hears no move (a
// map the arrow keys pan keeps it through every check of the point), and
// it is there again when the layer goes.
class KeyBlocker : public QObject
{
public:
    KeyBlocker(QWidget *layer, WaitVoice *voice)
        : QObject(layer), m_layer(layer), m_voice(voice)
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
        if (event->type() == QEvent::KeyPress && typesSomething(static_cast<QKeyEvent *>(event))
            && startsAt(static_cast<QWidget *>(watched)))
            m_voice->keyTurnedAway();
        return true;
    }

private:
    QWidget *const m_layer;
    WaitVoice *const m_voice;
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
        auto *layer = new BlockingLayer;
        // Named before it first shows: a screen reader takes what it is
        // from the showing. One element, whatever it draws.
        Accessibility::setSingleElement(layer, waitText());
        Accessibility::setRole(layer, QAccessible::ProgressBar);
        Accessibility::setBusy(layer, true);
        KeyboardAccess::setHoldsKeyboard(layer);
        // Above what comes while it is up (an alert), which is heard and
        // takes the keyboard once it goes.
        UIWindow::setWaitLayer(layer);
        auto *voice = new WaitVoice(layer);
        layer->setVoice(voice);
        m_container = layer;
        m_voice = voice;
        m_keyBlocker = new KeyBlocker(layer, voice);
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

bool ActivityIndicator::isWaiting() const
{
    return m_voice && static_cast<const WaitVoice *>(m_voice.data())->isWaiting();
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

void ActivityIndicator::lockViewUnseen()
{
    UIWindow *window = sharedWindow();
    if (!window)
        return;
    ++m_unseenLockCount;
    ++m_lockCount;
    animateLoadingView(window);
}

void ActivityIndicator::unlockUnseen()
{
    if (m_unseenLockCount == 0)
        return;
    --m_unseenLockCount;
    endWindowLock();
}

void ActivityIndicator::unlock()
{
    // A seen wait's; the unseen ones end with unlockUnseen().
    if (m_lockCount == m_unseenLockCount)
        return;
    endWindowLock();
}

void ActivityIndicator::endWindowLock()
{
    --m_lockCount;
    if (m_lockCount > 0) {
        showCardIfSeen();
        return;
    }
    if (UIWindow *window = sharedWindow())
        hideActivityIndicator(window);
    else if (m_container && m_container->parentWidget())
        hideActivityIndicator(m_container->parentWidget());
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
    Accessibility::setSingleElement(layer, loadingText());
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
    // The control it held for may have gone with the wait (a page drawn in
    // a new widget once a link crossed to another site): the view's first
    // control takes it then, or keys typed next would reach nothing.
    if (QApplication::focusWidget() == layer) {
        QWidget *back = lock.previousFocus;
        if (!back || !KeyboardAccess::canTakeFocus(back)) {
            const QList<QWidget *> controls = KeyboardAccess::focusChain(lock.view);
            back = controls.isEmpty() ? nullptr : controls.first();
        }
        if (back)
            back->setFocus(Qt::OtherFocusReason);
    }
    layer->hide();
    delete layer;
}

void ActivityIndicator::reset()
{
    for (ViewLock &lock : m_viewLocks)
        hideOver(lock);
    m_viewLocks.clear();
    m_lockCount = 0;
    m_unseenLockCount = 0;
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
    // Typing goes nowhere while locked; the keyboard stays where it is.
    static_cast<KeyBlocker *>(m_keyBlocker.data())->takeKeys();
    static_cast<WaitVoice *>(m_voice.data())->shown();

    if (m_animation)
        m_animation->stop();
    showCardIfSeen();
}

void ActivityIndicator::showCardIfSeen()
{
    if (!m_loadingView)
        return;
    const bool seen = m_lockCount > m_unseenLockCount;
    m_loadingView->setVisible(seen);
    // The ring turns only where it shows: an unseen wait wakes nothing. A
    // stopped ring goes later, when the event loop deletes it.
    const bool turning = m_animation && m_animation->state() == QAbstractAnimation::Running;
    if (!seen && turning)
        m_animation->stop();
    else if (seen && !turning)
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
        if (m_voice)
            static_cast<WaitVoice *>(m_voice.data())->hiding(m_container->window());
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
