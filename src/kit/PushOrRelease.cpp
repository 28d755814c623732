/*
 * Pushes a newly made screen onto a stack, or deletes it later when there is no stack.
 */
#include "kit/PushOrRelease.h"

#include "platform/ui/UINavigationController.h"

void pushOrRelease(UINavigationController *navigation, UIViewController *next)
{
    if (!next)
        return;
    if (!navigation) {
        // The deletion is deferred, so next stays valid until control returns to the event loop.
        next->deleteLater();
        return;
    }
    navigation->pushViewController(next, true);
}

UINavigationController *navigationControllerOf(const UIViewController *screen)
{
    return screen ? screen->navigationController() : nullptr;
}
