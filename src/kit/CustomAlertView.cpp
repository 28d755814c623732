#include "kit/CustomAlertView.h"

#include "kit/AppNavigationController.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIWindow.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAlerts, "zuvel.kit.alerts")

namespace {

// Marks an alert that waits on its window for a screen to present it.
constexpr const char *kHeld = "zuvelHeldAlert";
// Marks a window whose root changes are watched for held alerts.
constexpr const char *kWatched = "zuvelAlertsWatched";

// The window that will show what cannot be shown yet: the key window, else
// the application's own window before it is made key.
UIWindow *waitingWindow()
{
    UIApplication *application = UIApplication::shared();
    if (UIWindow *window = application->keyWindow())
        return window;
    return application->delegate() ? application->delegate()->window() : nullptr;
}

} // namespace

CustomAlertView &CustomAlertView::sharedInstance()
{
    static CustomAlertView instance;
    return instance;
}

UIViewController *CustomAlertView::presentationTarget(UIViewController *base)
{
    UIViewController *target = base;
    while (target) {
        UIViewController *presented = target->presentedViewController();
        if (!presented || presented == target)
            break;
        target = presented;
    }
    return target;
}

UIViewController *CustomAlertView::rootPresenter()
{
    UIWindow *window = UIApplication::shared()->keyWindow();
    if (!window)
        return nullptr;
    UIViewController *root = window->rootViewController();
    if (!root)
        return nullptr;
    if (auto *navigation = qobject_cast<AppNavigationController *>(root)) {
        const QList<UIViewController *> stack = navigation->viewControllers();
        return stack.isEmpty() ? nullptr : stack.first();
    }
    return root;
}

void CustomAlertView::presentAlert(UIViewController *vc, UIAlertController *alert)
{
    if (!alert)
        return;
    // A screen that has left the window cannot show it; the window's own
    // chain can.
    if (!vc || !vc->containingWindow())
        vc = rootPresenter();
    UIViewController *target = presentationTarget(vc);
    if (!target) {
        hold(alert);
        return;
    }
    alert->setProperty(kHeld, false);
    target->present(alert, true);
    if (!alert->presentingViewController())
        alert->deleteLater();
}

UIAlertController *CustomAlertView::present(UIViewController *base, const QString &message, bool withOkay)
{
    auto *alert = new UIAlertController(QStringLiteral(""), message, UIAlertController::Style::Alert);
    if (withOkay)
        alert->addAction({QStringLiteral("Okay"), UIAlertAction::Style::Cancel, [](const UIAlertAction &) {}});
    presentAlert(base, alert);
    return alert;
}

void CustomAlertView::withdraw(UIAlertController *alert)
{
    if (!alert)
        return;
    if (alert->presentingViewController())
        alert->dismiss(false);
    else
        alert->deleteLater();
}

UIAlertController *CustomAlertView::showAppAlertView(UIViewController *vc, const QString &message)
{
    return present(vc, message, true);
}

UIAlertController *CustomAlertView::showAlertView(const QString &message)
{
    return present(nullptr, message, true);
}

UIAlertController *CustomAlertView::showMaintainenceMessage(const QString &message)
{
    return present(nullptr, message, false);
}

void CustomAlertView::hold(UIAlertController *alert)
{
    UIWindow *window = waitingWindow();
    if (!window) {
        qCDebug(lcAlerts) << "no window to show an alert on; dropped";
        delete alert;
        return;
    }
    // A child of the window, so it goes with the window if that never gets
    // a screen.
    alert->hide();
    alert->setParent(window);
    alert->setProperty(kHeld, true);
    watch(window);
}

void CustomAlertView::watch(UIWindow *window)
{
    const auto presentSoon = [this] {
        if (m_presentQueued)
            return;
        m_presentQueued = true;
        // After the root change or the key-window change has run its course.
        UIApplication::dispatchMain([this] { presentHeldAlerts(); });
    };
    if (!m_watchesKeyWindow) {
        m_watchesKeyWindow = true;
        QObject::connect(UIApplication::shared(), &UIApplication::keyWindowChanged, UIApplication::shared(),
                         presentSoon);
    }
    if (!window->property(kWatched).toBool()) {
        window->setProperty(kWatched, true);
        QObject::connect(window, &UIWindow::rootViewControllerChanged, window, presentSoon);
    }
    // The window may have its screen already, only not be the key window.
    presentSoon();
}

void CustomAlertView::presentHeldAlerts()
{
    m_presentQueued = false;
    UIViewController *root = rootPresenter();
    UIWindow *window = root ? root->containingWindow() : nullptr;
    if (!window)
        return;
    // In the order they were raised: the last one ends up on top.
    const QList<UIAlertController *> held = window->findChildren<UIAlertController *>(QString(), Qt::FindDirectChildrenOnly);
    for (UIAlertController *alert : held) {
        if (alert->property(kHeld).toBool())
            presentAlert(root, alert);
    }
}
