/*
 * Runs the screen life cycle: a view loaded once on demand, a navigation item, parent and child
 * links between screens, modal presentation and the appearance state. present() and
 * dismissPresented() add or remove the screen through UIWindow and wrap that step in begin/end
 * appearance transitions on both screens. All links between screens are QPointers, and the
 * destructor clears the back-links others hold, so a deleted screen drops out of every chain.
 */
#include "platform/ui/UIViewController.h"

#include "platform/ui/UIAlertController.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"

#include <QLoggingCategory>
#include <QPalette>

Q_LOGGING_CATEGORY(lcViewController, "zuvel.platform.ui")

UIViewController::UIViewController(QWidget *parent)
    : QWidget(parent)
{
    // The palette's Window colour, white, fills the whole widget before its children paint.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

UIViewController::~UIViewController()
{
    // Unlinks both ends of a presentation and the parent's child list, so no QPointer-free path
    // still reaches this screen.
    if (m_presented)
        m_presented->m_presenting = nullptr;
    if (m_presenting && m_presenting->m_presented == this)
        m_presenting->m_presented = nullptr;
    if (m_parentViewController)
        m_parentViewController->m_children.removeAll(this);
    // Child widgets outlive this body; they must not reach back into it.
    for (const auto &child : std::as_const(m_children)) {
        if (child)
            child->m_parentViewController = nullptr;
    }
    m_children.clear();
}

void UIViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    // The flag is set before viewDidLoad() so a view() or loadViewIfNeeded() call from inside the
    // hook does not run it again.
    m_viewLoaded = true;
    viewDidLoad();
    emit viewLoaded();
}

QWidget *UIViewController::view()
{
    loadViewIfNeeded();
    return this;
}

UINavigationItem *UIViewController::navigationItem()
{
    // Created on first use and parented to this screen, so it is deleted with it; title() never
    // creates it and answers an empty string without it.
    if (!m_navigationItem)
        m_navigationItem = new UINavigationItem(this);
    return m_navigationItem;
}

QString UIViewController::title() const
{
    return m_navigationItem ? m_navigationItem->title() : QString();
}

void UIViewController::setTitle(const QString &title)
{
    navigationItem()->setTitle(title);
}

QList<UIViewController *> UIViewController::childViewControllers() const
{
    QList<UIViewController *> children;
    for (const auto &child : m_children) {
        if (child)
            children.append(child);
    }
    return children;
}

void UIViewController::addChildViewController(UIViewController *child)
{
    // Adding a child to the parent it already has does nothing; a child of another screen is
    // moved, so it sits in one child list only.
    if (!child || child == this || child->m_parentViewController == this)
        return;
    child->removeFromParentViewController();
    child->m_parentViewController = this;
    m_children.append(child);
}

void UIViewController::removeFromParentViewController()
{
    if (!m_parentViewController)
        return;
    m_parentViewController->m_children.removeAll(this);
    m_parentViewController = nullptr;
}

UINavigationController *UIViewController::navigationController() const
{
    // The walk starts at the parent, so a navigation controller never answers itself.
    for (UIViewController *vc = m_parentViewController; vc; vc = vc->m_parentViewController) {
        if (auto *nav = qobject_cast<UINavigationController *>(vc))
            return nav;
    }
    return nullptr;
}

UIViewController *UIViewController::presentedViewController() const
{
    // present() records the link on the outermost container, so a screen inside a container finds
    // it by walking up.
    for (const UIViewController *vc = this; vc; vc = vc->m_parentViewController) {
        if (vc->m_presented)
            return vc->m_presented;
    }
    return nullptr;
}

UIViewController *UIViewController::presentingViewController() const
{
    for (const UIViewController *vc = this; vc; vc = vc->m_parentViewController) {
        if (vc->m_presenting)
            return vc->m_presenting;
    }
    return nullptr;
}

UIWindow *UIViewController::containingWindow() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *window = qobject_cast<UIWindow *>(w))
            return window;
    }
    return nullptr;
}

void UIViewController::present(UIViewController *vc, bool animated, std::function<void()> completion)
{
    if (!vc || vc == this)
        return;
    if (vc->m_presenting) {
        qCWarning(lcViewController) << "refused to present" << vc->metaObject()->className()
                                    << "which is already presented";
        return;
    }
    // The presentation is made from the outermost container, the context, whatever screen inside
    // it asked.
    UIViewController *context = this;
    while (context->m_parentViewController)
        context = context->m_parentViewController;
    if (context->m_presented) {
        if (qobject_cast<UIAlertController *>(vc)) {
            // An alert is never dropped for another presentation: it goes
            // over the last screen presented from here (another alert
            // among them), and shows over what shows. Dropped, an outcome
            // met by a prompt that never goes away would never be told;
            // waiting behind such a prompt, neither.
            while (context->m_presented)
                context = context->m_presented;
        } else {
            qCWarning(lcViewController) << "refused to present" << vc->metaObject()->className()
                                        << "on" << context->metaObject()->className()
                                        << "which is already presenting"
                                        << context->m_presented->metaObject()->className();
            return;
        }
    }
    UIWindow *window = context->containingWindow();
    if (!window) {
        qCWarning(lcViewController) << "refused to present" << vc->metaObject()->className()
                                    << "from a screen that is in no window";
        return;
    }
    // The presented screen stands alone in the window, so it leaves any container it was in.
    vc->removeFromParentViewController();
    context->m_presented = vc;
    vc->m_presenting = context;
    vc->loadViewIfNeeded();

    // Appearance calls run only when the context is on screen; with OverFullScreen the context
    // keeps appearing and only vc gets calls.
    const bool onScreen = window->isWindowVisible()
        && (context->m_appearance == Appearance::Appeared || context->m_appearance == Appearance::Appearing);
    const bool hidesContext = vc->m_presentationStyle == ModalPresentationStyle::FullScreen;
    if (onScreen) {
        if (hidesContext)
            context->beginAppearanceTransition(false, animated);
        vc->beginAppearanceTransition(true, animated);
    }
    // The window adds vc between the begin and end calls, so the will-hooks run before it is in
    // the window and the did-hooks after.
    window->addPresentedViewController(vc);
    if (onScreen) {
        if (hidesContext)
            context->endAppearanceTransition();
        vc->endAppearanceTransition();
    }
    // The completion runs right after the call; animated only reaches the appearance hooks.
    if (completion)
        completion();
}

