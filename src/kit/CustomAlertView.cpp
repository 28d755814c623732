#include "kit/CustomAlertView.h"

#include "kit/AppNavigationController.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"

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

void CustomAlertView::present(UIViewController *base, const QString &message, bool withOkay)
{
    UIViewController *target = presentationTarget(base);
    if (!target)
        return;
    auto *alert = new UIAlertController(QStringLiteral(""), message, UIAlertController::Style::Alert);
    if (withOkay)
        alert->addAction({QStringLiteral("Okay"), UIAlertAction::Style::Cancel, [](const UIAlertAction &) {}});
    target->present(alert, true);
    if (!alert->presentingViewController())
        alert->deleteLater();
}

void CustomAlertView::showAppAlertView(UIViewController *vc, const QString &message)
{
    // A screen that has left the window cannot show it; the window's own
    // chain can.
    if (!vc || !vc->containingWindow())
        vc = rootPresenter();
    present(vc, message, true);
}

void CustomAlertView::showAlertView(const QString &message)
{
    present(rootPresenter(), message, true);
}

void CustomAlertView::showMaintainenceMessage(const QString &message)
{
    present(rootPresenter(), message, false);
}
