#pragma once

#include <QtGlobal>

class CountrySelectionViewController;

// Wires a picker screen to its interactor, presenter and router.
class CountrySelectionConfigurator
{
public:
    static CountrySelectionConfigurator &sharedInstance();
    void configure(CountrySelectionViewController *viewController);

private:
    CountrySelectionConfigurator() = default;
    Q_DISABLE_COPY_MOVE(CountrySelectionConfigurator)
};
