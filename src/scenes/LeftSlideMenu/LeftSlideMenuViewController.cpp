/*
 * Runs the side menu. It registers itself with the screen factory and is wired by the configurator
 * when awakened. It builds a table with one header row plus one row per item, and swaps the
 * container's main screen when an item is picked. Item screens are made through the router when
 * the view loads and are kept as hidden children. Sign-out, either asked for or forced by a
 * notification, clears the token, hides the table, locks the menu and shows sign-in once the open
 * alerts are answered.
 */
#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include "core/MVDataHandler.h"
#include "kit/AppColors.h"
#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UINib.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIWindow.h"
#include "scenes/LeftSlideMenu/LeftMenuTableViewCell.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuConfigurator.h"

Q_LOGGING_CATEGORY(lcLeftMenu, "zuvel.scenes.leftmenu")

namespace {

const QString kHeaderCellIdentifier = QStringLiteral("cellIdentifier");
const QString kLogoutRequired = QStringLiteral("LogoutRequired");

// Sets both the Window and Base roles so the colour shows whichever role the widget paints with.
// Autofill makes the widget actually paint its Window colour.
void fillBackground(QWidget *view, const QColor &color)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
}

// The header row: the app's name over the menu's colour.
class LeftMenuHeaderCell : public UITableViewCell
{
public:
    LeftMenuHeaderCell()
    {
        setReuseIdentifier(kHeaderCellIdentifier);
        // The title is read from the bundle's CFBundleName entry once, when the cell is made.
        auto *name = new QLabel(Bundle::main().infoDictionary().value(QStringLiteral("CFBundleName")).toString(),
                                contentView());
        name->setObjectName(QStringLiteral("headerTitleLabel"));
        name->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        name->setContentsMargins(20, 0, 16, 24);
        QFont font = name->font();
        font.setPointSizeF(font.pointSizeF() * 2.0);
        font.setBold(true);
        name->setFont(font);
        name->setStyleSheet(QStringLiteral("color: white;"));
        contentView()->layout()->addWidget(name);
    }
};

} // namespace

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::slideMenu, LeftSlideMenuViewController)

LeftSlideMenuViewController *ViewController::slideMenuViewController()
{
    return initialise<LeftSlideMenuViewController>(StoryboardIdentifier::slideMenu);
}

// router() is used without a check, so the screen the factory returns must already be wired. The
// interactor becomes the returned data destination.
NewScreen<LeftSlideMenuRouterDataDestination> LeftSlideMenu::newScreen(UIViewController *mainViewController)
{
    LeftSlideMenuViewController *screen = ViewController::slideMenuViewController();
    screen->setMainViewController(mainViewController);
    return {screen, screen->router()->dataDestination().get()};
}

LeftSlideMenuViewController::LeftSlideMenuViewController(QWidget *parent)
    : UIViewController(parent)
{
    setObjectName(QStringLiteral("LeftSlideMenuViewController"));
    // Row r shows entry r−1 and acts as leftMenuFromRawValue(r−1), so this order must follow the
    // LeftMenu raw values for each row's text to match its action.
    m_menus = {
        localized(QStringLiteral("My_Orders")),   localized(QStringLiteral("Profile_Title")),
        localized(QStringLiteral("Support_Title")), localized(QStringLiteral("About_Title")),
        localized(QStringLiteral("Signout_Title")),
    };
}

LeftSlideMenuViewController::~LeftSlideMenuViewController()
{
    // Removes the logout observer added in awakeFromNib, because its callback captures this.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LeftSlideMenuViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    // Wiring here gives the menu its router before viewDidLoad, which only makes the item screens
    // when a router is set.
    LeftSlideMenuConfigurator::sharedInstance().configure(this);
    // Listen from the moment the container is built, not from the first
    // time the menu is shown, so a forced sign-out is never missed.
    NotificationCenter::defaultCenter().addObserver(kLogoutRequired, this,
                                                    [this](const Notification &) { logoutRequested(); });
}

