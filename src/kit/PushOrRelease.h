#pragma once

class UINavigationController;
class UIViewController;

// Shows next, a screen just made for another scene, on navigation, animated.
// Without a navigation controller (the opener has gone, or is in no stack)
// next is released unshown: an opener never leaks a screen it made.
void pushOrRelease(UINavigationController *navigation, UIViewController *next);

// The navigation controller that holds screen; nullptr when screen is null or
// in no stack.
[[nodiscard]] UINavigationController *navigationControllerOf(const UIViewController *screen);
