#pragma once

class UIViewController;

// A screen made for another scene to open (by <Scene>::newScreen() of the
// scene's hand-over header), and the typed place where the opener copies
// what that scene needs before showing it: the scene's router data
// destination. The opener owns viewController until it is pushed, presented
// or released (pushOrRelease); dataDestination lives as long as the screen.
template<typename DataDestination>
struct NewScreen
{
    UIViewController *viewController = nullptr;
    DataDestination *dataDestination = nullptr;
};
