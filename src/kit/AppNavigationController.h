#pragma once

#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationControllerDelegate.h"

#include <QString>

class UIBarButtonItem;

// The left item of a stack's root screen.
enum class LeftNavigation { menu, back, done };

// The modules a stack can be configured for before it is presented.
class NavigationModule
{
public:
    enum Value { googlePlaceSearch };

    constexpr NavigationModule(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The localised "Search Address".
    [[nodiscard]] QString pageTitle() const;

private:
    Value m_value;
};

inline constexpr double navigationTitleFontSize = 20.0;

// Gives vc's navigation item a white, centred title label 0.6 times the
// view's current width (the window's while the view has no size of its own
// yet) and 44 points high.
void setNavigationTitle(UIViewController *vc, const QString &title);

// The themed navigation controller of every stack. When it loads it themes
// all navigation bars; before it shows a screen it sets the screen's left
// item: the root by leftNavigation (menu button or Done), any deeper screen
// a back item that pops.
class AppNavigationController : public UINavigationController, public UINavigationControllerDelegate
{
    Q_OBJECT
public:
    explicit AppNavigationController(UIViewController *rootViewController = nullptr, QWidget *parent = nullptr);

    [[nodiscard]] LeftNavigation leftNavigation() const { return m_leftNavigation; }
    void setLeftNavigation(LeftNavigation kind) { m_leftNavigation = kind; }

    // Titles the visible screen with the module's page title and makes a
    // white close item its only left item.
    void configureForModule(NavigationModule module);

    // Marks item as a module screen's close item: on a stack's root screen
    // the left-item rule keeps it in place of the menu button or Done.
    static void keepAsCloseItem(UIBarButtonItem *item);
    [[nodiscard]] static bool isKeptCloseItem(const UIBarButtonItem *item);

    void navigationControllerWillShow(UINavigationController *navigationController,
                                      UIViewController *viewController, bool animated) override;

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(AppNavigationController)

    void setupLeftNavigationItems(UIViewController *viewController);
    void backButtonPressed();
    void crossButtonPressed();
    void dismissPage();

    LeftNavigation m_leftNavigation = LeftNavigation::menu;
};
