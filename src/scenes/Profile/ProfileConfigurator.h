#pragma once

#include <QtGlobal>

class ProfileViewController;

// Wires a profile screen to its interactor, presenter and router, once, when
// the screen is made.
class ProfileConfigurator
{
public:
    static ProfileConfigurator &sharedInstance();

    void configure(ProfileViewController *viewController);

private:
    ProfileConfigurator() = default;
    Q_DISABLE_COPY_MOVE(ProfileConfigurator)
};
