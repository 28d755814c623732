#pragma once

#include "kit/NewScreen.h"

class CountrySearchDelegate;

// How sign-up opens the country picker: it makes the screen here with itself
// as the delegate told of the chosen country, and presents it in a
// navigation controller of its own. The picker takes no other data; its data
// destination declares nothing.
//
//   auto *navigation = new AppNavigationController(CountrySelection::newScreen(this).viewController);
//   m_viewController->present(navigation, true);

class CountrySelectionRouterDataDestination
{
public:
    virtual ~CountrySelectionRouterDataDestination() = default;
};

namespace CountrySelection {

// A new picker from the screen factory, its scene wired, not shown. The
// delegate is not owned; the picker forgets it when it is destroyed.
[[nodiscard]] NewScreen<CountrySelectionRouterDataDestination> newScreen(CountrySearchDelegate *delegate);

} // namespace CountrySelection
