#pragma once

#include <QtGlobal>

class MVInboxListViewController;

// Wires an inbox screen to its interactor, presenter and router, once, when
// the screen is made.
class MVInboxListConfigurator
{
public:
    static MVInboxListConfigurator &sharedInstance();

    void configure(MVInboxListViewController *viewController);

private:
    MVInboxListConfigurator() = default;
    Q_DISABLE_COPY_MOVE(MVInboxListConfigurator)
};
