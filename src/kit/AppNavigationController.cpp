/*
 * Themes the app's navigation bars and sets the left bar item of each screen before it is shown.
 * viewDidLoad makes the controller its own delegate, so navigationControllerWillShow calls
 * setupLeftNavigationItems for every screen. The root screen gets a menu button or Done according
 * to m_leftNavigation, unless its left item was marked by keepAsCloseItem; deeper screens get a
 * back item. configureForModule titles the visible screen and installs such a marked close item.
 * Every button action captures a QPointer, so a tap after the controller is destroyed does
 * nothing.
 */
#include "kit/AppNavigationController.h"

#include "kit/AppColors.h"
#include "kit/StringHelpers.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UIAppearance.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcNavigation, "zuvel.kit.navigation")

namespace {
// Marks the close item of a configured module, which the left-item rule keeps.
constexpr const char *kModuleCloseItem = "zuvelModuleCloseItem";
}

QString NavigationModule::pageTitle() const
{
    // googlePlaceSearch is the only case, so every module gets this same title.
    return StringHelpers::localized(QStringLiteral("Search Address"));
}

namespace {

// The width of vc's view now. A screen loaded by its stack before its first
// layout has no size of its own yet; it is about to fill the window.
int viewFrameWidth(const UIViewController *vc)
{
    // WA_Resized is set once the widget has been explicitly sized. Until then the width comes from
    // its window, then the key window, then the delegate's window, and last from the widget's own
    // default width.
    if (vc->testAttribute(Qt::WA_Resized))
        return vc->width();
    if (const UIWindow *window = vc->containingWindow())
        return window->width();
    if (const UIWindow *window = UIApplication::shared()->keyWindow())
        return window->width();
    if (const UIApplicationDelegate *delegate = UIApplication::shared()->delegate(); delegate && delegate->window())
        return delegate->window()->width();
    return vc->width();
}

} // namespace

void setNavigationTitle(UIViewController *vc, const QString &title)
{
    if (!vc)
        return;
    // A new label is made on each call and replaces any earlier title view.
    auto *label = new UILabel;
    label->setObjectName(QStringLiteral("navigationTitleView"));
    // A long title on a narrow screen is drawn smaller rather than cut.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.7);
    // For example, a view 375 wide gives a label 225 by 44. Fixing the size as well as the
    // geometry stops a layout from stretching the label.
    const int width = int(viewFrameWidth(vc) * 0.6);
    label->setGeometry(0, 0, width, 44);
    label->setFixedSize(width, 44);
    QFont font = label->font();
    font.setPixelSize(int(navigationTitleFontSize));
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setText(title);
    vc->navigationItem()->setTitleView(label);
}

AppNavigationController::AppNavigationController(UIViewController *rootViewController, QWidget *parent)
    : UINavigationController(rootViewController, parent)
{
    setObjectName(QStringLiteral("appNavigationController"));
}

void AppNavigationController::viewDidLoad()
{
    UINavigationController::viewDidLoad();
    UIApplication::shared()->setStatusBarStyle(UIApplication::StatusBarStyle::LightContent);
    UIApplication::shared()->setBatteryMonitoringEnabled(true);
    UIAppearance *appearance = UIAppearance::instance();
    appearance->setNavigationBarTintColor(AppColors::appThemeColor());
    appearance->setNavigationBarTitleColor(Qt::white);
    appearance->setBarButtonItemTintColor(Qt::white);
    appearance->setNavigationBarItemTintColor(Qt::white);
    appearance->setNavigationBarTranslucent(false);
    // Makes this controller receive its own navigationControllerWillShow, which is where every
    // left item is set.
    setDelegate(this);
}

void AppNavigationController::navigationControllerWillShow(UINavigationController *navigationController,
                                                           UIViewController *viewController, bool animated)
{
    Q_UNUSED(navigationController)
    Q_UNUSED(animated)
    setupLeftNavigationItems(viewController);
}

