#pragma once

#include <QtGlobal>

class SplashViewController;

// Wires the splash scene: presenter, interactor and router around the view.
class SplashConfigurator
{
public:
    static SplashConfigurator &sharedInstance();

    void configure(SplashViewController *viewController);

private:
    SplashConfigurator() = default;
    Q_DISABLE_COPY_MOVE(SplashConfigurator)
};