// Parenting gives the menu ownership of each navigation controller, so it is deleted along with
// the menu. Hiding it keeps it from being painted as a child of the menu's view.
void LeftSlideMenuViewController::keepItemScreen(UIViewController *navigationController)
{
    // Kept by the menu until the container shows it; never drawn inside the menu.
    navigationController->setParent(this);
    navigationController->hide();
}

void LeftSlideMenuViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();

    // A zero-margin layout lets the table fill the whole menu.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_menuTableView = new UITableView(this);
    m_menuTableView->setObjectName(QStringLiteral("menuTableView"));
    m_menuTableView->setSeparatorStyle(UITableView::SeparatorStyle::None);
    m_menuTableView->setAccessibleName(localized(QStringLiteral("Menu_Title")));  // the menu has no title bar
    layout->addWidget(m_menuTableView);

    fillBackground(this, AppColors::appThemeColor());
    m_menuTableView->setBackgroundColor(AppColors::appThemeColor());
    m_menuTableView->registerNib(UINib(LeftMenuTableViewCell::nibName()), LeftMenuTableViewCelIdentifier);
    m_menuTableView->registerClass<LeftMenuHeaderCell>(kHeaderCellIdentifier);

    // Without a router the item fields stay null. Picking such an item later only closes the menu
    // and logs a warning in showMain.
    if (m_router) {
        m_profileViewController = m_router->profileScreen();
        m_supportViewController = m_router->remotePageScreen(RemoteStaticPage::support);
        m_aboutViewController = m_router->remotePageScreen(RemoteStaticPage::about);
        m_signInController = m_router->signInScreen();
    }
    // Null entries are skipped, so an item screen the router did not make is never parented.
    for (UIViewController *item : {m_profileViewController.data(), m_supportViewController.data(),
                                   m_aboutViewController.data(), m_signInController.data()}) {
        if (item)
            keepItemScreen(item);
    }

    // Data source and delegate are set after the cells are registered, so the first reload can
    // dequeue both kinds.
    m_menuTableView->setDataSource(this);
    m_menuTableView->setDelegate(this);
    m_menuTableView->reloadData();
}

int LeftSlideMenuViewController::numberOfRowsInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    // One header row plus one row per item: five items give six rows.
    return static_cast<int>(m_menus.size()) + 1;
}

UITableViewCell *LeftSlideMenuViewController::cellForRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    // Row 0 is always the header, shown transparent and without a selection highlight.
    if (indexPath.row == 0) {
        UITableViewCell *cell = tableView->dequeueReusableCell(kHeaderCellIdentifier, indexPath);
        cell->setBackgroundColor(Qt::transparent);
        cell->setSelectionStyle(UITableViewCell::SelectionStyle::None);
        return cell;
    }
    // Rows after the header map to LeftMenu by raw value row−1. For example, row 3 gives raw value
    // 2.
    const std::optional<LeftMenu> item = leftMenuFromRawValue(indexPath.row - 1);
    auto *cell = qobject_cast<LeftMenuTableViewCell *>(
        tableView->dequeueReusableCell(LeftMenuTableViewCelIdentifier, indexPath));
    // An unknown raw value, or a dequeued cell of another type, yields a fresh empty cell rather
    // than null.
    if (!item || !cell)
        return new UITableViewCell();
    cell->setSelectionStyle(UITableViewCell::SelectionStyle::None);
    // value() gives an empty string for an index outside the list, so a missing title shows blank.
    cell->menuLabel()->setText(m_menus.value(indexPath.row - 1));
    cell->setBackgroundColor(Qt::transparent);
    return cell;
}

qreal LeftSlideMenuViewController::heightForRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    Q_UNUSED(tableView);
    // The header row is 200 high and each item row is 44.
    return indexPath.row == 0 ? kHeaderRowHeight : kItemRowHeight;
}

QWidget *LeftSlideMenuViewController::viewForHeaderInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    auto *view = new QWidget;
    // This light grey view is given a header height of 0 by heightForHeaderInSection.
    fillBackground(view, QColor::fromRgbF(246 / 255.0, 247 / 255.0, 248 / 255.0, 1.0));
    return view;
}

QWidget *LeftSlideMenuViewController::viewForFooterInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    return new QWidget;
}

qreal LeftSlideMenuViewController::heightForHeaderInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    return 0;
}

