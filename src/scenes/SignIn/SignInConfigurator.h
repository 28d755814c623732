#pragma once

#include <QtGlobal>

class SignInViewController;

// Wires a sign-in screen to its interactor, presenter and router.
class SignInConfigurator
{
public:
    static SignInConfigurator &sharedInstance();
    void configure(SignInViewController *viewController);

private:
    SignInConfigurator() = default;
    Q_DISABLE_COPY_MOVE(SignInConfigurator)
};
