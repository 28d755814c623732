#pragma once

#include <QtGlobal>

class SignUpViewController;

// Wires a sign-up screen to its interactor, presenter and router.
class SignUpConfigurator
{
public:
    static SignUpConfigurator &sharedInstance();
    void configure(SignUpViewController *viewController);

private:
    SignUpConfigurator() = default;
    Q_DISABLE_COPY_MOVE(SignUpConfigurator)
};
