#pragma once

class UIViewController;

// How the location scene opens the place search: it makes the screen here
// and presents it in a navigation controller of its own. The screen is a
// single view controller: what it takes, it takes when it is made.
//
//   auto *navigation = new AppNavigationController(GooglePlaceSearch::newScreen());

namespace GooglePlaceSearch {

// A new place search from the screen factory, not shown.
[[nodiscard]] UIViewController *newScreen();

} // namespace GooglePlaceSearch
