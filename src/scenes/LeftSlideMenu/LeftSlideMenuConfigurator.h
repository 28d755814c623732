#pragma once

#include <QtGlobal>

class LeftSlideMenuViewController;

// Wires a new side menu: presenter, interactor and router.
class LeftSlideMenuConfigurator
{
public:
    static LeftSlideMenuConfigurator &sharedInstance();

    void configure(LeftSlideMenuViewController *viewController);

private:
    LeftSlideMenuConfigurator() = default;
    Q_DISABLE_COPY_MOVE(LeftSlideMenuConfigurator)
};
