#pragma once

#include <memory>

#include <QPointer>
#include <QStringList>

#include "core/UserSession.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"
#include "platform/ui/UIViewController.h"
#include "kit/LeftMenuProtocol.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuProtocols.h"
#include "scenes/LeftSlideMenu/LeftSlideMenuRouter.h"

#include "platform/table/UITableView.h"

// The side menu of the signed-in container: My orders, Profile, Support,
// About and Sign out. Each item's screen is made once, when the menu's view
// loads, inside its own navigation controller, and kept. Sign-out (asked for
// here, or forced by "LogoutRequired", which the menu hears from its
// creation on) clears the account at once and shows sign-in once the
// outcomes still up have been answered; from then on this menu no longer
// opens.
class LeftSlideMenuViewController : public UIViewController,
                                    public LeftSlideMenuPresenterOutput,
                                    public LeftMenuProtocol,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kHeaderRowHeight = 200;
    static constexpr int kItemRowHeight = 44;

    explicit LeftSlideMenuViewController(QWidget *parent = nullptr);
    ~LeftSlideMenuViewController() override;

    [[nodiscard]] std::shared_ptr<LeftSlideMenuViewControllerOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<LeftSlideMenuViewControllerOutput> output) { m_output = std::move(output); }
    [[nodiscard]] LeftSlideMenuRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<LeftSlideMenuRouter> router) { m_router = std::move(router); }

    [[nodiscard]] UITableView *menuTableView() const { return m_menuTableView; }
    [[nodiscard]] const QStringList &menus() const { return m_menus; }

    // The orders screen, set by the container's builder.
    [[nodiscard]] UIViewController *mainViewController() const { return m_mainViewController; }
    void setMainViewController(UIViewController *viewController) { m_mainViewController = viewController; }
    [[nodiscard]] UIViewController *profileViewController() const { return m_profileViewController; }
    [[nodiscard]] UIViewController *supportViewController() const { return m_supportViewController; }
    [[nodiscard]] UIViewController *aboutViewController() const { return m_aboutViewController; }
    [[nodiscard]] UIViewController *signInController() const { return m_signInController; }
    [[nodiscard]] LeftMenu lastSelectedMenu() const { return m_lastSelectedMenu; }
    // True once the account has been signed out through this menu.
    [[nodiscard]] bool isSignedOut() const { return m_signedOut; }

    void awakeFromNib() override;
    void viewDidLoad() override;

    void changeViewController(LeftMenu menu) override;
    // "LogoutRequired": signs out without asking, as a sign-out the person
    // did not ask for, which the app tells them of.
    void logoutRequested();

    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAt(UITableView *tableView, const IndexPath &indexPath) override;
    qreal heightForRowAt(UITableView *tableView, const IndexPath &indexPath) override;
    QWidget *viewForHeaderInSection(UITableView *tableView, int section) override;
    QWidget *viewForFooterInSection(UITableView *tableView, int section) override;
    qreal heightForHeaderInSection(UITableView *tableView, int section) override;
    qreal heightForFooterInSection(UITableView *tableView, int section) override;
    void didSelectRowAt(UITableView *tableView, const IndexPath &indexPath) override;

private:
    void signOut(UserSession::Ending how);
    void showMain(UIViewController *viewController);
    void keepItemScreen(UIViewController *navigationController);

    std::shared_ptr<LeftSlideMenuViewControllerOutput> m_output;
    std::unique_ptr<LeftSlideMenuRouter> m_router;
    QPointer<UITableView> m_menuTableView;
    QStringList m_menus;
    QPointer<UIViewController> m_mainViewController;
    QPointer<UIViewController> m_profileViewController;
    QPointer<UIViewController> m_supportViewController;
    QPointer<UIViewController> m_aboutViewController;
    QPointer<UIViewController> m_signInController;
    LeftMenu m_lastSelectedMenu = LeftMenu::main;
    bool m_signedOut = false;
};
