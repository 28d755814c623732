#pragma once

#include <QtGlobal>

class ChangePasswordViewController;

// Wires a change-password screen to its interactor, presenter and router,
// once, when the screen is made.
class ChangePasswordConfigurator
{
public:
    static ChangePasswordConfigurator &sharedInstance();

    void configure(ChangePasswordViewController *viewController);

private:
    ChangePasswordConfigurator() = default;
    Q_DISABLE_COPY_MOVE(ChangePasswordConfigurator)
};