qreal LeftSlideMenuViewController::heightForFooterInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    return 0.01;
}

void LeftSlideMenuViewController::didSelectRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    Q_UNUSED(tableView);
    // Tapping the header does nothing.
    if (indexPath.row == 0)
        return;
    if (const std::optional<LeftMenu> item = leftMenuFromRawValue(indexPath.row - 1))
        changeViewController(*item);
}

void LeftSlideMenuViewController::showMain(UIViewController *viewController)
{
    SideMenuController *container = SideMenuController::containerOf(this);
    if (!container)
        return;
    // With no screen for the item, the menu closes, a warning is logged and the current main
    // screen stays.
    if (!viewController) {
        qCWarning(lcLeftMenu) << "no screen for the chosen item";
        container->closeLeft();
        return;
    }
    container->changeMainViewController(viewController, true);
}

void LeftSlideMenuViewController::changeViewController(LeftMenu menu)
{
    SideMenuController *container = SideMenuController::containerOf(this);
    switch (menu) {
    case LeftMenu::main:
        // Picking My orders again while it is already current only closes the menu. Otherwise it
        // returns to the orders screen that the builder set.
        if (m_lastSelectedMenu == LeftMenu::main) {
            if (container)
                container->closeLeft();
            return;
        }
        showMain(m_mainViewController);
        break;
    case LeftMenu::profile:
        showMain(m_profileViewController);
        break;
    case LeftMenu::support:
        showMain(m_supportViewController);
        break;
    case LeftMenu::about:
        showMain(m_aboutViewController);
        break;
    case LeftMenu::signout: {
        // The menu closes before the question is asked. The guarded pointer lets an OK given after
        // the menu is deleted do nothing, and Cancel has no action at all.
        if (container)
            container->closeLeft();
        auto *alert = new UIAlertController(QStringLiteral(""), localized(QStringLiteral("LOG_OUT_MESSGAE")),
                                            UIAlertController::Style::Alert);
        QPointer<LeftSlideMenuViewController> self(this);
        alert->addAction({localized(QStringLiteral("Ok_Button")), UIAlertAction::Style::Default,
                          [self](const UIAlertAction &) {
                              if (self)
                                  self->signOut(UserSession::Ending::Asked);
                          }});
        alert->addAction({localized(QStringLiteral("Cancel_Button")), UIAlertAction::Style::Cancel, {}});
        present(alert, true);
        break;
    }
    }
    // Recorded for every pick, including a sign-out that was cancelled. So after a cancelled
    // sign-out, picking My orders shows the orders screen again.
    m_lastSelectedMenu = menu;
}

void LeftSlideMenuViewController::logoutRequested()
{
    signOut(UserSession::Ending::Forced);
}

void LeftSlideMenuViewController::signOut(UserSession::Ending how)
{
    // A forced sign-out can arrive before the menu was ever shown, so its view and item screens
    // may not exist yet.
    loadViewIfNeeded();   // the sign-in screen is made with the view
    MVDataHandler::shared().logOutClearAccessToken(how);
    // Set before any container check, so it holds even when the menu is not inside a container.
    m_signedOut = true;
    // Nothing of the signed-out account stays reachable from here: the menu
    // shows no items and its container never opens it again.
    if (m_menuTableView)
        m_menuTableView->hide();
    SideMenuController *container = SideMenuController::containerOf(this);
    if (!container)
        return;
    // Locks the menu so the container no longer opens it.
    container->lockLeftMenu();
    // Sign-in shows once the outcomes still up have been answered, as the
    // session's end waits for them (UIWindow::afterAlertsAnswered).
    const QPointer<SideMenuController> menu(container);
    // Both are captured as guarded pointers because the alerts may be answered after either has
    // been deleted; in that case nothing is shown.
    const QPointer<UIViewController> signIn(m_signInController);
    const auto showSignIn = [menu, signIn] {
        if (menu && signIn)
            menu->changeMainViewController(signIn, true);
    };
    // Without a window to wait on, sign-in is shown at once.
    if (UIWindow *window = container->containingWindow())
        window->afterAlertsAnswered(showSignIn);
    else
        showSignIn();
}
