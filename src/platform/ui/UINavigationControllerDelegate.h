#pragma once

class UINavigationController;
class UIViewController;

// Told when a navigation controller is about to show, and has shown, a screen.
class UINavigationControllerDelegate
{
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void navigationControllerWillShow(UINavigationController *navigationController,
                                              UIViewController *viewController, bool animated) = 0;
    virtual void navigationControllerDidShow(UINavigationController *navigationController,
                                             UIViewController *viewController, bool animated)
    {
        Q_UNUSED(navigationController)
        Q_UNUSED(viewController)
        Q_UNUSED(animated)
    }
};
