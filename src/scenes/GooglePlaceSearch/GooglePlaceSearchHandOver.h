#pragma once

class GooglePlaceSearchDelegate;
class UIViewController;

// How the location scene opens the place search: it makes the screen here,
// naming the screen that hears what is found, and presents it in a
// navigation controller of its own configured for the search. The screen
// is a single view controller: what it takes, it takes when it is made.
//
//   auto *navigation = new AppNavigationController(GooglePlaceSearch::newScreen(this));
//   navigation->configureForModule(NavigationModule::googlePlaceSearch);
//   presenter->present(navigation, true);

namespace GooglePlaceSearch {

// A new place search from the screen factory, not shown. placeSearchDelegate
// is held weakly when it is a QObject.
[[nodiscard]] UIViewController *newScreen(GooglePlaceSearchDelegate *placeSearchDelegate);

} // namespace GooglePlaceSearch