void UIViewController::dismiss(bool animated, std::function<void()> completion)
{
    // First dismisses what this screen or an ancestor presents; failing that, asks the presenter
    // of the presented screen this one belongs to. With neither, only the completion runs.
    for (UIViewController *vc = this; vc; vc = vc->m_parentViewController) {
        if (vc->m_presented) {
            vc->dismissPresented(animated, std::move(completion));
            return;
        }
    }
    for (UIViewController *vc = this; vc; vc = vc->m_parentViewController) {
        if (vc->m_presenting) {
            vc->m_presenting->dismissPresented(animated, std::move(completion));
            return;
        }
    }
    if (completion)
        completion();
}

void UIViewController::dismissPresented(bool animated, std::function<void()> completion)
{
    // Held as a QPointer so the nested dismissal and the hooks cannot leave a dangling pointer
    // here.
    QPointer<UIViewController> presented = m_presented;
    if (!presented) {
        if (completion)
            completion();
        return;
    }
    // Whatever the presented screen presents goes first.
    if (presented->m_presented)
        presented->dismissPresented(false, {});

    // Example: context presents A, A presents B; dismissing A first removes B unanimated with no
    // completion, then A.
    UIWindow *window = presented->containingWindow();
    const bool onScreen = window && window->isWindowVisible()
        && (presented->m_appearance == Appearance::Appeared || presented->m_appearance == Appearance::Appearing);
    const bool contextHidden = presented->m_presentationStyle == ModalPresentationStyle::FullScreen;
    if (onScreen) {
        presented->beginAppearanceTransition(false, animated);
        if (contextHidden)
            beginAppearanceTransition(true, animated);
    }
    if (window)
        window->removePresentedViewController(presented);
    // The links are cleared before the end calls, so the presenter's viewDidAppear already sees
    // nothing presented.
    m_presented = nullptr;
    presented->m_presenting = nullptr;
    if (onScreen) {
        presented->endAppearanceTransition();
        if (contextHidden)
            endAppearanceTransition();
    }
    // Hidden and taken out of the window's widget tree now; deletion is deferred to the event
    // loop, so callers still on the stack keep a valid object.
    presented->hide();
    presented->setParent(nullptr);
    presented->deleteLater();
    if (completion)
        completion();
}

QList<UIViewController *> UIViewController::childViewControllersForAppearance() const
{
    return childViewControllers();
}

void UIViewController::willBeginAppearance(bool isAppearing, bool animated)
{
    Q_UNUSED(isAppearing)
    Q_UNUSED(animated)
}

void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    if (isAppearing) {
        // A begin in the current direction is ignored: appearing while Appearing or Appeared
        // changes nothing and calls no hook.
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        loadViewIfNeeded();
        m_appearance = Appearance::Appearing;
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
    }
    // Kept for the matching endAppearanceTransition(), which takes no animated flag.
    m_lastAnimated = animated;
    willBeginAppearance(isAppearing, animated);
    // A will-hook may delete this screen, for example by dismissing it; then the children are not
    // touched.
    QPointer<UIViewController> self(this);
    if (isAppearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    if (!self)
        return;
    // Only the children chosen by childViewControllersForAppearance() begin, for a container the
    // ones on screen.
    for (UIViewController *child : childViewControllersForAppearance())
        child->beginAppearanceTransition(isAppearing, animated);
}

void UIViewController::endAppearanceTransition()
{
    QPointer<UIViewController> self(this);
    // An end with no pending begin returns without calling any hook or touching children.
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_lastAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_lastAnimated);
    } else {
        return;
    }
    if (!self)
        return;
    // Ends go to all children; a child that was never begun is not Appearing or Disappearing and
    // returns at once.
    for (UIViewController *child : childViewControllers())
        child->endAppearanceTransition();
}

void UIViewController::showEvent(QShowEvent *event)
{
    // Loading before QWidget::showEvent makes viewDidLoad() run before the widget is first shown.
    loadViewIfNeeded();
    QWidget::showEvent(event);
}
