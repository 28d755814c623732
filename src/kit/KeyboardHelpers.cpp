/*
 * Adds and removes keyboard will-show and will-hide observers on the default NotificationCenter,
 * using one observer object as the key for both. It also converts a notification's keyboard frame
 * into a screen's coordinates.
 */
#include "kit/KeyboardHelpers.h"

#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

namespace KeyboardHelpers {

void addKeyboardObservers(QObject *observer, const NotificationCenter::Handler &willShow,
                          const NotificationCenter::Handler &willHide)
{
    removeKeyboardObservers(observer);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(KeyboardNotifications::willShowName, observer, willShow);
    center.addObserver(KeyboardNotifications::willHideName, observer, willHide);
}

void removeKeyboardObservers(const QObject *observer)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.removeObserver(observer, KeyboardNotifications::willShowName);
    center.removeObserver(observer, KeyboardNotifications::willHideName);
}

QRectF keyboardFrame(const Notification &notification, const UIViewController *screen)
{
    // A notification without the begin-frame key gives an empty QRectF, which is returned as it
    // is.
    const QRectF frame = notification.userInfo.value(KeyboardNotifications::frameBeginKey).toRectF();
    QRectF converted = frame;
    // Only the top-left corner is mapped; the size is kept. For example, a begin frame at (0,
    // 600), with the screen at (0, 64) in its window, gives (0, 536). With no window, or with the
    // screen not under it, the frame stays in window coordinates.
    if (UIWindow *window = screen->containingWindow(); window && window->isAncestorOf(screen))
        converted.moveTopLeft(screen->mapFrom(window, frame.topLeft().toPoint()));
    return converted;
}

} // namespace KeyboardHelpers
