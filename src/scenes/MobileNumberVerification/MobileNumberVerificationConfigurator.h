#pragma once

#include <QtGlobal>

class MobileNumberVerificationViewController;

// Wires a one-time-code screen to its interactor, presenter and router,
// once, when the screen is made.
class MobileNumberVerificationConfigurator
{
public:
    static MobileNumberVerificationConfigurator &sharedInstance();

    void configure(MobileNumberVerificationViewController *viewController);

private:
    MobileNumberVerificationConfigurator() = default;
    Q_DISABLE_COPY_MOVE(MobileNumberVerificationConfigurator)
};
