#pragma once

#include <QtGlobal>

class PasswordResetViewController;

// Wires a password-reset screen to its interactor, presenter and router,
// once, when the screen is made.
class PasswordResetConfigurator
{
public:
    static PasswordResetConfigurator &sharedInstance();

    void configure(PasswordResetViewController *viewController);

private:
    PasswordResetConfigurator() = default;
    Q_DISABLE_COPY_MOVE(PasswordResetConfigurator)
};
