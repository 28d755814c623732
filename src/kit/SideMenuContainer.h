#pragma once

#include "platform/ui/UIWindow.h"

#include <QtGlobal>

class SideMenuController;

// The signed-in screens: the inbox in a themed navigation stack as the main
// screen and the side menu on the left. The splash builds it after the
// start-up, sign-in after a verified sign-in; both through here, so the two
// stay the same. Declared in the kit for the scenes, defined by the shell
// (shell/SideMenuContainer.cpp), which knows the inbox and the menu.
class SideMenuContainer
{
public:
    static constexpr qreal contentScale = 1.0;

    // Half the width of the screen the container replaces, plus 50 points.
    [[nodiscard]] static constexpr qreal leftWidthFor(qreal referenceViewWidth) { return referenceViewWidth / 2 + 50; }

    // A new container, not shown; the global left width and content scale
    // are set first.
    [[nodiscard]] static SideMenuController *create(qreal referenceViewWidth);

    // Builds the container and makes it the root of the application
    // delegate's window. Without a window nothing is built and nullptr is
    // returned.
    static SideMenuController *install(qreal referenceViewWidth,
                                       UIWindow::RootTransition transition = UIWindow::RootTransition::None);

private:
    SideMenuContainer() = delete;
};
