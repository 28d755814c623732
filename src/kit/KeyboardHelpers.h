#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <QRectF>

class UIViewController;

// The keyboard will-show / will-hide observation a form screen makes while it
// is on screen, and the keyboard frame its scroll insets are taken from.
namespace KeyboardHelpers {

// Observes both notifications with observer as the context. An earlier
// observation made with observer is dropped first, so a screen observes once
// however often it appears.
void addKeyboardObservers(QObject *observer, const NotificationCenter::Handler &willShow,
                          const NotificationCenter::Handler &willHide);
void removeKeyboardObservers(const QObject *observer);
// The keyboard's starting frame from the notification, moved from window
// coordinates into screen's.
[[nodiscard]] QRectF keyboardFrame(const Notification &notification, const UIViewController *screen);

} // namespace KeyboardHelpers