void AppNavigationController::setupLeftNavigationItems(UIViewController *viewController)
{
    if (!viewController)
        return;
    const QList<UIViewController *> stack = viewControllers();
    // The root is the first screen in the stack; with an empty stack, every screen is treated as a
    // deeper one and gets a back item.
    if (!stack.isEmpty() && stack.first() == viewController) {
        // A configured module keeps its close item whatever the kind.
        UIBarButtonItem *current = viewController->navigationItem()->leftBarButtonItem();
        // A marked close item is left in place and wins over both the menu button and Done.
        if (isKeptCloseItem(current))
            return;
        switch (m_leftNavigation) {
        case LeftNavigation::menu:
            // The gestures are removed on both sides before the left ones are added back, so only
            // left gestures remain. This also keeps them from piling up when the root is shown
            // again. The container is looked up each time; when there is none, no gestures change.
            SideMenuController::addLeftBarButtonWithImage(viewController, QStringLiteral("ic_menu_white"));
            if (SideMenuController *container = SideMenuController::containerOf(viewController))
                container->removeLeftGestures();
            if (SideMenuController *container = SideMenuController::containerOf(viewController))
                container->removeRightGestures();
            if (SideMenuController *container = SideMenuController::containerOf(viewController))
                container->addLeftGestures();
            break;
        case LeftNavigation::done: {
            // The item's action may outlive the controller, so it holds a weak pointer rather than
            // this.
            QPointer<AppNavigationController> self(this);
            auto *item = UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Done, [self] {
                if (self)
                    self->crossButtonPressed();
            });
            viewController->navigationItem()->setLeftBarButtonItem(item);
            break;
        }
        // back is not a valid kind for a root screen: it logs and asserts in debug builds, and in
        // release builds the root's left item is left as it was.
        case LeftNavigation::back:
            qCCritical(lcNavigation, "Logical Error");
            Q_ASSERT_X(false, "AppNavigationController", "Logical Error");
            break;
        }
        return;
    }
    QPointer<AppNavigationController> self(this);
    // A new back item is made each time a deeper screen is shown, replacing whatever left item
    // that screen had, even a marked close item.
    auto *back = UIBarButtonItem::withImage(QStringLiteral("ic_back"), UIBarButtonItem::Style::Plain, [self] {
        if (self)
            self->backButtonPressed();
    });
    back->setObjectName(QStringLiteral("backBarButtonItem"));
    back->setBacksOut(true);
    back->setAccessibilityLabel(StringHelpers::localized(QStringLiteral("Back_Button")));
    viewController->navigationItem()->setLeftBarButtonItem(back);
}

void AppNavigationController::configureForModule(NavigationModule module)
{
    // With no visible screen, the title is skipped and the close item is deleted later, since
    // nothing else would own it.
    UIViewController *visible = visibleViewController();
    if (visible)
        setNavigationTitle(visible, StringHelpers::localized(module.pageTitle()));
    QPointer<AppNavigationController> self(this);
    auto *close = UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Stop, [self] {
        if (self)
            self->dismissPage();
    });
    close->setStyle(UIBarButtonItem::Style::Done);
    close->setTintColor(Qt::white);
    // The item is marked before it is installed, so setupLeftNavigationItems keeps it when this
    // screen is shown again as the root.
    keepAsCloseItem(close);
    close->setObjectName(QStringLiteral("closeBarButtonItem"));
    if (visible)
        visible->navigationItem()->setLeftBarButtonItems({close});
    else
        close->deleteLater();
}

void AppNavigationController::keepAsCloseItem(UIBarButtonItem *item)
{
    if (item)
        item->setProperty(kModuleCloseItem, true);
}

bool AppNavigationController::isKeptCloseItem(const UIBarButtonItem *item)
{
    return item && item->property(kModuleCloseItem).toBool();
}

void AppNavigationController::backButtonPressed()
{
    popViewController(true);
}

void AppNavigationController::crossButtonPressed()
{
    // The Done item and the module's close item both end in an animated dismiss of this
    // controller.
    dismiss(true);
}

void AppNavigationController::dismissPage()
{
    dismiss(true);
}
